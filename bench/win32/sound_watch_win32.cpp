// On win32 the controls are found at run time in whichever dsound.dll the
// loader picked: ours has them, Wine's own has none (then nothing is watched).
#include <windows.h>

#include "bench/core/sound_watch.h"
#include "platform/sim_sound.h"

namespace bench {

const sim::WatchControls* FindWatchControls() {
    // The DLL the modules' import will bind to: the same name, loaded first,
    // once, and kept for the process's life. Unloaded with each panel's
    // modules and loaded again, it would cost a thread-local slot each time
    // (its C++ run time takes one and never gives it back), and a long
    // --batch would run out of them; ResetSound makes each run start afresh.
    static const HMODULE library = LoadLibraryA("dsound.dll");
    using Find = const sim::WatchControls* (*)();
    const auto find = library != nullptr ? reinterpret_cast<Find>(reinterpret_cast<void*>(GetProcAddress(library, VXR_WATCH_CONTROLS_EXPORT)))
                                         : nullptr;
    return find != nullptr ? find() : nullptr;
}

}  // namespace bench
