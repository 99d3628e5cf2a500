// The hand-minimal play and stop of a one-buffer sound slot. Every object the
// sound table makes holds one buffer, so these know it and never look at
// `count`; the DirectSound calls are those of the sound layer, in its order.
//
// Play and Stop are what a gauge's own file would hold, without a result no
// caller reads: out of line in each file (static), so that an update's paths
// without a sound do not pay for the registers a play needs; a click, which
// is little more than its play, has it inline (PlayInline). PlayResult and
// StopResult are the sound layer's callable play and stop, with their
// results, measured against SoundSlotPlay and SoundSlotStop.
#pragma once

#include "sound/sound.h"
#include "sound/sound_object.h"

namespace minimal {

[[gnu::always_inline]] inline void PlayInline(SoundSlot* slot, DWORD flags) {
    SoundObject* object = slot->object;
    if (object == nullptr) return;
    IDirectSoundBuffer* buffer = object->buffers[0];
    if (buffer == nullptr) return;
    DWORD status = 0;
    if (SUCCEEDED(buffer->GetStatus(&status))) {  // a failed query: neither playing nor lost
        if ((status & DSBSTATUS_PLAYING) != 0) return;
        if ((status & DSBSTATUS_BUFFERLOST) != 0) {
            if (FAILED(buffer->Restore())) return;
            if (WaveBufferFill(buffer, object->samples, object->sampleBytes) == 0) return;
        }
    }
    buffer->Play(0, 0, flags);
}

[[gnu::noinline, maybe_unused]] static void Play(SoundSlot* slot, DWORD flags) { PlayInline(slot, flags); }

[[gnu::noinline, maybe_unused]] static void Stop(SoundSlot* slot) {
    SoundObject* object = slot->object;
    if (object == nullptr) return;
    if (IDirectSoundBuffer* buffer = object->buffers[0]) {
        buffer->Stop();
        buffer->SetCurrentPosition(0);
    }
}

int PlayResult(SoundSlot* slot, DWORD flags);
int StopResult(SoundSlot* slot);

}  // namespace minimal

// What the play and stop benchmark calls, exported by name from both the
// sound layer's and the minimal entry libraries.
struct SoundEntry {
    int (*play)(SoundSlot* slot, DWORD flags);
    int (*stop)(SoundSlot* slot);
    void (*open)(SoundTable table, HMODULE module);
    void (*close)(SoundTable table);
};
