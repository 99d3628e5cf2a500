/*
 * Starts or halts the first buffer of a slot through DirectSound and reports the outcome as 1 or
 * 0.
 */
#include "minimal_sound.h"

namespace minimal {

int PlayResult(SoundSlot* slot, DWORD flags) {
    SoundObject* object = slot->object;
    if (object == nullptr) return 0;
    IDirectSoundBuffer* buffer = object->buffers[0];
    if (buffer == nullptr) return 0;
    DWORD status = 0;
    if (FAILED(buffer->GetStatus(&status))) status = 0;
    if ((status & DSBSTATUS_PLAYING) != 0) return 0;
    if ((status & DSBSTATUS_BUFFERLOST) != 0) {
        if (FAILED(buffer->Restore())) return 0;
        // Restore gives back the buffer's memory but not its contents, so the samples are written
        // again before Play.
        if (WaveBufferFill(buffer, object->samples, object->sampleBytes) == 0) return 0;
    }
    return SUCCEEDED(buffer->Play(0, 0, flags)) ? 1 : 0;
}

int StopResult(SoundSlot* slot) {
    SoundObject* object = slot->object;
    if (object == nullptr) return 0;
    if (IDirectSoundBuffer* buffer = object->buffers[0]) {
        buffer->Stop();
        buffer->SetCurrentPosition(0);
    }
    // An object without a buffer still gives 1; only a missing object gives 0.
    return 1;
}

}  // namespace minimal
