// A secondary buffer: static sample memory (shared with its duplicates), a
// cursor that the device clock moves, locks, and the controls asked for.
#include "softdsound.h"

namespace softdsound {

Buffer::Buffer() {
    face3d.owner = this;
    DS3DBUFFER& p = face3d.params;
    p.dwSize = sizeof(DS3DBUFFER);
    p.dwInsideConeAngle = DS3D_DEFAULTCONEANGLE;
    p.dwOutsideConeAngle = DS3D_DEFAULTCONEANGLE;
    p.vConeOrientation.z = 1.0f;
    p.lConeOutsideVolume = DSBVOLUME_MAX;
    p.flMinDistance = DS3D_DEFAULTMINDISTANCE;
    p.flMaxDistance = DS3D_DEFAULTMAXDISTANCE;
    p.dwMode = DS3DMODE_NORMAL;
}

HRESULT Buffer::QueryInterface(REFIID iid, void** object) {
    S().interfaces_asked.push_back(IidText(iid));
    if (object == nullptr) return E_INVALIDARG;
    *object = nullptr;
    if (sim::ShouldFail(sim::Api::QueryInterface)) return E_NOINTERFACE;
    if (Same(iid, kIidUnknown) || Same(iid, kIidDirectSoundBuffer)) {
        *object = static_cast<IDirectSoundBuffer*>(this);
        ++refs;
    } else if (Same(iid, kIidDirectSound3DBuffer) && (caps & DSBCAPS_CTRL3D) != 0) {
        *object = static_cast<IDirectSound3DBuffer*>(&face3d);
        ++refs3d;
    } else {
        return E_NOINTERFACE;
    }
    return S_OK;
}

ULONG Buffer::AddRef() { return static_cast<ULONG>(++refs); }

// Drops one reference of one interface; the buffer goes with the last of all.
ULONG Buffer::Drop(int& count) {
    const int left = --count;
    if (refs <= 0 && refs3d <= 0) {
        Log(sim::SoundAction::Released, this);
        auto& list = S().buffers;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        delete this;
    }
    return static_cast<ULONG>(left);
}

ULONG Buffer::Release() { return Drop(refs); }

HRESULT Buffer::GetCaps(LPDSBCAPS out) {
    if (out == nullptr || out->dwSize != sizeof(DSBCAPS)) return DSERR_INVALIDPARAM;
    out->dwFlags = caps | DSBCAPS_LOCSOFTWARE;
    out->dwBufferBytes = bytes;
    out->dwUnlockTransferRate = 0;
    out->dwPlayCpuOverhead = 0;
    return DS_OK;
}

HRESULT Buffer::GetCurrentPosition(LPDWORD play, LPDWORD write) {
    if (play == nullptr && write == nullptr) return DSERR_INVALIDPARAM;
    if (play != nullptr) *play = Position();
    if (write != nullptr) *write = Position();
    return DS_OK;
}

HRESULT Buffer::GetFormat(LPWAVEFORMATEX out, DWORD size, LPDWORD written) {
    if (out == nullptr && written == nullptr) return DSERR_INVALIDPARAM;
    const DWORD whole = sizeof(WAVEFORMATEX);
    if (out == nullptr) {
        *written = whole;
        return DS_OK;
    }
    if (size < whole) return DSERR_INVALIDPARAM;
    std::memcpy(out, &format, whole);
    if (written != nullptr) *written = whole;
    return DS_OK;
}

HRESULT Buffer::GetVolume(LPLONG out) {
    if (out == nullptr) return DSERR_INVALIDPARAM;
    if ((caps & DSBCAPS_CTRLVOLUME) == 0) return DSERR_CONTROLUNAVAIL;
    *out = volume;
    return DS_OK;
}

HRESULT Buffer::GetPan(LPLONG out) {
    if (out == nullptr) return DSERR_INVALIDPARAM;
    if ((caps & DSBCAPS_CTRLPAN) == 0) return DSERR_CONTROLUNAVAIL;
    *out = pan;
    return DS_OK;
}

HRESULT Buffer::GetFrequency(LPDWORD out) {
    if (out == nullptr) return DSERR_INVALIDPARAM;
    if ((caps & DSBCAPS_CTRLFREQUENCY) == 0) return DSERR_CONTROLUNAVAIL;
    *out = frequency;
    return DS_OK;
}

HRESULT Buffer::GetStatus(LPDWORD status) {
    if (sim::ShouldFail(sim::Api::GetStatus)) return DSERR_GENERIC;
    if (status == nullptr) return DSERR_INVALIDPARAM;
    DWORD s = 0;
    if (playing) s |= DSBSTATUS_PLAYING;
    if (playing && looping) s |= DSBSTATUS_LOOPING;
    if (lost) s |= DSBSTATUS_BUFFERLOST;
    *status = s;
    return DS_OK;
}

HRESULT Buffer::Initialize(LPDIRECTSOUND, LPCDSBUFFERDESC) { return DSERR_ALREADYINITIALIZED; }

HRESULT Buffer::Lock(DWORD offset, DWORD count, LPVOID* region1, LPDWORD bytes1, LPVOID* region2, LPDWORD bytes2,
                     DWORD flags) {
    if (sim::ShouldFail(sim::Api::Lock)) return DSERR_GENERIC;
    // A real device writes through a null first region; this one refuses it.
    if (region1 == nullptr || bytes1 == nullptr) return DSERR_INVALIDPARAM;
    if (lost) return DSERR_BUFFERLOST;
    if ((flags & DSBLOCK_FROMWRITECURSOR) != 0) offset = Position();
    if ((flags & DSBLOCK_ENTIREBUFFER) != 0) count = bytes;
    if (offset >= bytes || count > bytes) return DSERR_INVALIDPARAM;

    // Without a second region to give, a lock across the end gives the first.
    const bool two = region2 != nullptr && bytes2 != nullptr;
    DWORD first = count;
    DWORD second = 0;
    staged = false;
    if (offset + static_cast<std::uint64_t>(count) > bytes) {  // wraps round the end
        first = bytes - offset;
        second = two ? count - first : 0;
    } else if (two && S().split != 0 && count > S().split) {
        first = S().split;
        second = count - first;
        staged = true;
    }

    std::uint8_t* mem = memory.get();
    if (staged) {
        // Separate blocks of exactly the lengths given, so that writing one
        // region past its length, or the wrong bytes into it, shows.
        staging[0].assign(mem + offset, mem + offset + first);
        staging[1].assign(mem + offset + first, mem + offset + first + second);
        region[0] = staging[0].data();
        region[1] = staging[1].data();
    } else {
        region[0] = mem + offset;
        region[1] = second != 0 ? mem : nullptr;
    }
    region_bytes[0] = first;
    region_bytes[1] = second;
    lock_offset = offset;
    locked = true;

    *region1 = region[0];
    *bytes1 = first;
    if (region2 != nullptr) *region2 = region[1];
    if (bytes2 != nullptr) *bytes2 = second;
    return DS_OK;
}

// Like a real device's, an Unlock takes any region inside the buffer, locked
// or not. Split locks (SetLockSplit) are separate blocks that only an Unlock
// with exactly what Lock gave writes back.
HRESULT Buffer::Unlock(LPVOID region1, DWORD bytes1, LPVOID region2, DWORD bytes2) {
    const bool as_locked = locked && region1 == region[0] && bytes1 == region_bytes[0] && region2 == region[1] &&
                           bytes2 == region_bytes[1];
    if (locked && staged && !as_locked) return DSERR_INVALIDPARAM;
    auto* at = static_cast<std::uint8_t*>(region1);
    if (!as_locked && (at < memory.get() || at >= memory.get() + bytes)) return DSERR_INVALIDPARAM;
    locked = false;
    if (sim::ShouldFail(sim::Api::Unlock)) return DSERR_GENERIC;  // the staged bytes are not committed
    if (staged && as_locked) {
        std::uint8_t* mem = memory.get();
        std::memcpy(mem + lock_offset, staging[0].data(), region_bytes[0]);
        std::memcpy(mem + lock_offset + region_bytes[0], staging[1].data(), region_bytes[1]);
    }
    return DS_OK;
}

HRESULT Buffer::Play(DWORD, DWORD, DWORD flags) {
    if (sim::ShouldFail(sim::Api::Play)) return DSERR_GENERIC;
    if (lost) return DSERR_BUFFERLOST;  // reserved1, the priority and other flags are not looked at
    looping = (flags & DSBPLAY_LOOPING) != 0;
    if (!playing) {
        playing = true;
        Log(sim::SoundAction::Play, this, flags);
    }
    return DS_OK;
}

HRESULT Buffer::SetCurrentPosition(DWORD position) {
    if (sim::ShouldFail(sim::Api::SetCurrentPosition)) return DSERR_GENERIC;
    cursor = position % bytes;  // past the end comes round
    return DS_OK;
}

HRESULT Buffer::SetFormat(LPCWAVEFORMATEX) { return DSERR_INVALIDCALL; }  // the primary buffer's alone

HRESULT Buffer::SetVolume(LONG value) {
    if (sim::ShouldFail(sim::Api::SetVolume)) return DSERR_GENERIC;
    if ((caps & DSBCAPS_CTRLVOLUME) == 0) return DSERR_CONTROLUNAVAIL;
    if (value < DSBVOLUME_MIN || value > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    volume = value;
    return DS_OK;
}

HRESULT Buffer::SetPan(LONG value) {
    if (sim::ShouldFail(sim::Api::SetPan)) return DSERR_GENERIC;
    if ((caps & DSBCAPS_CTRLPAN) == 0) return DSERR_CONTROLUNAVAIL;
    if (value < DSBPAN_LEFT || value > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    pan = value;
    return DS_OK;
}

HRESULT Buffer::SetFrequency(DWORD value) {
    if (sim::ShouldFail(sim::Api::SetFrequency)) return DSERR_GENERIC;
    if ((caps & DSBCAPS_CTRLFREQUENCY) == 0) return DSERR_CONTROLUNAVAIL;
    if (value == 0) value = format.nSamplesPerSec;  // DSBFREQUENCY_ORIGINAL
    if (value < kFrequencyLowest || value > kFrequencyHighest) return DSERR_INVALIDPARAM;
    frequency = value;
    return DS_OK;
}

HRESULT Buffer::Stop() {
    if (sim::ShouldFail(sim::Api::Stop)) return DSERR_GENERIC;
    if (playing) {
        playing = false;
        Log(sim::SoundAction::Stop, this);
    }
    return DS_OK;
}

HRESULT Buffer::Restore() {
    if (sim::ShouldFail(sim::Api::Restore)) return DSERR_GENERIC;
    lost = false;  // memory back, contents not
    return DS_OK;
}

}  // namespace softdsound
