// What every module carries besides its gauge: the import record the host
// fills, the library entry routine, and the empty module routine.
#include "frame/gauge.h"

extern "C" {

constinit frame::ModuleImports ImportTable = {frame::kPanelServicesId, nullptr, 0, nullptr};

#if defined(_WIN32)
// Called by the run time's start-up code for every reason; nothing to do.
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif

}  // extern "C"

namespace frame {

void GAUGE_CALL ModuleNothing() {}

}  // namespace frame
