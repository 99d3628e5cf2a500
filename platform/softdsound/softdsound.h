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
constexpr GUID kIidListener = {0x279AFA84, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
constexpr GUID kIidPropertySet = {0x31EFAC30, 0x515C, 0x11D0, {0xA9, 0xAA, 0x00, 0xAA, 0x00, 0x61, 0xBE, 0x93}};
constexpr GUID kIidDirectSound8 = {0xC50A7E93, 0xF395, 0x4834, {0x9E, 0xF6, 0x7F, 0xA9, 0x9D, 0xE5, 0x09, 0x66}};
constexpr GUID kIidClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kClsidDirectSound = {0x47D4D946, 0x62E8, 0x11CF, {0x93, 0xBC, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
constexpr GUID kClsidDirectSound8 = {0x3901CC3F, 0x84B5, 0x4FA4, {0xBA, 0x35, 0xAA, 0x81, 0x72, 0xB8, 0xA0, 0x9B}};
// The ids that name a default device; the two playback ones name this one.
constexpr GUID kDefaultPlayback = {0xDEF00000, 0x9C6D, 0x47ED, {0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03}};
constexpr GUID kDefaultVoicePlayback = {0xDEF00002, 0x9C6D, 0x47ED, {0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03}};
constexpr GUID kDefaultCapture = {0xDEF00001, 0x9C6D, 0x47ED, {0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03}};
constexpr GUID kDefaultVoiceCapture = {0xDEF00003, 0x9C6D, 0x47ED, {0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03}};
// The one device's name, as the enumeration gives it.
constexpr char kDescription[] = "Software sound device";
#if defined(_WIN32)
constexpr const wchar_t* kDescriptionWide = L"Software sound device";
#else
constexpr const char16_t* kDescriptionWide = u"Software sound device";
#endif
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

// A further interface of an object, with a count of its own as Windows keeps
// one per interface: the object lives while any of its counts holds
// (Owner::Drop decides). QueryInterface is the object's.
template <class Interface, class Owner>
struct FaceOf : Interface {
    Owner* owner;
    int refs = 0;

    explicit FaceOf(Owner* o) : owner(o) {}
    Interface* Take() {
        ++refs;
        return this;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        return owner->QueryInterface(iid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return owner->Drop(refs); }
};

template <class Owner>
using UnknownFace = FaceOf<IUnknown, Owner>;

// What IKsPropertySet answers for a set it does not know (E_PROP_ID_UNSUPPORTED).
constexpr HRESULT kPropertyUnsupported = static_cast<HRESULT>(0x80070490u);

// IKsPropertySet of a buffer or the listener: no property set (no EAX, no
// voice manager) is supported.
template <class Owner>
struct PropertyFace final : FaceOf<IKsPropertySet, Owner> {
    using FaceOf<IKsPropertySet, Owner>::FaceOf;
    HRESULT STDMETHODCALLTYPE Get(REFGUID, ULONG, LPVOID, ULONG, LPVOID, ULONG, ULONG*) override {
        return Refuse("IKsPropertySet::Get", kPropertyUnsupported, "no property set is supported");
    }
    HRESULT STDMETHODCALLTYPE Set(REFGUID, ULONG, LPVOID, ULONG, LPVOID, ULONG) override {
        return Refuse("IKsPropertySet::Set", kPropertyUnsupported, "no property set is supported");
    }
    HRESULT STDMETHODCALLTYPE QuerySupport(REFGUID, ULONG, ULONG*) override {
        return Refuse("IKsPropertySet::QuerySupport", kPropertyUnsupported, "no property set is supported");
    }
};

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

// The values the 3D faces (Buffer3D, Listener) keep and answer: a Get hands
// the kept value out, a Set keeps the one given, unless it lies out of its
// range.
template <class Value>
HRESULT HandOut(const char* call, Value* out, const Value& kept) {
    if (out == nullptr) return Refuse(call, DSERR_INVALIDPARAM, "no address");
    *out = kept;
    return DS_OK;
}
// GetOrientation and GetConeAngles: two values at once, or neither.
template <class First, class Second>
HRESULT HandOut(const char* call, First* first, const First& kept_first, Second* second, const Second& kept_second) {
    if (first == nullptr || second == nullptr) return Refuse(call, DSERR_INVALIDPARAM, "no address");
    *first = kept_first;
    *second = kept_second;
    return DS_OK;
}
template <class Value>
HRESULT Keep(Value& kept, const Value& given) {
    kept = given;
    return DS_OK;
}
// ... or refuses it as `call`, saying `why`, when it is not `in_range`.
template <class Value>
HRESULT Keep(Value& kept, const Value& given, bool in_range, const char* call, const char* why) {
    if (!in_range) return Refuse(call, DSERR_INVALIDPARAM, why);
    return Keep(kept, given);
}
// Whether `all` is a whole parameters record, as GetAllParameters and
// SetAllParameters take one: its dwSize covers at least the record.
template <class Record>
bool IsWhole(const Record* all) {
    return all != nullptr && all->dwSize >= sizeof(Record);
}
constexpr const char* kNotWhole = "no parameters record, or one too small";
// Keeps a whole record given, which then says its own size.
template <class Record>
HRESULT KeepWhole(Record& kept, const Record& all) {
    kept = all;
    kept.dwSize = sizeof(Record);
    return DS_OK;
}

// The 3D interface of a buffer made with DSBCAPS_CTRL3D.
struct Buffer3D final : FaceOf<IDirectSound3DBuffer, Buffer> {
    using FaceOf::FaceOf;
    DS3DBUFFER params{};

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

// IDirectSoundNotify of a buffer made with DSBCAPS_CTRLPOSITIONNOTIFY: the
// events to signal as the play passes an offset, or when it stops.
struct Notify final : FaceOf<IDirectSoundNotify, Buffer> {
    using FaceOf::FaceOf;
    std::vector<DSBPOSITIONNOTIFY> positions;

    HRESULT STDMETHODCALLTYPE SetNotificationPositions(DWORD count, LPCDSBPOSITIONNOTIFY given) override;
};

// A secondary buffer. One vtable serves IDirectSoundBuffer and, for a buffer
// of an IDirectSound8, IDirectSoundBuffer8, whose first methods are the same:
// both are the same pointer, as in Windows.
struct Buffer final : IDirectSoundBuffer8 {
    int refs = 1;  // through IDirectSoundBuffer and IDirectSoundBuffer8
    Buffer3D face3d{this};
    Notify notify{this};
    PropertyFace<Buffer> properties{this};
    std::shared_ptr<std::uint8_t[]> memory;  // shared with duplicates; uninitialised until written
    Format format{};
    bool pcm = false;  // integer samples: PCM, or extensible with the PCM subformat
    bool eight = false;  // made by an IDirectSound8: offers IDirectSoundBuffer8
    DWORD caps = 0;
    DWORD bytes = 0;
    bool duplicate = false;
    bool playing = false;
    bool looping = false;
    bool lost = false;
    bool placed = false;  // DSBCAPS_LOCDEFER: resources taken (AcquireResources, Play)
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

    // Its effects, in order (SetFX): each the class asked for and the object made.
    struct Effect {
        GUID kind;
        IUnknown* object;
    };
    std::vector<Effect> effects;

    Buffer();
    ~Buffer();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    void DropEffects();

    double BytesPerMillisecond() const {
        if (format.wave.nSamplesPerSec == 0) return 0;
        return static_cast<double>(format.wave.nAvgBytesPerSec) * frequency / format.wave.nSamplesPerSec / 1000.0;
    }
    DWORD Position() const {
        DWORD at = static_cast<DWORD>(cursor);
        return at - at % format.wave.nBlockAlign;
    }
    // IDirectSoundBuffer8 begins with IDirectSoundBuffer's methods.
    IDirectSoundBuffer* Face() { return reinterpret_cast<IDirectSoundBuffer*>(static_cast<IDirectSoundBuffer8*>(this)); }
    const void* Id() const { return static_cast<const IDirectSoundBuffer8*>(this); }
    int References() const { return refs + face3d.refs + notify.refs + properties.refs; }
    ULONG Drop(int& count);
    // Signals the events set for offsets in [from, to) of a play's pass, or
    // with `stopped` those for its stop.
    void Signal(double from, double to, bool stopped) const;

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
    HRESULT STDMETHODCALLTYPE SetFX(DWORD count, LPDSEFFECTDESC effects, LPDWORD results) override;
    HRESULT STDMETHODCALLTYPE AcquireResources(DWORD flags, DWORD count, LPDWORD results) override;
    HRESULT STDMETHODCALLTYPE GetObjectInPath(REFGUID object, DWORD index, REFGUID iid, LPVOID* out) override;
};

struct Primary;

// The 3D listener of a primary buffer made with DSBCAPS_CTRL3D: its values
// are kept and answered; the mix stays 2D.
struct Listener final : FaceOf<IDirectSound3DListener, Primary> {
    using FaceOf::FaceOf;
    DS3DLISTENER params{};

    HRESULT STDMETHODCALLTYPE GetAllParameters(LPDS3DLISTENER all) override;
    HRESULT STDMETHODCALLTYPE GetDistanceFactor(LPD3DVALUE factor) override;
    HRESULT STDMETHODCALLTYPE GetDopplerFactor(LPD3DVALUE factor) override;
    HRESULT STDMETHODCALLTYPE GetOrientation(LPD3DVECTOR front, LPD3DVECTOR top) override;
    HRESULT STDMETHODCALLTYPE GetPosition(LPD3DVECTOR position) override;
    HRESULT STDMETHODCALLTYPE GetRolloffFactor(LPD3DVALUE factor) override;
    HRESULT STDMETHODCALLTYPE GetVelocity(LPD3DVECTOR velocity) override;
    HRESULT STDMETHODCALLTYPE SetAllParameters(LPCDS3DLISTENER all, DWORD apply) override;
    HRESULT STDMETHODCALLTYPE SetDistanceFactor(D3DVALUE factor, DWORD apply) override;
    HRESULT STDMETHODCALLTYPE SetDopplerFactor(D3DVALUE factor, DWORD apply) override;
    HRESULT STDMETHODCALLTYPE SetOrientation(D3DVALUE front_x, D3DVALUE front_y, D3DVALUE front_z, D3DVALUE top_x,
                                             D3DVALUE top_y, D3DVALUE top_z, DWORD apply) override;
    HRESULT STDMETHODCALLTYPE SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
    HRESULT STDMETHODCALLTYPE SetRolloffFactor(D3DVALUE factor, DWORD apply) override;
    HRESULT STDMETHODCALLTYPE SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
    HRESULT STDMETHODCALLTYPE CommitDeferredSettings() override;
};

// The primary buffer: one per device, made on the first CreateSoundBuffer
// with DSBCAPS_PRIMARYBUFFER and handed out again to every later one. As in
// Windows it belongs to the device: released to no reference it stays, and
// a later CreateSoundBuffer describes it anew. It keeps the device's format;
// the mix does not read it.
struct Primary final : IDirectSoundBuffer {
    Device* device = nullptr;  // null once the device is gone
    int refs = 1;
    Listener listener{this};
    PropertyFace<Primary> properties{this};
    DWORD caps = 0;
    Format format{};
    bool playing = false;
    LONG volume = 0;
    LONG pan = 0;
    std::vector<std::uint8_t> memory;  // written only at DSSCL_WRITEPRIMARY; its size is the device's

    int References() const { return refs + listener.refs + properties.refs; }
    ULONG Drop(int& count);
    // A new description, as CreateSoundBuffer gives it.
    void Describe(const DSBUFFERDESC& desc);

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
    int refs = 1;  // through IDirectSound and IDirectSound8, which share it
    UnknownFace<Device> unknown{this};
    bool initialized = true;
    bool eight = false;
    DWORD level = DSSCL_NORMAL;  // until SetCooperativeLevel; any level is taken
    DWORD speakers = kSpeakers;
    Primary* primary = nullptr;

    ~Device();
    IDirectSound* Face() { return static_cast<IDirectSound*>(this); }
    ULONG Drop(int& count);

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
#if defined(_WIN32)
// The capture and full duplex objects COM makes (capture.cpp): the interface
// `iid` of a new one, or E_NOINTERFACE and nothing.
HRESULT MakeCapture(REFIID iid, void** object);
HRESULT MakeFullDuplex(REFIID iid, void** object);
// The device property set COM makes for CLSID_DirectSoundPrivate (private.cpp).
HRESULT MakeDeviceProperties(REFIID iid, void** object);
#endif

struct State {
    std::vector<Buffer*> buffers;  // in the order they were made
    std::vector<Device*> devices;
    std::vector<Primary*> primaries;
    int server_locks = 0;  // IClassFactory::LockServer and the factories' references
    int com_objects = 0;  // capture, full duplex and device property objects alive (win32)
    std::vector<sim::SoundLogEntry> log;
    std::vector<sim::CooperativeLevelAsked> levels_asked;
    std::vector<sim::BufferAsked> buffers_asked;
    std::vector<std::string> interfaces_asked;
    double clock_ms = 0;
#if defined(_WIN32)
    bool clock_taken = false;  // the drop-in dll follows the system's clock until a control takes it
#else
    bool clock_taken = true;  // natively the device lives inside our own tests and bench alone
#endif
    double system_ms = -1;  // the system's clock when last caught up with; -1 before the first time
    bool present = true;
    DWORD split = 0;
    std::uint32_t mix_rate = 0;  // 0: no capture
    std::uint64_t mix_next = 0;  // index of the next output frame
    std::vector<std::int16_t> mixed;
    double mix_gain = 1;         // the limiter's gain now
    std::vector<int> mix_sums;   // one advance's frames before the limiter, kept to reuse its memory
};
State& S();

#if defined(_WIN32)
// A COM object with one interface, besides an IUnknown face with a count of
// its own as Windows keeps one per interface: it lives while either count
// holds, and DllCanUnloadNow waits for it. `Self` names the interface's id
// `kIid`, the call its QueryInterface traces as `kQueryCall`, and why it
// refuses any other id, `kOtherInterface`.
template <class Self, class Interface>
struct SingleInterface : Interface {
    int refs = 1;
    UnknownFace<SingleInterface> unknown{this};

    SingleInterface() { ++S().com_objects; }
    ~SingleInterface() { --S().com_objects; }

    // The interface `iid` of a new object, or the refusal and nothing.
    static HRESULT Make(REFIID iid, void** object) {
        auto* made = new Self;
        const HRESULT hr = made->QueryInterface(iid, object);
        made->Release();  // the interface asked for holds it, or nothing does
        return hr;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return Refuse(Self::kQueryCall, E_INVALIDARG, "no address for the interface");
        *object = nullptr;
        if (Same(iid, kIidUnknown)) {
            *object = unknown.Take();
            return S_OK;
        }
        if (!Same(iid, Self::kIid)) return Refuse(Self::kQueryCall, E_NOINTERFACE, Self::kOtherInterface);
        *object = static_cast<Interface*>(this);
        ++refs;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return Drop(refs); }
    ULONG Drop(int& count) {
        const int left = --count;
        if (refs <= 0 && unknown.refs <= 0) delete static_cast<Self*>(this);
        return static_cast<ULONG>(left);
    }
};
#endif
// Moves the device clock on by `ms`: cursors, ends, notifications, the mix.
void Advance(double ms);
// Catches the device clock up with the system's, unless a control has taken it.
void CatchUp();
std::uint64_t Frame(double ms);
void Log(sim::SoundAction action, const Buffer* b, DWORD flags = 0, double at_ms = -1);
// The live buffer whose IDirectSoundBuffer pointer is `id`, or null.
Buffer* Live(const void* id);
void MakeLost(Buffer* b);
// Reads a format as a buffer would take it, for `call`: its answer, and on
// DS_OK the format as kept and whether its samples are integers.
HRESULT ReadFormat(const char* call, const WAVEFORMATEX* from, Format* format, bool* pcm);

}  // namespace softdsound
