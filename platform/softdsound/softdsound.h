// The software sound device's own declarations, shared by its files: the
// objects (device, buffer and its 3D face), the state every object sees, the
// sound log and the format check. Nothing outside platform/softdsound
// includes this; tests and the bench see the device through sim_sound.h.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim.h"
#include "platform/sim_sound.h"
#include "platform/winapi.h"

namespace softdsound {

// The interface ids, defined here: on win32 the toolchain declares them for
// a GUID library that the device does not link.
constexpr GUID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kIidDirectSound = {0x279AFA83, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
constexpr GUID kIidDirectSoundBuffer = {0x279AFA85, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
constexpr GUID kIidDirectSound3DBuffer = {0x279AFA86, 0x4981, 0x11CE,
                                          {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

constexpr std::uint8_t kScrambled = 0xA5;  // what a lost buffer's memory holds
constexpr DWORD kDescriptionBytes = 20;    // DSBUFFERDESC without the 3D algorithm
constexpr DWORD kDescriptionBytes3D = 36;  // with it
// The rates a buffer may play at, the same on both targets whichever
// DirectSound version the toolchain's header describes.
constexpr DWORD kFrequencyLowest = 100;
constexpr DWORD kFrequencyHighest = 200000;
constexpr DWORD kSpeakers = DSSPEAKER_COMBINED(DSSPEAKER_STEREO, DSSPEAKER_GEOMETRY_WIDE);

inline bool Same(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
std::string IidText(const GUID& g);

struct Buffer;

// The 3D interface: a second face of the same buffer, with a count of its own.
struct Buffer3D final : IDirectSound3DBuffer {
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

struct Buffer final : IDirectSoundBuffer {
    Buffer3D face3d;
    int refs = 1;    // through IDirectSoundBuffer
    int refs3d = 0;  // through the 3D interface; the buffer lives while either holds
    std::shared_ptr<std::uint8_t[]> memory;  // shared with duplicates; uninitialised until written
    WAVEFORMATEX format{};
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

    Buffer();

    double BytesPerMillisecond() const {
        if (format.nSamplesPerSec == 0) return 0;
        return static_cast<double>(format.nAvgBytesPerSec) * frequency / format.nSamplesPerSec / 1000.0;
    }
    DWORD Position() const {
        DWORD at = static_cast<DWORD>(cursor);
        return at - at % format.nBlockAlign;
    }
    const void* Id() const { return static_cast<const IDirectSoundBuffer*>(this); }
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

struct State {
    std::vector<Buffer*> buffers;  // in the order they were made
    std::vector<Device*> devices;
    std::vector<sim::SoundLogEntry> log;
    std::vector<sim::CooperativeLevelAsked> levels_asked;
    std::vector<sim::BufferAsked> buffers_asked;
    std::vector<std::string> interfaces_asked;
    double clock_ms = 0;
    bool present = true;
    DWORD split = 0;
    std::uint32_t mix_rate = 0;  // 0: no capture
    std::uint64_t mix_next = 0;  // index of the next output frame
    std::vector<std::int16_t> mixed;
    double mix_gain = 1;         // the limiter's gain now
};
State& S();
std::uint64_t Frame(double ms);
void Log(sim::SoundAction action, const Buffer* b, DWORD flags = 0, double at_ms = -1);
// The live buffer whose IDirectSoundBuffer pointer is `id`, or null.
Buffer* Live(const void* id);
void MakeLost(Buffer* b);
HRESULT ReadFormat(const WAVEFORMATEX* from, WAVEFORMATEX* format);

}  // namespace softdsound
