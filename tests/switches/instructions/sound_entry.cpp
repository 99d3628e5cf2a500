// The play and stop that the benchmark measures, behind one exported table:
// the sound layer's own (VXR_MINIMAL_SOUND unset) or the hand-minimal ones.
// Open and close are the sound layer's in both: they are not measured.
#include "minimal_sound.h"

extern "C" __attribute__((visibility("default"))) const SoundEntry VxrSoundEntry = {
#if defined(VXR_MINIMAL_SOUND)
    &minimal::PlayResult, &minimal::StopResult,
#else
    &SoundSlotPlay, &SoundSlotStop,
#endif
    &SoundSystemOpen, &SoundSystemClose,
};
