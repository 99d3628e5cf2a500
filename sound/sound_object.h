// Sound objects: one wave of the module held as DirectSound playback
// buffers. The sound table (sound.h) makes one per slot at open and destroys
// them at close; plays and stops of a slot come through here.
#pragma once

#include <cstddef>

#include "platform/winapi.h"

// One block from the local heap (LPTR): the four fields, then `count`
// buffer pointers. Only the first entry may be null (its buffer could not be
// made); the object holds one reference to each buffer.
struct SoundObject {
    const BYTE* samples;     // in the module image; read only to refill a lost buffer
    DWORD sampleBytes;
    LONG count;              // at least 1
    LONG current;            // the buffer the next play starts with
    IDirectSoundBuffer* buffers[];
};

namespace sound {

// The module handle under which every wave is looked up: stored by
// SoundSystemOpen, never cleared.
extern HMODULE g_module;

constexpr std::size_t ObjectBytes(LONG count) {
    return offsetof(SoundObject, buffers) + static_cast<std::size_t>(count) * sizeof(IDirectSoundBuffer*);
}

}  // namespace sound

// The flags every buffer is made with: static, 3D, frequency, pan, volume
// and the accurate play cursor.
constexpr DWORD kWaveBufferFlags = DSBCAPS_STATIC | DSBCAPS_CTRL3D | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN |
                                   DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2;
static_assert(kWaveBufferFlags == 0x100F2);

// Null when the wave is missing or the block cannot be had; a count below 1
// means 1. An object whose single buffer could not be made is silent.
SoundObject* SoundObjectCreate(IDirectSound* device, const char* name, LONG count);
// Releases every buffer as it is, then frees the block. Null is allowed.
void SoundObjectDestroy(SoundObject* object);
// The buffer the next play (or setter) acts on, or null: a single buffer
// that still plays is not cut; with several the oldest is stopped and
// rewound; a lost one is restored and refilled.
IDirectSoundBuffer* SoundObjectFreeBuffer(SoundObject* object);
// 1 when a buffer was started. Looping needs an object of one buffer.
int SoundObjectPlay(SoundObject* object, DWORD flags);
// Stops and rewinds every buffer; 1, or 0 for a null object.
int SoundObjectStop(SoundObject* object);

// One new static buffer holding the named wave, or null.
IDirectSoundBuffer* WaveBufferCreate(IDirectSound* device, const char* name);
// Copies the samples into the buffer from its start; 1 when written.
int WaveBufferFill(IDirectSoundBuffer* buffer, const BYTE* samples, DWORD sampleBytes);
// Restores a buffer and refills it from the named wave; 1 when done.
int WaveBufferReload(IDirectSoundBuffer* buffer, const char* name);

// --- The single-buffer paths ------------------------------------------------
//
// SoundObjectPlay and SoundObjectStop for an object of one buffer (or null),
// and what SoundSlotPlay and SoundSlotStop are: the sound table makes every
// object with one buffer. Inline, so that a gauge's play or stop is the
// DirectSound calls and one test of each thing, nothing more.

namespace sound {

// A status query that fails reads as 0: neither playing nor lost.
inline DWORD StatusOf(IDirectSoundBuffer* buffer) {
    DWORD status = 0;
    if (FAILED(buffer->GetStatus(&status))) return 0;
    return status;
}

// Gives a lost buffer of the object its memory back and the samples again;
// 0 when either fails, and it stays lost for the next choice.
inline int Recover(const SoundObject* object, IDirectSoundBuffer* buffer) {
    if (FAILED(buffer->Restore())) return 0;
    return WaveBufferFill(buffer, object->samples, object->sampleBytes);
}

inline void StopAndRewind(IDirectSoundBuffer* buffer) {
    buffer->Stop();
    buffer->SetCurrentPosition(0);
}

// The one buffer, when it is free: a buffer that still sounds is neither cut
// nor restarted; a lost one is recovered first.
inline IDirectSoundBuffer* FreeSingleBuffer(const SoundObject* object) {
    IDirectSoundBuffer* buffer = object->buffers[0];
    if (buffer == nullptr) return nullptr;
    const DWORD status = StatusOf(buffer);
    if ((status & DSBSTATUS_PLAYING) != 0) return nullptr;
    if ((status & DSBSTATUS_BUFFERLOST) != 0 && Recover(object, buffer) == 0) return nullptr;
    return buffer;
}

}  // namespace sound

inline int SingleBufferPlay(SoundObject* object, DWORD flags) {
    if (object == nullptr) return 0;
    IDirectSoundBuffer* buffer = sound::FreeSingleBuffer(object);
    if (buffer == nullptr) return 0;
    return SUCCEEDED(buffer->Play(0, 0, flags)) ? 1 : 0;
}

inline int SingleBufferStop(SoundObject* object) {
    if (object == nullptr) return 0;
    if (IDirectSoundBuffer* buffer = object->buffers[0]) sound::StopAndRewind(buffer);
    return 1;
}
