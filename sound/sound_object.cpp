#include "sound/sound_object.h"

#include <cstddef>
#include <cstring>

#include "sound/wave.h"

namespace sound {
HMODULE g_module = nullptr;
}  // namespace sound

using sound::g_module;

namespace {

// DSBUFFERDESC through lpwfxFormat, without the 3D algorithm that the
// 36-byte form adds: the form every DirectSound version takes.
constexpr DWORD kBufferDescBytes = 20;
#if defined(_WIN32) && !defined(_WIN64)
static_assert(offsetof(DSBUFFERDESC, lpwfxFormat) + sizeof(LPWAVEFORMATEX) == kBufferDescBytes);
#endif

// IID_IDirectSound3DBuffer, the one interface id the sound code asks for:
// defined here, not linked from the toolchain's dxguid library, whose table
// of every DirectX id would come along with it.
constexpr IID kIidDirectSound3DBuffer = {0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

}  // namespace

IDirectSoundBuffer* WaveBufferCreate(IDirectSound* device, const char* name) {
    const WAVEFORMATEX* format = nullptr;
    const BYTE* samples = nullptr;
    DWORD sampleBytes = 0;
    if (WaveResourceGet(g_module, name, &format, &samples, &sampleBytes) == 0) return nullptr;

    DSBUFFERDESC desc{};
    desc.dwSize = kBufferDescBytes;
    desc.dwFlags = kWaveBufferFlags;
    desc.dwBufferBytes = sampleBytes;
    desc.dwReserved = 0;
    desc.lpwfxFormat = const_cast<WAVEFORMATEX*>(format);  // read only, in the module image
    if (format == nullptr || sampleBytes == 0) return nullptr;

    IDirectSoundBuffer* buffer = nullptr;
    if (FAILED(device->CreateSoundBuffer(&desc, &buffer, nullptr)) || buffer == nullptr) return nullptr;
    if (WaveBufferFill(buffer, samples, sampleBytes) == 0) {
        buffer->Release();
        return nullptr;
    }
    // Only whether the buffer has the 3D interface matters; the reference
    // the query adds is dropped at once, or the buffer could never be freed.
    void* buffer3d = nullptr;
    if (buffer->QueryInterface(kIidDirectSound3DBuffer, &buffer3d) != S_OK) {
        buffer->Release();
        return nullptr;
    }
    if (buffer3d != nullptr) static_cast<IUnknown*>(buffer3d)->Release();
    return buffer;
}

int WaveBufferFill(IDirectSoundBuffer* buffer, const BYTE* samples, DWORD sampleBytes) {
    if (buffer == nullptr || samples == nullptr || sampleBytes == 0) return 0;
    void* region1 = nullptr;
    void* region2 = nullptr;
    DWORD bytes1 = 0;
    DWORD bytes2 = 0;
    if (FAILED(buffer->Lock(0, sampleBytes, &region1, &bytes1, &region2, &bytes2, 0))) return 0;
    std::memcpy(region1, samples, bytes1);
    if (bytes2 != 0) std::memcpy(region2, samples + bytes1, bytes2);
    buffer->Unlock(region1, bytes1, region2, bytes2);
    return 1;
}

int WaveBufferReload(IDirectSoundBuffer* buffer, const char* name) {
    const BYTE* samples = nullptr;
    DWORD sampleBytes = 0;
    if (WaveResourceGet(g_module, name, nullptr, &samples, &sampleBytes) == 0) return 0;
    if (FAILED(buffer->Restore())) return 0;
    return WaveBufferFill(buffer, samples, sampleBytes);
}

SoundObject* SoundObjectCreate(IDirectSound* device, const char* name, LONG count) {
    const WAVEFORMATEX* format = nullptr;
    const BYTE* samples = nullptr;
    DWORD sampleBytes = 0;
    if (WaveResourceGet(g_module, name, &format, &samples, &sampleBytes) == 0) return nullptr;
    if (count < 1) count = 1;

    auto* object = static_cast<SoundObject*>(LocalAlloc(LPTR, sound::ObjectBytes(count)));
    if (object == nullptr) return nullptr;
    object->count = count;
    object->samples = samples;
    object->sampleBytes = sampleBytes;
    object->current = 0;

    object->buffers[0] = WaveBufferCreate(device, name);
    for (LONG i = 1; i < count; ++i) {
        IDirectSoundBuffer* copy = nullptr;
        if (object->buffers[0] == nullptr || FAILED(device->DuplicateSoundBuffer(object->buffers[0], &copy))) {
            copy = WaveBufferCreate(device, name);
        }
        object->buffers[i] = copy;
        if (copy == nullptr) {
            SoundObjectDestroy(object);
            return nullptr;
        }
    }
    return object;
}

void SoundObjectDestroy(SoundObject* object) {
    if (object == nullptr) return;
    for (LONG i = 0; i < object->count; ++i) {
        if (object->buffers[i] != nullptr) {
            object->buffers[i]->Release();
            object->buffers[i] = nullptr;
        }
    }
    LocalFree(object);
}

namespace {

// Several buffers take the plays in turn: the one at `current` while it is
// stopped, else the next, cut and rewound if it still sounds.
IDirectSoundBuffer* FreeBufferOfMany(SoundObject* object) {
    IDirectSoundBuffer* choice = object->buffers[object->current];
    if (choice == nullptr) return nullptr;
    DWORD status = sound::StatusOf(choice);
    if ((status & DSBSTATUS_PLAYING) != 0) {
        object->current = object->current + 1 == object->count ? 0 : object->current + 1;
        choice = object->buffers[object->current];
        status = sound::StatusOf(choice);
        if ((status & DSBSTATUS_PLAYING) != 0) sound::StopAndRewind(choice);
    }
    if ((status & DSBSTATUS_BUFFERLOST) != 0 && sound::Recover(object, choice) == 0) return nullptr;
    return choice;
}

}  // namespace

IDirectSoundBuffer* SoundObjectFreeBuffer(SoundObject* object) {
    if (object == nullptr) return nullptr;
    return object->count == 1 ? sound::FreeSingleBuffer(object) : FreeBufferOfMany(object);
}

int SoundObjectPlay(SoundObject* object, DWORD flags) {
    if (object == nullptr || object->count == 1) return SingleBufferPlay(object, flags);
    if ((flags & DSBPLAY_LOOPING) != 0) return 0;  // only an object of one buffer may loop
    IDirectSoundBuffer* buffer = FreeBufferOfMany(object);
    if (buffer == nullptr) return 0;
    return SUCCEEDED(buffer->Play(0, 0, flags)) ? 1 : 0;
}

int SoundObjectStop(SoundObject* object) {
    if (object == nullptr || object->count == 1) return SingleBufferStop(object);
    for (LONG i = 0; i < object->count; ++i) {
        if (object->buffers[i] != nullptr) sound::StopAndRewind(object->buffers[i]);
    }
    return 1;
}
