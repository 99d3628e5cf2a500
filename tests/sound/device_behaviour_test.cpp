// What any DirectSound device does with the calls the sound code makes, held
// the same against the software device (natively, and its dsound.dll under
// Wine) and against Wine's own DirectSound: refusals of bad descriptions and
// formats, the status bits, lock regions, positions, duplicates and reference
// counts. Nothing here uses the software device's controls but its clock:
// a real device's runs by itself, the software one's moves when told.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/winapi.h"

#if defined(_WIN32)
#include <mmreg.h>
#include <objbase.h>
#else
#include "platform/sim_sound.h"
#endif

namespace {

// {279AFA83-4981-11CE-A521-0020AF0BE560}
constexpr GUID kIidDirectSound = {0x279AFA83, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
// {279AFA85-4981-11CE-A521-0020AF0BE560}
constexpr GUID kIidBuffer = {0x279AFA85, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
// {279AFA86-4981-11CE-A521-0020AF0BE560}
constexpr GUID kIidBuffer3D = {0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
// {00000000-0000-0000-C000-000000000046}
constexpr GUID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};

// {C50A7E93-F395-4834-9EF6-7FA99DE50966}
constexpr GUID kIidDirectSound8 = {0xC50A7E93, 0xF395, 0x4834, {0x9E, 0xF6, 0x7F, 0xA9, 0x9D, 0xE5, 0x09, 0x66}};
// {6825A449-7524-4D82-920F-50E36AB3AB1E}
constexpr GUID kIidBuffer8 = {0x6825A449, 0x7524, 0x4D82, {0x92, 0x0F, 0x50, 0xE3, 0x6A, 0xB3, 0xAB, 0x1E}};
// {279AFA84-4981-11CE-A521-0020AF0BE560}
constexpr GUID kIidListener = {0x279AFA84, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
// {B0210783-89CD-11D0-AF08-00A0C925CD16}
constexpr GUID kIidNotify = {0xB0210783, 0x89CD, 0x11D0, {0xAF, 0x08, 0x00, 0xA0, 0xC9, 0x25, 0xCD, 0x16}};
// {31EFAC30-515C-11D0-A9AA-00AA0061BE93}
constexpr GUID kIidPropertySet = {0x31EFAC30, 0x515C, 0x11D0, {0xA9, 0xAA, 0x00, 0xAA, 0x00, 0x61, 0xBE, 0x93}};
// {00000001-0000-0000-C000-000000000046}
constexpr GUID kIidClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};
// DllGetClassObject and CoCreateInstance are asked for these two class ids. The first makes
// devices that refuse IDirectSound8, the second devices that offer it, as the ClassFactory tests
// check.
constexpr GUID kClsidDirectSound = {0x47D4D946, 0x62E8, 0x11CF, {0x93, 0xBC, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
constexpr GUID kClsidDirectSound8 = {0x3901CC3F, 0x84B5, 0x4FA4, {0xBA, 0x35, 0xAA, 0x81, 0x72, 0xB8, 0xA0, 0x9B}};
// These four ids name a role, not a particular device. The kIds table expects the two playback
// ones to open a device and the two capture ones to give DSERR_NODRIVER, since a capture role has
// no playback driver.
constexpr GUID kDefaultPlayback = {0xDEF00000, 0x9C6D, 0x47ED, {0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03}};
constexpr GUID kDefaultCapture = {0xDEF00001, 0x9C6D, 0x47ED, {0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03}};
constexpr GUID kDefaultVoicePlayback = {0xDEF00002, 0x9C6D, 0x47ED, {0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03}};
constexpr GUID kDefaultVoiceCapture = {0xDEF00003, 0x9C6D, 0x47ED, {0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03}};
// Matches neither a device nor a class, so it serves both as an unknown device for
// DirectSoundCreate and as an unknown class for DllGetClassObject.
constexpr GUID kNoSuchDevice = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
// A WAVE_FORMAT_EXTENSIBLE carries its real kind here: the first field repeats the plain format
// tag, 1 for PCM and 3 for float.
constexpr GUID kSubtypePcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID kSubtypeFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// DSBCAPS_CTRL3D and DSBCAPS_CTRLPAN together are accepted by an IDirectSound but refused by an
// IDirectSound8, so buffers with these flags have to be made on a device from NewDevice, not from
// DirectSoundCreate8.
constexpr DWORD kFlags = DSBCAPS_STATIC | DSBCAPS_CTRL3D | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN |
                         DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2;  // the sound code's

// The software device's clock, when the device answering is the software one.
using Advance = void (*)(double);

// Doubles as the test of which device answers: the result is null when the loaded dsound.dll does
// not export the software clock. IsWine and the row selection in Expected rest on that null.
Advance SoftwareClock() {
#if defined(_WIN32)
    // GetModuleHandleA finds a dll that is already loaded and loads nothing itself, so this looks
    // at the dsound.dll the process is really using.
    HMODULE dsound = GetModuleHandleA("dsound.dll");
    // The string is the mangled C++ name of sim::AdvanceMilliseconds(double). Renaming that
    // function, its namespace or its parameter type changes the exported name, and the software
    // device would then be taken for Wine's. The step through void* avoids a warning about casting
    // between unrelated function types.
    return dsound == nullptr ? nullptr
                             : reinterpret_cast<Advance>(
                                   reinterpret_cast<void*>(GetProcAddress(dsound, "_ZN3sim19AdvanceMillisecondsEd")));
#else
    // Natively the clock is linked in, so this is not null and IsWine is false.
    return &sim::AdvanceMilliseconds;
#endif
}

// Moves device time on by either means: the software clock jumps and returns at once, while a real
// device needs the thread to sleep for as long as the sound takes.
void LetTimePass(double milliseconds) {
    // Looked up on the first call and kept for the rest of the process.
    static const Advance advance = SoftwareClock();
    if (advance != nullptr) {
        advance(milliseconds);
    } else {
#if defined(_WIN32)
        // The cast drops a fraction of a millisecond, and a wait of 0 merely yields. Natively this
        // branch is empty, because the clock is found there.
        Sleep(static_cast<DWORD>(milliseconds));
#endif
    }
}

// Whether the device answering is Wine's own: where Wine 8 and Windows
// answer differently, the software device answers as Windows does, and a
// row says what Wine 8 gives instead.
bool IsWine() { return SoftwareClock() == nullptr; }

// An answer of Windows', or Wine 8's where a row gives one.
constexpr HRESULT kAsWindows = 0x7FFFFFFF;
// Picks the answer a row should get on this run. For example, SetCurrentPosition(1000) on a
// 1000-byte buffer has the pair DSERR_INVALIDPARAM and DS_OK: Wine is held to DS_OK, the software
// device to DSERR_INVALIDPARAM. A row whose second value is kAsWindows holds both to the first.
HRESULT Expected(HRESULT windows, HRESULT wine8) { return IsWine() && wine8 != kAsWindows ? wine8 : windows; }

// The class factory entry of the dsound.dll that answers (natively, ours).
using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, LPVOID*);
GetClassObject ClassObjectEntry() {
#if defined(_WIN32)
    // Null when the dll exports no such function, which MakesUninitializedDevices asserts against
    // before it calls through the pointer.
    return reinterpret_cast<GetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("dsound.dll"), "DllGetClassObject")));
#else
    return &DllGetClassObject;
#endif
}

// A device as this run makes it (VXR_DEVICE_BY): by DirectSoundCreate, or
// as COM does (CoCreateInstance on win32, the class factory natively) and
// then initialized for the default device.
HRESULT NewDevice(IDirectSound** device) {
    // An unset variable, or a value other than "com", takes the DirectSoundCreate path, which
    // returns a device already initialized.
    const char* by = std::getenv("VXR_DEVICE_BY");
    if (by == nullptr || std::string(by) != "com") return DirectSoundCreate(nullptr, device, nullptr);
    void* made = nullptr;
#if defined(_WIN32)
    // Runs once, and its result is kept: a failure here is returned by each later call too.
    // S_FALSE, which COM gives when the thread was already initialized, counts as success.
    static const HRESULT com = CoInitialize(nullptr);
    if (FAILED(com)) return com;
    // Wine's registry names its own dsound.dll for the class by path, which
    // an override does not reach; the software run makes the loaded dll's
    // class the process's own, as a program registers a class it provides.
    static const HRESULT registered = [] {
        // Nothing has to be registered for Wine's own device, since the registry already leads
        // CoCreateInstance to it.
        if (IsWine()) return S_OK;
        IClassFactory* factory = nullptr;
        DWORD cookie = 0;
        HRESULT hr = ClassObjectEntry()(kClsidDirectSound, kIidClassFactory, reinterpret_cast<void**>(&factory));
        // REGCLS_MULTIPLEUSE lets one registration answer repeated CoCreateInstance calls; a
        // single-use one would serve just the first device of the run. The registration stays in
        // place for the rest of the process.
        if (SUCCEEDED(hr)) hr = CoRegisterClassObject(kClsidDirectSound, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
        return hr;
    }();
    if (FAILED(registered)) return registered;
    // The interface asked for has to match the cast of `made` below, because a void pointer
    // carries no type to check it by.
    HRESULT hr = CoCreateInstance(kClsidDirectSound, nullptr, CLSCTX_INPROC_SERVER, kIidDirectSound, &made);
#else
    IClassFactory* factory = nullptr;
    HRESULT hr = DllGetClassObject(kClsidDirectSound, kIidClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(nullptr, kIidDirectSound, &made);
    // Released before the result is looked at, so that the factory goes whether or not it made a
    // device.
    factory->Release();
#endif
    // On this path `*device` is left as the caller had it, which for the fixture is null.
    if (FAILED(hr)) return hr;
    *device = static_cast<IDirectSound*>(made);
    // A device made through COM answers DSERR_UNINITIALIZED to calls such as GetCaps and
    // CreateSoundBuffer until this succeeds. The pointer is stored first, so a caller still holds
    // a device to release when initializing fails.
    return (*device)->Initialize(nullptr);
}

// Lets time pass until `done` holds, for at most `limit_ms` of device time.
// Against Wine's own device that time is real: the bound is long, for a
// loaded machine, and only a device that never gets there waits it out.
bool WaitFor(const std::function<bool()>& done, double limit_ms = 30000) {
    // Checks before the first wait, so a condition that already holds costs no time. The default
    // limit gives 3000 steps of 10 ms and a last check after them.
    for (double waited = 0; waited < limit_ms; waited += 10) {
        if (done()) return true;
        // At 44100 bytes a second one step plays about 441 bytes, so waiting for a cursor of 4410
        // takes about ten steps. The step also bounds how far the device can run past the
        // condition on the software clock.
        LetTimePass(10);
    }
    // Looks once more after the final step, so a condition met during it is not reported as a
    // timeout.
    return done();
}

// `size` goes into dwSize unchecked, so rows can try sizes that no header defines. The 20-byte
// form ends at the format pointer; the 36-byte form adds the 3D algorithm's GUID, left zero here.
DSBUFFERDESC Description(DWORD size, DWORD flags, DWORD bytes, WAVEFORMATEX* format) {
    DSBUFFERDESC desc{};
    desc.dwSize = size;
    desc.dwFlags = flags;
    desc.dwBufferBytes = bytes;
    // Stored as a pointer, so the caller's format has to live until CreateSoundBuffer returns.
    desc.lpwfxFormat = format;
    return desc;
}

// Builds a format whose derived fields agree with each other. Rows that need a contradiction
// change a field afterwards through With.
WAVEFORMATEX Pcm(WORD channels, WORD bits, DWORD rate = 22050) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    // Whole-number division: 1 channel of 24 bits gives 3, 2 channels of 16 bits give 4, and 1
    // channel of 12 bits gives 12 / 8 = 1, which is the "12-bit PCM, block 1" row.
    f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    // Uses the block computed just above, so the order matters. For 16-bit mono at the default
    // rate it is 22050 * 2 = 44100.
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    f.wBitsPerSample = bits;
    return f;
}

// The test run names the device it means (VXR_EXPECT_DEVICE: "software" or
// "wine"), so that a dsound.dll missing from beside the test cannot make the
// two runs one.
TEST(Device, IsTheOneThisRunMeans) {
    // Without the variable the software device is expected, as in a native run.
    const char* expected = std::getenv("VXR_EXPECT_DEVICE");
    const std::string device = SoftwareClock() != nullptr ? "software" : "wine";
    EXPECT_EQ(device, expected != nullptr ? expected : "software")
        << "the dsound.dll that answered is not the one this run expects";
}

// Gives each test a device of its own at the normal level and cleans up after it. Buffers from
// Make are listed in `made` and released before the device, whose last Release has to answer 0, so
// a test that takes an extra device reference must give it back. A test that releases a buffer
// itself calls Forget first, or TearDown would release it again.
class DeviceBehaviour : public testing::Test {
protected:
    void SetUp() override {
        LetTimePass(0);  // the software device's clock is the test's from here on
        // A fatal failure in SetUp skips the test body but not TearDown, which is why TearDown
        // checks `device` for null.
        ASSERT_EQ(NewDevice(&device), DS_OK) << "no sound device";
        // The level matters to later expectations: Compact, and SetFormat or Lock on the primary
        // buffer, are refused at it with DSERR_PRIOLEVELNEEDED.
        ASSERT_EQ(device->SetCooperativeLevel(GetActiveWindow(), DSSCL_NORMAL), DS_OK);
    }
    void TearDown() override {
        // One Release for each entry. The list may name the same primary buffer twice, once for
        // each reference obtained.
        for (IDirectSoundBuffer* b : made) b->Release();
        if (device != nullptr) {
            EXPECT_EQ(device->Release(), 0u);
        }
    }

    // A 16-bit mono buffer of `bytes` at 22050 frames a second (44100 bytes).
    IDirectSoundBuffer* Make(DWORD bytes, DWORD flags = kFlags) {
        // A local is enough, because the device keeps its own record of the format:
        // CapsAndFormatAreWhatWasAskedFor reads it back after this function has returned. At 44100
        // bytes a second, 4410 bytes last 100 ms and 22050 last 500 ms.
        WAVEFORMATEX f = Pcm(1, 16);
        DSBUFFERDESC desc = Description(20, flags, bytes, &f);
        IDirectSoundBuffer* b = nullptr;
        EXPECT_EQ(device->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
        // The list now owns the one reference that creating the buffer gave. A refusal is reported
        // as a failure and returns null.
        if (b != nullptr) made.push_back(b);
        return b;
    }
    // Gives up the test's reference itself (for the count tests).
    void Forget(IDirectSoundBuffer* b) { made.erase(std::remove(made.begin(), made.end(), b), made.end()); }

    static DWORD Status(IDirectSoundBuffer* b) {
        // Starts at a value that matches none of the statuses expected here, so a GetStatus that
        // succeeds without writing is noticed.
        DWORD s = 0xFFFF;
        EXPECT_EQ(b->GetStatus(&s), DS_OK);
        return s;
    }
    static DWORD PlayCursor(IDirectSoundBuffer* b) {
        // The starting values lie beyond the end of any buffer made here, so an unwritten position
        // cannot pass for 0.
        DWORD play = 0xFFFFFFFF;
        DWORD write = 0xFFFFFFFF;
        EXPECT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
        return play;
    }
    // Silence for the playing tests, or a known byte for the sharing test. The asserts leave this
    // function only, not the test that called it.
    static void Fill(IDirectSoundBuffer* b, std::uint8_t value, DWORD bytes) {
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD l1 = 0;
        DWORD l2 = 0;
        // From offset 0, and for no more than the buffer's size, the lock does not wrap, so one
        // region comes back and the second pointer is null. The second region is handled all the
        // same.
        ASSERT_EQ(b->Lock(0, bytes, &p1, &l1, &p2, &l2, 0), DS_OK);
        std::memset(p1, value, l1);
        if (p2 != nullptr) std::memset(p2, value, l2);
        ASSERT_EQ(b->Unlock(p1, l1, p2, l2), DS_OK);
    }
    // The first byte of the buffer, read through a lock.
    static int FirstByte(IDirectSoundBuffer* b) {
        void* p1 = nullptr;
        DWORD l1 = 0;
        // Passing null for the second region is accepted, and 4 bytes from the start of the
        // buffers read here do not wrap. The -1 equals no byte value, so a refused lock cannot
        // look like data.
        if (b->Lock(0, 4, &p1, &l1, nullptr, nullptr, 0) != DS_OK) return -1;
        // Copied out before the unlock, since the region may be used only while it is locked.
        const int value = *static_cast<std::uint8_t*>(p1);
        b->Unlock(p1, l1, nullptr, 0);
        return value;
    }

    // Owned by the fixture, and null until NewDevice stores a device.
    IDirectSound* device = nullptr;
    // The buffers that TearDown releases, one reference for each entry.
    std::vector<IDirectSoundBuffer*> made;
};

// A new device is at the normal level: it makes buffers before any
// SetCooperativeLevel, but compacts only at the priority level.
TEST(DeviceLevel, ANewDeviceIsAtTheNormalLevel) {
    // Made outside the fixture, whose SetUp sets a level; here the device has to be seen before
    // any level was set.
    IDirectSound* device = nullptr;
    ASSERT_EQ(NewDevice(&device), DS_OK);
    WAVEFORMATEX f = Pcm(1, 16);
    DSBUFFERDESC desc = Description(20, DSBCAPS_STATIC, 100, &f);
    IDirectSoundBuffer* buffer = nullptr;
    EXPECT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->Release(), 0u);
    EXPECT_EQ(device->Compact(), DSERR_PRIOLEVELNEEDED);
    // The same device is raised, so the change of answer from Compact comes from the level and
    // nothing else.
    ASSERT_EQ(device->SetCooperativeLevel(GetActiveWindow(), DSSCL_PRIORITY), DS_OK);
    EXPECT_EQ(device->Compact(), DS_OK);
    EXPECT_EQ(device->Release(), 0u);
}

// --- Descriptions and formats ------------------------------------------------

struct DescriptionCase {
    const char* name;
    DWORD size;
    DWORD flags;
    DWORD bytes;
    WAVEFORMATEXTENSIBLE format;  // a plain WAVEFORMATEX in its first 18 bytes
    // Passes a null format pointer, whatever the row's `format` holds.
    bool no_format;
    HRESULT expected;  // Windows' answer
    bool output_kept = false;  // a refusal that leaves the output as it was
    HRESULT wine8 = kAsWindows;  // Wine 8's answer, where it differs
    // Added straight after the result in the failure message, so the text starts with its own ";
    // ".
    const char* wine8_note = nullptr;
};

// GoogleTest finds this by argument type and prints the name when a case is shown, in place of the
// raw bytes of the struct.
void PrintTo(const DescriptionCase& c, std::ostream* os) { *os << c.name; }

// Applies `change` after Pcm has derived its fields, so that one field is wrong and the others
// stay as they were: "rate 0" still claims 44100 bytes a second. The fields beyond the plain
// header stay zero.
WAVEFORMATEXTENSIBLE With(WAVEFORMATEX f, const std::function<void(WAVEFORMATEX&)>& change) {
    change(f);
    WAVEFORMATEXTENSIBLE whole{};
    whole.Format = f;
    return whole;
}
WAVEFORMATEXTENSIBLE Plain(WAVEFORMATEX f) {
    return With(f, [](WAVEFORMATEX&) {});
}

// A WAVE_FORMAT_EXTENSIBLE of `kind` with a container of `bits`, of which
// `valid` are used.
WAVEFORMATEXTENSIBLE Extensible(const GUID& kind, WORD bits, WORD valid, WORD extra_bytes = 22) {
    WAVEFORMATEXTENSIBLE f{};
    // Two channels in each case, so a 16-bit container gives a block of 4 and 88200 bytes a
    // second.
    f.Format = Pcm(2, bits);
    f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    // The extensible part after the plain header is 22 bytes long; a row that claims 21 is
    // expected to be refused.
    f.Format.cbSize = extra_bytes;
    f.Samples.wValidBitsPerSample = valid;
    f.dwChannelMask = 3;  // front left and right
    f.SubFormat = kind;
    return f;
}

// Most rows bend one thing in an accepted description. Sizes suit the block where the block is not
// the point: 999 bytes are 333 blocks of 3 for 24-bit mono, and 1200 are 200 blocks of 6 for three
// 16-bit channels. Creation takes rates of 50 and 150000, although SetFrequency has limits of its
// own. A byte rate that disagrees with the block is accepted unless it is 0, while a block that
// disagrees with the channels or bits is refused.
const DescriptionCase kDescriptions[] = {
    {"the sound code's", 20, kFlags, 1000, Plain(Pcm(1, 16)), false, DS_OK},
    {"the 36-byte form", 36, kFlags, 1000, Plain(Pcm(1, 16)), false, DS_OK},
    {"8-bit stereo, no 3D", 20, DSBCAPS_STATIC, 1000, Plain(Pcm(2, 8)), false, DS_OK},
    {"odd size", 24, kFlags, 1000, Plain(Pcm(1, 16)), false, DSERR_INVALIDPARAM, true},
    {"size 0", 0, kFlags, 1000, Plain(Pcm(1, 16)), false, DSERR_INVALIDPARAM, true},
    {"no bytes", 20, kFlags, 0, Plain(Pcm(1, 16)), false, DSERR_INVALIDPARAM},
    {"3 bytes", 20, kFlags, 3, Plain(Pcm(1, 16)), false, DSERR_INVALIDPARAM},
    {"no format", 20, kFlags, 1000, Plain(Pcm(1, 16)), true, DSERR_INVALIDPARAM},
    {"3D stereo", 20, kFlags, 1000, Plain(Pcm(2, 16)), false, DS_OK},
    {"not PCM", 20, kFlags, 1000, With(Pcm(1, 16), [](WAVEFORMATEX& f) { f.wFormatTag = 0x55; }), false,
     DSERR_UNSUPPORTED},
    {"no channels", 20, DSBCAPS_STATIC, 1000, With(Pcm(1, 16), [](WAVEFORMATEX& f) { f.nChannels = 0; }), false,
     DSERR_INVALIDPARAM},
    {"no block", 20, kFlags, 1000, With(Pcm(1, 16), [](WAVEFORMATEX& f) { f.nBlockAlign = 0; }), false,
     DSERR_INVALIDPARAM},
    {"rate 0", 20, kFlags, 1000, With(Pcm(1, 16), [](WAVEFORMATEX& f) { f.nSamplesPerSec = 0; }), false,
     DSERR_INVALIDPARAM},
    {"no bytes a second", 20, kFlags, 1000, With(Pcm(1, 16), [](WAVEFORMATEX& f) { f.nAvgBytesPerSec = 0; }), false,
     DSERR_INVALIDPARAM},
    {"primary with a format", 20, DSBCAPS_PRIMARYBUFFER, 0, Plain(Pcm(1, 16)), false, DSERR_INVALIDPARAM},
    {"24-bit", 20, DSBCAPS_STATIC, 999, Plain(Pcm(1, 24)), false, DS_OK},
    {"32-bit float", 20, DSBCAPS_STATIC, 1000,
     With(Pcm(1, 32), [](WAVEFORMATEX& f) { f.wFormatTag = 3; }), false, DS_OK},
    {"three channels", 20, DSBCAPS_STATIC, 1200, Plain(Pcm(3, 16)), false, DS_OK},
    {"rate 50", 20, kFlags, 1000, Plain(Pcm(1, 16, 50)), false, DS_OK},
    {"rate 150000", 20, kFlags, 1000, Plain(Pcm(1, 16, 150000)), false, DS_OK},
    {"block not of the channels", 20, kFlags, 1000, With(Pcm(1, 16), [](WAVEFORMATEX& f) { f.nBlockAlign = 3; }),
     false, DSERR_INVALIDPARAM},
    {"bytes a second not of the block", 20, kFlags, 1000,
     With(Pcm(1, 16), [](WAVEFORMATEX& f) { f.nAvgBytesPerSec = 1234; }), false, DS_OK},
    {"bits not of the block", 20, kFlags, 1000, With(Pcm(1, 16), [](WAVEFORMATEX& f) { f.wBitsPerSample = 8; }),
     false, DSERR_INVALIDPARAM},
    {"32-bit PCM", 20, DSBCAPS_STATIC, 1000, Plain(Pcm(1, 32)), false, DS_OK},
    {"12-bit PCM, block 1", 20, DSBCAPS_STATIC, 1000, Plain(Pcm(1, 12)), false, DSERR_INVALIDPARAM},
    {"12-bit PCM, block 2", 20, DSBCAPS_STATIC, 1000, With(Pcm(1, 12), [](WAVEFORMATEX& f) { f.nBlockAlign = 2; }),
     false, DSERR_INVALIDPARAM},
    {"40-bit PCM", 20, DSBCAPS_STATIC, 1000, Plain(Pcm(1, 40)), false, DSERR_INVALIDPARAM, false, DS_OK,
     "; Wine 8 takes PCM of any whole number of bytes"},
    {"extensible 16-bit PCM", 20, kFlags, 1000, Extensible(kSubtypePcm, 16, 16), false, DS_OK},
    {"extensible 32-bit float", 20, DSBCAPS_STATIC, 1000, Extensible(kSubtypeFloat, 32, 32), false, DS_OK},
    {"extensible 24 bits in 32", 20, DSBCAPS_STATIC, 1000, Extensible(kSubtypePcm, 32, 24), false, DS_OK},
    {"extensible, valid bits 0", 20, DSBCAPS_STATIC, 1000, Extensible(kSubtypePcm, 16, 0), false, DS_OK},
    {"extensible, more valid bits than the container", 20, DSBCAPS_STATIC, 1000, Extensible(kSubtypePcm, 16, 17),
     false, DSERR_INVALIDPARAM},
    {"extensible, cbSize 21", 20, DSBCAPS_STATIC, 1000, Extensible(kSubtypePcm, 16, 16, 21), false,
     DSERR_INVALIDPARAM},
    {"extensible, no subformat", 20, DSBCAPS_STATIC, 1000, Extensible(GUID{}, 16, 16), false, DSERR_INVALIDPARAM},
    {"extensible 12-bit PCM", 20, DSBCAPS_STATIC, 1000,
     Extensible(kSubtypePcm, 12, 12), false, DSERR_INVALIDPARAM},
    {"primary, no format, no size", 20, DSBCAPS_PRIMARYBUFFER, 0, Plain(Pcm(1, 16)), true, DS_OK},
    {"primary with a size (ignored)", 20, DSBCAPS_PRIMARYBUFFER, 1000, Plain(Pcm(1, 16)), true, DS_OK},
};

// Brings the fixture and the row together, so each row runs as a test of its own on a new device.
class DescriptionTest : public DeviceBehaviour, public testing::WithParamInterface<DescriptionCase> {};

TEST_P(DescriptionTest, GetsTheAnswerARealDeviceGives) {
    const DescriptionCase& c = GetParam();
    // A copy, because the row is const and the description takes a pointer to a format that can be
    // changed.
    WAVEFORMATEXTENSIBLE f = c.format;
    // Points at the plain header in front of the extensible record; the format tag and cbSize tell
    // the device whether more follows.
    DSBUFFERDESC desc = Description(c.size, c.flags, c.bytes, c.no_format ? nullptr : &f.Format);
    // The fixture's address stands in for a pointer that is neither null nor a buffer. It shows
    // whether a refusal cleared the output or left it alone, and it must not be called through.
    IDirectSoundBuffer* b = reinterpret_cast<IDirectSoundBuffer*>(this);
    const HRESULT hr = device->CreateSoundBuffer(&desc, &b, nullptr);
    // Compared as unsigned values, because failing results are negative as HRESULT and would be
    // hard to read in a message.
    EXPECT_EQ(static_cast<std::uint32_t>(hr), static_cast<std::uint32_t>(Expected(c.expected, c.wine8)))
        << std::hex << "result 0x" << hr << (c.wine8_note != nullptr ? c.wine8_note : "");
    // Follows what the device really answered, not what the row expected, so that a buffer made
    // against expectation is still released.
    if (SUCCEEDED(hr)) {
        ASSERT_NE(b, nullptr);
        // The primary buffer is the device's output: its status and position
        // are the device's, which a real device's mixer moves on its own.
        if ((c.flags & DSBCAPS_PRIMARYBUFFER) == 0) {
            EXPECT_EQ(Status(b), 0u) << "a new buffer is stopped";
            EXPECT_EQ(PlayCursor(b), 0u) << "at position 0";
        }
        // Not listed in `made`, so it is released here.
        b->Release();
    } else if (c.output_kept) {
        // Applies to the two rows with a dwSize that is neither 20 nor 36; the other refusals are
        // expected to write null.
        EXPECT_EQ(b, reinterpret_cast<IDirectSoundBuffer*>(this)) << "this refusal leaves the output as it was";
    } else {
        EXPECT_EQ(b, nullptr) << "a refusal clears the output";
    }
}

// GoogleTest allows letters, digits and underscores in these names, so "3D stereo" becomes
// "3D_stereo". The names must still differ after the replacement, which a new row has to respect.
INSTANTIATE_TEST_SUITE_P(Cases, DescriptionTest, testing::ValuesIn(kDescriptions), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name) {
        // The cast matters: isalnum is undefined for a negative char.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
});

// --- Calls on a buffer that a device refuses or takes -----------------------------

struct CallCase {
    const char* name;
    // Gets the fixture's device and a new, stopped buffer of 1000 bytes, and returns the one
    // result under test. A call that locks has to unlock again itself.
    std::function<HRESULT(IDirectSound*, IDirectSoundBuffer*)> call;
    HRESULT expected;  // Windows' answer
    HRESULT wine8 = kAsWindows;  // Wine 8's answer, where it differs
    const char* wine8_note = nullptr;
};

void PrintTo(const CallCase& c, std::ostream* os) { *os << c.name; }

// Holds bytes 0 to 99 while locking 200 to 299, so the two regions do not overlap. E_FAIL reports
// a first lock that failed, which no row expects, so it cannot pass as an answer.
HRESULT LockTwice(IDirectSoundBuffer* b) {
    void* p1 = nullptr;
    void* q1 = nullptr;
    DWORD l1 = 0;
    DWORD m1 = 0;
    if (b->Lock(0, 100, &p1, &l1, nullptr, nullptr, 0) != DS_OK) return E_FAIL;
    const HRESULT hr = b->Lock(200, 100, &q1, &m1, nullptr, nullptr, 0);
    // The inner lock is undone first and only if it was granted; the outer one is undone in either
    // case.
    if (SUCCEEDED(hr)) b->Unlock(q1, m1, nullptr, 0);
    b->Unlock(p1, l1, nullptr, 0);
    return hr;
}

// The offsets belong to the 1000-byte buffer that BufferCall makes: 999 is its last byte and 1000
// its end. The frequency rows show 99 and 200001 refused, 200000 accepted, and 0 accepted as a
// request for the format's own rate.
const CallCase kCalls[] = {
    {"GetStatus without a word", [](IDirectSound*, IDirectSoundBuffer* b) { return b->GetStatus(nullptr); },
     DSERR_INVALIDPARAM},
    {"Play with reserved1", [](IDirectSound*, IDirectSoundBuffer* b) { return b->Play(1, 0, 0); }, DS_OK},
    {"Play with an unknown flag", [](IDirectSound*, IDirectSoundBuffer* b) { return b->Play(0, 0, 0x80); }, DS_OK},
    {"Play with a priority", [](IDirectSound*, IDirectSoundBuffer* b) { return b->Play(0, 5, 0); }, DS_OK},
    {"SetCurrentPosition at the last byte",
     [](IDirectSound*, IDirectSoundBuffer* b) { return b->SetCurrentPosition(999); }, DS_OK},
    {"SetCurrentPosition at the end", [](IDirectSound*, IDirectSoundBuffer* b) { return b->SetCurrentPosition(1000); },
     DSERR_INVALIDPARAM, DS_OK, "; Wine 8 takes a position past the end round to the start"},
    {"SetVolume above 0", [](IDirectSound*, IDirectSoundBuffer* b) { return b->SetVolume(1); }, DSERR_INVALIDPARAM},
    {"SetVolume below -10000", [](IDirectSound*, IDirectSoundBuffer* b) { return b->SetVolume(-10001); },
     DSERR_INVALIDPARAM},
    {"SetPan past the right", [](IDirectSound*, IDirectSoundBuffer* b) { return b->SetPan(10001); },
     DSERR_INVALIDPARAM},
    {"SetFrequency 99", [](IDirectSound*, IDirectSoundBuffer* b) { return b->SetFrequency(99); }, DSERR_INVALIDPARAM},
    {"SetFrequency 100000", [](IDirectSound*, IDirectSoundBuffer* b) { return b->SetFrequency(100000); }, DS_OK},
    {"SetFrequency 200000", [](IDirectSound*, IDirectSoundBuffer* b) { return b->SetFrequency(200000); }, DS_OK},
    {"SetFrequency 200001", [](IDirectSound*, IDirectSoundBuffer* b) { return b->SetFrequency(200001); },
     DSERR_INVALIDPARAM},
    {"SetFrequency 0 (the format's)", [](IDirectSound*, IDirectSoundBuffer* b) { return b->SetFrequency(0); },
     DS_OK},
    {"Restore a buffer not lost", [](IDirectSound*, IDirectSoundBuffer* b) { return b->Restore(); }, DS_OK},
    {"Lock while locked", [](IDirectSound*, IDirectSoundBuffer* b) { return LockTwice(b); }, DS_OK},
    {"Lock with an unknown flag",
     [](IDirectSound*, IDirectSoundBuffer* b) {
         void* p1 = nullptr;
         DWORD l1 = 0;
         HRESULT hr = b->Lock(0, 100, &p1, &l1, nullptr, nullptr, 0x10);
         // An accepted lock is given back, so that the buffer is stopped and released unlocked.
         if (SUCCEEDED(hr)) b->Unlock(p1, l1, nullptr, 0);
         return hr;
     },
     DS_OK},
    {"Lock across the end without a second region",
     [](IDirectSound*, IDirectSoundBuffer* b) {
         void* p1 = nullptr;
         DWORD l1 = 0;
         // The range runs 100 bytes past the end of the 1000, and there is nowhere to report the
         // wrapped part.
         HRESULT hr = b->Lock(900, 200, &p1, &l1, nullptr, nullptr, 0);
         if (SUCCEEDED(hr)) b->Unlock(p1, l1, nullptr, 0);
         // Success alone is not enough: the region has to be cut to 1000 - 900 = 100 bytes,
         // otherwise E_FAIL makes the row fail.
         return SUCCEEDED(hr) && l1 != 100 ? E_FAIL : hr;  // the first region alone
     },
     DS_OK},
    {"Unlock without a lock",
     [](IDirectSound*, IDirectSoundBuffer* b) {
         // Memory of the test's own, so its address lies outside the buffer; the contents are not
         // read here.
         std::uint8_t bytes[4];
         return b->Unlock(bytes, 4, nullptr, 0);
     },
     DSERR_INVALIDPARAM},
    {"Unlock of other regions",
     [](IDirectSound*, IDirectSoundBuffer* b) {
         void* p1 = nullptr;
         DWORD l1 = 0;
         if (b->Lock(0, 100, &p1, &l1, nullptr, nullptr, 0) != DS_OK) return E_FAIL;
         // An address inside the locked region but not its start, and a shorter length. The device
         // is expected to accept it, so Unlock need not be given exactly what Lock returned.
         const HRESULT hr = b->Unlock(static_cast<std::uint8_t*>(p1) + 10, 50, nullptr, 0);
         // Ends the lock with the values it was given, whatever the call under test did.
         b->Unlock(p1, l1, nullptr, 0);
         return hr;
     },
     DS_OK},
    {"SetFormat on a secondary buffer",
     [](IDirectSound*, IDirectSoundBuffer* b) {
         // A well-formed format, so the refusal is about the kind of buffer and not about the
         // format.
         WAVEFORMATEX f = Pcm(1, 16);
         return b->SetFormat(&f);
     },
     DSERR_INVALIDCALL},
    {"Initialize again", [](IDirectSound* d, IDirectSoundBuffer* b) { return b->Initialize(d, nullptr); },
     DSERR_ALREADYINITIALIZED},
    {"SetCooperativeLevel 0", [](IDirectSound* d, IDirectSoundBuffer*) { return d->SetCooperativeLevel(nullptr, 0); },
     DS_OK},
    {"SetCooperativeLevel 5", [](IDirectSound* d, IDirectSoundBuffer*) { return d->SetCooperativeLevel(nullptr, 5); },
     DS_OK},
    {"Compact at the normal level", [](IDirectSound* d, IDirectSoundBuffer*) { return d->Compact(); },
     DSERR_PRIOLEVELNEEDED},
};

class BufferCall : public DeviceBehaviour, public testing::WithParamInterface<CallCase> {};

TEST_P(BufferCall, GetsTheAnswerARealDeviceGives) {
    const CallCase& c = GetParam();
    // Buffer and device are new for each row, so a level or position set by one row does not reach
    // the next.
    IDirectSoundBuffer* b = Make(1000);
    const HRESULT hr = c.call(device, b);
    EXPECT_EQ(static_cast<std::uint32_t>(hr), static_cast<std::uint32_t>(Expected(c.expected, c.wine8)))
        << std::hex << "result 0x" << hr << (c.wine8_note != nullptr ? c.wine8_note : "");
    // Some rows start a play. Stopping an idle buffer is accepted too, so this needs no condition.
    b->Stop();
}

// The same naming rule as for the descriptions: "SetVolume above 0" becomes "SetVolume_above_0",
// and names have to stay distinct.
INSTANTIATE_TEST_SUITE_P(Cases, BufferCall, testing::ValuesIn(kCalls), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
});

TEST_F(DeviceBehaviour, CapsAndFormatAreWhatWasAskedFor) {
    IDirectSoundBuffer* b = Make(1000);
    DSBCAPS caps{};
    // The caller states the size of the record before GetCaps fills it in.
    caps.dwSize = sizeof caps;
    ASSERT_EQ(b->GetCaps(&caps), DS_OK);
    // The device adds where the buffer lives to the flags that were asked for, so the comparison
    // needs DSBCAPS_LOCSOFTWARE as well.
    EXPECT_EQ(caps.dwFlags, kFlags | DSBCAPS_LOCSOFTWARE) << std::hex << caps.dwFlags;
    EXPECT_EQ(caps.dwBufferBytes, 1000u);
    WAVEFORMATEX f{};
    DWORD written = 0;
    ASSERT_EQ(b->GetFormat(&f, sizeof f, &written), DS_OK);
    EXPECT_EQ(written, sizeof f);
    EXPECT_EQ(f.nSamplesPerSec, 22050u);
    EXPECT_EQ(f.nBlockAlign, 2u);
    EXPECT_EQ(f.wBitsPerSample, 16u);
    DWORD frequency = 0;
    ASSERT_EQ(b->GetFrequency(&frequency), DS_OK);
    EXPECT_EQ(frequency, 22050u);
    // Starts away from the expected 0, so a call that succeeds without writing is caught; the pan
    // below does the same.
    LONG volume = 1;
    ASSERT_EQ(b->GetVolume(&volume), DS_OK);
    EXPECT_EQ(volume, 0);
    LONG pan = 1;
    ASSERT_EQ(b->GetPan(&pan), DS_OK);
    EXPECT_EQ(pan, 0);
    // A buffer made without the volume and pan flags refuses both setting and reading, with a code
    // that differs from that for a bad value.
    IDirectSoundBuffer* plain = Make(100, DSBCAPS_STATIC);
    EXPECT_EQ(plain->SetVolume(-100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->GetPan(&pan), DSERR_CONTROLUNAVAIL);
}

TEST_F(DeviceBehaviour, DuplicateOfAPlayingBufferStartsStoppedAtTheStart) {
    IDirectSoundBuffer* b = Make(44100);
    Fill(b, 0, 44100);
    ASSERT_EQ(b->SetVolume(-500), DS_OK);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // Waits until the original is about 100 ms in, so that a position of 0 on the copy cannot
    // simply be the original's.
    ASSERT_TRUE(WaitFor([&] { return PlayCursor(b) >= 4410; }));
    IDirectSoundBuffer* copy = nullptr;
    ASSERT_EQ(device->DuplicateSoundBuffer(b, &copy), DS_OK);
    // Listed so that TearDown releases the duplicate as well.
    made.push_back(copy);
    EXPECT_EQ(Status(copy), 0u);
    EXPECT_EQ(PlayCursor(copy), 0u);
    // Starts at 0, a different value from the -500 set on the original.
    LONG volume = 0;
    ASSERT_EQ(copy->GetVolume(&volume), DS_OK);
    EXPECT_EQ(volume, -500) << "the settings come along";
    b->Stop();
}

// --- Status and positions ------------------------------------------------------

TEST_F(DeviceBehaviour, PlayOnceEndsByItselfBackAtTheStart) {
    IDirectSoundBuffer* b = Make(22050);  // 500 ms: long enough to be seen playing on a busy machine
    Fill(b, 0, 22050);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    // Masks the two bits together, so the check also shows that a play without the flag does not
    // report looping.
    EXPECT_EQ(Status(b) & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING), DSBSTATUS_PLAYING);
    // Stands in for a fixed sleep: the test goes on as soon as the bit clears, and on a slow
    // machine it waits longer.
    ASSERT_TRUE(WaitFor([&] { return (Status(b) & DSBSTATUS_PLAYING) == 0; }))
        << "a 500 ms play still plays after 30 s";
    EXPECT_EQ(Status(b), 0u);
    EXPECT_EQ(PlayCursor(b), 0u) << "the next play sounds the whole wave";
}

TEST_F(DeviceBehaviour, LoopingShowsInTheStatusUntilStopped) {
    IDirectSoundBuffer* b = Make(4410);
    Fill(b, 0, 4410);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(Status(b), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    // The buffer lasts 4410 / 44100 s = 100 ms, so 250 ms is two and a half passes.
    LetTimePass(250);  // past the end more than once
    EXPECT_EQ(Status(b), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    // The second play is accepted and replaces the looping mode. The buffer would now stop by
    // itself at its end, so the status is read at once.
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK) << "a play while playing";
    EXPECT_EQ(Status(b), DSBSTATUS_PLAYING) << "takes the new flags";
    ASSERT_EQ(b->Stop(), DS_OK);
    EXPECT_EQ(Status(b), 0u);
    EXPECT_EQ(b->Stop(), DS_OK) << "a stop while stopped";
}

TEST_F(DeviceBehaviour, StopKeepsThePositionAndSetCurrentPositionRewinds) {
    IDirectSoundBuffer* b = Make(44100);  // 1 s
    Fill(b, 0, 44100);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // Looping keeps the buffer from ending by itself while the test waits, so the position read
    // after Stop is that of a stop in mid-play.
    ASSERT_TRUE(WaitFor([&] { return PlayCursor(b) >= 4410; })) << "the cursor does not move";
    ASSERT_EQ(b->Stop(), DS_OK);
    const DWORD stopped = PlayCursor(b);
    EXPECT_GT(stopped, 0u) << "a stop does not rewind";
    // 100 ms would move a playing buffer by about 4410 bytes, enough to show whether the stop
    // really froze the cursor.
    LetTimePass(100);
    EXPECT_EQ(PlayCursor(b), stopped) << "a stopped buffer's position stays";
    EXPECT_EQ(b->SetCurrentPosition(0), DS_OK);
    EXPECT_EQ(PlayCursor(b), 0u);
    // Leaves a position other than 0, so that the refusal below can be seen to keep it.
    EXPECT_EQ(b->SetCurrentPosition(1000), DS_OK);
    EXPECT_EQ(PlayCursor(b), 1000u);
    // Windows refuses a position past the end and keeps the one it had;
    // Wine 8 takes it round to the start.
    EXPECT_EQ(b->SetCurrentPosition(44100 + 500), Expected(DSERR_INVALIDPARAM, DS_OK)) << "past the end";
    // Wine's answer is the remainder, 44600 - 44100 = 500; the refused call leaves the 1000 set
    // before.
    EXPECT_EQ(PlayCursor(b), IsWine() ? 500u : 1000u);
}

// --- Locks ---------------------------------------------------------------------

TEST_F(DeviceBehaviour, LockAcrossTheEndGivesTwoRegions) {
    IDirectSoundBuffer* b = Make(1000);
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD l1 = 0;
    DWORD l2 = 0;
    ASSERT_EQ(b->Lock(0, 1000, &p1, &l1, &p2, &l2, 0), DS_OK);
    EXPECT_EQ(l1, 1000u);
    EXPECT_EQ(l2, 0u);
    EXPECT_EQ(p2, nullptr);
    // Kept beyond the unlock only to compare addresses: later locks are expected to point into the
    // same memory.
    auto* start = static_cast<std::uint8_t*>(p1);
    ASSERT_EQ(b->Unlock(p1, l1, p2, l2), DS_OK);

    // From 600 there are 1000 - 600 = 400 bytes to the end, and the other 700 - 400 = 300 come
    // from the start.
    ASSERT_EQ(b->Lock(600, 700, &p1, &l1, &p2, &l2, 0), DS_OK);
    EXPECT_EQ(l1, 400u);
    EXPECT_EQ(l2, 300u);
    EXPECT_EQ(p1, start + 600);
    EXPECT_EQ(p2, start) << "the second region is the buffer's start";
    ASSERT_EQ(b->Unlock(p1, l1, p2, l2), DS_OK);

    // With DSBLOCK_ENTIREBUFFER the byte count, 0 here, is ignored, but the offset still counts:
    // 400 bytes to the end, then 600 from the start.
    ASSERT_EQ(b->Lock(600, 0, &p1, &l1, &p2, &l2, DSBLOCK_ENTIREBUFFER), DS_OK);
    EXPECT_EQ(p1, start + 600) << "the whole buffer, from the offset";
    EXPECT_EQ(l1, 400u);
    EXPECT_EQ(p2, start);
    EXPECT_EQ(l2, 600u);
    ASSERT_EQ(b->Unlock(p1, l1, p2, l2), DS_OK);
}

TEST_F(DeviceBehaviour, LockRefusesWhatIsNotInTheBuffer) {
    IDirectSoundBuffer* b = Make(1000);
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD l1 = 0;
    DWORD l2 = 0;
    EXPECT_EQ(b->Lock(0, 1001, &p1, &l1, &p2, &l2, 0), DSERR_INVALIDPARAM) << "longer than the buffer";
    // The offset has to be below the size, so 1000 is refused even though the length would fit.
    EXPECT_EQ(b->Lock(1000, 10, &p1, &l1, &p2, &l2, 0), DSERR_INVALIDPARAM) << "from past the end";
    // A real device writes through a null first region: not a case to try.
    ASSERT_EQ(b->Lock(0, 0, &p1, &l1, &p2, &l2, 0), DS_OK) << "nothing";
    // An empty lock at offset 0 succeeds and reports both lengths as 0.
    EXPECT_EQ(l1, 0u);
    EXPECT_EQ(l2, 0u);
    // An empty lock is still paired with an unlock, and the device takes it.
    EXPECT_EQ(b->Unlock(p1, l1, p2, l2), DS_OK);
}

// --- Duplicates ------------------------------------------------------------------

TEST_F(DeviceBehaviour, DuplicateSharesTheSamplesNotThePlay) {
    IDirectSoundBuffer* b = Make(4410);
    Fill(b, 0x21, 4410);
    IDirectSoundBuffer* copy = nullptr;
    ASSERT_EQ(device->DuplicateSoundBuffer(b, &copy), DS_OK);
    ASSERT_NE(copy, nullptr);
    made.push_back(copy);
    // Read through the copy, while the bytes were written through the original.
    EXPECT_EQ(FirstByte(copy), 0x21);
    EXPECT_EQ(Status(copy), 0u);
    ASSERT_EQ(copy->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(Status(copy), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    EXPECT_EQ(Status(b), 0u) << "the original stays stopped";
    EXPECT_EQ(PlayCursor(b), 0u);
    ASSERT_EQ(copy->Stop(), DS_OK);

    // Taken off the list first, since the test gives up the last reference itself on the next
    // line.
    Forget(b);
    EXPECT_EQ(b->Release(), 0u);
    EXPECT_EQ(FirstByte(copy), 0x21) << "the samples live on with the duplicate";

    // A marker again: a null source leaves the output untouched, whereas duplicating a primary
    // buffer, in IsOnePerDevice, clears it.
    IDirectSoundBuffer* none = reinterpret_cast<IDirectSoundBuffer*>(this);
    EXPECT_EQ(device->DuplicateSoundBuffer(nullptr, &none), DSERR_INVALIDPARAM);
    EXPECT_EQ(none, reinterpret_cast<IDirectSoundBuffer*>(this)) << "the output is left as it was";
}

// --- Reference counts and interfaces ----------------------------------------------

TEST_F(DeviceBehaviour, EachInterfaceCountsItsOwnReferences) {
    IDirectSoundBuffer* b = Make(100);
    // The test counts this buffer down to 0 itself, so TearDown must not release it.
    Forget(b);
    EXPECT_EQ(b->AddRef(), 2u);
    EXPECT_EQ(b->Release(), 1u);
    void* face = nullptr;
    ASSERT_EQ(b->QueryInterface(kIidBuffer3D, &face), S_OK);
    ASSERT_NE(face, nullptr);
    EXPECT_NE(face, static_cast<void*>(b)) << "the 3D interface is another face";
    auto* face3d = static_cast<IUnknown*>(face);
    // QueryInterface gave this face its first reference, so AddRef answers 2, whatever the
    // buffer's own count is.
    EXPECT_EQ(face3d->AddRef(), 2u);
    EXPECT_EQ(face3d->Release(), 1u);

    void* same = nullptr;
    ASSERT_EQ(face3d->QueryInterface(kIidBuffer, &same), S_OK);
    EXPECT_EQ(same, static_cast<void*>(b)) << "back to the buffer's own interface";
    // Asking the 3D face for the buffer interface had raised the buffer's count to 2.
    EXPECT_EQ(b->Release(), 1u);

    // `b` must not be used after this, but `face3d` keeps the underlying buffer alive for its own
    // Release below.
    EXPECT_EQ(b->Release(), 0u) << "the buffer interface's last reference";
    EXPECT_EQ(face3d->Release(), 0u) << "the 3D interface still held the buffer";
}

// Notifications and property sets are faces of their own too; a buffer of
// an IDirectSound8 is its IDirectSoundBuffer8, with one count for both.
TEST_F(DeviceBehaviour, EveryFaceOfABufferCountsApart) {
    IDirectSoundBuffer* b = Make(100, DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_CTRLVOLUME);
    void* notify = nullptr;
    ASSERT_EQ(b->QueryInterface(kIidNotify, &notify), S_OK);
    EXPECT_NE(notify, static_cast<void*>(b));
    EXPECT_EQ(static_cast<IUnknown*>(notify)->AddRef(), 2u);
    void* properties = nullptr;
    ASSERT_EQ(b->QueryInterface(kIidPropertySet, &properties), S_OK);
    EXPECT_EQ(static_cast<IUnknown*>(properties)->AddRef(), 2u);
    // Two other faces are held with two references each, and this count still goes from 1 to 2.
    EXPECT_EQ(b->AddRef(), 2u) << "the buffer's own count is untouched";
    EXPECT_EQ(b->Release(), 1u);
    // Each face holds one reference from QueryInterface and one from AddRef, so the answers are 1
    // and then 0.
    for (int left = 1; left >= 0; --left) {
        EXPECT_EQ(static_cast<IUnknown*>(notify)->Release(), static_cast<ULONG>(left));
        EXPECT_EQ(static_cast<IUnknown*>(properties)->Release(), static_cast<ULONG>(left));
    }
    // The variable holds its own address, a value that is not null, so the check below shows that
    // the refusal wrote null.
    void* none = &none;
    EXPECT_EQ(Make(100, DSBCAPS_CTRLVOLUME)->QueryInterface(kIidNotify, &none), E_NOINTERFACE)
        << "no notifications without DSBCAPS_CTRLPOSITIONNOTIFY";
    EXPECT_EQ(none, nullptr);
    void* buffer8 = &buffer8;
    EXPECT_EQ(b->QueryInterface(kIidBuffer8, &buffer8), Expected(E_NOINTERFACE, S_OK))
        << "a buffer of an IDirectSound (Wine 8 gives IDirectSoundBuffer8 to every buffer)";
    // Wine grants the interface and with it a reference, which has to be given back; after a
    // refusal the pointer is null.
    if (buffer8 != nullptr) static_cast<IUnknown*>(buffer8)->Release();

    IDirectSound8* device8 = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &device8, nullptr), DS_OK);
    WAVEFORMATEX f = Pcm(1, 16);
    DSBUFFERDESC desc = Description(20, DSBCAPS_CTRLVOLUME, 100, &f);
    IDirectSoundBuffer* of8 = nullptr;
    ASSERT_EQ(device8->CreateSoundBuffer(&desc, &of8, nullptr), DS_OK);
    buffer8 = nullptr;
    ASSERT_EQ(of8->QueryInterface(kIidBuffer8, &buffer8), S_OK);
    EXPECT_EQ(buffer8, static_cast<void*>(of8)) << "the same pointer";
    // One reference from creating the buffer and one from QueryInterface make 2, and this makes 3.
    // The releases then have to answer 2, 1 and 0 whichever pointer they go through.
    EXPECT_EQ(of8->AddRef(), 3u) << "one count for both";
    EXPECT_EQ(of8->Release(), 2u);
    EXPECT_EQ(static_cast<IUnknown*>(buffer8)->Release(), 1u);
    EXPECT_EQ(of8->Release(), 0u);
    EXPECT_EQ(device8->Release(), 0u);
}

#if defined(_WIN32)
// The events set for an offset are signalled as the play passes it, the
// stop one when it stops.
TEST_F(DeviceBehaviour, NotificationsAreSignalledAtTheirOffsetsAndTheStop) {
    IDirectSoundBuffer* b = Make(4410, DSBCAPS_CTRLPOSITIONNOTIFY);  // 100 ms
    void* face = nullptr;
    ASSERT_EQ(b->QueryInterface(kIidNotify, &face), S_OK);
    auto* notify = static_cast<IDirectSoundNotify*>(face);
    // Manual-reset events that start unset. Once signalled they stay so, which lets the tests poll
    // them repeatedly without using the signal up.
    HANDLE halfway = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE stopped = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!IsWine()) {  // a bound of the software device's: such an event would never come
        DSBPOSITIONNOTIFY past = {4410, halfway};
        EXPECT_EQ(notify->SetNotificationPositions(1, &past), DSERR_INVALIDPARAM) << "an offset past the end";
    }
    // The middle of 4410 bytes is 2205, which falls inside a 2-byte sample, so the event sits on
    // the sample boundary before it.
    DSBPOSITIONNOTIFY at[2] = {{2204, halfway}, {static_cast<DWORD>(DSBPN_OFFSETSTOP), stopped}};
    // Set before Play, because DirectSound takes notification positions on a stopped buffer.
    EXPECT_EQ(notify->SetNotificationPositions(2, at), DS_OK);
    // Giving up the face does not cancel the positions; the events checked below still have to
    // arrive.
    EXPECT_EQ(notify->Release(), 0u);

    // Looping, so the buffer does not end by itself and the stop event can come only from the Stop
    // below.
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // A timeout of 0 asks for the event's state without waiting.
    EXPECT_NE(WaitForSingleObject(stopped, 0), WAIT_OBJECT_0) << "playing";
    EXPECT_TRUE(WaitFor([&] { return WaitForSingleObject(halfway, 0) == WAIT_OBJECT_0; })) << "the offset passed";
    EXPECT_NE(WaitForSingleObject(stopped, 0), WAIT_OBJECT_0) << "still playing";
    ASSERT_EQ(b->Stop(), DS_OK);
    // Polled, since a device may signal the stop a little after Stop has returned.
    EXPECT_TRUE(WaitFor([&] { return WaitForSingleObject(stopped, 0) == WAIT_OBJECT_0; })) << "the stop";
    CloseHandle(halfway);
    CloseHandle(stopped);
}
#endif

TEST_F(DeviceBehaviour, NoThreeDInterfaceWithoutTheControl) {
    IDirectSoundBuffer* b = Make(100, DSBCAPS_STATIC);
    void* face = &face;
    EXPECT_EQ(b->QueryInterface(kIidBuffer3D, &face), E_NOINTERFACE);
    EXPECT_EQ(face, nullptr);
    void* unknown = nullptr;
    // IUnknown is available without any control flag. The reference it gives is released on the
    // next line.
    ASSERT_EQ(b->QueryInterface(kIidUnknown, &unknown), S_OK);
    static_cast<IUnknown*>(unknown)->Release();
}

TEST_F(DeviceBehaviour, DeviceAnswersForItsInterfaces) {
    void* same = nullptr;
    ASSERT_EQ(device->QueryInterface(kIidDirectSound, &same), S_OK);
    EXPECT_EQ(same, static_cast<void*>(device));
    // QueryInterface had raised the count to 2. Each reference taken in this test is given back,
    // because TearDown expects the final Release to answer 0.
    EXPECT_EQ(device->Release(), 1u);
    void* buffer = &buffer;
    EXPECT_EQ(device->QueryInterface(kIidBuffer, &buffer), E_NOINTERFACE);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(device->AddRef(), 2u);
    EXPECT_EQ(device->Release(), 1u);
}

// --- Sizes ---------------------------------------------------------------------

struct SizeCase {
    DWORD asked;
    WORD channels;
    WORD bits;
    DWORD made;  // what GetCaps gives: whole blocks
};

// Sizes are rounded up to a whole block. 44101 at a block of 4 is 11025 blocks and one byte, so
// 11026 * 4 = 44104; 1000 at a block of 3 becomes 334 * 3 = 1002; 5 becomes 8. Exact multiples
// such as 999 at 3, and any size at a block of 1, stay as asked.
const SizeCase kSizes[] = {
    {44101, 2, 16, 44104}, {44104, 2, 16, 44104}, {44103, 2, 16, 44104}, {1001, 1, 16, 1002},
    {1000, 1, 24, 1002},   {999, 1, 24, 999},     {1001, 1, 8, 1001},    {5, 2, 16, 8},
};

TEST_F(DeviceBehaviour, BuffersHoldWholeBlocks) {
    for (const SizeCase& s : kSizes) {
        WAVEFORMATEX f = Pcm(s.channels, s.bits);
        DSBUFFERDESC desc = Description(20, DSBCAPS_STATIC, s.asked, &f);
        IDirectSoundBuffer* b = nullptr;
        ASSERT_EQ(device->CreateSoundBuffer(&desc, &b, nullptr), DS_OK) << s.asked;
        // Listed at once, so the buffer is released even if an assert below ends the test.
        made.push_back(b);
        DSBCAPS caps{};
        caps.dwSize = sizeof caps;
        ASSERT_EQ(b->GetCaps(&caps), DS_OK);
        EXPECT_EQ(caps.dwBufferBytes, s.made) << s.asked << " bytes at a block of " << f.nBlockAlign;
        void* p1 = nullptr;
        DWORD l1 = 0;
        // Asks for no byte count, so the device has to report the rounded size by itself; the
        // added bytes are part of what may be written.
        ASSERT_EQ(b->Lock(0, 0, &p1, &l1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
        EXPECT_EQ(l1, s.made) << "a lock of the whole buffer";
        b->Unlock(p1, l1, nullptr, 0);
    }
}

// --- The primary buffer -----------------------------------------------------------

class PrimaryBuffer : public DeviceBehaviour {
protected:
    // A primary buffer is described without size or format: the description cases show a format
    // refused and a size ignored. The caller's flags have to include DSBCAPS_PRIMARYBUFFER.
    IDirectSoundBuffer* MakePrimary(DWORD flags = DSBCAPS_PRIMARYBUFFER) {
        DSBUFFERDESC desc = Description(20, flags, 0, nullptr);
        IDirectSoundBuffer* p = nullptr;
        EXPECT_EQ(device->CreateSoundBuffer(&desc, &p, nullptr), DS_OK);
        // Each successful call adds one reference, and one entry, even when the device returns the
        // same buffer again.
        if (p != nullptr) made.push_back(p);
        return p;
    }
};

TEST_F(PrimaryBuffer, IsOnePerDevice) {
    IDirectSoundBuffer* primary = MakePrimary(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLVOLUME);
    ASSERT_NE(primary, nullptr);
    // Other flags than the first time, to show that they do not lead to a second buffer.
    DSBUFFERDESC again = Description(20, DSBCAPS_PRIMARYBUFFER | DSBCAPS_LOCHARDWARE, 0, nullptr);
    IDirectSoundBuffer* second = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&again, &second, nullptr), DS_OK);
    EXPECT_EQ(second, primary) << "a second primary buffer is the first";
    // This reference is not in `made`; releasing it leaves the one that TearDown gives up.
    EXPECT_EQ(second->Release(), 1u);

    DSBCAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(primary->GetCaps(&caps), DS_OK);
    // Tests the one bit, since the other flags are for the device to choose, as is the length.
    EXPECT_NE(caps.dwFlags & DSBCAPS_PRIMARYBUFFER, 0u) << std::hex << caps.dwFlags;
    EXPECT_GT(caps.dwBufferBytes, 0u);
    LONG volume = 1;
    EXPECT_EQ(primary->GetVolume(&volume), DS_OK);

    // Unlike a null source, a primary source clears the output when it is refused.
    IDirectSoundBuffer* copy = reinterpret_cast<IDirectSoundBuffer*>(this);
    EXPECT_EQ(device->DuplicateSoundBuffer(primary, &copy), DSERR_INVALIDCALL);
    EXPECT_EQ(copy, nullptr);
    void* face = &face;
    EXPECT_EQ(primary->QueryInterface(kIidBuffer8, &face), E_NOINTERFACE);
    EXPECT_EQ(face, nullptr);
    EXPECT_EQ(primary->QueryInterface(kIidBuffer3D, &face), E_NOINTERFACE);
}

// Released to no reference it stays with its device: a later AddRef finds
// it, and a Release past none answers 0.
TEST_F(PrimaryBuffer, StaysWithItsDevice) {
    IDirectSoundBuffer* primary = MakePrimary();
    ASSERT_NE(primary, nullptr);
    // The test moves the count by hand, so the list must not hold this entry as well.
    Forget(primary);
    EXPECT_EQ(primary->Release(), 0u);
    // Valid for a primary buffer only because the device still keeps it. An ordinary buffer
    // released to 0 may not be touched again.
    EXPECT_EQ(primary->AddRef(), 1u);
    EXPECT_EQ(primary->Release(), 0u);
    EXPECT_EQ(primary->Release(), 0u) << "a Release past none";
    // Takes and lists a new reference to the same buffer, so TearDown finds a balanced count.
    IDirectSoundBuffer* again = MakePrimary();
    EXPECT_EQ(again, primary) << "the same primary buffer";
}

TEST_F(PrimaryBuffer, KeepsItsLengthAcrossFormats) {
    IDirectSoundBuffer* primary = MakePrimary();
    ASSERT_NE(primary, nullptr);
    // SetFormat on the primary buffer is refused below this level.
    ASSERT_EQ(device->SetCooperativeLevel(GetActiveWindow(), DSSCL_PRIORITY), DS_OK);
    DSBCAPS before{};
    before.dwSize = sizeof before;
    ASSERT_EQ(primary->GetCaps(&before), DS_OK);
    // The formats need 44100, 8000 and 176400 bytes a second, so the same length in bytes holds
    // very different playing times; the length must not be rescaled to match.
    for (WAVEFORMATEX f : {Pcm(2, 16, 11025), Pcm(1, 8, 8000), Pcm(2, 16, 44100)}) {
        ASSERT_EQ(primary->SetFormat(&f), DS_OK);
        DSBCAPS after{};
        after.dwSize = sizeof after;
        ASSERT_EQ(primary->GetCaps(&after), DS_OK);
        EXPECT_EQ(after.dwBufferBytes, before.dwBufferBytes) << f.nSamplesPerSec << "x" << f.wBitsPerSample;
        EXPECT_EQ(after.dwFlags, before.dwFlags);
    }
}

// A primary buffer made with DSBCAPS_CTRL3D has the listener: a face of its
// own, whose values are kept.
TEST_F(PrimaryBuffer, ThreeDHasTheListener) {
    void* none = nullptr;
    EXPECT_EQ(MakePrimary()->QueryInterface(kIidListener, &none), Expected(E_NOINTERFACE, S_OK))
        << "not without DSBCAPS_CTRL3D";
    // Wine gives the listener here, and with it a reference to give back.
    if (none != nullptr) static_cast<IUnknown*>(none)->Release();
    // While a primary buffer is held, asking for another returns the same one. The references go
    // first, so that the next call can ask for DSBCAPS_CTRL3D, and the list is cleared so TearDown
    // does not release them again.
    for (IDirectSoundBuffer* b : made) b->Release();
    made.clear();

    IDirectSoundBuffer* primary = MakePrimary(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D);
    ASSERT_NE(primary, nullptr);
    void* face = nullptr;
    ASSERT_EQ(primary->QueryInterface(kIidListener, &face), S_OK);
    auto* listener = static_cast<IDirectSound3DListener*>(face);
    // Zeroed, so dwSize is 0 and the first GetAllParameters has to be refused; the second call
    // states the real size.
    DS3DLISTENER all{};
    EXPECT_EQ(listener->GetAllParameters(&all), DSERR_INVALIDPARAM) << "a record of no size";
    all.dwSize = sizeof all;
    ASSERT_EQ(listener->GetAllParameters(&all), DS_OK);
    // The defaults: facing along z with the top along y, and each factor at 1.
    EXPECT_EQ(all.vOrientFront.z, 1.0f);
    EXPECT_EQ(all.vOrientTop.y, 1.0f);
    EXPECT_EQ(all.flDistanceFactor, 1.0f);
    EXPECT_EQ(all.flRolloffFactor, 1.0f);
    EXPECT_EQ(all.flDopplerFactor, 1.0f);
    ASSERT_EQ(listener->SetPosition(1, 2, 3, DS3D_IMMEDIATE), DS_OK);
    D3DVECTOR at{};
    ASSERT_EQ(listener->GetPosition(&at), DS_OK);
    EXPECT_EQ(at.x, 1.0f);
    EXPECT_EQ(at.z, 3.0f);
    // Just outside the allowed ranges: the rolloff factor ends at 10 and the Doppler factor starts
    // at 0. Wine 8 takes both values.
    EXPECT_EQ(listener->SetRolloffFactor(10.5f, DS3D_IMMEDIATE), Expected(DSERR_INVALIDPARAM, DS_OK));
    EXPECT_EQ(listener->SetDopplerFactor(-0.5f, DS3D_IMMEDIATE), Expected(DSERR_INVALIDPARAM, DS_OK));
    // DS3D_DEFERRED holds the value back until CommitDeferredSettings, so it is read only after
    // that call.
    ASSERT_EQ(listener->SetRolloffFactor(10, DS3D_DEFERRED), DS_OK);
    EXPECT_EQ(listener->CommitDeferredSettings(), DS_OK);
    D3DVALUE rolloff = 0;
    ASSERT_EQ(listener->GetRolloffFactor(&rolloff), DS_OK);
    EXPECT_EQ(rolloff, 10.0f);
    // The listener is held at this point, yet the buffer's own count goes from 1 to 2.
    EXPECT_EQ(primary->AddRef(), 2u) << "the listener counts apart";
    EXPECT_EQ(primary->Release(), 1u);
    void* back = nullptr;
    ASSERT_EQ(listener->QueryInterface(kIidBuffer, &back), S_OK);
    EXPECT_EQ(back, static_cast<void*>(primary));
    // Asking the listener for the buffer had raised the buffer's count to 2. The one left is
    // TearDown's.
    EXPECT_EQ(static_cast<IUnknown*>(back)->Release(), 1u);
    EXPECT_EQ(listener->Release(), 0u);
}

TEST_F(PrimaryBuffer, FormatIsSetAtThePriorityLevel) {
    IDirectSoundBuffer* primary = MakePrimary();
    ASSERT_NE(primary, nullptr);
    WAVEFORMATEX wanted = Pcm(2, 16, 44100);
    // The same format is accepted at the priority level below, so this refusal is about the level
    // alone.
    EXPECT_EQ(primary->SetFormat(&wanted), DSERR_PRIOLEVELNEEDED) << "at the normal level";
    ASSERT_EQ(device->SetCooperativeLevel(GetActiveWindow(), DSSCL_PRIORITY), DS_OK);
    ASSERT_EQ(primary->SetFormat(&wanted), DS_OK);
    WAVEFORMATEX got{};
    DWORD written = 0;
    ASSERT_EQ(primary->GetFormat(&got, sizeof got, &written), DS_OK);
    EXPECT_EQ(got.nSamplesPerSec, 44100u);
    EXPECT_EQ(got.wBitsPerSample, 16u);
    EXPECT_EQ(got.nChannels, 2u);
    DWORD needed = 0;
    // With no buffer and size 0, GetFormat reports only how many bytes the format takes.
    ASSERT_EQ(primary->GetFormat(nullptr, 0, &needed), DS_OK);
    EXPECT_EQ(needed, written) << "the size a format needs";
    // 10 bytes cannot hold even the plain format header.
    EXPECT_EQ(primary->GetFormat(&got, 10, nullptr), DSERR_INVALIDPARAM) << "too small";
}

TEST_F(PrimaryBuffer, PlaysLoopingOnlyAndHasNoPositionToSet) {
    IDirectSoundBuffer* primary = MakePrimary();
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(Status(primary), 0u);
    EXPECT_EQ(primary->Play(0, 0, 0), DSERR_INVALIDPARAM) << "a play once";
    // The refused play must not have started anything.
    EXPECT_EQ(Status(primary), 0u);
    ASSERT_EQ(primary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(Status(primary), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    ASSERT_EQ(primary->Stop(), DS_OK);
    EXPECT_EQ(Status(primary), 0u);
    // Refused even for 0, the place a stopped buffer would be at; for a secondary buffer the same
    // call is the usual rewind.
    EXPECT_EQ(primary->SetCurrentPosition(0), DSERR_INVALIDCALL);
    EXPECT_EQ(primary->SetFrequency(22050), DSERR_CONTROLUNAVAIL);
}

TEST_F(PrimaryBuffer, LockTakesTheWritePrimaryLevel) {
    IDirectSoundBuffer* primary = MakePrimary();
    ASSERT_NE(primary, nullptr);
    void* p1 = nullptr;
    DWORD l1 = 0;
    // Both locks in this test are refused, so there is nothing to unlock.
    EXPECT_EQ(primary->Lock(0, 4, &p1, &l1, nullptr, nullptr, 0), DSERR_PRIOLEVELNEEDED) << "normal";
    ASSERT_EQ(device->SetCooperativeLevel(GetActiveWindow(), DSSCL_PRIORITY), DS_OK);
    EXPECT_EQ(primary->Lock(0, 4, &p1, &l1, nullptr, nullptr, 0), DSERR_PRIOLEVELNEEDED) << "priority";
}

// --- Finding and naming the device ---------------------------------------------------

struct Enumerated {
    bool has_id;
    // A copy of the id, so it can be used after the enumeration has ended; zero when `has_id` is
    // false.
    GUID id;
    std::string description;
};

BOOL CALLBACK CollectA(LPGUID id, LPCSTR description, LPCSTR, LPVOID context) {
    // The null test comes first because the primary sound driver is reported without an id to
    // copy.
    static_cast<std::vector<Enumerated>*>(context)->push_back(
        {id != nullptr, id != nullptr ? *id : GUID{}, description});
    return TRUE;
}

BOOL CALLBACK CollectW(LPGUID id, LPCWSTR description, LPCWSTR, LPVOID context) {
    std::string narrow;
    // Each wide character is cut to one byte, which is exact for ASCII descriptions and lets them
    // be compared with those from the A call.
    for (const auto* ch = description; *ch != 0; ++ch) narrow += static_cast<char>(*ch);
    static_cast<std::vector<Enumerated>*>(context)->push_back({id != nullptr, id != nullptr ? *id : GUID{}, narrow});
    return TRUE;
}

BOOL CALLBACK StopAtOnce(LPGUID, LPCSTR, LPCSTR, LPVOID context) {
    // Counts the calls, so the test can tell that returning FALSE stopped the enumeration after
    // the first of at least two entries.
    ++*static_cast<int*>(context);
    return FALSE;
}

TEST(Enumeration, GivesThePrimaryDriverThenEachDevice) {
    std::vector<Enumerated> a;
    ASSERT_EQ(DirectSoundEnumerateA(&CollectA, &a), DS_OK);
    ASSERT_GE(a.size(), 2u) << "the primary sound driver and a device";
    EXPECT_FALSE(a[0].has_id) << "the primary sound driver comes first, with no id";
    if (!IsWine()) {
        EXPECT_EQ(a.size(), 2u) << "one device";
    }
    // Starts at 1, past the entry without an id. Each id listed has to open a device.
    for (std::size_t i = 1; i < a.size(); ++i) {
        EXPECT_TRUE(a[i].has_id);
        EXPECT_FALSE(a[i].description.empty());
        IDirectSound* device = nullptr;
        ASSERT_EQ(DirectSoundCreate(&a[i].id, &device, nullptr), DS_OK) << a[i].description;
        EXPECT_EQ(device->Release(), 0u);
    }
    std::vector<Enumerated> w;
    ASSERT_EQ(DirectSoundEnumerateW(&CollectW, &w), DS_OK);
    // Asserted before the loop, which uses one index for both lists.
    ASSERT_EQ(w.size(), a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(w[i].has_id, a[i].has_id);
        EXPECT_TRUE(w[i].id == a[i].id);
        EXPECT_EQ(w[i].description, a[i].description);
    }
    int calls = 0;
    ASSERT_EQ(DirectSoundEnumerateA(&StopAtOnce, &calls), DS_OK);
    EXPECT_EQ(calls, 1) << "a callback's FALSE ends the enumeration";
}

struct IdCase {
    const char* name;
    // Null asks for the default device, just as the playback ids do.
    const GUID* id;
    HRESULT expected;
};

// The two kinds of refusal differ: a capture id is known but has no playback driver, while an id
// of no device is an invalid parameter.
const IdCase kIds[] = {
    {"no id", nullptr, DS_OK},
    {"DSDEVID_DefaultPlayback", &kDefaultPlayback, DS_OK},
    {"DSDEVID_DefaultVoicePlayback", &kDefaultVoicePlayback, DS_OK},
    {"DSDEVID_DefaultCapture", &kDefaultCapture, DSERR_NODRIVER},
    {"DSDEVID_DefaultVoiceCapture", &kDefaultVoiceCapture, DSERR_NODRIVER},
    {"an id of no device", &kNoSuchDevice, DSERR_INVALIDPARAM},
};

TEST(DeviceIds, NameTheDefaultPlaybackDeviceAlike) {
    for (const IdCase& c : kIds) {
        // Starts as its own address, which is no device. A refusal has to overwrite it with null,
        // since the check below calls Release on whatever is not null.
        IDirectSound* device = reinterpret_cast<IDirectSound*>(&device);
        EXPECT_EQ(DirectSoundCreate(c.id, &device, nullptr), c.expected) << "DirectSoundCreate, " << c.name;
        if (device != nullptr) {
            EXPECT_EQ(device->Release(), 0u);
        }
        IDirectSound8* device8 = reinterpret_cast<IDirectSound8*>(&device8);
        EXPECT_EQ(DirectSoundCreate8(c.id, &device8, nullptr), c.expected) << "DirectSoundCreate8, " << c.name;
        if (device8 != nullptr) {
            EXPECT_EQ(device8->Release(), 0u);
        }
        if (FAILED(c.expected)) {
            EXPECT_EQ(device8, nullptr) << "a refusal clears the output";
        }
    }
    EXPECT_EQ(DirectSoundCreate8(nullptr, nullptr, nullptr), DSERR_INVALIDPARAM);
}

TEST(DeviceIds, OnlyAnEightDeviceOffersIDirectSound8) {
    IDirectSound8* device8 = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &device8, nullptr), DS_OK);
    void* face = nullptr;
    ASSERT_EQ(device8->QueryInterface(kIidDirectSound, &face), S_OK);
    // Gives back the reference from QueryInterface, so that the last Release on the device can
    // answer 0.
    static_cast<IUnknown*>(face)->Release();
    // Neither of the two certification values, so an answer that was not written is caught.
    DWORD certified = 0xFFFF;
    ASSERT_EQ(device8->VerifyCertification(&certified), DS_OK);
    EXPECT_TRUE(certified == DS_CERTIFIED || certified == DS_UNCERTIFIED) << certified;
    if (!IsWine()) {
        EXPECT_EQ(certified, DS_UNCERTIFIED) << "a software device";
    }
    // DirectSoundCreate8 returns a device already initialized, unlike the class factory.
    EXPECT_EQ(device8->Initialize(nullptr), DSERR_ALREADYINITIALIZED);
    EXPECT_EQ(device8->Release(), 0u);

    IDirectSound* device = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);
    face = &face;
    EXPECT_EQ(device->QueryInterface(kIidDirectSound8, &face), E_NOINTERFACE);
    EXPECT_EQ(face, nullptr);
    EXPECT_EQ(device->Release(), 0u);
}

// IDirectSound and IDirectSound8 share a count; the device's IUnknown
// keeps one of its own, and the device lives while either holds.
TEST(DeviceIds, TheUnknownOfADeviceCountsApart) {
    IDirectSound8* device8 = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &device8, nullptr), DS_OK);
    EXPECT_EQ(device8->AddRef(), 2u);
    void* face = nullptr;
    ASSERT_EQ(device8->QueryInterface(kIidDirectSound, &face), S_OK);
    auto* device = static_cast<IDirectSound*>(face);
    // One reference from creation, one from AddRef and one from QueryInterface make 3 across the
    // two interfaces, and this makes 4.
    EXPECT_EQ(device->AddRef(), 4u) << "one count for IDirectSound and IDirectSound8";
    void* unknown = nullptr;
    ASSERT_EQ(device->QueryInterface(kIidUnknown, &unknown), S_OK);
    EXPECT_EQ(static_cast<IUnknown*>(unknown)->AddRef(), 2u) << "IUnknown counts apart";
    void* unknown8 = nullptr;
    ASSERT_EQ(device8->QueryInterface(kIidUnknown, &unknown8), S_OK);
    // Asking through either interface has to give the same IUnknown pointer, COM's test of
    // identity. This also brings that pointer's count to 3.
    EXPECT_EQ(unknown8, unknown) << "one IUnknown";
    EXPECT_EQ(device8->AddRef(), 5u);
    // Gives up the five references shared by `device8` and `device`; neither pointer may be used
    // afterwards.
    while (device8->Release() > 0) {
    }
    // Three references were held on the IUnknown, and the releases above did not touch them, so
    // this makes 4.
    EXPECT_EQ(static_cast<IUnknown*>(unknown)->AddRef(), 4u) << "the device lives on through its IUnknown";
    while (static_cast<IUnknown*>(unknown)->Release() > 0) {
    }
}

// IDirectSound8 takes no 3D buffer with a pan control or of two channels.
TEST(DeviceIds, AnEightDeviceHasRulesOfItsOwnForThreeD) {
    IDirectSound8* device8 = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &device8, nullptr), DS_OK);
    WAVEFORMATEX mono = Pcm(1, 16);
    WAVEFORMATEX stereo = Pcm(2, 16);
    // Takes one control away at a time: 3D with pan fails, 3D alone in mono works, 3D in stereo
    // fails and pan in stereo works. An IDirectSound accepts 3D stereo with the sound code's
    // flags, as the description cases show.
    struct Case {
        DWORD flags;
        WAVEFORMATEX* format;
        HRESULT expected;
    } cases[] = {
        {kFlags, &mono, DSERR_INVALIDPARAM},  // the sound code's flags: 3D and pan together
        {kFlags & ~DSBCAPS_CTRLPAN, &mono, DS_OK},
        {kFlags & ~DSBCAPS_CTRLPAN, &stereo, DSERR_INVALIDPARAM},
        {kFlags & ~DSBCAPS_CTRL3D, &stereo, DS_OK},
    };
    for (const Case& c : cases) {
        DSBUFFERDESC desc = Description(20, c.flags, 1000, c.format);
        IDirectSoundBuffer* b = nullptr;
        EXPECT_EQ(device8->CreateSoundBuffer(&desc, &b, nullptr), c.expected)
            << std::hex << c.flags << ", " << c.format->nChannels << " channels";
        // Tests the pointer, not the expected result, so a buffer made against expectation is
        // released too.
        if (b != nullptr) b->Release();
    }
    EXPECT_EQ(device8->Release(), 0u);
}

// --- The class factory ------------------------------------------------------------

TEST(ClassFactory, MakesUninitializedDevices) {
    const GetClassObject get = ClassObjectEntry();
    ASSERT_NE(get, nullptr) << "dsound.dll exports no DllGetClassObject";
    void* none = &none;
    // A device id given as a class id: the entry has to refuse a class it does not know and clear
    // the output.
    EXPECT_EQ(get(kNoSuchDevice, kIidClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(none, nullptr);
    IClassFactory* plain = nullptr;
    ASSERT_EQ(get(kClsidDirectSound, kIidClassFactory, reinterpret_cast<void**>(&plain)), S_OK);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(get(kClsidDirectSound8, kIidClassFactory, reinterpret_cast<void**>(&factory)), S_OK);

    void* made = &made;
    // A non-null outer object asks for aggregation. It is only a marker here, since the refusal is
    // expected before anything is called on it.
    EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(&made), kIidDirectSound8, &made),
              CLASS_E_NOAGGREGATION);
    if (!IsWine()) {
        EXPECT_EQ(made, nullptr) << "a refusal clears the output (Wine 8's factory leaves it as it was)";
    }
    made = &made;
    // IDirectSoundBuffer is a real interface, but a device is not one, so the factory has to
    // refuse it.
    EXPECT_EQ(factory->CreateInstance(nullptr, kIidBuffer, &made), E_NOINTERFACE) << "not a device's interface";
    EXPECT_EQ(made, nullptr);
    made = &made;
    EXPECT_EQ(plain->CreateInstance(nullptr, kIidDirectSound8, &made), E_NOINTERFACE)
        << "CLSID_DirectSound makes no IDirectSound8";

    ASSERT_EQ(factory->CreateInstance(nullptr, kIidDirectSound8, &made), S_OK);
    auto* device = static_cast<IDirectSound8*>(made);
    // The size is set beforehand, so the refusal that follows is about the missing Initialize and
    // not about the record.
    DSCAPS caps{};
    caps.dwSize = sizeof caps;
    EXPECT_EQ(device->GetCaps(&caps), DSERR_UNINITIALIZED);
    EXPECT_EQ(device->Compact(), DSERR_UNINITIALIZED);
    DWORD certified = 0;
    EXPECT_EQ(device->VerifyCertification(&certified), DSERR_UNINITIALIZED);
    WAVEFORMATEX f = Pcm(1, 16);
    // The same description fails before Initialize and works after it, so the state of the device
    // makes the difference.
    DSBUFFERDESC desc = Description(20, DSBCAPS_STATIC, 100, &f);
    IDirectSoundBuffer* buffer = nullptr;
    EXPECT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), DSERR_UNINITIALIZED);
    // A failed Initialize leaves the device uninitialized, and the next call can still succeed
    // with another id.
    EXPECT_EQ(device->Initialize(&kDefaultVoiceCapture), DSERR_NODRIVER) << "no playback device";
    ASSERT_EQ(device->Initialize(&kDefaultPlayback), DS_OK);
    // After one success any further Initialize is refused, even for the default device.
    EXPECT_EQ(device->Initialize(nullptr), DSERR_ALREADYINITIALIZED);
    EXPECT_EQ(device->GetCaps(&caps), DS_OK);
    ASSERT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    EXPECT_EQ(buffer->Release(), 0u);
    EXPECT_EQ(device->Release(), 0u);
    factory->Release();
    plain->Release();
}

#if !defined(_WIN32)
TEST(ClassFactory, TheLibraryMayGoWhenNothingOfItIsHeld) {
    // DllCanUnloadNow answers for the whole library, not for this test's objects alone, so the
    // sound state is reset before the first S_OK is expected.
    sim::ResetSound();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(DllGetClassObject(kClsidDirectSound, kIidClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "a factory held";
    void* made = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, kIidDirectSound, &made), S_OK);
    // Only the device is held from here, so the next S_FALSE shows that a device keeps the library
    // by itself.
    factory->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "a device held";
    static_cast<IUnknown*>(made)->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    ASSERT_EQ(DllGetClassObject(kClsidDirectSound, kIidClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    // A server lock holds the library even when no object of it is held.
    factory->LockServer(TRUE);
    factory->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "locked";
    factory->LockServer(FALSE);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}
#endif

// --- The trace of refusals ------------------------------------------------------------

// With VXR_DSOUND_TRACE set (the run that sets it), a refusal of the
// software device prints one line; without, nothing.
TEST(Trace, ARefusalSaysWhy) {
    // GTEST_SKIP leaves the test here, so what follows runs against the software device alone.
    if (IsWine()) GTEST_SKIP() << "Wine's own DirectSound has its own channels";
    IDirectSound* device = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);
    // The capture surrounds the one refused call; creating and releasing the device stay outside
    // it, so nothing they print can enter the comparison.
    testing::internal::CaptureStderr();
    const HRESULT hr = device->Compact();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(hr, DSERR_PRIOLEVELNEEDED);
    // Checked after the capture has ended, so a failure message here goes to the real output.
    EXPECT_EQ(device->Release(), 0u);
    if (std::getenv("VXR_DSOUND_TRACE") != nullptr) {
        // Compared whole: interface and method, the name of the code, its value, the reason and
        // the line end. A change to the trace's wording has to be made here too.
        EXPECT_EQ(printed, "dsound: IDirectSound::Compact -> DSERR_PRIOLEVELNEEDED (0x88780046): compacting takes "
                           "DSSCL_PRIORITY\n");
    } else {
        EXPECT_EQ(printed, "") << "the trace is off by default";
    }
}

}  // namespace
