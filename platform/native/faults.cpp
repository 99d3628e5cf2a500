// The fault hook every call of the software layer asks first (sim.h): natively
// for the Windows and DirectSound stand-ins, in the win32 dsound.dll for the
// device alone.
#include "platform/sim.h"

namespace sim {
namespace {

struct Fault {
    std::uint32_t skip = 0;
    std::uint32_t count = 0;
    std::uint32_t calls = 0;
};

Fault g_faults[static_cast<int>(Api::kCount)];

}  // namespace

void FailCalls(Api api, std::uint32_t count, std::uint32_t skip) {
    Fault& f = g_faults[static_cast<int>(api)];
    f.count = count;
    f.skip = skip;
}

void ClearFaults() {
    for (Fault& f : g_faults) f = Fault{};
}

bool ShouldFail(Api api) {
    Fault& f = g_faults[static_cast<int>(api)];
    ++f.calls;
    if (f.count == 0) return false;
    if (f.skip > 0) {
        --f.skip;
        return false;
    }
    if (f.count != kAlways) --f.count;
    return true;
}

std::uint32_t CallCount(Api api) { return g_faults[static_cast<int>(api)].calls; }

}  // namespace sim
