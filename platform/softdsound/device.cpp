// The device: buffers made and duplicated, the primary buffer handed out,
// the cooperative level; and the entry points that make a device or name it
// (DirectSoundCreate, DirectSoundCreate8, DirectSoundEnumerateA and W).
#include "softdsound.h"

namespace softdsound {
namespace {

#if defined(_WIN32)
// Implements the device object, from its creation through its buffers to its last release. Each
// device is listed in S().devices and each secondary buffer in S().buffers, while the device
// itself keeps a pointer to its single primary buffer. A device starts out initialized when it
// comes from the create functions; otherwise Initialize must succeed before the calls that check
// the flag will work. Its references are counted on two faces, refs and unknown.refs, and Drop
// deletes it once both have run out. Refusals go through Refuse with a reason, and failures a test
// has asked for go through Injected.
constexpr const wchar_t* kPrimaryWide = L"Primary Sound Driver";
constexpr const wchar_t* kNoModuleWide = L"";
#else
// wchar_t is usually 32 bits wide outside Windows, so char16_t keeps these names in 16-bit units.
constexpr const char16_t* kPrimaryWide = u"Primary Sound Driver";
constexpr const char16_t* kNoModuleWide = u"";
#endif

// Whether `guid` names the one device: no id, the default playback ids and
// its own do; the capture ids and any other do not.
bool NamesTheDevice(LPCGUID guid) {
    // The null test must come first, as the others dereference guid.
    return guid == nullptr || Same(*guid, kDefaultPlayback) || Same(*guid, kDefaultVoicePlayback) ||
           Same(*guid, kDeviceId);
}

// The refusal of an id that names no playback device: a capture device's
// default has no driver here; any other id is no device at all.
HRESULT Unnamed(const char* call, LPCGUID guid) {
    // guid needs no null test here: callers arrive only after NamesTheDevice said no, and it says
    // yes to null.
    if (Same(*guid, kDefaultCapture) || Same(*guid, kDefaultVoiceCapture)) {
        return Refuse(call, DSERR_NODRIVER, "a capture device's id");
    }
    return Refuse(call, DSERR_INVALIDPARAM, "the id names no device");
}

// DirectSoundCreate and DirectSoundCreate8, which differ in the face they give.
HRESULT Create(const char* call, LPCGUID guid, void** out, LPUNKNOWN outer, bool eight) {
    if (out == nullptr) return Refuse(call, DSERR_INVALIDPARAM, "no address for the device");
    *out = nullptr;
    // Both create functions share this one injection point. *out is null by now, so a failure
    // leaves no stale pointer behind.
    if (sim::ShouldFail(sim::Api::DirectSoundCreate)) return Injected(call, DSERR_NODRIVER);
    if (outer != nullptr) return Refuse(call, DSERR_NOAGGREGATION, "a device cannot be aggregated");
    if (!S().present) return Refuse(call, DSERR_NODRIVER, "no sound device (sim::SetSoundDevicePresent)");
    if (!NamesTheDevice(guid)) return Unnamed(call, guid);
    // Each branch below converts to its own interface type before the cast to void*, because the
    // bases of one object can lie at different addresses.
    Device* d = MakeDevice(true, eight);
    *out = eight ? static_cast<void*>(static_cast<IDirectSound8*>(d)) : static_cast<void*>(d->Face());
    return DS_OK;
}

}  // namespace

// Create passes true, having checked the id itself; the class factory passes false and leaves that
// to Initialize. Create hands the device out without AddRef, so a new device has to start with its
// caller's reference.
Device* MakeDevice(bool initialized, bool eight) {
    auto* d = new Device;
    d->initialized = initialized;
    d->eight = eight;
    S().devices.push_back(d);
    return d;
}

// The primary buffer goes with its device unless a program still holds it.
Device::~Device() {
    if (primary == nullptr) return;
    // A primary that is still held outlives the device, so its back pointer is cleared before this
    // memory goes.
    primary->device = nullptr;
    if (primary->References() == 0) {
        auto& list = S().primaries;
        // Unlisted before it is deleted, or LiveSoundObjects and ResetSound would later follow a
        // freed pointer.
        list.erase(std::remove(list.begin(), list.end(), primary), list.end());
        delete primary;
    }
}

HRESULT Device::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return Refuse("IDirectSound::QueryInterface", E_INVALIDARG, "no address for the interface");
    *object = nullptr;
    if (sim::ShouldFail(sim::Api::QueryInterface)) return Injected("IDirectSound::QueryInterface", E_NOINTERFACE);
    // IUnknown is a face of its own with its own count, so this branch returns before the ++refs
    // below.
    if (Same(iid, kIidUnknown)) {
        *object = unknown.Take();
        return S_OK;
    }
    if (Same(iid, kIidDirectSound)) {
        *object = Face();
    } else if (Same(iid, kIidDirectSound8) && eight) {
        *object = static_cast<IDirectSound8*>(this);
    } else {
        return Refuse("IDirectSound::QueryInterface", E_NOINTERFACE,
                      eight ? "an interface a device does not have"
                            : "an interface a device does not have (IDirectSound8 only from DirectSoundCreate8)");
    }
    // IDirectSound and IDirectSound8 share this one count.
    ++refs;
    return S_OK;
}

ULONG Device::AddRef() { return static_cast<ULONG>(++refs); }

ULONG Device::Release() { return Drop(refs); }

// Drops one reference of one face; the device goes with the last of all.
ULONG Device::Drop(int& count) {
    // Kept in a local because count is a member of the device, as in Release, and is gone after
    // `delete this`. With refs 1 and unknown.refs 1, Release returns 0 yet the device stays, held
    // through its IUnknown.
    const int left = --count;
    if (refs <= 0 && unknown.refs <= 0) {
        State& s = S();
        // Logged while the object still exists, since Face() is called on it.
        s.log.push_back({sim::SoundAction::DeviceReleased, 0, 0, Frame(s.clock_ms), Face()});
        s.devices.erase(std::remove(s.devices.begin(), s.devices.end(), this), s.devices.end());
        delete this;
    }
    return static_cast<ULONG>(left);
}

HRESULT Device::CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* out, LPUNKNOWN outer) {
    constexpr const char* kCall = "IDirectSound::CreateSoundBuffer";
    // Recorded ahead of the checks, so BuffersAsked also shows requests that are refused; only a
    // null description goes unrecorded.
    if (desc != nullptr) S().buffers_asked.push_back({desc->dwSize, desc->dwFlags, desc->dwBufferBytes});
    // A description of no known size is refused before the output is touched.
    if (out == nullptr || desc == nullptr) return Refuse(kCall, DSERR_INVALIDPARAM, "no description or no address");
    if (desc->dwSize != kDescriptionBytes && desc->dwSize != kDescriptionBytes3D) {
        return Refuse(kCall, DSERR_INVALIDPARAM, "a description of neither 20 nor 36 bytes");
    }
    *out = nullptr;
    if (!initialized) return Refuse(kCall, DSERR_UNINITIALIZED, "the device is not initialized");
    // Injected only after the checks above, so a bad description or an uninitialized device still
    // gets its own error.
    if (sim::ShouldFail(sim::Api::CreateSoundBuffer)) return Injected(kCall, DSERR_OUTOFMEMORY);
    if (outer != nullptr) return Refuse(kCall, DSERR_NOAGGREGATION, "a buffer cannot be aggregated");

    if ((desc->dwFlags & DSBCAPS_PRIMARYBUFFER) != 0) {
        // Its size is the device's: one asked for is ignored.
        if (desc->lpwfxFormat != nullptr) return Refuse(kCall, DSERR_INVALIDPARAM, "a primary buffer takes no format");
        if ((desc->dwFlags & DSBCAPS_CTRLFX) != 0) return Refuse(kCall, DSERR_INVALIDPARAM, "a primary buffer has no effects");
        // A device has at most one primary. If it is held, the same pointer goes out with one more
        // reference; if it is kept at zero references, it takes the new description and restarts
        // at 1; if there is none yet, one is made.
        if (primary != nullptr && primary->References() > 0) {
            primary->AddRef();  // the one held; the new description is ignored
        } else if (primary != nullptr) {
            primary->Describe(*desc);  // kept by the device, handed out anew
            primary->refs = 1;
        } else {
            primary = MakePrimary(this, *desc);
        }
        *out = primary;
        return DS_OK;
    }

    if (desc->lpwfxFormat == nullptr) return Refuse(kCall, DSERR_INVALIDPARAM, "a secondary buffer needs a format");
    if ((desc->dwFlags & DSBCAPS_LOCHARDWARE) != 0) {
        return Refuse(kCall, DSERR_INVALIDCALL, "a software device has no hardware buffers");
    }
    // The limits apply to the size asked for, before rounding. The upper one also keeps the
    // rounding below from overflowing a DWORD.
    if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX) {
        return Refuse(kCall, DSERR_INVALIDPARAM, "a size outside 4 to 0x0FFFFFFF bytes");
    }
    Format format{};
    bool pcm = false;
    const HRESULT readable = ReadFormat(kCall, desc->lpwfxFormat, &format, &pcm);
    if (FAILED(readable)) return readable;
    // IDirectSound8's own rules for 3D buffers.
    if (eight && (desc->dwFlags & DSBCAPS_CTRL3D) != 0) {
        if ((desc->dwFlags & DSBCAPS_CTRLPAN) != 0) {
            return Refuse(kCall, DSERR_INVALIDPARAM, "IDirectSound8 takes DSBCAPS_CTRL3D without DSBCAPS_CTRLPAN");
        }
        if (format.wave.nChannels != 1) return Refuse(kCall, DSERR_INVALIDPARAM, "IDirectSound8's 3D buffers are mono");
    }

    // Whole blocks: a size between two is rounded up, as Windows does.
    const DWORD block = format.wave.nBlockAlign;
    // With a block of 4, asking for 10 gives 10 + (4 - 2) % 4 = 12. Asking for 12 gives 12 + (4 -
    // 0) % 4 = 12: the outer remainder keeps an exact size from growing by a whole block.
    const DWORD bytes = desc->dwBufferBytes + (block - desc->dwBufferBytes % block) % block;
    auto* b = new Buffer;
    // Shared ownership, because DuplicateSoundBuffer hands the same memory to other buffers; it is
    // freed with the last of them.
    b->memory = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[bytes]);
    b->format = format;
    b->pcm = pcm;
    // Playback starts at the format's own rate.
    b->frequency = format.wave.nSamplesPerSec;
    b->caps = desc->dwFlags;
    b->bytes = bytes;
    b->eight = eight;
    S().buffers.push_back(b);
    *out = b->Face();
    return DS_OK;
}

HRESULT Device::GetCaps(LPDSCAPS out) {
    if (!initialized) return Refuse("IDirectSound::GetCaps", DSERR_UNINITIALIZED, "the device is not initialized");
    if (out == nullptr || out->dwSize != sizeof(DSCAPS)) {
        return Refuse("IDirectSound::GetCaps", DSERR_INVALIDPARAM, "no caps record, or one of another size");
    }
    // Saved because the memset wipes the caller's dwSize too.
    const DWORD size = out->dwSize;
    std::memset(out, 0, sizeof(DSCAPS));
    out->dwSize = size;
    // Fields not set below stay zero, among them the hardware buffer counts, which fits a device
    // that refuses DSBCAPS_LOCHARDWARE.
    out->dwFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARY16BIT |
                   DSCAPS_CONTINUOUSRATE | DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO | DSCAPS_SECONDARY8BIT |
                   DSCAPS_SECONDARY16BIT;
    out->dwMinSecondarySampleRate = kFrequencyLowest;
    out->dwMaxSecondarySampleRate = kFrequencyHighest;
    out->dwPrimaryBuffers = 1;
    return DS_OK;
}

HRESULT Device::DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPDIRECTSOUNDBUFFER* duplicate) {
    constexpr const char* kCall = "IDirectSound::DuplicateSoundBuffer";
    if (duplicate == nullptr || original == nullptr) {
        return Refuse(kCall, DSERR_INVALIDPARAM, "no buffer or no address");  // the output untouched
    }
    *duplicate = nullptr;
    if (!initialized) return Refuse(kCall, DSERR_UNINITIALIZED, "the device is not initialized");
    if (sim::ShouldFail(sim::Api::DuplicateSoundBuffer)) return Injected(kCall, DSERR_OUTOFMEMORY);
    // Tested before Live so that the device's own primary gets DSERR_INVALIDCALL, not the error
    // for an unknown buffer.
    if (primary != nullptr && original == primary) {
        return Refuse(kCall, DSERR_INVALIDCALL, "the primary buffer has no duplicate");
    }
    Buffer* from = Live(original);
    if (from == nullptr) return Refuse(kCall, DSERR_INVALIDPARAM, "not a live buffer of this device");
    if (from->lost) return Refuse(kCall, DSERR_BUFFERLOST, "the buffer is lost");
    auto* b = new Buffer;
    // The samples are shared, not copied: a write through either buffer changes both. Frequency,
    // pan and volume are copied as they stand now and can then differ. Whether the original plays
    // or loops, its cursor and its effects are not carried over.
    b->memory = from->memory;
    b->format = from->format;
    b->pcm = from->pcm;
    b->frequency = from->frequency;
    b->pan = from->pan;
    b->volume = from->volume;
    b->caps = from->caps;
    b->bytes = from->bytes;
    b->eight = from->eight;
    b->duplicate = true;
    S().buffers.push_back(b);
    *duplicate = b->Face();
    return DS_OK;
}

HRESULT Device::SetCooperativeLevel(HWND window, DWORD value) {
    // Recorded first, so refused calls are listed as well. The window is kept only in this record.
    S().levels_asked.push_back({window, value});
    if (!initialized) {
        return Refuse("IDirectSound::SetCooperativeLevel", DSERR_UNINITIALIZED, "the device is not initialized");
    }
    if (sim::ShouldFail(sim::Api::SetCooperativeLevel)) {
        return Injected("IDirectSound::SetCooperativeLevel", DSERR_INVALIDPARAM);
    }
    // Any value is accepted; Compact compares it later.
    level = value;
    return DS_OK;
}

HRESULT Device::Compact() {
    if (!initialized) return Refuse("IDirectSound::Compact", DSERR_UNINITIALIZED, "the device is not initialized");
    // The levels are ordered numbers: DSSCL_NORMAL is 1 and is refused, DSSCL_PRIORITY is 2 and
    // passes, as do those above it. Passing the test is all there is to it, as nothing is moved.
    if (level < DSSCL_PRIORITY) {
        return Refuse("IDirectSound::Compact", DSERR_PRIOLEVELNEEDED, "compacting takes DSSCL_PRIORITY");
    }
    return DS_OK;
}

HRESULT Device::GetSpeakerConfig(LPDWORD out) {
    if (!initialized) {
        return Refuse("IDirectSound::GetSpeakerConfig", DSERR_UNINITIALIZED, "the device is not initialized");
    }
    if (out == nullptr) return Refuse("IDirectSound::GetSpeakerConfig", DSERR_INVALIDPARAM, "no address");
    *out = speakers;
    return DS_OK;
}

HRESULT Device::SetSpeakerConfig(DWORD config) {
    if (!initialized) {
        return Refuse("IDirectSound::SetSpeakerConfig", DSERR_UNINITIALIZED, "the device is not initialized");
    }
    // Kept as given, unchecked, for GetSpeakerConfig to return.
    speakers = config;
    return DS_OK;
}

HRESULT Device::Initialize(LPCGUID guid) {
    constexpr const char* kCall = "IDirectSound::Initialize";
    // A device from DirectSoundCreate or DirectSoundCreate8 is refused here, being initialized
    // from the start.
    if (initialized) return Refuse(kCall, DSERR_ALREADYINITIALIZED, "the device is initialized already");
    if (!S().present) return Refuse(kCall, DSERR_NODRIVER, "no sound device (sim::SetSoundDevicePresent)");
    if (!NamesTheDevice(guid)) return Unnamed(kCall, guid);
    // Set only once every check has passed, so a device refused for a missing driver or a wrong id
    // can be initialized again later.
    initialized = true;
    return DS_OK;
}

// The device is software, not a certified driver.
HRESULT Device::VerifyCertification(LPDWORD certified) {
    constexpr const char* kCall = "IDirectSound8::VerifyCertification";
    if (!initialized) return Refuse(kCall, DSERR_UNINITIALIZED, "the device is not initialized");
    if (certified == nullptr) return Refuse(kCall, DSERR_INVALIDPARAM, "no address");
    *certified = DS_UNCERTIFIED;
    return DS_OK;
}

}  // namespace softdsound

using softdsound::S;

extern "C" HRESULT WINAPI DirectSoundCreate(LPCGUID device, LPDIRECTSOUND* sound, LPUNKNOWN outer) {
    return softdsound::Create("DirectSoundCreate", device, reinterpret_cast<void**>(sound), outer, false);
}

// The `true` stays with the device: it lets QueryInterface give IDirectSound8, turns on the
// stricter 3D rules in CreateSoundBuffer, and is copied to the buffers made.
extern "C" HRESULT WINAPI DirectSoundCreate8(LPCGUID device, LPDIRECTSOUND8* sound, LPUNKNOWN outer) {
    return softdsound::Create("DirectSoundCreate8", device, reinterpret_cast<void**>(sound), outer, true);
}

// As Windows enumerates: first the primary sound driver with no id, then
// each device under its own; here there is one. A callback's FALSE stops it.
extern "C" HRESULT WINAPI DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, LPVOID context) {
    if (callback == nullptr) return softdsound::Refuse("DirectSoundEnumerateA", DSERR_INVALIDPARAM, "no callback");
    // Having no device is not an error: the call succeeds and the callback is never run.
    if (!S().present) return DS_OK;
    if (!callback(nullptr, "Primary Sound Driver", "", context)) return DS_OK;
    // A copy, since the callback takes a pointer to a non-const GUID and could write through it.
    GUID id = softdsound::kDeviceId;
    callback(&id, softdsound::kDescription, "", context);
    return DS_OK;
}

// Takes the same steps as DirectSoundEnumerateA with wide strings; a change to the order or the
// stops belongs in both.
extern "C" HRESULT WINAPI DirectSoundEnumerateW(LPDSENUMCALLBACKW callback, LPVOID context) {
    if (callback == nullptr) return softdsound::Refuse("DirectSoundEnumerateW", DSERR_INVALIDPARAM, "no callback");
    if (!S().present) return DS_OK;
    if (!callback(nullptr, softdsound::kPrimaryWide, softdsound::kNoModuleWide, context)) return DS_OK;
    GUID id = softdsound::kDeviceId;
    callback(&id, softdsound::kDescriptionWide, softdsound::kNoModuleWide, context);
    return DS_OK;
}

#if defined(_WIN32)
// A default id named as the device it stands for: the playback ones as this
// device; there is no capture device. Any other id is itself. An export of
// the drop-in dll alone.
extern "C" HRESULT WINAPI GetDeviceID(LPCGUID source, LPGUID device) {
    using namespace softdsound;
    if (source == nullptr || device == nullptr) return Refuse("GetDeviceID", DSERR_INVALIDPARAM, "no id or no address");
    // Refused before *device is written, so the caller's GUID keeps its value.
    if (Same(*source, kDefaultCapture) || Same(*source, kDefaultVoiceCapture)) {
        return Refuse("GetDeviceID", DSERR_NODRIVER, "there is no capture device");
    }
    *device = Same(*source, kDefaultPlayback) || Same(*source, kDefaultVoicePlayback) ? kDeviceId : *source;
    return DS_OK;
}
#endif
