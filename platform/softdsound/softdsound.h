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

#if defined(_WIN32)
#include <mmreg.h>  // WAVEFORMATEXTENSIBLE
#include <objbase.h>  // IClassFactory
#endif

namespace softdsound {

// The interface ids, defined here: on win32 the toolchain declares them for
// a GUID library that the device does not link.
constexpr GUID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kIidDirectSound = {0x279AFA83, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
constexpr GUID kIidDirectSoundBuffer = {0x279AFA85, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
constexpr GUID kIidDirectSound3DBuffer = {0x279AFA86, 0x4981, 0x11CE,
                                          {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
constexpr GUID kIidDirectSound8 = {0xC50A7E93, 0xF395, 0x4834, {0x9E, 0xF6, 0x7F, 0xA9, 0x9D, 0xE5, 0x09, 0x66}};
constexpr GUID kIidClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kClsidDirectSound = {0x47D4D946, 0x62E8, 0x11CF, {0x93, 0xBC, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
constexpr GUID kClsidDirectSound8 = {0x3901CC3F, 0x84B5, 0x4FA4, {0xBA, 0x35, 0xAA, 0x81, 0x72, 0xB8, 0xA0, 0x9B}};
// The ids that name a default device; the two playback ones name this one.
constexpr GUID kDefaultPlayback = {0xDEF00000, 0x9C6D, 0x47ED, {0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03}};
constexpr GUID kDefaultVoicePlayback = {0xDEF00002, 0x9C6D, 0x47ED, {0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03}};
constexpr GUID kDefaultCapture = {0xDEF00001, 0x9C6D, 0x47ED, {0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03}};
constexpr GUID kDefaultVoiceCapture = {0xDEF00003, 0x9C6D, 0x47ED, {0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03}};
// The one device's own id, as the enumeration gives it.
constexpr GUID kDeviceId = {0x6F1A5B20, 0x83C4, 0x4C1E, {0x9D, 0x5B, 0x2A, 0x7E, 0x0C, 0x3F, 0x4D, 0x61}};
// The sample kinds of WAVE_FORMAT_EXTENSIBLE.
constexpr GUID kSubtypePcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID kSubtypeFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

constexpr std::uint8_t kScrambled = 0xA5;  // what a lost buffer's memory holds
constexpr DWORD kDescriptionBytes = 20;    // DSBUFFERDESC without the 3D algorithm
constexpr DWORD kDescriptionBytes3D = 36;  // with it
// The rates a buffer may play at, the same on both targets whichever
// DirectSound version the toolchain's header describes.
constexpr DWORD kFrequencyLowest = 100;
constexpr DWORD kFrequencyHighest = 200000;
constexpr DWORD kSpeakers = DSSPEAKER_COMBINED(DSSPEAKER_STEREO, DSSPEAKER_GEOMETRY_WIDE);

// Every refusal goes through here: with VXR_DSOUND_TRACE set in the
// environment (read once), it prints the call, the result and why to stderr.
// Returns `result`.
HRESULT Refuse(const char* call, HRESULT result, const char* why);
// A refusal that the test asked for through sim::FailCalls.
inline HRESULT Injected(const char* call, HRESULT result) { return Refuse(call, result, "a fault set by the test"); }

inline bool Same(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
std::string IidText(const GUID& g);

struct Buffer;
struct Device;

// A format as a buffer keeps it: the 18 bytes (cbSize 0 unless extensible)
// and, for WAVE_FORMAT_EXTENSIBLE, the 22 that follow.
#pragma pack(push, 1)
struct Format {
    WAVEFORMATEX wave;
    std::uint8_t extension[22];

    DWORD Bytes() const { return sizeof(WAVEFORMATEX) + wave.cbSize; }
};
#pragma pack(pop)
static_assert(sizeof(Format) == sizeof(WAVEFORMATEXTENSIBLE));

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
    Format format{};
    bool pcm = false;  // integer samples: PCM, or extensible with the PCM subformat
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
        if (format.wave.nSamplesPerSec == 0) return 0;
        return static_cast<double>(format.wave.nAvgBytesPerSec) * frequency / format.wave.nSamplesPerSec / 1000.0;
    }
    DWORD Position() const {
        DWORD at = static_cast<DWORD>(cursor);
        return at - at % format.wave.nBlockAlign;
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

// The primary buffer: one per device, made on the first CreateSoundBuffer
// with DSBCAPS_PRIMARYBUFFER and handed out again to every later one. It
// keeps the device's format; the mix does not read it.
struct Primary final : IDirectSoundBuffer {
    Device* device = nullptr;  // null once the device is gone
    int refs = 1;
    DWORD caps = 0;
    Format format{};
    bool playing = false;
    LONG volume = 0;
    LONG pan = 0;
    std::vector<std::uint8_t> memory;  // written only at DSSCL_WRITEPRIMARY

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
// A new primary buffer for `device`, described by `desc`.
Primary* MakePrimary(Device* device, const DSBUFFERDESC& desc);

// The device, behind both of its interfaces: IDirectSound, and
// IDirectSound8 for one made as such (DirectSoundCreate8, CLSID_DirectSound8).
// One made through COM is uninitialized until Initialize names the device.
struct Device final : IDirectSound, IDirectSound8 {
    int refs = 1;
    bool initialized = true;
    bool eight = false;
    DWORD level = DSSCL_NORMAL;  // until SetCooperativeLevel; any level is taken
    DWORD speakers = kSpeakers;
    Primary* primary = nullptr;

    ~Device();
    IDirectSound* Face() { return static_cast<IDirectSound*>(this); }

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
    HRESULT STDMETHODCALLTYPE VerifyCertification(LPDWORD certified) override;
};
// A new device, as DirectSoundCreate and the class factory make it.
Device* MakeDevice(bool initialized, bool eight);

struct State {
    std::vector<Buffer*> buffers;  // in the order they were made
    std::vector<Device*> devices;
    std::vector<Primary*> primaries;
    int server_locks = 0;  // IClassFactory::LockServer and the factories' references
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
    std::vector<int> mix_sums;   // one advance's frames before the limiter, kept to reuse its memory
};
State& S();
std::uint64_t Frame(double ms);
void Log(sim::SoundAction action, const Buffer* b, DWORD flags = 0, double at_ms = -1);
// The live buffer whose IDirectSoundBuffer pointer is `id`, or null.
Buffer* Live(const void* id);
void MakeLost(Buffer* b);
// Reads a format as a buffer would take it, for `call`: its answer, and on
// DS_OK the format as kept and whether its samples are integers.
HRESULT ReadFormat(const char* call, const WAVEFORMATEX* from, Format* format, bool* pcm);

}  // namespace softdsound
