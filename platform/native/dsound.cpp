// The native software sound device behind native_dsound.h: devices and
// static buffers with a clock that the caller advances (sim_sound.h), lost
// buffers, reference counts over both buffer interfaces, and a fault hook at
// the start of every call (sim.h).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/sim.h"
#include "platform/sim_sound.h"
#include "platform/winapi.h"

namespace {

constexpr std::uint8_t kScrambled = 0xA5;  // what a lost buffer's memory holds

struct Buffer;

// The 3D interface: a second face of the same buffer, sharing its count.
struct Buffer3D final : IDirectSound3DBuffer {
    Buffer* owner = nullptr;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
};

struct Buffer final : IDirectSoundBuffer {
    Buffer3D face3d;
    int refs = 1;
    int refs3d = 0;  // the part of refs taken through the 3D interface
    std::shared_ptr<std::uint8_t[]> memory;  // shared with duplicates; uninitialised until written
    WORD channels = 1;
    WORD block_align = 1;
    WORD bits = 8;
    DWORD samples_per_sec = 0;
    DWORD avg_bytes_per_sec = 0;
    DWORD caps = 0;
    DWORD bytes = 0;
    bool duplicate = false;
    bool playing = false;
    bool looping = false;
    bool lost = false;
    double cursor = 0;  // in bytes, fractional so that small steps add up
    LONG pan = 0;
    LONG volume = 0;
    DWORD frequency = 0;

    // The lock in force, if any.
    bool locked = false;
    DWORD lock_offset = 0;
    void* region[2] = {nullptr, nullptr};
    DWORD region_bytes[2] = {0, 0};
    bool staged = false;
    std::vector<std::uint8_t> staging[2];

    Buffer() { face3d.owner = this; }

    double BytesPerMillisecond() const {
        if (samples_per_sec == 0) return 0;
        return static_cast<double>(avg_bytes_per_sec) * frequency / samples_per_sec / 1000.0;
    }
    const void* Id() const { return static_cast<const IDirectSoundBuffer*>(this); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetStatus(LPDWORD status) override;
    HRESULT STDMETHODCALLTYPE Lock(DWORD offset, DWORD bytes, LPVOID* region1, LPDWORD bytes1, LPVOID* region2,
                                   LPDWORD bytes2, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Play(DWORD reserved1, DWORD priority, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE SetCurrentPosition(DWORD position) override;
    HRESULT STDMETHODCALLTYPE SetVolume(LONG volume) override;
    HRESULT STDMETHODCALLTYPE SetPan(LONG pan) override;
    HRESULT STDMETHODCALLTYPE SetFrequency(DWORD frequency) override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Unlock(LPVOID region1, DWORD bytes1, LPVOID region2, DWORD bytes2) override;
    HRESULT STDMETHODCALLTYPE Restore() override;
};

struct Device final : IDirectSound {
    int refs = 1;
    DWORD level = 0;  // 0 until SetCooperativeLevel

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer,
                                                LPUNKNOWN outer) override;
    HRESULT STDMETHODCALLTYPE DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original,
                                                   LPDIRECTSOUNDBUFFER* duplicate) override;
    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD level) override;
};

struct State {
    std::vector<Buffer*> buffers;  // in the order they were made
    std::vector<Device*> devices;
    std::vector<sim::SoundLogEntry> log;
    double clock_ms = 0;
    bool present = true;
    DWORD split = 0;
    std::uint32_t mix_rate = 0;  // 0: no capture
    std::uint64_t mix_next = 0;  // index of the next output frame
    std::vector<std::int16_t> mixed;
};

State& S() {
    static State* state = new State;  // never destroyed: modules may release late at exit
    return *state;
}

std::uint64_t Frame(double ms) {
    return static_cast<std::uint64_t>(ms * sim::kDeviceFrameRate / 1000.0 + 1e-9);
}

void Log(sim::SoundAction action, const Buffer* b, DWORD flags = 0, double at_ms = -1) {
    State& s = S();
    s.log.push_back({action, b != nullptr ? b->bytes : 0u, flags, Frame(at_ms < 0 ? s.clock_ms : at_ms),
                     b != nullptr ? b->Id() : nullptr});
}

Buffer* Live(const void* id) {
    for (Buffer* b : S().buffers) {
        if (b->Id() == id) return b;
    }
    return nullptr;
}

void Destroy(Buffer* b) {
    auto& list = S().buffers;
    list.erase(std::remove(list.begin(), list.end(), b), list.end());
    delete b;
}

void MakeLost(Buffer* b) {
    if (b->lost) return;
    b->lost = true;
    b->playing = false;
    std::memset(b->memory.get(), kScrambled, b->bytes);
    Log(sim::SoundAction::Lost, b);
}

// One sample of a buffer at a byte position, as a 16-bit value, first channel.
int SampleAt(const Buffer* b, double position) {
    DWORD at = static_cast<DWORD>(position);
    at -= at % b->block_align;
    if (at + (b->bits / 8) > b->bytes) return 0;
    const std::uint8_t* p = b->memory.get() + at;
    if (b->bits == 8) return (static_cast<int>(p[0]) - 128) * 256;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

// --- Buffer ---------------------------------------------------------------

HRESULT Buffer::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_INVALIDARG;
    *object = nullptr;
    if (sim::ShouldFail(sim::Api::QueryInterface)) return E_NOINTERFACE;
    if (iid == IID_IUnknown || iid == IID_IDirectSoundBuffer) {
        *object = static_cast<IDirectSoundBuffer*>(this);
    } else if (iid == IID_IDirectSound3DBuffer && (caps & DSBCAPS_CTRL3D) != 0) {
        *object = static_cast<IDirectSound3DBuffer*>(&face3d);
        ++refs3d;
    } else {
        return E_NOINTERFACE;
    }
    ++refs;
    return S_OK;
}

ULONG Buffer::AddRef() { return static_cast<ULONG>(++refs); }

ULONG Buffer::Release() {
    int left = --refs;
    if (left == 0) {
        Log(sim::SoundAction::Released, this);
        Destroy(this);
    }
    return static_cast<ULONG>(left);
}

HRESULT Buffer3D::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_INVALIDARG;
    *object = nullptr;
    if (iid == IID_IDirectSound3DBuffer) {
        if (sim::ShouldFail(sim::Api::QueryInterface)) return E_NOINTERFACE;
        *object = static_cast<IDirectSound3DBuffer*>(this);
        ++owner->refs;
        ++owner->refs3d;
        return S_OK;
    }
    return owner->QueryInterface(iid, object);
}

ULONG Buffer3D::AddRef() {
    ++owner->refs3d;
    return owner->AddRef();
}

ULONG Buffer3D::Release() {
    --owner->refs3d;
    return owner->Release();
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

HRESULT Buffer::Lock(DWORD offset, DWORD count, LPVOID* region1, LPDWORD bytes1, LPVOID* region2, LPDWORD bytes2,
                     DWORD flags) {
    if (sim::ShouldFail(sim::Api::Lock)) return DSERR_GENERIC;
    if (region1 == nullptr || bytes1 == nullptr || flags != 0) return DSERR_INVALIDPARAM;
    if (lost) return DSERR_BUFFERLOST;
    if (locked) return DSERR_INVALIDCALL;
    if (offset >= bytes || count == 0 || count > bytes) return DSERR_INVALIDPARAM;

    DWORD first = count;
    DWORD second = 0;
    staged = false;
    if (offset + static_cast<std::uint64_t>(count) > bytes) {  // wraps round the end
        first = bytes - offset;
        second = count - first;
    } else if (S().split != 0 && count > S().split) {
        first = S().split;
        second = count - first;
        staged = true;
    }
    if (second != 0 && (region2 == nullptr || bytes2 == nullptr)) return DSERR_INVALIDPARAM;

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

HRESULT Buffer::Unlock(LPVOID region1, DWORD bytes1, LPVOID region2, DWORD bytes2) {
    if (!locked) return DSERR_INVALIDCALL;
    if (region1 != region[0] || bytes1 != region_bytes[0] || region2 != region[1] || bytes2 != region_bytes[1]) {
        return DSERR_INVALIDPARAM;
    }
    locked = false;
    if (sim::ShouldFail(sim::Api::Unlock)) return DSERR_GENERIC;  // the staged bytes are not committed
    if (staged) {
        std::uint8_t* mem = memory.get();
        std::memcpy(mem + lock_offset, staging[0].data(), region_bytes[0]);
        std::memcpy(mem + lock_offset + region_bytes[0], staging[1].data(), region_bytes[1]);
    }
    return DS_OK;
}

HRESULT Buffer::Play(DWORD reserved1, DWORD, DWORD flags) {
    if (sim::ShouldFail(sim::Api::Play)) return DSERR_GENERIC;
    if (reserved1 != 0 || (flags & ~DSBPLAY_LOOPING) != 0) return DSERR_INVALIDPARAM;
    if (lost) return DSERR_BUFFERLOST;
    looping = (flags & DSBPLAY_LOOPING) != 0;
    if (!playing) {
        playing = true;
        Log(sim::SoundAction::Play, this, flags);
    }
    return DS_OK;
}

HRESULT Buffer::SetCurrentPosition(DWORD position) {
    if (sim::ShouldFail(sim::Api::SetCurrentPosition)) return DSERR_GENERIC;
    if (position >= bytes) return DSERR_INVALIDPARAM;
    cursor = position;
    return DS_OK;
}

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
    if (value == 0) value = samples_per_sec;  // DSBFREQUENCY_ORIGINAL
    if (value < DSBFREQUENCY_MIN || value > DSBFREQUENCY_MAX) return DSERR_INVALIDPARAM;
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

// --- Device ---------------------------------------------------------------

HRESULT Device::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_INVALIDARG;
    *object = nullptr;
    if (sim::ShouldFail(sim::Api::QueryInterface)) return E_NOINTERFACE;
    if (!(iid == IID_IUnknown)) return E_NOINTERFACE;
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
    if (out == nullptr) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (sim::ShouldFail(sim::Api::CreateSoundBuffer)) return DSERR_OUTOFMEMORY;
    if (outer != nullptr) return DSERR_NOAGGREGATION;
    if (level == 0) return DSERR_PRIOLEVELNEEDED;
    if (desc == nullptr || (desc->dwSize != 20 && desc->dwSize != 36)) return DSERR_INVALIDPARAM;
    if ((desc->dwFlags & DSBCAPS_PRIMARYBUFFER) != 0 || desc->lpwfxFormat == nullptr) return DSERR_INVALIDPARAM;
    if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX) return DSERR_INVALIDPARAM;

    // A PCM format is read only as far as nBlockAlign: cbSize means nothing
    // for PCM, and the sample width follows from the block and channels.
    WAVEFORMATEX f{};
    std::memcpy(&f, desc->lpwfxFormat, 14);
    if (f.wFormatTag != WAVE_FORMAT_PCM || f.nChannels < 1 || f.nChannels > 2) return DSERR_INVALIDPARAM;
    if (f.nBlockAlign == 0 || f.nBlockAlign % f.nChannels != 0) return DSERR_INVALIDPARAM;
    const WORD bits = static_cast<WORD>(f.nBlockAlign / f.nChannels * 8);
    if (bits != 8 && bits != 16) return DSERR_INVALIDPARAM;
    if (f.nSamplesPerSec < DSBFREQUENCY_MIN || f.nSamplesPerSec > DSBFREQUENCY_MAX) return DSERR_INVALIDPARAM;
    if (f.nAvgBytesPerSec == 0) return DSERR_INVALIDPARAM;
    if ((desc->dwFlags & DSBCAPS_CTRL3D) != 0 && f.nChannels != 1) return DSERR_INVALIDPARAM;

    auto* b = new Buffer;
    b->memory = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[desc->dwBufferBytes]);
    b->channels = f.nChannels;
    b->block_align = f.nBlockAlign;
    b->bits = bits;
    b->samples_per_sec = f.nSamplesPerSec;
    b->avg_bytes_per_sec = f.nAvgBytesPerSec;
    b->frequency = f.nSamplesPerSec;
    b->caps = desc->dwFlags;
    b->bytes = desc->dwBufferBytes;
    S().buffers.push_back(b);
    *out = b;
    return DS_OK;
}

HRESULT Device::DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPDIRECTSOUNDBUFFER* duplicate) {
    if (duplicate == nullptr) return DSERR_INVALIDPARAM;
    *duplicate = nullptr;
    if (sim::ShouldFail(sim::Api::DuplicateSoundBuffer)) return DSERR_OUTOFMEMORY;
    Buffer* from = Live(original);
    if (from == nullptr) return DSERR_INVALIDPARAM;
    if (from->lost) return DSERR_BUFFERLOST;
    auto* b = new Buffer;
    b->memory = from->memory;
    b->channels = from->channels;
    b->block_align = from->block_align;
    b->bits = from->bits;
    b->samples_per_sec = from->samples_per_sec;
    b->avg_bytes_per_sec = from->avg_bytes_per_sec;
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

HRESULT Device::SetCooperativeLevel(HWND, DWORD value) {
    if (sim::ShouldFail(sim::Api::SetCooperativeLevel)) return DSERR_INVALIDPARAM;
    if (value < DSSCL_NORMAL || value > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
    level = value;
    return DS_OK;
}

}  // namespace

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

namespace sim {

const std::vector<SoundLogEntry>& SoundLog() { return S().log; }
void ClearSoundLog() { S().log.clear(); }

std::vector<PlayingSound> Playing() {
    std::vector<PlayingSound> out;
    for (const Buffer* b : S().buffers) {
        if (b->playing) out.push_back({b->bytes, b->looping, static_cast<std::uint32_t>(b->cursor), b->Id()});
    }
    return out;
}

namespace {
BufferState StateOf(const Buffer* b) {
    return {b->Id(),  b->bytes, b->caps,   b->playing,   b->looping, b->lost,
            static_cast<std::uint32_t>(b->cursor), b->pan, b->volume, b->frequency, b->refs, b->duplicate};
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
    if (state != nullptr) *state = StateOf(b);
    return true;
}

std::vector<std::uint8_t> BufferContents(const void* buffer) {
    const Buffer* b = Live(buffer);
    if (b == nullptr) return {};
    return std::vector<std::uint8_t>(b->memory.get(), b->memory.get() + b->bytes);
}

void AdvanceMilliseconds(double ms) {
    if (!(ms > 0)) return;
    State& s = S();
    const double t0 = s.clock_ms;
    const double t1 = t0 + ms;

    // Output frames whose time falls in [t0, t1).
    std::vector<int> mix;
    std::uint64_t first_frame = s.mix_next;
    if (s.mix_rate != 0) {
        std::uint64_t end = s.mix_next;
        while (static_cast<double>(end) * 1000.0 / s.mix_rate < t1) ++end;
        mix.assign(end - s.mix_next, 0);
        s.mix_next = end;
    }

    struct Ending {
        double at;
        Buffer* buffer;
    };
    std::vector<Ending> endings;
    for (Buffer* b : s.buffers) {
        if (!b->playing) continue;
        const double rate = b->BytesPerMillisecond();
        if (!mix.empty()) {
            const double gain = std::pow(10.0, b->volume / 2000.0);
            for (std::size_t i = 0; i < mix.size(); ++i) {
                double t = static_cast<double>(first_frame + i) * 1000.0 / s.mix_rate - t0;
                double pos = b->cursor + t * rate;
                if (pos >= b->bytes) {
                    if (!b->looping) break;
                    pos = std::fmod(pos, b->bytes);
                }
                mix[i] += static_cast<int>(SampleAt(b, pos) * gain);
            }
        }
        const double step = ms * rate;
        if (b->looping) {
            b->cursor = std::fmod(b->cursor + step, b->bytes);
        } else if (b->cursor + step >= b->bytes) {
            endings.push_back({t0 + (b->bytes - b->cursor) / rate, b});
            b->playing = false;
            b->cursor = 0;
        } else {
            b->cursor += step;
        }
    }
    std::stable_sort(endings.begin(), endings.end(), [](const Ending& a, const Ending& b) { return a.at < b.at; });
    for (const Ending& e : endings) Log(SoundAction::Ended, e.buffer, 0, e.at);
    for (int v : mix) s.mixed.push_back(static_cast<std::int16_t>(std::clamp(v, -32768, 32767)));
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

void SetLockSplit(std::uint32_t first_bytes) { S().split = first_bytes; }

SoundCounts LiveSoundObjects() {
    SoundCounts c{};
    for (const Device* d : S().devices) {
        ++c.devices;
        c.references += d->refs;
    }
    for (const Buffer* b : S().buffers) {
        ++c.buffers;
        c.references += b->refs;
        c.interfaces3d += b->refs3d;
    }
    return c;
}

void SetSoundDevicePresent(bool present) { S().present = present; }

void EnableMixCapture(std::uint32_t sample_rate) {
    State& s = S();
    s.mix_rate = sample_rate;
    s.mixed.clear();
    s.mix_next = sample_rate == 0 ? 0 : static_cast<std::uint64_t>(std::ceil(s.clock_ms * sample_rate / 1000.0));
}

std::vector<std::int16_t> TakeMixedSamples() {
    std::vector<std::int16_t> out;
    out.swap(S().mixed);
    return out;
}

void DisableMixCapture() { EnableMixCapture(0); }

void ResetSound() {
    State& s = S();
    for (Buffer* b : s.buffers) delete b;
    for (Device* d : s.devices) delete d;
    s = State{};
}

}  // namespace sim
