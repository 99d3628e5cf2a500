// The hand-minimal play and stop of a one-buffer sound slot: what the sound
// layer's own single-buffer paths are measured against. Every object the
// sound table makes holds one buffer, so these know it and never look at
// `count`; the DirectSound calls are those of the sound layer, in its order.
#pragma once

#include "sound/sound.h"

namespace minimal {

int Play(SoundSlot* slot, DWORD flags);
int Stop(SoundSlot* slot);

}  // namespace minimal

// What the play and stop benchmark calls, exported by name from both the
// sound layer's and the minimal entry libraries.
struct SoundEntry {
    int (*play)(SoundSlot* slot, DWORD flags);
    int (*stop)(SoundSlot* slot);
    void (*open)(SoundTable table, HMODULE module);
    void (*close)(SoundTable table);
};
