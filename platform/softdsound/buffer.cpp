// A secondary buffer: static sample memory (shared with its duplicates), a
// cursor that the device clock moves, locks, and the controls asked for.
// Its effects are effects.cpp's.
#include "softdsound.h"

namespace softdsound {
namespace {

constexpr GUID kIidDirectSoundBuffer8 = {0x6825A449, 0x7524, 0x4D82, {0x92, 0x0F, 0x50, 0xE3, 0x6A, 0xB3, 0xAB, 0x1E}};
constexpr GUID kIidNotify = {0xB0210783, 0x89CD, 0x11D0, {0xAF, 0x08, 0x00, 0xA0, 0xC9, 0x25, 0xCD, 0x16}};

}  // namespace

// A new buffer's 3D record starts with DirectSound's defaults, so GetAllParameters has sensible
// values to answer before anything is set. Both cone angles are the full 360 degrees and the
// outside volume is the maximum, so the cone takes nothing away; the orientation points along z
// because a zero vector would give no direction.
Buffer::Buffer() {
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
    constexpr const char* kCall = "IDirectSoundBuffer::QueryInterface";
    // The id is noted before any check, so InterfacesAsked also lists queries that are refused or
    // made to fail.
    S().interfaces_asked.push_back(IidText(iid));
    if (object == nullptr) return Refuse(kCall, E_INVALIDARG, "no address for the interface");
    *object = nullptr;
    // The null check above comes first, so a call without an address neither counts in CallCount
    // nor uses up a pending fault. The caller's pointer is already cleared here, so a failure
    // leaves null behind.
    if (sim::ShouldFail(sim::Api::QueryInterface)) return Injected(kCall, E_NOINTERFACE);
    // IUnknown and both buffer interfaces share one face and one count, refs. IDirectSoundBuffer8
    // is answered only when eight is set. The branches below hand out other faces through Take,
    // two of them only if the buffer was made with the matching DSBCAPS flag.
    if (Same(iid, kIidUnknown) || Same(iid, kIidDirectSoundBuffer) || (eight && Same(iid, kIidDirectSoundBuffer8))) {
        *object = Face();
        ++refs;
    } else if (Same(iid, kIidDirectSound3DBuffer) && (caps & DSBCAPS_CTRL3D) != 0) {
        *object = face3d.Take();
    } else if (Same(iid, kIidNotify) && (caps & DSBCAPS_CTRLPOSITIONNOTIFY) != 0) {
        *object = notify.Take();
    } else if (Same(iid, kIidPropertySet)) {
        *object = properties.Take();
    } else {
        return Refuse(kCall, E_NOINTERFACE, "an interface this buffer does not have");
    }
    return S_OK;
}

ULONG Buffer::AddRef() { return static_cast<ULONG>(++refs); }

// Drops one reference of one interface; the buffer goes with the last of all.
ULONG Buffer::Drop(int& count) {
    // The count belongs to one interface while References covers them all. With one buffer
    // reference and one 3D reference, Release returns 0 and yet the buffer lives on until the 3D
    // one is dropped. The result is kept in a local because count may be a member of the object
    // deleted below.
    const int left = --count;
    if (References() <= 0) {
        // The log entry and the removal from the device's list need the pointer while it is still
        // valid, so both come before the delete. Nothing after the delete may touch a member.
        Log(sim::SoundAction::Released, this);
        auto& list = S().buffers;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        delete this;
    }
    return static_cast<ULONG>(left);
}

ULONG Buffer::Release() { return Drop(refs); }

HRESULT Buffer::GetCaps(LPDSBCAPS out) {
    // The caller must fill in dwSize before the call; a record of another size is refused before
    // anything is written to it.
    if (out == nullptr || out->dwSize != sizeof(DSBCAPS)) return Refuse("IDirectSoundBuffer::GetCaps", DSERR_INVALIDPARAM, "no caps record, or one of another size");
    out->dwFlags = caps | DSBCAPS_LOCSOFTWARE;
    out->dwBufferBytes = bytes;
    out->dwUnlockTransferRate = 0;
    out->dwPlayCpuOverhead = 0;
    return DS_OK;
}

HRESULT Buffer::GetCurrentPosition(LPDWORD play, LPDWORD write) {
    CatchUp();
    if (play == nullptr && write == nullptr) return Refuse("IDirectSoundBuffer::GetCurrentPosition", DSERR_INVALIDPARAM, "neither a play nor a write address");
    if (play != nullptr) *play = Position();
    // Play and write cursor are the same here: this device keeps no gap between what sounds and
    // what may be written.
    if (write != nullptr) *write = Position();
    return DS_OK;
}

HRESULT Buffer::GetFormat(LPWAVEFORMATEX out, DWORD size, LPDWORD written) {
    if (out == nullptr && written == nullptr) return Refuse("IDirectSoundBuffer::GetFormat", DSERR_INVALIDPARAM, "neither a format nor a size address");
    const DWORD whole = format.Bytes();
    // A null format address asks for the size alone, so a caller can call once for the size,
    // allocate, and call again. A larger size than needed is fine, since just the format's own
    // bytes are copied.
    if (out == nullptr) {
        *written = whole;
        return DS_OK;
    }
    if (size < whole) return Refuse("IDirectSoundBuffer::GetFormat", DSERR_INVALIDPARAM, "the format does not fit");
    std::memcpy(out, &format, whole);
    if (written != nullptr) *written = whole;
    return DS_OK;
}

HRESULT Buffer::GetVolume(LPLONG out) {
    if (out == nullptr) return Refuse("IDirectSoundBuffer::GetVolume", DSERR_INVALIDPARAM, "no address");
    if ((caps & DSBCAPS_CTRLVOLUME) == 0) return Refuse("IDirectSoundBuffer::GetVolume", DSERR_CONTROLUNAVAIL, "made without DSBCAPS_CTRLVOLUME");
    *out = volume;
    return DS_OK;
}

HRESULT Buffer::GetPan(LPLONG out) {
    if (out == nullptr) return Refuse("IDirectSoundBuffer::GetPan", DSERR_INVALIDPARAM, "no address");
    if ((caps & DSBCAPS_CTRLPAN) == 0) return Refuse("IDirectSoundBuffer::GetPan", DSERR_CONTROLUNAVAIL, "made without DSBCAPS_CTRLPAN");
    *out = pan;
    return DS_OK;
}

HRESULT Buffer::GetFrequency(LPDWORD out) {
    if (out == nullptr) return Refuse("IDirectSoundBuffer::GetFrequency", DSERR_INVALIDPARAM, "no address");
    if ((caps & DSBCAPS_CTRLFREQUENCY) == 0) return Refuse("IDirectSoundBuffer::GetFrequency", DSERR_CONTROLUNAVAIL, "made without DSBCAPS_CTRLFREQUENCY");
    *out = frequency;
    return DS_OK;
}

HRESULT Buffer::GetStatus(LPDWORD status) {
    // The fault hook is asked before the argument checks, so even a call with a null address
    // counts and can use up a fault.
    if (sim::ShouldFail(sim::Api::GetStatus)) return Injected("IDirectSoundBuffer::GetStatus", DSERR_GENERIC);
    if (status == nullptr) return Refuse("IDirectSoundBuffer::GetStatus", DSERR_INVALIDPARAM, "no status address");
    // The flags are read after CatchUp so that they describe the buffer as of this call, for
    // example after a play once has run out.
    CatchUp();
    DWORD s = 0;
    if (placed) s |= DSBSTATUS_LOCSOFTWARE;
    if (playing) s |= DSBSTATUS_PLAYING;
    if (playing && looping) s |= DSBSTATUS_LOOPING;
    if (lost) s |= DSBSTATUS_BUFFERLOST;
    *status = s;
    return DS_OK;
}

HRESULT Buffer::Initialize(LPDIRECTSOUND, LPCDSBUFFERDESC) {
    return Refuse("IDirectSoundBuffer::Initialize", DSERR_ALREADYINITIALIZED, "a buffer is initialized when it is made");
}

HRESULT Buffer::Lock(DWORD offset, DWORD count, LPVOID* region1, LPDWORD bytes1, LPVOID* region2, LPDWORD bytes2,
                     DWORD flags) {
    if (sim::ShouldFail(sim::Api::Lock)) return Injected("IDirectSoundBuffer::Lock", DSERR_GENERIC);
    // A real device writes through a null first region; this one refuses it.
    if (region1 == nullptr || bytes1 == nullptr) return Refuse("IDirectSoundBuffer::Lock", DSERR_INVALIDPARAM, "no first region or length address");
    if (lost) return Refuse("IDirectSoundBuffer::Lock", DSERR_BUFFERLOST, "the buffer is lost");
    CatchUp();
    // The flags replace the caller's values before the range check, so a replaced offset or count
    // is never judged. With both flags and the cursor at 400 in a buffer of 1000 bytes, the lock
    // wraps into regions of 600 and 400 bytes.
    if ((flags & DSBLOCK_FROMWRITECURSOR) != 0) offset = Position();
    if ((flags & DSBLOCK_ENTIREBUFFER) != 0) count = bytes;
    if (offset >= bytes || count > bytes) return Refuse("IDirectSoundBuffer::Lock", DSERR_INVALIDPARAM, "the offset or the length lies past the end");

    // Without a second region to give, a lock across the end gives the first.
    const bool two = region2 != nullptr && bytes2 != nullptr;
    DWORD first = count;
    DWORD second = 0;
    staged = false;
    // The sum is taken in 64 bits so that it cannot overflow. In a buffer of 1000 bytes, offset
    // 900 and count 300 give 1200, so the first region is 100 bytes and the second 200, starting
    // at the buffer's beginning. A wrap goes before a requested split; offset 100, count 300 and a
    // split of 64 give staged regions of 64 and 236.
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
    // What was handed out is remembered for Unlock to compare with. There is room for one lock, so
    // a further Lock replaces this record.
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
    // All four values must match, including null and 0 for the second region of a one-region lock.
    const bool as_locked = locked && region1 == region[0] && bytes1 == region_bytes[0] && region2 == region[1] &&
                           bytes2 == region_bytes[1];
    if (locked && staged && !as_locked) return Refuse("IDirectSoundBuffer::Unlock", DSERR_INVALIDPARAM, "a split lock takes back only the regions it gave");
    auto* at = static_cast<std::uint8_t*>(region1);
    // A matching unlock skips the range test because staged regions lie outside the sample memory.
    // Otherwise the first region's start address decides.
    if (!as_locked && (at < memory.get() || at >= memory.get() + bytes)) return Refuse("IDirectSoundBuffer::Unlock", DSERR_INVALIDPARAM, "a region outside the buffer");
    locked = false;
    if (sim::ShouldFail(sim::Api::Unlock)) return Injected("IDirectSoundBuffer::Unlock", DSERR_GENERIC);  // the staged bytes are not committed
    // Unstaged regions point straight into the sample memory, so there is nothing to copy for
    // them. A split is made only when the lock does not wrap, so the two staged blocks go back end
    // to end from lock_offset.
    if (staged && as_locked) {
        std::uint8_t* mem = memory.get();
        std::memcpy(mem + lock_offset, staging[0].data(), region_bytes[0]);
        std::memcpy(mem + lock_offset + region_bytes[0], staging[1].data(), region_bytes[1]);
    }
    return DS_OK;
}

HRESULT Buffer::Play(DWORD, DWORD, DWORD flags) {
    if (sim::ShouldFail(sim::Api::Play)) return Injected("IDirectSoundBuffer::Play", DSERR_GENERIC);
    if (lost) return Refuse("IDirectSoundBuffer::Play", DSERR_BUFFERLOST, "the buffer is lost");  // reserved1, the priority and other flags are not looked at
    // Time already passed is settled under the old looping mode before the new one is set.
    CatchUp();
    looping = (flags & DSBPLAY_LOOPING) != 0;
    if ((caps & DSBCAPS_LOCDEFER) != 0) placed = true;
    // Play on a sounding buffer changes just its looping mode: the cursor stays and nothing is
    // logged. Flags of 0 thus let a looping buffer run to its end and stop.
    if (!playing) {
        playing = true;
        Log(sim::SoundAction::Play, this, flags);
    }
    return DS_OK;
}

HRESULT Buffer::SetCurrentPosition(DWORD position) {
    if (sim::ShouldFail(sim::Api::SetCurrentPosition)) return Injected("IDirectSoundBuffer::SetCurrentPosition", DSERR_GENERIC);
    // Windows refuses a position past the end and keeps the one it had
    // (Wine 8 takes it round the end instead).
    if (position >= bytes) {
        return Refuse("IDirectSoundBuffer::SetCurrentPosition", DSERR_INVALIDPARAM, "the position lies past the end");
    }
    // Without this, time that passed before the call would later be added to the new position.
    CatchUp();
    cursor = position;
    return DS_OK;
}

HRESULT Buffer::SetFormat(LPCWAVEFORMATEX) {
    return Refuse("IDirectSoundBuffer::SetFormat", DSERR_INVALIDCALL, "only the primary buffer has a format to set");
}

HRESULT Buffer::SetVolume(LONG value) {
    if (sim::ShouldFail(sim::Api::SetVolume)) return Injected("IDirectSoundBuffer::SetVolume", DSERR_GENERIC);
    if ((caps & DSBCAPS_CTRLVOLUME) == 0) return Refuse("IDirectSoundBuffer::SetVolume", DSERR_CONTROLUNAVAIL, "made without DSBCAPS_CTRLVOLUME");
    // Both ends are allowed, and a refused value leaves the old volume in place.
    if (value < DSBVOLUME_MIN || value > DSBVOLUME_MAX) return Refuse("IDirectSoundBuffer::SetVolume", DSERR_INVALIDPARAM, "the volume lies outside -10000 to 0");
    volume = value;
    return DS_OK;
}

HRESULT Buffer::SetPan(LONG value) {
    if (sim::ShouldFail(sim::Api::SetPan)) return Injected("IDirectSoundBuffer::SetPan", DSERR_GENERIC);
    if ((caps & DSBCAPS_CTRLPAN) == 0) return Refuse("IDirectSoundBuffer::SetPan", DSERR_CONTROLUNAVAIL, "made without DSBCAPS_CTRLPAN");
    if (value < DSBPAN_LEFT || value > DSBPAN_RIGHT) return Refuse("IDirectSoundBuffer::SetPan", DSERR_INVALIDPARAM, "the pan lies outside -10000 to 10000");
    pan = value;
    return DS_OK;
}

HRESULT Buffer::SetFrequency(DWORD value) {
    if (sim::ShouldFail(sim::Api::SetFrequency)) return Injected("IDirectSoundBuffer::SetFrequency", DSERR_GENERIC);
    if ((caps & DSBCAPS_CTRLFREQUENCY) == 0) return Refuse("IDirectSoundBuffer::SetFrequency", DSERR_CONTROLUNAVAIL, "made without DSBCAPS_CTRLFREQUENCY");
    // The original rate replaces 0 before the range check, as 0 itself would be refused. For a
    // 22050 Hz wave set to 44100, a value of 0 brings back 22050.
    if (value == 0) value = format.wave.nSamplesPerSec;  // DSBFREQUENCY_ORIGINAL
    if (value < kFrequencyLowest || value > kFrequencyHighest) return Refuse("IDirectSoundBuffer::SetFrequency", DSERR_INVALIDPARAM, "the rate lies outside 100 to 200000");
    frequency = value;
    return DS_OK;
}

HRESULT Buffer::Stop() {
    if (sim::ShouldFail(sim::Api::Stop)) return Injected("IDirectSoundBuffer::Stop", DSERR_GENERIC);
    CatchUp();
    // Stopping a silent buffer succeeds without a log entry. The cursor is not reset, so a later
    // Play goes on from where this one stopped.
    if (playing) {
        Signal(cursor, cursor, true);
        playing = false;
        Log(sim::SoundAction::Stop, this);
    }
    return DS_OK;
}

HRESULT Buffer::Restore() {
    if (sim::ShouldFail(sim::Api::Restore)) return Injected("IDirectSoundBuffer::Restore", DSERR_GENERIC);
    // Neither playing nor the cursor changes here, so the caller has to write the samples again
    // and call Play itself.
    lost = false;  // memory back, contents not
    return DS_OK;
}

// A software device has nothing to place: a deferred buffer is placed in
// software at once.
HRESULT Buffer::AcquireResources(DWORD, DWORD count, LPDWORD) {
    if (count != 0) return Refuse("IDirectSoundBuffer8::AcquireResources", DSERR_INVALIDPARAM, "the buffer has no effects");
    if ((caps & DSBCAPS_LOCDEFER) == 0) {
        return Refuse("IDirectSoundBuffer8::AcquireResources", DSERR_INVALIDCALL, "made without DSBCAPS_LOCDEFER");
    }
    // From here on GetStatus reports DSBSTATUS_LOCSOFTWARE; Play does the same for a deferred
    // buffer that was not placed beforehand.
    placed = true;
    return DS_OK;
}

}  // namespace softdsound
