// The software sound device: devices and static buffers with a clock that
// the caller advances (sim_sound.h), lost buffers, reference counts per
// interface, and a fault hook at the start of every call the sound code makes
// (sim.h). The same source serves both targets: natively behind
// native_dsound.h, on win32 as a drop-in dsound.dll behind the toolchain's
// dsound.h, whose full vtables it implements. Where a real device's answer is
// known (Wine's DirectSound is the reference), this one gives it; 3D
// parameters are kept and answered but change nothing in the mix.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "formats/little_endian.h"
#include "platform/sim.h"
#include "platform/sim_sound.h"
#include "platform/winapi.h"

namespace {

// The interface ids, defined here: on win32 the toolchain declares them for
// a GUID library that the device does not link.
constexpr GUID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kIidDirectSound = {0x279AFA83, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
constexpr GUID kIidDirectSoundBuffer = {0x279AFA85, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
constexpr GUID kIidDirectSound3DBuffer = {0x279AFA86, 0x4981, 0x11CE,
                                          {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

constexpr std::uint8_t kScrambled = 0xA5;  // what a lost buffer's memory holds
// The two sizes count the 32-bit layout: four 4-byte fields and a 4-byte format pointer make 20,
// and a 16-byte GUID after them makes 36. CreateSoundBuffer compares dwSize with these numbers and
// not with a sizeof, so a caller has to put 20 or 36 there.
constexpr DWORD kDescriptionBytes = 20;    // DSBUFFERDESC without the 3D algorithm
constexpr DWORD kDescriptionBytes3D = 36;  // with it
// The rates a buffer may play at, the same on both targets whichever
// DirectSound version the toolchain's header describes.
constexpr DWORD kFrequencyLowest = 100;
constexpr DWORD kFrequencyHighest = 200000;
constexpr DWORD kSpeakers = DSSPEAKER_COMBINED(DSSPEAKER_STEREO, DSSPEAKER_GEOMETRY_WIDE);

// A GUID is 16 bytes without padding, so comparing the raw bytes is the same as comparing the
// fields.
bool Same(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// The text is 38 characters, braces and dashes included, and the terminator makes 39, so it fits
// in the 40 bytes. The hex digits are upper case, which matters to whoever compares the string.
std::string IidText(const GUID& g) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                  g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

// Declared ahead because the two types refer to each other: Buffer holds a Buffer3D by value,
// which needs the full type, while Buffer3D needs just a pointer back.
struct Buffer;

// The 3D interface: a second face of the same buffer, with a count of its own.
struct Buffer3D final : IDirectSound3DBuffer {
    // Set by Buffer's constructor before the face can be handed out. It is not a counted
    // reference: the face lies inside its owner and goes with it.
    Buffer* owner = nullptr;
    DS3DBUFFER params{};

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetAllParameters(LPDS3DBUFFER all) override;
    HRESULT STDMETHODCALLTYPE GetConeAngles(LPDWORD inside, LPDWORD outside) override;
    HRESULT STDMETHODCALLTYPE GetConeOrientation(LPD3DVECTOR orientation) override;
    HRESULT STDMETHODCALLTYPE GetConeOutsideVolume(LPLONG volume) override;
    HRESULT STDMETHODCALLTYPE GetMaxDistance(LPD3DVALUE distance) override;
    HRESULT STDMETHODCALLTYPE GetMinDistance(LPD3DVALUE distance) override;
    HRESULT STDMETHODCALLTYPE GetMode(LPDWORD mode) override;
    HRESULT STDMETHODCALLTYPE GetPosition(LPD3DVECTOR position) override;
    HRESULT STDMETHODCALLTYPE GetVelocity(LPD3DVECTOR velocity) override;
    HRESULT STDMETHODCALLTYPE SetAllParameters(LPCDS3DBUFFER all, DWORD apply) override;
    HRESULT STDMETHODCALLTYPE SetConeAngles(DWORD inside, DWORD outside, DWORD apply) override;
    HRESULT STDMETHODCALLTYPE SetConeOrientation(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
    HRESULT STDMETHODCALLTYPE SetConeOutsideVolume(LONG volume, DWORD apply) override;
    HRESULT STDMETHODCALLTYPE SetMaxDistance(D3DVALUE distance, DWORD apply) override;
    HRESULT STDMETHODCALLTYPE SetMinDistance(D3DVALUE distance, DWORD apply) override;
    HRESULT STDMETHODCALLTYPE SetMode(DWORD mode, DWORD apply) override;
    HRESULT STDMETHODCALLTYPE SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
    HRESULT STDMETHODCALLTYPE SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
};

// A secondary buffer, created on the heap with one reference that belongs to the caller. It
// deletes itself in Drop when both counts are used up, or ResetSound deletes it. Playback is plain
// state here: Play and Stop set flags, and AdvanceMilliseconds moves the cursor.
struct Buffer final : IDirectSoundBuffer {
    // Held by value, so the 3D pointer that QueryInterface gives out stays good for as long as the
    // buffer itself does.
    Buffer3D face3d;
    int refs = 1;    // through IDirectSoundBuffer
    int refs3d = 0;  // through the 3D interface; the buffer lives while either holds
    std::shared_ptr<std::uint8_t[]> memory;  // shared with duplicates; uninitialised until written
    // Filled from ReadFormat, which refuses a zero block, rate or byte rate. Position and SampleAt
    // divide by nBlockAlign and rely on that.
    WAVEFORMATEX format{};
    // The DSBCAPS_* flags of the description. They decide which controls answer: without
    // DSBCAPS_CTRLPAN, for instance, GetPan and SetPan return DSERR_CONTROLUNAVAIL.
    DWORD caps = 0;
    // Not zero for a buffer that has been handed out, since CreateSoundBuffer demands at least
    // DSBSIZE_MIN. The modulo in SetCurrentPosition and the fmod calls in AdvanceMilliseconds
    // depend on it.
    DWORD bytes = 0;
    bool duplicate = false;
    bool playing = false;
    bool looping = false;
    bool lost = false;
    // Kept at 0 or above and below `bytes`: SetCurrentPosition and looping wrap it, and a play
    // once that reaches the end puts it back to 0.
    double cursor = 0;  // in bytes, fractional so that small steps add up
    LONG pan = 0;
    LONG volume = 0;
    // The rate the buffer plays at, in samples per second. It starts as the format's own rate and
    // sets the cursor's speed.
    DWORD frequency = 0;

    // The lock in force, if any.
    bool locked = false;
    DWORD lock_offset = 0;
    // The pointers and lengths that the last Lock gave out, kept so that Unlock can tell whether
    // it gets the same ones back.
    void* region[2] = {nullptr, nullptr};
    DWORD region_bytes[2] = {0, 0};
    // True when the regions point into `staging` and not into `memory`. It stays true after
    // Unlock, until the next Lock gets far enough to clear it.
    bool staged = false;
    std::vector<std::uint8_t> staging[2];

    Buffer();

    // The format's byte rate scaled by the current frequency. For 16-bit mono at 22050 Hz,
    // nAvgBytesPerSec is 44100, which gives 44.1 bytes per millisecond; with the frequency set to
    // 44100 it becomes 88.2.
    double BytesPerMillisecond() const {
        if (format.nSamplesPerSec == 0) return 0;
        return static_cast<double>(format.nAvgBytesPerSec) * frequency / format.nSamplesPerSec / 1000.0;
    }
    // The cursor rounded down to the start of a sample block. With 4-byte blocks, a cursor of
    // 1002.7 is cut to 1002 and reported as 1000.
    DWORD Position() const {
        DWORD at = static_cast<DWORD>(cursor);
        return at - at % format.nBlockAlign;
    }
    // The address as the caller knows it. The cast to the interface comes first so that the value
    // equals the IDirectSoundBuffer pointer handed out, whatever the object's layout.
    const void* Id() const { return static_cast<const IDirectSoundBuffer*>(this); }
    // Takes the counter by reference so that both interfaces share one release path: Release
    // passes `refs`, the 3D face passes `refs3d`.
    ULONG Drop(int& count);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetCaps(LPDSBCAPS caps) override;
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LPDWORD play, LPDWORD write) override;
    HRESULT STDMETHODCALLTYPE GetFormat(LPWAVEFORMATEX format, DWORD bytes, LPDWORD written) override;
    HRESULT STDMETHODCALLTYPE GetVolume(LPLONG volume) override;
    HRESULT STDMETHODCALLTYPE GetPan(LPLONG pan) override;
    HRESULT STDMETHODCALLTYPE GetFrequency(LPDWORD frequency) override;
    HRESULT STDMETHODCALLTYPE GetStatus(LPDWORD status) override;
    HRESULT STDMETHODCALLTYPE Initialize(LPDIRECTSOUND device, LPCDSBUFFERDESC desc) override;
    HRESULT STDMETHODCALLTYPE Lock(DWORD offset, DWORD bytes, LPVOID* region1, LPDWORD bytes1, LPVOID* region2,
                                   LPDWORD bytes2, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Play(DWORD reserved1, DWORD priority, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE SetCurrentPosition(DWORD position) override;
    HRESULT STDMETHODCALLTYPE SetFormat(LPCWAVEFORMATEX format) override;
    HRESULT STDMETHODCALLTYPE SetVolume(LONG volume) override;
    HRESULT STDMETHODCALLTYPE SetPan(LONG pan) override;
    HRESULT STDMETHODCALLTYPE SetFrequency(DWORD frequency) override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Unlock(LPVOID region1, DWORD bytes1, LPVOID region2, DWORD bytes2) override;
    HRESULT STDMETHODCALLTYPE Restore() override;
};

// A device keeps no list of the buffers it made. They are all in State, and releasing the device
// leaves them alive.
struct Device final : IDirectSound {
    int refs = 1;
    DWORD level = DSSCL_NORMAL;  // until SetCooperativeLevel; any level is taken
    DWORD speakers = kSpeakers;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer,
                                                LPUNKNOWN outer) override;
    HRESULT STDMETHODCALLTYPE GetCaps(LPDSCAPS caps) override;
    HRESULT STDMETHODCALLTYPE DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original,
                                                   LPDIRECTSOUNDBUFFER* duplicate) override;
    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD level) override;
    HRESULT STDMETHODCALLTYPE Compact() override;
    HRESULT STDMETHODCALLTYPE GetSpeakerConfig(LPDWORD config) override;
    HRESULT STDMETHODCALLTYPE SetSpeakerConfig(DWORD config) override;
    HRESULT STDMETHODCALLTYPE Initialize(LPCGUID device) override;
};

// Everything the layer remembers, shared by the COM objects and the sim controls. The object
// pointers are not counted references: an object takes itself out of its list just before it
// deletes itself. Nothing here locks, so calls have to come one at a time.
struct State {
    std::vector<Buffer*> buffers;  // in the order they were made
    std::vector<Device*> devices;
    std::vector<sim::SoundLogEntry> log;
    std::vector<sim::CooperativeLevelAsked> levels_asked;
    std::vector<sim::BufferAsked> buffers_asked;
    std::vector<std::string> interfaces_asked;
    // Moved by AdvanceMilliseconds and put back to 0 by ResetSound. No call reads real time, so
    // runs can be repeated exactly.
    double clock_ms = 0;
    bool present = true;
    DWORD split = 0;
    std::uint32_t mix_rate = 0;  // 0: no capture
    // Counted from clock 0 and not from the moment capture was enabled, so output frame n stands
    // for the time n * 1000 / mix_rate milliseconds.
    std::uint64_t mix_next = 0;  // index of the next output frame
    std::vector<std::int16_t> mixed;
    double mix_gain = 1;         // the limiter's gain now
};

// Made at the first call, so it also works when another static object's constructor gets here
// first.
State& S() {
    static State* state = new State;  // never destroyed: modules may release late at exit
    return *state;
}

// Turns milliseconds into whole device frames, rounding down: 10 ms is frame 441. The small
// addition keeps a product that floating-point rounding left just under a whole number from losing
// a frame.
std::uint64_t Frame(double ms) {
    return static_cast<std::uint64_t>(ms * sim::kDeviceFrameRate / 1000.0 + 1e-9);
}

// A negative `at_ms` means now. AdvanceMilliseconds passes a time of its own, because a buffer may
// end in the middle of a step while the clock still stands at the step's start. The entry reads
// the buffer's size and identity, so it has to be written before the buffer is deleted.
void Log(sim::SoundAction action, const Buffer* b, DWORD flags = 0, double at_ms = -1) {
    State& s = S();
    s.log.push_back({action, b != nullptr ? b->bytes : 0u, flags, Frame(at_ms < 0 ? s.clock_ms : at_ms),
                     b != nullptr ? b->Id() : nullptr});
}

// Compares addresses and does not look through `id`, so null, a foreign pointer or one to a
// released buffer just gives null.
Buffer* Live(const void* id) {
    for (Buffer* b : S().buffers) {
        if (b->Id() == id) return b;
    }
    return nullptr;
}

void MakeLost(Buffer* b) {
    // Losing a buffer twice changes nothing and adds no second Lost entry.
    if (b->lost) return;
    b->lost = true;
    // Playback ends without a Stop entry; the Lost entry stands for it. The cursor is left where
    // it was, so a Play after Restore goes on from there.
    b->playing = false;
    std::memset(b->memory.get(), kScrambled, b->bytes);
    Log(sim::SoundAction::Lost, b);
}

// One sample of a buffer at a byte position, as a 16-bit value, first channel.
int SampleAt(const Buffer* b, double position) {
    DWORD at = static_cast<DWORD>(position);
    // Goes back to the start of the block, where the first channel's sample is. With 4-byte
    // blocks, position 10.9 becomes 10 and then 8.
    at -= at % b->format.nBlockAlign;
    const WORD bits = b->format.wBitsPerSample;
    if (b->format.wFormatTag != WAVE_FORMAT_PCM || (bits != 8 && bits != 16)) return 0;  // heard as silence
    // A buffer's length need not be a multiple of its block. In a 5-byte buffer of 16-bit mono
    // samples, position 4 has just one byte left, so it is silent instead of being read past the
    // end.
    if (at + (bits / 8) > b->bytes) return 0;
    const std::uint8_t* p = b->memory.get() + at;
    // 8-bit PCM is unsigned with silence at 128, so 0 becomes -32768, 128 becomes 0 and 255
    // becomes 32512.
    if (bits == 8) return (static_cast<int>(p[0]) - 128) * 256;
    return static_cast<std::int16_t>(vxr::ReadLe16(p));
}

// The mix never clips: where overlapping sounds would pass the ceiling, the
// limiter's gain drops at once to what keeps that sample under it, then comes
// back to 1 over kLimiterReleaseMs. Plain double arithmetic, which both
// targets compute alike (SSE), so that the two mixes are the same bytes.
constexpr double kMixCeiling = 29000;  // just under -1 dBFS (29204)
constexpr double kLimiterReleaseMs = 50;

// Takes the mixed sum of one output frame and must be called in output order, as the gain carries
// over from frame to frame. A sum of 58000 at gain 1 brings the gain down to 0.5 and comes out as
// 29000.
std::int16_t Limit(State& s, int sample) {
    // The recovery is linear and is added before the ceiling test, so the raised gain is checked
    // against this very sample. At 44100 Hz it is 1/2205 a frame, so from 0.5 the gain is back at
    // 1 after about 25 ms. `mix_rate` is not 0 here, because without capture there are no samples
    // to limit.
    s.mix_gain = std::min(1.0, s.mix_gain + 1000.0 / (kLimiterReleaseMs * s.mix_rate));
    const double size = std::abs(static_cast<double>(sample));
    // A silent sample cannot pass this test, so the division has no zero below it.
    if (size * s.mix_gain > kMixCeiling) s.mix_gain = kMixCeiling / size;
    return static_cast<std::int16_t>(static_cast<double>(sample) * s.mix_gain);  // toward 0: within the ceiling
}

constexpr WORD kFormatFloat = 3;  // WAVE_FORMAT_IEEE_FLOAT

// A format is read as a PCM one, through wBitsPerSample (cbSize means
// nothing for PCM). A device takes any channel count, width and rate that
// agree with the block; it refuses a format it does not play with
// DSERR_UNSUPPORTED and one that does not agree with itself with
// DSERR_INVALIDPARAM. Only 8- and 16-bit samples are mixed here.
HRESULT ReadFormat(const WAVEFORMATEX* from, WAVEFORMATEX* format) {
    WAVEFORMATEX f{};
    // The first 16 bytes reach through wBitsPerSample. A caller may pass the shorter PCM
    // structure, which ends there, so copying a whole WAVEFORMATEX could read past it. cbSize
    // stays 0 in the copy.
    std::memcpy(&f, from, 16);
    if (f.wFormatTag != WAVE_FORMAT_PCM && f.wFormatTag != kFormatFloat) return DSERR_UNSUPPORTED;
    // Block and sample rate are divisors later on, and a byte rate of 0 would leave a playing
    // buffer's cursor standing still for good.
    if (f.nChannels == 0 || f.nBlockAlign == 0 || f.nSamplesPerSec == 0 || f.nAvgBytesPerSec == 0) {
        return DSERR_INVALIDPARAM;
    }
    // 16-bit stereo needs a block of 2 * 16 / 8 = 4 bytes.
    if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) return DSERR_INVALIDPARAM;
    *format = f;
    return DS_OK;
}

// --- Buffer ---------------------------------------------------------------

Buffer::Buffer() {
    face3d.owner = this;
    DS3DBUFFER& p = face3d.params;
    p.dwSize = sizeof(DS3DBUFFER);
    p.dwInsideConeAngle = DS3D_DEFAULTCONEANGLE;
    p.dwOutsideConeAngle = DS3D_DEFAULTCONEANGLE;
    // The other components come from the zeroed struct: the cone points along +z, and position and
    // velocity start at the origin and at rest.
    p.vConeOrientation.z = 1.0f;
    p.lConeOutsideVolume = DSBVOLUME_MAX;
    p.flMinDistance = DS3D_DEFAULTMINDISTANCE;
    p.flMaxDistance = DS3D_DEFAULTMAXDISTANCE;
    p.dwMode = DS3DMODE_NORMAL;
}

HRESULT Buffer::QueryInterface(REFIID iid, void** object) {
    // Recorded before the checks, so InterfacesAsked also shows requests that were refused or made
    // to fail.
    S().interfaces_asked.push_back(IidText(iid));
    if (object == nullptr) return E_INVALIDARG;
    *object = nullptr;
    if (sim::ShouldFail(sim::Api::QueryInterface)) return E_NOINTERFACE;
    if (Same(iid, kIidUnknown) || Same(iid, kIidDirectSoundBuffer)) {
        *object = static_cast<IDirectSoundBuffer*>(this);
        // Each interface has a count of its own, so a reference must be released through the
        // pointer it was got by. Asking the 3D face for IUnknown also ends here, which gives both
        // faces the same IUnknown pointer, as COM requires.
        ++refs;
    } else if (Same(iid, kIidDirectSound3DBuffer) && (caps & DSBCAPS_CTRL3D) != 0) {
        *object = static_cast<IDirectSound3DBuffer*>(&face3d);
        // Reached when the buffer was made with DSBCAPS_CTRL3D; without that flag the same request
        // gets E_NOINTERFACE.
        ++refs3d;
    } else {
        return E_NOINTERFACE;
    }
    return S_OK;
}

ULONG Buffer::AddRef() { return static_cast<ULONG>(++refs); }

// Drops one reference of one interface; the buffer goes with the last of all.
ULONG Buffer::Drop(int& count) {
    // Copied to a local because `count` is a member of this buffer and is gone after the delete
    // below. With one reference on each face, the first release returns 0 and the buffer stays;
    // the second one deletes it.
    const int left = --count;
    if (refs <= 0 && refs3d <= 0) {
        // Logged while the size and identity can still be read. A buffer released while playing
        // gets this entry and no Stop.
        Log(sim::SoundAction::Released, this);
        auto& list = S().buffers;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        // Nothing may touch a member after this. The sample memory goes too unless a duplicate
        // still shares it.
        delete this;
    }
    return static_cast<ULONG>(left);
}

ULONG Buffer::Release() { return Drop(refs); }

HRESULT Buffer::GetCaps(LPDSBCAPS out) {
    // The caller has to fill in dwSize first, and it must match exactly.
    if (out == nullptr || out->dwSize != sizeof(DSBCAPS)) return DSERR_INVALIDPARAM;
    out->dwFlags = caps | DSBCAPS_LOCSOFTWARE;
    out->dwBufferBytes = bytes;
    out->dwUnlockTransferRate = 0;
    out->dwPlayCpuOverhead = 0;
    return DS_OK;
}

// Both cursors are the same here, as there is no mixing ahead of what is heard. Either pointer may
// be null, but not both.
HRESULT Buffer::GetCurrentPosition(LPDWORD play, LPDWORD write) {
    if (play == nullptr && write == nullptr) return DSERR_INVALIDPARAM;
    if (play != nullptr) *play = Position();
    if (write != nullptr) *write = Position();
    return DS_OK;
}

HRESULT Buffer::GetFormat(LPWAVEFORMATEX out, DWORD size, LPDWORD written) {
    if (out == nullptr && written == nullptr) return DSERR_INVALIDPARAM;
    const DWORD whole = sizeof(WAVEFORMATEX);
    // A null `out` asks for the size alone, so that the caller can allocate before a second call.
    if (out == nullptr) {
        *written = whole;
        return DS_OK;
    }
    // A larger buffer is fine, a smaller one is refused rather than filled in part.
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
    // The fault hook comes before the argument check, so it also sees calls that would have been
    // refused.
    if (sim::ShouldFail(sim::Api::GetStatus)) return DSERR_GENERIC;
    if (status == nullptr) return DSERR_INVALIDPARAM;
    DWORD s = 0;
    if (playing) s |= DSBSTATUS_PLAYING;
    // `looping` keeps its value after Stop, so it counts just while the buffer plays.
    if (playing && looping) s |= DSBSTATUS_LOOPING;
    if (lost) s |= DSBSTATUS_BUFFERLOST;
    *status = s;
    return DS_OK;
}

HRESULT Buffer::Initialize(LPDIRECTSOUND, LPCDSBUFFERDESC) { return DSERR_ALREADYINITIALIZED; }

// Gives out pointers for writing samples. In the usual case they point straight into the sample
// memory and writes take effect at once; under SetLockSplit they point to copies that Unlock
// writes back. One lock is remembered at a time, and a later Lock replaces the record.
HRESULT Buffer::Lock(DWORD offset, DWORD count, LPVOID* region1, LPDWORD bytes1, LPVOID* region2, LPDWORD bytes2,
                     DWORD flags) {
    if (sim::ShouldFail(sim::Api::Lock)) return DSERR_GENERIC;
    // A real device writes through a null first region; this one refuses it.
    if (region1 == nullptr || bytes1 == nullptr) return DSERR_INVALIDPARAM;
    if (lost) return DSERR_BUFFERLOST;
    // The two flags override the arguments, and they do so before the range check, so whatever the
    // caller put in the replaced argument does not matter.
    if ((flags & DSBLOCK_FROMWRITECURSOR) != 0) offset = Position();
    if ((flags & DSBLOCK_ENTIREBUFFER) != 0) count = bytes;
    // With `count` no larger than the buffer, a lock goes round the end at most once and its two
    // regions cannot overlap. A count of 0 passes.
    if (offset >= bytes || count > bytes) return DSERR_INVALIDPARAM;

    // Without a second region to give, a lock across the end gives the first.
    const bool two = region2 != nullptr && bytes2 != nullptr;
    DWORD first = count;
    DWORD second = 0;
    staged = false;
    // In a 1000-byte buffer, a lock of 300 bytes at 900 gives 100 bytes at the end and 200 from
    // the start. A caller without second-region pointers gets just the 100.
    if (offset + static_cast<std::uint64_t>(count) > bytes) {  // wraps round the end
        first = bytes - offset;
        second = two ? count - first : 0;
    } else if (two && S().split != 0 && count > S().split) {
        // Applies to locks that do not wrap and are longer than the split: with a split of 64, a
        // lock of 200 bytes gives 64 and 136, one right after the other.
        first = S().split;
        second = count - first;
        staged = true;
    }

    std::uint8_t* mem = memory.get();
    if (staged) {
        // Separate blocks of exactly the lengths given, so that writing one
        // region past its length, or the wrong bytes into it, shows.
        staging[0].assign(mem + offset, mem + offset + first);
        // The copies start with the present contents, so bytes the caller leaves alone go back
        // unchanged at Unlock.
        staging[1].assign(mem + offset + first, mem + offset + first + second);
        // Taken after both assigns, which may move the vectors' storage.
        region[0] = staging[0].data();
        region[1] = staging[1].data();
    } else {
        region[0] = mem + offset;
        // A second region in the real memory is always the wrapped part, so it begins at the
        // buffer's first byte.
        region[1] = second != 0 ? mem : nullptr;
    }
    region_bytes[0] = first;
    region_bytes[1] = second;
    lock_offset = offset;
    locked = true;

    *region1 = region[0];
    *bytes1 = first;
    // Written separately, so a caller that gave just one of the two still learns that there is no
    // second region: null or 0.
    if (region2 != nullptr) *region2 = region[1];
    if (bytes2 != nullptr) *bytes2 = second;
    return DS_OK;
}

// Like a real device's, an Unlock takes any region inside the buffer, locked
// or not. Split locks (SetLockSplit) are separate blocks that only an Unlock
// with exactly what Lock gave writes back.
HRESULT Buffer::Unlock(LPVOID region1, DWORD bytes1, LPVOID region2, DWORD bytes2) {
    // Pointers and lengths must all match what Lock recorded, and a lock must be in force.
    const bool as_locked = locked && region1 == region[0] && bytes1 == region_bytes[0] && region2 == region[1] &&
                           bytes2 == region_bytes[1];
    // Returns with the lock still in force, so the caller can try again with the right values.
    if (locked && staged && !as_locked) return DSERR_INVALIDPARAM;
    auto* at = static_cast<std::uint8_t*>(region1);
    // Staged regions lie outside the sample memory, so a matching Unlock skips this range test.
    // For the rest, just the first region's start is looked at.
    if (!as_locked && (at < memory.get() || at >= memory.get() + bytes)) return DSERR_INVALIDPARAM;
    // Cleared before the fault hook, so an Unlock made to fail still ends the lock.
    locked = false;
    if (sim::ShouldFail(sim::Api::Unlock)) return DSERR_GENERIC;  // the staged bytes are not committed
    // `staged` outlives the lock, so the match is needed too; without staging there is nothing to
    // copy, as the caller wrote into the real memory.
    if (staged && as_locked) {
        std::uint8_t* mem = memory.get();
        std::memcpy(mem + lock_offset, staging[0].data(), region_bytes[0]);
        // The second region follows the first directly: for a lock at 100 split into 64 and 136
        // bytes, it goes to 164.
        std::memcpy(mem + lock_offset + region_bytes[0], staging[1].data(), region_bytes[1]);
    }
    return DS_OK;
}

HRESULT Buffer::Play(DWORD, DWORD, DWORD flags) {
    if (sim::ShouldFail(sim::Api::Play)) return DSERR_GENERIC;
    if (lost) return DSERR_BUFFERLOST;  // reserved1, the priority and other flags are not looked at
    // Set even when the buffer already plays, so a Play without DSBPLAY_LOOPING lets a looping
    // sound run out at its next end. Play does not rewind: it goes on from the cursor.
    looping = (flags & DSBPLAY_LOOPING) != 0;
    if (!playing) {
        playing = true;
        Log(sim::SoundAction::Play, this, flags);
    }
    return DS_OK;
}

HRESULT Buffer::SetCurrentPosition(DWORD position) {
    if (sim::ShouldFail(sim::Api::SetCurrentPosition)) return DSERR_GENERIC;
    // In a 1000-byte buffer, 1200 becomes 200. The value need not be block-aligned, since reads
    // through Position and SampleAt round it down.
    cursor = position % bytes;  // past the end comes round
    return DS_OK;
}

HRESULT Buffer::SetFormat(LPCWAVEFORMATEX) { return DSERR_INVALIDCALL; }  // the primary buffer's alone

HRESULT Buffer::SetVolume(LONG value) {
    if (sim::ShouldFail(sim::Api::SetVolume)) return DSERR_GENERIC;
    if ((caps & DSBCAPS_CTRLVOLUME) == 0) return DSERR_CONTROLUNAVAIL;
    // Volume is in hundredths of a decibel, from -10000 to 0: a buffer can be made quieter but not
    // louder than its samples.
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
    // Replaced before the range check, which would otherwise refuse the 0.
    if (value == 0) value = format.nSamplesPerSec;  // DSBFREQUENCY_ORIGINAL
    if (value < kFrequencyLowest || value > kFrequencyHighest) return DSERR_INVALIDPARAM;
    // The cursor stays where it is; the new speed counts from the next AdvanceMilliseconds.
    frequency = value;
    return DS_OK;
}

HRESULT Buffer::Stop() {
    if (sim::ShouldFail(sim::Api::Stop)) return DSERR_GENERIC;
    // Stopping a stopped buffer succeeds and logs nothing. The cursor is kept, so a later Play
    // resumes where this one left off.
    if (playing) {
        playing = false;
        Log(sim::SoundAction::Stop, this);
    }
    return DS_OK;
}

HRESULT Buffer::Restore() {
    if (sim::ShouldFail(sim::Api::Restore)) return DSERR_GENERIC;
    // Playback does not come back by itself: the caller has to write the samples again and call
    // Play. Each duplicate has a flag of its own and needs its own Restore.
    lost = false;  // memory back, contents not
    return DS_OK;
}

// --- The 3D face ----------------------------------------------------------

HRESULT Buffer3D::QueryInterface(REFIID iid, void** object) { return owner->QueryInterface(iid, object); }

ULONG Buffer3D::AddRef() { return static_cast<ULONG>(++owner->refs3d); }

// This may delete the owner, and the face inside it, so neither may be used after the last
// release.
ULONG Buffer3D::Release() { return owner->Drop(owner->refs3d); }

HRESULT Buffer3D::GetAllParameters(LPDS3DBUFFER all) {
    if (all == nullptr || all->dwSize < sizeof(DS3DBUFFER)) return DSERR_INVALIDPARAM;
    *all = params;
    return DS_OK;
}

HRESULT Buffer3D::GetConeAngles(LPDWORD inside, LPDWORD outside) {
    if (inside == nullptr || outside == nullptr) return DSERR_INVALIDPARAM;
    *inside = params.dwInsideConeAngle;
    *outside = params.dwOutsideConeAngle;
    return DS_OK;
}

HRESULT Buffer3D::GetConeOrientation(LPD3DVECTOR out) {
    if (out == nullptr) return DSERR_INVALIDPARAM;
    *out = params.vConeOrientation;
    return DS_OK;
}

HRESULT Buffer3D::GetConeOutsideVolume(LPLONG out) {
    if (out == nullptr) return DSERR_INVALIDPARAM;
    *out = params.lConeOutsideVolume;
    return DS_OK;
}

HRESULT Buffer3D::GetMaxDistance(LPD3DVALUE out) {
    if (out == nullptr) return DSERR_INVALIDPARAM;
    *out = params.flMaxDistance;
    return DS_OK;
}

HRESULT Buffer3D::GetMinDistance(LPD3DVALUE out) {
    if (out == nullptr) return DSERR_INVALIDPARAM;
    *out = params.flMinDistance;
    return DS_OK;
}

HRESULT Buffer3D::GetMode(LPDWORD out) {
    if (out == nullptr) return DSERR_INVALIDPARAM;
    *out = params.dwMode;
    return DS_OK;
}

HRESULT Buffer3D::GetPosition(LPD3DVECTOR out) {
    if (out == nullptr) return DSERR_INVALIDPARAM;
    *out = params.vPosition;
    return DS_OK;
}

HRESULT Buffer3D::GetVelocity(LPD3DVECTOR out) {
    if (out == nullptr) return DSERR_INVALIDPARAM;
    *out = params.vVelocity;
    return DS_OK;
}

HRESULT Buffer3D::SetAllParameters(LPCDS3DBUFFER all, DWORD) {
    if (all == nullptr || all->dwSize < sizeof(DS3DBUFFER)) return DSERR_INVALIDPARAM;
    params = *all;
    // The caller's dwSize may be larger than the struct, and GetAllParameters would otherwise hand
    // that value on.
    params.dwSize = sizeof(DS3DBUFFER);
    return DS_OK;
}

// The last argument of these setters is ignored: values are stored at once, whether or not the
// caller asked for them to be deferred. Both angles are checked before either is stored, so a
// refused call changes nothing.
HRESULT Buffer3D::SetConeAngles(DWORD inside, DWORD outside, DWORD) {
    if (inside > DS3D_MAXCONEANGLE || outside > DS3D_MAXCONEANGLE) return DSERR_INVALIDPARAM;
    params.dwInsideConeAngle = inside;
    params.dwOutsideConeAngle = outside;
    return DS_OK;
}

HRESULT Buffer3D::SetConeOrientation(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD) {
    params.vConeOrientation.x = x;
    params.vConeOrientation.y = y;
    params.vConeOrientation.z = z;
    return DS_OK;
}

HRESULT Buffer3D::SetConeOutsideVolume(LONG value, DWORD) {
    if (value < DSBVOLUME_MIN || value > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    params.lConeOutsideVolume = value;
    return DS_OK;
}

HRESULT Buffer3D::SetMaxDistance(D3DVALUE distance, DWORD) {
    params.flMaxDistance = distance;
    return DS_OK;
}

HRESULT Buffer3D::SetMinDistance(D3DVALUE distance, DWORD) {
    params.flMinDistance = distance;
    return DS_OK;
}

HRESULT Buffer3D::SetMode(DWORD mode, DWORD) {
    // The mode is unsigned and DS3DMODE_DISABLE is the highest one, so one comparison covers the
    // range.
    if (mode > DS3DMODE_DISABLE) return DSERR_INVALIDPARAM;
    params.dwMode = mode;
    return DS_OK;
}

HRESULT Buffer3D::SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD) {
    params.vPosition.x = x;
    params.vPosition.y = y;
    params.vPosition.z = z;
    return DS_OK;
}

// Stored for GetVelocity alone; it does not move the position as the clock advances.
HRESULT Buffer3D::SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD) {
    params.vVelocity.x = x;
    params.vVelocity.y = y;
    params.vVelocity.z = z;
    return DS_OK;
}

// --- Device ---------------------------------------------------------------

HRESULT Device::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_INVALIDARG;
    *object = nullptr;
    // Shares its fault with Buffer::QueryInterface, but requests made here are not recorded in
    // InterfacesAsked.
    if (sim::ShouldFail(sim::Api::QueryInterface)) return E_NOINTERFACE;
    if (!Same(iid, kIidUnknown) && !Same(iid, kIidDirectSound)) return E_NOINTERFACE;
    *object = static_cast<IDirectSound*>(this);
    ++refs;
    return S_OK;
}

ULONG Device::AddRef() { return static_cast<ULONG>(++refs); }

ULONG Device::Release() {
    // Kept in a local because the object may be gone by the return.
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
    // Recorded before the checks, so BuffersAsked also shows descriptions that were refused.
    if (desc != nullptr) S().buffers_asked.push_back({desc->dwSize, desc->dwFlags, desc->dwBufferBytes});
    // A description of no known size is refused before the output is touched.
    if (out == nullptr || desc == nullptr) return DSERR_INVALIDPARAM;
    if (desc->dwSize != kDescriptionBytes && desc->dwSize != kDescriptionBytes3D) return DSERR_INVALIDPARAM;
    *out = nullptr;
    // Calls refused above do not reach the hook, so they use up no pending failure.
    if (sim::ShouldFail(sim::Api::CreateSoundBuffer)) return DSERR_OUTOFMEMORY;
    if (outer != nullptr) return DSERR_NOAGGREGATION;
    // No primary buffer can be made, so each Buffer is a secondary one with a format and memory of
    // its own or shared with the buffer it duplicates.
    if ((desc->dwFlags & DSBCAPS_PRIMARYBUFFER) != 0 || desc->lpwfxFormat == nullptr) return DSERR_INVALIDPARAM;
    if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX) return DSERR_INVALIDPARAM;

    WAVEFORMATEX format{};
    const HRESULT readable = ReadFormat(desc->lpwfxFormat, &format);
    // The format is settled before anything is allocated, so a refusal leaves nothing to undo.
    if (FAILED(readable)) return readable;

    auto* b = new Buffer;
    // A plain array new leaves the bytes unset, where std::make_shared would zero them and hide a
    // caller that plays before writing.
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
    // Saved because the memset below also wipes the field.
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
    // Looked up by address, so a pointer that is not a live buffer here is refused without being
    // read.
    Buffer* from = Live(original);
    if (from == nullptr) return DSERR_INVALIDPARAM;
    if (from->lost) return DSERR_BUFFERLOST;
    auto* b = new Buffer;
    // Samples written through either buffer are heard in both. Cursor, play state and 3D
    // parameters are not copied: the duplicate starts stopped at 0 with default 3D settings.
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
    // Recorded even when the call is then made to fail; `level` changes just on success.
    S().levels_asked.push_back({window, value});
    if (sim::ShouldFail(sim::Api::SetCooperativeLevel)) return DSERR_INVALIDPARAM;
    level = value;
    return DS_OK;
}

// The levels are ordered numbers and a new device starts at DSSCL_NORMAL, so this fails until the
// caller has asked for DSSCL_PRIORITY or higher.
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

}  // namespace

extern "C" HRESULT WINAPI DirectSoundCreate(LPCGUID device, LPDIRECTSOUND* sound, LPUNKNOWN outer) {
    if (sound == nullptr) return DSERR_INVALIDPARAM;
    *sound = nullptr;
    if (sim::ShouldFail(sim::Api::DirectSoundCreate)) return DSERR_NODRIVER;
    if (outer != nullptr) return DSERR_NOAGGREGATION;
    if (!S().present || device != nullptr) return DSERR_NODRIVER;  // only the default device exists
    // Each call makes a separate device, whose single reference belongs to the caller.
    auto* d = new Device;
    S().devices.push_back(d);
    *sound = d;
    return DS_OK;
}

namespace sim {

// Returns the live log and not a copy: it grows with later calls, and ClearSoundLog and ResetSound
// empty it. Entries may move when it grows, so copy what has to be kept.
const std::vector<SoundLogEntry>& SoundLog() { return S().log; }
void ClearSoundLog() { S().log.clear(); }

std::vector<PlayingSound> Playing() {
    std::vector<PlayingSound> out;
    for (const Buffer* b : S().buffers) {
        // This position is the raw cursor cut to a whole byte, while GetCurrentPosition rounds
        // down to a block, so the two can differ by a few bytes.
        if (b->playing) out.push_back({b->bytes, b->looping, static_cast<std::uint32_t>(b->cursor), b->Id()});
    }
    return out;
}

namespace {
BufferState StateOf(const Buffer* b) {
    // The values are matched by position, so they must keep the order of BufferState's fields.
    return {b->Id(),  b->bytes, b->caps,   b->playing,   b->looping, b->lost,
            static_cast<std::uint32_t>(b->cursor), b->pan, b->volume, b->frequency, b->refs + b->refs3d,
            b->duplicate};
}
}  // namespace

std::vector<BufferState> Buffers() {
    std::vector<BufferState> out;
    for (const Buffer* b : S().buffers) out.push_back(StateOf(b));
    return out;
}

bool FindBuffer(const void* buffer, BufferState* state) {
    const Buffer* b = Live(buffer);
    if (b == nullptr) return false;
    // A null `state` just asks whether the buffer is live.
    if (state != nullptr) *state = StateOf(b);
    return true;
}

std::vector<std::uint8_t> BufferContents(const void* buffer) {
    const Buffer* b = Live(buffer);
    if (b == nullptr) return {};
    return std::vector<std::uint8_t>(b->memory.get(), b->memory.get() + b->bytes);
}

// Does the device's work for one step: mixes the output frames in it from the old cursors, moves
// the cursors, logs the play-once buffers that ended, and moves the clock last.
void AdvanceMilliseconds(double ms) {
    // Written as a negation so that NaN is refused along with zero and negative steps.
    if (!(ms > 0)) return;
    State& s = S();
    const double t0 = s.clock_ms;
    const double t1 = t0 + ms;

    // Output frames whose time falls in [t0, t1).
    std::vector<int> mix;
    std::uint64_t first_frame = s.mix_next;
    if (s.mix_rate != 0) {
        // A frame exactly at t1 is left for the next step, so steps in a row neither repeat a
        // frame nor skip one. From clock 0 at a rate of 1000, a step of 2.5 ms takes frames 0, 1
        // and 2 and leaves mix_next at 3.
        std::uint64_t end = s.mix_next;
        while (static_cast<double>(end) * 1000.0 / s.mix_rate < t1) ++end;
        // Summed as int, so several loud buffers can go past 16 bits before the limiter brings
        // them back.
        mix.assign(end - s.mix_next, 0);
        s.mix_next = end;
    }

    // Buffers are visited in the order they were made, but the log is kept in order of time, so
    // endings are collected here and sorted afterwards.
    struct Ending {
        double at;
        Buffer* buffer;
    };
    std::vector<Ending> endings;
    for (Buffer* b : s.buffers) {
        if (!b->playing) continue;
        const double rate = b->BytesPerMillisecond();
        if (!mix.empty()) {
            // Hundredths of a decibel to a factor: 0 gives 1, -600 gives about 0.5, and -10000
            // gives 0.00001, which cuts even the loudest sample to 0.
            const double gain = std::pow(10.0, b->volume / 2000.0);
            for (std::size_t i = 0; i < mix.size(); ++i) {
                // Time since the start of the step, because the cursor still holds the position at
                // t0.
                double t = static_cast<double>(first_frame + i) * 1000.0 / s.mix_rate - t0;
                double pos = b->cursor + t * rate;
                if (pos >= b->bytes) {
                    // Positions only grow within the step, so a play once has nothing more to add
                    // after its end.
                    if (!b->looping) break;
                    pos = std::fmod(pos, b->bytes);
                }
                mix[i] += static_cast<int>(SampleAt(b, pos) * gain);
            }
        }
        const double step = ms * rate;
        if (b->looping) {
            // fmod also covers a step longer than the buffer: with 1000 bytes, a cursor of 900 and
            // a step of 2250, it ends at 150.
            b->cursor = std::fmod(b->cursor + step, b->bytes);
        } else if (b->cursor + step >= b->bytes) {
            // Computed before the cursor is cleared. With 441 bytes left at 44.1 bytes per
            // millisecond, the end is 10 ms after t0. The rate is not 0 here, since the step
            // covered what was left.
            endings.push_back({t0 + (b->bytes - b->cursor) / rate, b});
            b->playing = false;
            b->cursor = 0;
        } else {
            b->cursor += step;
        }
    }
    // The sort is stable, so buffers that end at the same moment stay in the order they were made.
    std::stable_sort(endings.begin(), endings.end(), [](const Ending& a, const Ending& b) { return a.at < b.at; });
    for (const Ending& e : endings) Log(SoundAction::Ended, e.buffer, 0, e.at);
    // Limited once the sums are complete. The gain stays in State, so it carries over into the
    // next step.
    for (int v : mix) s.mixed.push_back(Limit(s, v));
    s.clock_ms = t1;
}

double ClockMilliseconds() { return S().clock_ms; }

void LoseAllBuffers() {
    for (Buffer* b : S().buffers) MakeLost(b);
}

bool LoseBuffer(const void* buffer) {
    Buffer* b = Live(buffer);
    if (b == nullptr) return false;
    MakeLost(b);
    return true;
}

// Read by Lock, so a lock already in force keeps its regions.
void SetLockSplit(std::uint32_t first_bytes) { S().split = first_bytes; }

SoundCounts LiveSoundObjects() {
    SoundCounts c{};
    for (const Device* d : S().devices) {
        ++c.devices;
        c.references += d->refs;
    }
    for (const Buffer* b : S().buffers) {
        ++c.buffers;
        c.references += b->refs + b->refs3d;
        c.interfaces3d += b->refs3d;
    }
    return c;
}

std::vector<CooperativeLevelAsked> CooperativeLevelsAsked() { return S().levels_asked; }
std::vector<BufferAsked> BuffersAsked() { return S().buffers_asked; }
std::vector<std::string> InterfacesAsked() { return S().interfaces_asked; }

void ClearAsked() {
    State& s = S();
    s.levels_asked.clear();
    s.buffers_asked.clear();
    s.interfaces_asked.clear();
}

// Devices already made go on working; just later DirectSoundCreate calls are affected.
void SetSoundDevicePresent(bool present) { S().present = present; }

void EnableMixCapture(std::uint32_t sample_rate) {
    State& s = S();
    s.mix_rate = sample_rate;
    s.mixed.clear();
    s.mix_gain = 1;
    // The first frame at or after the present clock: at 2.5 ms and a rate of 1000 that is frame 3.
    // Frames before it are not filled in.
    s.mix_next = sample_rate == 0 ? 0 : static_cast<std::uint64_t>(std::ceil(s.clock_ms * sample_rate / 1000.0));
}

std::vector<std::int16_t> TakeMixedSamples() {
    std::vector<std::int16_t> out;
    // Swapping hands over the samples without copying and leaves the store empty for the next
    // call.
    out.swap(S().mixed);
    return out;
}

// Enabling clears the store, so samples not taken yet are dropped; call TakeMixedSamples first to
// keep them.
void DisableMixCapture() { EnableMixCapture(0); }

void ResetSound() {
    State& s = S();
    // Deletes whatever the reference counts say and logs no Released entries. Pointers that
    // callers still hold are dead afterwards and must not even be released. The destructors leave
    // the lists alone, so looping over them while deleting is fine.
    for (Buffer* b : s.buffers) delete b;
    for (Device* d : s.devices) delete d;
    // Assigned into the same State object, so a reference got from SoundLog stays good and now
    // shows an empty log.
    s = State{};
}

}  // namespace sim

extern "C" const sim::WatchControls* VxrWatchControls() {
    // Filled by position, so the order must follow WatchControls. The table is static, so the
    // pointer stays good while the module is loaded.
    static const sim::WatchControls controls = {&sim::SoundLog,          &sim::ClearSoundLog,      &sim::AdvanceMilliseconds,
                                                &sim::EnableMixCapture,  &sim::TakeMixedSamples,   &sim::ResetSound};
    return &controls;
}
