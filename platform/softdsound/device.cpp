// The device: buffers made and duplicated, the cooperative level, and
// DirectSoundCreate, the entry point.
#include "softdsound.h"

namespace softdsound {

HRESULT Device::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_INVALIDARG;
    *object = nullptr;
    if (sim::ShouldFail(sim::Api::QueryInterface)) return E_NOINTERFACE;
    if (!Same(iid, kIidUnknown) && !Same(iid, kIidDirectSound)) return E_NOINTERFACE;
    *object = static_cast<IDirectSound*>(this);
    ++refs;
    return S_OK;
}

ULONG Device::AddRef() { return static_cast<ULONG>(++refs); }

ULONG Device::Release() {
    int left = --refs;
    if (left == 0) {
        State& s = S();
        s.log.push_back({sim::SoundAction::DeviceReleased, 0, 0, Frame(s.clock_ms), static_cast<IDirectSound*>(this)});
        s.devices.erase(std::remove(s.devices.begin(), s.devices.end(), this), s.devices.end());
        delete this;
    }
    return static_cast<ULONG>(left);
}

HRESULT Device::CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* out, LPUNKNOWN outer) {
    if (desc != nullptr) S().buffers_asked.push_back({desc->dwSize, desc->dwFlags, desc->dwBufferBytes});
    // A description of no known size is refused before the output is touched.
    if (out == nullptr || desc == nullptr) return DSERR_INVALIDPARAM;
    if (desc->dwSize != kDescriptionBytes && desc->dwSize != kDescriptionBytes3D) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (sim::ShouldFail(sim::Api::CreateSoundBuffer)) return DSERR_OUTOFMEMORY;
    if (outer != nullptr) return DSERR_NOAGGREGATION;
    if ((desc->dwFlags & DSBCAPS_PRIMARYBUFFER) != 0 || desc->lpwfxFormat == nullptr) return DSERR_INVALIDPARAM;
    if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX) return DSERR_INVALIDPARAM;

    WAVEFORMATEX format{};
    const HRESULT readable = ReadFormat(desc->lpwfxFormat, &format);
    if (FAILED(readable)) return readable;

    auto* b = new Buffer;
    b->memory = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[desc->dwBufferBytes]);
    b->format = format;
    b->frequency = format.nSamplesPerSec;
    b->caps = desc->dwFlags;
    b->bytes = desc->dwBufferBytes;
    S().buffers.push_back(b);
    *out = b;
    return DS_OK;
}

HRESULT Device::GetCaps(LPDSCAPS out) {
    if (out == nullptr || out->dwSize != sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
    const DWORD size = out->dwSize;
    std::memset(out, 0, sizeof(DSCAPS));
    out->dwSize = size;
    out->dwFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARY16BIT |
                   DSCAPS_CONTINUOUSRATE | DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO | DSCAPS_SECONDARY8BIT |
                   DSCAPS_SECONDARY16BIT;
    out->dwMinSecondarySampleRate = kFrequencyLowest;
    out->dwMaxSecondarySampleRate = kFrequencyHighest;
    out->dwPrimaryBuffers = 1;
    return DS_OK;
}

HRESULT Device::DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPDIRECTSOUNDBUFFER* duplicate) {
    if (duplicate == nullptr || original == nullptr) return DSERR_INVALIDPARAM;  // the output untouched
    *duplicate = nullptr;
    if (sim::ShouldFail(sim::Api::DuplicateSoundBuffer)) return DSERR_OUTOFMEMORY;
    Buffer* from = Live(original);
    if (from == nullptr) return DSERR_INVALIDPARAM;
    if (from->lost) return DSERR_BUFFERLOST;
    auto* b = new Buffer;
    b->memory = from->memory;
    b->format = from->format;
    b->frequency = from->frequency;
    b->pan = from->pan;
    b->volume = from->volume;
    b->caps = from->caps;
    b->bytes = from->bytes;
    b->duplicate = true;
    S().buffers.push_back(b);
    *duplicate = b;
    return DS_OK;
}

HRESULT Device::SetCooperativeLevel(HWND window, DWORD value) {
    S().levels_asked.push_back({window, value});
    if (sim::ShouldFail(sim::Api::SetCooperativeLevel)) return DSERR_INVALIDPARAM;
    level = value;
    return DS_OK;
}

HRESULT Device::Compact() { return level < DSSCL_PRIORITY ? DSERR_PRIOLEVELNEEDED : DS_OK; }

HRESULT Device::GetSpeakerConfig(LPDWORD out) {
    if (out == nullptr) return DSERR_INVALIDPARAM;
    *out = speakers;
    return DS_OK;
}

HRESULT Device::SetSpeakerConfig(DWORD config) {
    speakers = config;
    return DS_OK;
}

HRESULT Device::Initialize(LPCGUID) { return DSERR_ALREADYINITIALIZED; }

}  // namespace softdsound

using softdsound::Device;
using softdsound::S;

extern "C" HRESULT WINAPI DirectSoundCreate(LPCGUID device, LPDIRECTSOUND* sound, LPUNKNOWN outer) {
    if (sound == nullptr) return DSERR_INVALIDPARAM;
    *sound = nullptr;
    if (sim::ShouldFail(sim::Api::DirectSoundCreate)) return DSERR_NODRIVER;
    if (outer != nullptr) return DSERR_NOAGGREGATION;
    if (!S().present || device != nullptr) return DSERR_NODRIVER;  // only the default device exists
    auto* d = new Device;
    S().devices.push_back(d);
    *sound = d;
    return DS_OK;
}
