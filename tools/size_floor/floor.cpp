// The floor a module's size is measured against: a DLL with nothing but the
// run time's start-up code and an entry routine, built with the modules'
// flags and importing what they import. VXR_FLOOR_SOUND adds the switches'
// USER32 and DSOUND (by ordinal 1) imports; KERNEL32 and msvcrt come with
// the start-up code.
#include "platform/winapi.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
#if VXR_FLOOR_SOUND
    // Never true; it only makes the link import both routines.
    if (reason == 0xFFFFFFFF) {
        IDirectSound* device = nullptr;
        DirectSoundCreate(nullptr, &device, nullptr);
        GetActiveWindow();
    }
#else
    (void)reason;
#endif
    return TRUE;
}
