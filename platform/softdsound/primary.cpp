// The primary buffer: the device's own output, as a program sees it. It
// keeps the format set under DSSCL_PRIORITY, plays only looping, has no
// position to set, and is written through Lock only at DSSCL_WRITEPRIMARY;
// what is written there is not heard (the mix is the secondaries').
#include "softdsound.h"

namespace softdsound {
namespace {

// LengthOf divides 1000 by this in whole numbers, so it has to divide 1000 evenly and be no more
// than 1000: 100 gives ten lengths a second, while anything above 1000 would make the divisor 0.
constexpr DWORD kPrimaryMilliseconds = 100;  // the length GetCaps gives, at the format's rate

// Windows' format for a new primary buffer: 22050 Hz, 8 bits, stereo.
Format DefaultFormat() {
    // Zeroed first, so cbSize stays 0 and Format::Bytes gives the bare 18 bytes. The figures set
    // below must agree with each other: 2 channels of 1 byte make a block of 2, and 22050 blocks a
    // second make 44100 bytes.
    Format f{};
    f.wave.wFormatTag = WAVE_FORMAT_PCM;
    f.wave.nChannels = 2;
    f.wave.nSamplesPerSec = 22050;
    f.wave.wBitsPerSample = 8;
    f.wave.nBlockAlign = 2;
    f.wave.nAvgBytesPerSec = 44100;
    return f;
}

// The device's length, from the format it starts with.
DWORD LengthOf(const Format& f) {
    // For the default format 44100 / 10 gives 4410 bytes, already whole blocks of 2; the next line
    // cuts any part of a block off.
    const DWORD bytes = f.wave.nAvgBytesPerSec / (1000 / kPrimaryMilliseconds);
    return bytes - bytes % f.wave.nBlockAlign;
}

}  // namespace

// The new object starts with one reference, which is the caller's. It is entered in S().primaries,
// and Drop takes it out again before deleting it.
Primary* MakePrimary(Device* device, const DSBUFFERDESC& desc) {
    auto* p = new Primary;
    p->device = device;
    p->Describe(desc);
    p->format = DefaultFormat();
    // The length is settled here once. SetFormat does not resize the memory, so the pointers Lock
    // hands out stay good for the life of the object.
    p->memory.assign(LengthOf(p->format), 0);
    // The listener is filled in whether or not `desc` asks for 3D, because a later Describe may
    // add DSBCAPS_CTRL3D to this same object. Position and velocity stay at the zeros of params{};
    // the listener faces along +z with its top along +y.
    DS3DLISTENER& l = p->listener.params;
    l.dwSize = sizeof(DS3DLISTENER);
    l.vOrientFront.z = 1.0f;
    l.vOrientTop.y = 1.0f;
    l.flDistanceFactor = DS3D_DEFAULTDISTANCEFACTOR;
    l.flRolloffFactor = DS3D_DEFAULTROLLOFFFACTOR;
    l.flDopplerFactor = DS3D_DEFAULTDOPPLERFACTOR;
    S().primaries.push_back(p);
    return p;
}

// Only the caps are replaced: format, volume, pan, the playing state and the listener's values
// outlast a new description. Both location flags are cleared and the software one set, so a
// program that asked for hardware (flags 0x5) reads back software (0x9).
void Primary::Describe(const DSBUFFERDESC& desc) {
    caps = (desc.dwFlags & ~(DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE)) | DSBCAPS_LOCSOFTWARE;
}

// IUnknown and IDirectSoundBuffer are one pointer sharing `refs`, while the listener and the
// property set count on their own faces; References adds them all up. The listener's test reads
// the caps of the moment, so a new description without DSBCAPS_CTRL3D stops further queries but
// leaves listeners already handed out alone.
HRESULT Primary::QueryInterface(REFIID iid, void** object) {
    constexpr const char* kCall = "primary IDirectSoundBuffer::QueryInterface";
    if (object == nullptr) return Refuse(kCall, E_INVALIDARG, "no address");
    *object = nullptr;
    if (Same(iid, kIidUnknown) || Same(iid, kIidDirectSoundBuffer)) {
        *object = static_cast<IDirectSoundBuffer*>(this);
        ++refs;
    } else if (Same(iid, kIidListener) && (caps & DSBCAPS_CTRL3D) != 0) {
        *object = listener.Take();
    } else if (Same(iid, kIidPropertySet)) {
        *object = properties.Take();
    } else {
        return Refuse(kCall, E_NOINTERFACE, "an interface the primary buffer does not have");
    }
    return S_OK;
}

// The count may rise from 0 again, since an unreferenced primary buffer is kept while its device
// lives.
ULONG Primary::AddRef() { return static_cast<ULONG>(++refs); }

ULONG Primary::Release() { return Drop(refs); }

// Released to no reference, the primary buffer stays while its device does;
// a Release past that answers 0 and changes nothing, as Windows'.
ULONG Primary::Drop(int& count) {
    // `count` is one interface's own count, the buffer's or a face's. Letting it go below 0 would
    // cancel another's in References: -1 here and 1 on the listener would add up to 0 while the
    // listener is still held.
    if (count > 0) --count;
    // Copied out first, because `count` is a member of the object that may be deleted below.
    const int left = count;
    if (References() <= 0 && device == nullptr) {
        auto& list = S().primaries;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        delete this;
    }
    return static_cast<ULONG>(left);
}

// The caller's dwSize may be larger than the record and is left as given.
HRESULT Primary::GetCaps(LPDSBCAPS out) {
    if (out == nullptr || out->dwSize < sizeof(DSBCAPS)) {
        return Refuse("primary IDirectSoundBuffer::GetCaps", DSERR_INVALIDPARAM, "no caps record, or one too small");
    }
    out->dwFlags = caps;
    out->dwBufferBytes = static_cast<DWORD>(memory.size());
    out->dwUnlockTransferRate = 0;
    out->dwPlayCpuOverhead = 0;
    return DS_OK;
}

// No cursor is kept for the primary buffer, so both positions are 0 even while it plays. Either
// address may be null, but not both.
HRESULT Primary::GetCurrentPosition(LPDWORD play, LPDWORD write) {
    if (play == nullptr && write == nullptr) {
        return Refuse("primary IDirectSoundBuffer::GetCurrentPosition", DSERR_INVALIDPARAM,
                      "neither a play nor a write address");
    }
    if (play != nullptr) *play = 0;
    if (write != nullptr) *write = 0;
    return DS_OK;
}

HRESULT Primary::GetFormat(LPWAVEFORMATEX out, DWORD size, LPDWORD written) {
    constexpr const char* kCall = "primary IDirectSoundBuffer::GetFormat";
    if (out == nullptr && written == nullptr) return Refuse(kCall, DSERR_INVALIDPARAM, "neither a format nor a size address");
    // 18 bytes for a plain format, 40 for an extensible one with its 22 further bytes. With no
    // `out` this size is the whole answer, so a caller can ask for it before making room.
    const DWORD whole = format.Bytes();
    if (out == nullptr) {
        *written = whole;
        return DS_OK;
    }
    if (size < whole) return Refuse(kCall, DSERR_INVALIDPARAM, "the format does not fit");
    // Format is packed, so the extension follows the 18 bytes directly and one copy takes both.
    std::memcpy(out, &format, whole);
    if (written != nullptr) *written = whole;
    return DS_OK;
}

// The value is only kept and answered: Advance mixes from S().buffers, where the primary is not,
// so its volume changes nothing heard.
HRESULT Primary::GetVolume(LPLONG out) {
    if (out == nullptr) return Refuse("primary IDirectSoundBuffer::GetVolume", DSERR_INVALIDPARAM, "no address");
    if ((caps & DSBCAPS_CTRLVOLUME) == 0) {
        return Refuse("primary IDirectSoundBuffer::GetVolume", DSERR_CONTROLUNAVAIL, "made without DSBCAPS_CTRLVOLUME");
    }
    *out = volume;
    return DS_OK;
}

HRESULT Primary::GetPan(LPLONG out) {
    if (out == nullptr) return Refuse("primary IDirectSoundBuffer::GetPan", DSERR_INVALIDPARAM, "no address");
    if ((caps & DSBCAPS_CTRLPAN) == 0) {
        return Refuse("primary IDirectSoundBuffer::GetPan", DSERR_CONTROLUNAVAIL, "made without DSBCAPS_CTRLPAN");
    }
    *out = pan;
    return DS_OK;
}

// Read from the format, so the answer follows each successful SetFormat.
HRESULT Primary::GetFrequency(LPDWORD out) {
    if (out == nullptr) return Refuse("primary IDirectSoundBuffer::GetFrequency", DSERR_INVALIDPARAM, "no address");
    if ((caps & DSBCAPS_CTRLFREQUENCY) == 0) {
        return Refuse("primary IDirectSoundBuffer::GetFrequency", DSERR_CONTROLUNAVAIL,
                      "made without DSBCAPS_CTRLFREQUENCY");
    }
    *out = format.wave.nSamplesPerSec;
    return DS_OK;
}

HRESULT Primary::GetStatus(LPDWORD status) {
    if (status == nullptr) return Refuse("primary IDirectSoundBuffer::GetStatus", DSERR_INVALIDPARAM, "no status address");
    *status = playing ? DSBSTATUS_PLAYING | DSBSTATUS_LOOPING : 0;
    return DS_OK;
}

HRESULT Primary::Initialize(LPDIRECTSOUND, LPCDSBUFFERDESC) {
    return Refuse("primary IDirectSoundBuffer::Initialize", DSERR_ALREADYINITIALIZED,
                  "a buffer is initialized when it is made");
}

// Hands out the memory as a ring. With 4410 bytes, offset 4400 and count 100, the first region is
// the last 10 bytes and the second the 90 from the start. No record of the lock is kept.
HRESULT Primary::Lock(DWORD offset, DWORD count, LPVOID* region1, LPDWORD bytes1, LPVOID* region2, LPDWORD bytes2,
                      DWORD flags) {
    constexpr const char* kCall = "primary IDirectSoundBuffer::Lock";
    if (region1 == nullptr || bytes1 == nullptr) return Refuse(kCall, DSERR_INVALIDPARAM, "no first region or length address");
    if (device == nullptr) return Refuse(kCall, DSERR_INVALIDCALL, "its device has been released");
    if (device->level != DSSCL_WRITEPRIMARY) {
        return Refuse(kCall, DSERR_PRIOLEVELNEEDED, "the primary buffer is written only at DSSCL_WRITEPRIMARY");
    }
    const auto length = static_cast<DWORD>(memory.size());
    // The write position is 0, as GetCurrentPosition gives it. Both flags override the caller's
    // numbers before the range check, so the values they replace may be anything.
    if ((flags & DSBLOCK_FROMWRITECURSOR) != 0) offset = 0;
    if ((flags & DSBLOCK_ENTIREBUFFER) != 0) count = length;
    if (offset >= length || count > length) {
        return Refuse(kCall, DSERR_INVALIDPARAM, "the offset or the length lies past the end");
    }
    // The check above keeps `offset` below `length`, so the subtraction cannot wrap round.
    const DWORD first = std::min(count, length - offset);
    *region1 = memory.data() + offset;
    *bytes1 = first;
    // A caller that passes no second region still gets DS_OK and learns from `bytes1` how much it
    // was given.
    if (region2 != nullptr) *region2 = count > first ? memory.data() : nullptr;
    if (bytes2 != nullptr) *bytes2 = count > first ? count - first : 0;
    return DS_OK;
}

// `playing` is read by GetStatus alone, which therefore reports looping with it.
HRESULT Primary::Play(DWORD, DWORD, DWORD flags) {
    if ((flags & DSBPLAY_LOOPING) == 0) {
        return Refuse("primary IDirectSoundBuffer::Play", DSERR_INVALIDPARAM, "the primary buffer plays looping only");
    }
    playing = true;
    return DS_OK;
}

HRESULT Primary::SetCurrentPosition(DWORD) {
    return Refuse("primary IDirectSoundBuffer::SetCurrentPosition", DSERR_INVALIDCALL,
                  "the primary buffer's position is the device's");
}

HRESULT Primary::SetFormat(LPCWAVEFORMATEX wanted) {
    constexpr const char* kCall = "primary IDirectSoundBuffer::SetFormat";
    if (wanted == nullptr) return Refuse(kCall, DSERR_INVALIDPARAM, "no format");
    if (device == nullptr) return Refuse(kCall, DSERR_INVALIDCALL, "its device has been released");
    // A least level, so the higher ones pass too, whereas Lock and Unlock ask for exactly
    // DSSCL_WRITEPRIMARY.
    if (device->level < DSSCL_PRIORITY) return Refuse(kCall, DSERR_PRIOLEVELNEEDED, "setting the format takes DSSCL_PRIORITY");
    // Built apart from `format`, so a refusal leaves the old one whole. The zeros matter to the
    // 16-byte copy below, which stops short of cbSize: it stays 0, and Bytes gives 18.
    Format f{};
    const WORD tag = wanted->wFormatTag;
    if (tag != WAVE_FORMAT_PCM && tag != WAVE_FORMAT_IEEE_FLOAT && tag != WAVE_FORMAT_EXTENSIBLE) {
        // Nothing mixes the primary's samples: a format of another tag is kept as given.
        std::memcpy(&f.wave, wanted, 16);
    } else {
        bool pcm = false;
        const HRESULT readable = ReadFormat(kCall, wanted, &f, &pcm);
        if (FAILED(readable)) return readable;
    }
    format = f;  // the length stays the device's
    return DS_OK;
}

HRESULT Primary::SetVolume(LONG value) {
    if ((caps & DSBCAPS_CTRLVOLUME) == 0) {
        return Refuse("primary IDirectSoundBuffer::SetVolume", DSERR_CONTROLUNAVAIL, "made without DSBCAPS_CTRLVOLUME");
    }
    if (value < DSBVOLUME_MIN || value > DSBVOLUME_MAX) {
        return Refuse("primary IDirectSoundBuffer::SetVolume", DSERR_INVALIDPARAM, "the volume lies outside -10000 to 0");
    }
    volume = value;
    return DS_OK;
}

HRESULT Primary::SetPan(LONG value) {
    if ((caps & DSBCAPS_CTRLPAN) == 0) {
        return Refuse("primary IDirectSoundBuffer::SetPan", DSERR_CONTROLUNAVAIL, "made without DSBCAPS_CTRLPAN");
    }
    if (value < DSBPAN_LEFT || value > DSBPAN_RIGHT) {
        return Refuse("primary IDirectSoundBuffer::SetPan", DSERR_INVALIDPARAM, "the pan lies outside -10000 to 10000");
    }
    pan = value;
    return DS_OK;
}

// Refused even with DSBCAPS_CTRLFREQUENCY, which opens GetFrequency only; the rate changes through
// SetFormat.
HRESULT Primary::SetFrequency(DWORD) {
    return Refuse("primary IDirectSoundBuffer::SetFrequency", DSERR_CONTROLUNAVAIL,
                  "the primary buffer's rate is its format's");
}

HRESULT Primary::Stop() {
    playing = false;
    return DS_OK;
}

// With no lock on record there is nothing to undo. The first region must start inside the memory,
// as every one from Lock does; a null one fails that test too.
HRESULT Primary::Unlock(LPVOID region1, DWORD, LPVOID, DWORD) {
    constexpr const char* kCall = "primary IDirectSoundBuffer::Unlock";
    if (device == nullptr) return Refuse(kCall, DSERR_INVALIDCALL, "its device has been released");
    if (device->level != DSSCL_WRITEPRIMARY) {
        return Refuse(kCall, DSERR_PRIOLEVELNEEDED, "the primary buffer is written only at DSSCL_WRITEPRIMARY");
    }
    auto* at = static_cast<std::uint8_t*>(region1);
    if (at < memory.data() || at >= memory.data() + memory.size()) {
        return Refuse(kCall, DSERR_INVALIDPARAM, "a region outside the buffer");
    }
    return DS_OK;
}

// The primary buffer has no lost state, unlike a secondary one, so there is nothing to bring back.
HRESULT Primary::Restore() { return DS_OK; }

}  // namespace softdsound
