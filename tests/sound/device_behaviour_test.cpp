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

#if !defined(_WIN32)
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

constexpr DWORD kFlags = DSBCAPS_STATIC | DSBCAPS_CTRL3D | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN |
                         DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2;  // the sound code's

// The software device's clock, when the device answering is the software one.
using Advance = void (*)(double);

Advance SoftwareClock() {
#if defined(_WIN32)
    HMODULE dsound = GetModuleHandleA("dsound.dll");
    return dsound == nullptr ? nullptr
                             : reinterpret_cast<Advance>(
                                   reinterpret_cast<void*>(GetProcAddress(dsound, "_ZN3sim19AdvanceMillisecondsEd")));
#else
    return &sim::AdvanceMilliseconds;
#endif
}

void LetTimePass(double milliseconds) {
    static const Advance advance = SoftwareClock();
    if (advance != nullptr) {
        advance(milliseconds);
    } else {
#if defined(_WIN32)
        Sleep(static_cast<DWORD>(milliseconds));
#endif
    }
}

// Lets time pass until `done` holds, for at most `limit_ms` of device time.
bool WaitFor(const std::function<bool()>& done, double limit_ms = 3000) {
    for (double waited = 0; waited < limit_ms; waited += 10) {
        if (done()) return true;
        LetTimePass(10);
    }
    return done();
}

DSBUFFERDESC Description(DWORD size, DWORD flags, DWORD bytes, WAVEFORMATEX* format) {
    DSBUFFERDESC desc{};
    desc.dwSize = size;
    desc.dwFlags = flags;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = format;
    return desc;
}

WAVEFORMATEX Pcm(WORD channels, WORD bits, DWORD rate = 22050) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    f.wBitsPerSample = bits;
    return f;
}

// The test run names the device it means (VXR_EXPECT_DEVICE: "software" or
// "wine"), so that a dsound.dll missing from beside the test cannot make the
// two runs one.
TEST(Device, IsTheOneThisRunMeans) {
    const char* expected = std::getenv("VXR_EXPECT_DEVICE");
    const std::string device = SoftwareClock() != nullptr ? "software" : "wine";
    EXPECT_EQ(device, expected != nullptr ? expected : "software")
        << "the dsound.dll that answered is not the one this run expects";
}

class DeviceBehaviour : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK) << "no sound device";
        ASSERT_EQ(device->SetCooperativeLevel(GetActiveWindow(), DSSCL_NORMAL), DS_OK);
    }
    void TearDown() override {
        for (IDirectSoundBuffer* b : made) b->Release();
        if (device != nullptr) {
            EXPECT_EQ(device->Release(), 0u);
        }
    }

    // A 16-bit mono buffer of `bytes` at 22050 frames a second (44100 bytes).
    IDirectSoundBuffer* Make(DWORD bytes, DWORD flags = kFlags) {
        WAVEFORMATEX f = Pcm(1, 16);
        DSBUFFERDESC desc = Description(20, flags, bytes, &f);
        IDirectSoundBuffer* b = nullptr;
        EXPECT_EQ(device->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
        if (b != nullptr) made.push_back(b);
        return b;
    }
    // Gives up the test's reference itself (for the count tests).
    void Forget(IDirectSoundBuffer* b) { made.erase(std::remove(made.begin(), made.end(), b), made.end()); }

    static DWORD Status(IDirectSoundBuffer* b) {
        DWORD s = 0xFFFF;
        EXPECT_EQ(b->GetStatus(&s), DS_OK);
        return s;
    }
    static DWORD PlayCursor(IDirectSoundBuffer* b) {
        DWORD play = 0xFFFFFFFF;
        DWORD write = 0xFFFFFFFF;
        EXPECT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
        return play;
    }
    static void Fill(IDirectSoundBuffer* b, std::uint8_t value, DWORD bytes) {
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD l1 = 0;
        DWORD l2 = 0;
        ASSERT_EQ(b->Lock(0, bytes, &p1, &l1, &p2, &l2, 0), DS_OK);
        std::memset(p1, value, l1);
        if (p2 != nullptr) std::memset(p2, value, l2);
        ASSERT_EQ(b->Unlock(p1, l1, p2, l2), DS_OK);
    }
    // The first byte of the buffer, read through a lock.
    static int FirstByte(IDirectSoundBuffer* b) {
        void* p1 = nullptr;
        DWORD l1 = 0;
        if (b->Lock(0, 4, &p1, &l1, nullptr, nullptr, 0) != DS_OK) return -1;
        const int value = *static_cast<std::uint8_t*>(p1);
        b->Unlock(p1, l1, nullptr, 0);
        return value;
    }

    IDirectSound* device = nullptr;
    std::vector<IDirectSoundBuffer*> made;
};

// A new device is at the normal level: it makes buffers before any
// SetCooperativeLevel, but compacts only at the priority level.
TEST(DeviceLevel, ANewDeviceIsAtTheNormalLevel) {
    IDirectSound* device = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);
    WAVEFORMATEX f = Pcm(1, 16);
    DSBUFFERDESC desc = Description(20, DSBCAPS_STATIC, 100, &f);
    IDirectSoundBuffer* buffer = nullptr;
    EXPECT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->Release(), 0u);
    EXPECT_EQ(device->Compact(), DSERR_PRIOLEVELNEEDED);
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
    WAVEFORMATEX format;
    bool no_format;
    HRESULT expected;
    bool output_kept = false;  // a refusal that leaves the output as it was
};

void PrintTo(const DescriptionCase& c, std::ostream* os) { *os << c.name; }

WAVEFORMATEX With(WAVEFORMATEX f, const std::function<void(WAVEFORMATEX&)>& change) {
    change(f);
    return f;
}

const DescriptionCase kDescriptions[] = {
    {"the sound code's", 20, kFlags, 1000, Pcm(1, 16), false, DS_OK},
    {"the 36-byte form", 36, kFlags, 1000, Pcm(1, 16), false, DS_OK},
    {"8-bit stereo, no 3D", 20, DSBCAPS_STATIC, 1000, Pcm(2, 8), false, DS_OK},
    {"odd size", 24, kFlags, 1000, Pcm(1, 16), false, DSERR_INVALIDPARAM, true},
    {"size 0", 0, kFlags, 1000, Pcm(1, 16), false, DSERR_INVALIDPARAM, true},
    {"no bytes", 20, kFlags, 0, Pcm(1, 16), false, DSERR_INVALIDPARAM},
    {"3 bytes", 20, kFlags, 3, Pcm(1, 16), false, DSERR_INVALIDPARAM},
    {"no format", 20, kFlags, 1000, Pcm(1, 16), true, DSERR_INVALIDPARAM},
    {"3D stereo", 20, kFlags, 1000, Pcm(2, 16), false, DS_OK},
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
    {"primary with a format", 20, DSBCAPS_PRIMARYBUFFER, 0, Pcm(1, 16), false, DSERR_INVALIDPARAM},
    {"24-bit", 20, DSBCAPS_STATIC, 999, Pcm(1, 24), false, DS_OK},
    {"32-bit float", 20, DSBCAPS_STATIC, 1000,
     With(Pcm(1, 32), [](WAVEFORMATEX& f) { f.wFormatTag = 3; }), false, DS_OK},
    {"three channels", 20, DSBCAPS_STATIC, 1200, Pcm(3, 16), false, DS_OK},
    {"rate 50", 20, kFlags, 1000, Pcm(1, 16, 50), false, DS_OK},
    {"rate 150000", 20, kFlags, 1000, Pcm(1, 16, 150000), false, DS_OK},
    {"block not of the channels", 20, kFlags, 1000, With(Pcm(1, 16), [](WAVEFORMATEX& f) { f.nBlockAlign = 3; }),
     false, DSERR_INVALIDPARAM},
    {"bytes a second not of the block", 20, kFlags, 1000,
     With(Pcm(1, 16), [](WAVEFORMATEX& f) { f.nAvgBytesPerSec = 1234; }), false, DS_OK},
    {"bits not of the block", 20, kFlags, 1000, With(Pcm(1, 16), [](WAVEFORMATEX& f) { f.wBitsPerSample = 8; }),
     false, DSERR_INVALIDPARAM},
};

class DescriptionTest : public DeviceBehaviour, public testing::WithParamInterface<DescriptionCase> {};

TEST_P(DescriptionTest, GetsTheAnswerARealDeviceGives) {
    const DescriptionCase& c = GetParam();
    WAVEFORMATEX f = c.format;
    DSBUFFERDESC desc = Description(c.size, c.flags, c.bytes, c.no_format ? nullptr : &f);
    IDirectSoundBuffer* b = reinterpret_cast<IDirectSoundBuffer*>(this);
    const HRESULT hr = device->CreateSoundBuffer(&desc, &b, nullptr);
    EXPECT_EQ(static_cast<std::uint32_t>(hr), static_cast<std::uint32_t>(c.expected)) << std::hex << "result 0x" << hr;
    if (SUCCEEDED(hr)) {
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(Status(b), 0u) << "a new buffer is stopped";
        EXPECT_EQ(PlayCursor(b), 0u) << "at position 0";
        b->Release();
    } else if (c.output_kept) {
        EXPECT_EQ(b, reinterpret_cast<IDirectSoundBuffer*>(this)) << "this refusal leaves the output as it was";
    } else {
        EXPECT_EQ(b, nullptr) << "a refusal clears the output";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DescriptionTest, testing::ValuesIn(kDescriptions), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
});

// --- Calls on a buffer that a device refuses or takes -----------------------------

struct CallCase {
    const char* name;
    std::function<HRESULT(IDirectSound*, IDirectSoundBuffer*)> call;
    HRESULT expected;
};

void PrintTo(const CallCase& c, std::ostream* os) { *os << c.name; }

HRESULT LockTwice(IDirectSoundBuffer* b) {
    void* p1 = nullptr;
    void* q1 = nullptr;
    DWORD l1 = 0;
    DWORD m1 = 0;
    if (b->Lock(0, 100, &p1, &l1, nullptr, nullptr, 0) != DS_OK) return E_FAIL;
    const HRESULT hr = b->Lock(200, 100, &q1, &m1, nullptr, nullptr, 0);
    if (SUCCEEDED(hr)) b->Unlock(q1, m1, nullptr, 0);
    b->Unlock(p1, l1, nullptr, 0);
    return hr;
}

const CallCase kCalls[] = {
    {"GetStatus without a word", [](IDirectSound*, IDirectSoundBuffer* b) { return b->GetStatus(nullptr); },
     DSERR_INVALIDPARAM},
    {"Play with reserved1", [](IDirectSound*, IDirectSoundBuffer* b) { return b->Play(1, 0, 0); }, DS_OK},
    {"Play with an unknown flag", [](IDirectSound*, IDirectSoundBuffer* b) { return b->Play(0, 0, 0x80); }, DS_OK},
    {"Play with a priority", [](IDirectSound*, IDirectSoundBuffer* b) { return b->Play(0, 5, 0); }, DS_OK},
    {"SetCurrentPosition at the last byte",
     [](IDirectSound*, IDirectSoundBuffer* b) { return b->SetCurrentPosition(999); }, DS_OK},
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
         if (SUCCEEDED(hr)) b->Unlock(p1, l1, nullptr, 0);
         return hr;
     },
     DS_OK},
    {"Lock across the end without a second region",
     [](IDirectSound*, IDirectSoundBuffer* b) {
         void* p1 = nullptr;
         DWORD l1 = 0;
         HRESULT hr = b->Lock(900, 200, &p1, &l1, nullptr, nullptr, 0);
         if (SUCCEEDED(hr)) b->Unlock(p1, l1, nullptr, 0);
         return SUCCEEDED(hr) && l1 != 100 ? E_FAIL : hr;  // the first region alone
     },
     DS_OK},
    {"Unlock without a lock",
     [](IDirectSound*, IDirectSoundBuffer* b) {
         std::uint8_t bytes[4];
         return b->Unlock(bytes, 4, nullptr, 0);
     },
     DSERR_INVALIDPARAM},
    {"Unlock of other regions",
     [](IDirectSound*, IDirectSoundBuffer* b) {
         void* p1 = nullptr;
         DWORD l1 = 0;
         if (b->Lock(0, 100, &p1, &l1, nullptr, nullptr, 0) != DS_OK) return E_FAIL;
         const HRESULT hr = b->Unlock(static_cast<std::uint8_t*>(p1) + 10, 50, nullptr, 0);
         b->Unlock(p1, l1, nullptr, 0);
         return hr;
     },
     DS_OK},
    {"SetFormat on a secondary buffer",
     [](IDirectSound*, IDirectSoundBuffer* b) {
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
    IDirectSoundBuffer* b = Make(1000);
    const HRESULT hr = c.call(device, b);
    EXPECT_EQ(static_cast<std::uint32_t>(hr), static_cast<std::uint32_t>(c.expected)) << std::hex << "result 0x" << hr;
    b->Stop();
}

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
    caps.dwSize = sizeof caps;
    ASSERT_EQ(b->GetCaps(&caps), DS_OK);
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
    LONG volume = 1;
    ASSERT_EQ(b->GetVolume(&volume), DS_OK);
    EXPECT_EQ(volume, 0);
    LONG pan = 1;
    ASSERT_EQ(b->GetPan(&pan), DS_OK);
    EXPECT_EQ(pan, 0);
    IDirectSoundBuffer* plain = Make(100, DSBCAPS_STATIC);
    EXPECT_EQ(plain->SetVolume(-100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->GetPan(&pan), DSERR_CONTROLUNAVAIL);
}

TEST_F(DeviceBehaviour, DuplicateOfAPlayingBufferStartsStoppedAtTheStart) {
    IDirectSoundBuffer* b = Make(44100);
    Fill(b, 0, 44100);
    ASSERT_EQ(b->SetVolume(-500), DS_OK);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_TRUE(WaitFor([&] { return PlayCursor(b) >= 4410; }));
    IDirectSoundBuffer* copy = nullptr;
    ASSERT_EQ(device->DuplicateSoundBuffer(b, &copy), DS_OK);
    made.push_back(copy);
    EXPECT_EQ(Status(copy), 0u);
    EXPECT_EQ(PlayCursor(copy), 0u);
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
    EXPECT_EQ(Status(b) & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING), DSBSTATUS_PLAYING);
    ASSERT_TRUE(WaitFor([&] { return (Status(b) & DSBSTATUS_PLAYING) == 0; }, 5000))
        << "a 500 ms play still plays after 5 s";
    EXPECT_EQ(Status(b), 0u);
    EXPECT_EQ(PlayCursor(b), 0u) << "the next play sounds the whole wave";
}

TEST_F(DeviceBehaviour, LoopingShowsInTheStatusUntilStopped) {
    IDirectSoundBuffer* b = Make(4410);
    Fill(b, 0, 4410);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(Status(b), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    LetTimePass(250);  // past the end more than once
    EXPECT_EQ(Status(b), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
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
    ASSERT_TRUE(WaitFor([&] { return PlayCursor(b) >= 4410; })) << "the cursor does not move";
    ASSERT_EQ(b->Stop(), DS_OK);
    const DWORD stopped = PlayCursor(b);
    EXPECT_GT(stopped, 0u) << "a stop does not rewind";
    LetTimePass(100);
    EXPECT_EQ(PlayCursor(b), stopped) << "a stopped buffer's position stays";
    EXPECT_EQ(b->SetCurrentPosition(0), DS_OK);
    EXPECT_EQ(PlayCursor(b), 0u);
    EXPECT_EQ(b->SetCurrentPosition(1000), DS_OK);
    EXPECT_EQ(PlayCursor(b), 1000u);
    EXPECT_EQ(b->SetCurrentPosition(44100 + 500), DS_OK) << "past the end";
    EXPECT_EQ(PlayCursor(b), 500u) << "comes round";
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
    auto* start = static_cast<std::uint8_t*>(p1);
    ASSERT_EQ(b->Unlock(p1, l1, p2, l2), DS_OK);

    ASSERT_EQ(b->Lock(600, 700, &p1, &l1, &p2, &l2, 0), DS_OK);
    EXPECT_EQ(l1, 400u);
    EXPECT_EQ(l2, 300u);
    EXPECT_EQ(p1, start + 600);
    EXPECT_EQ(p2, start) << "the second region is the buffer's start";
    ASSERT_EQ(b->Unlock(p1, l1, p2, l2), DS_OK);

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
    EXPECT_EQ(b->Lock(1000, 10, &p1, &l1, &p2, &l2, 0), DSERR_INVALIDPARAM) << "from past the end";
    // A real device writes through a null first region: not a case to try.
    ASSERT_EQ(b->Lock(0, 0, &p1, &l1, &p2, &l2, 0), DS_OK) << "nothing";
    EXPECT_EQ(l1, 0u);
    EXPECT_EQ(l2, 0u);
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
    EXPECT_EQ(FirstByte(copy), 0x21);
    EXPECT_EQ(Status(copy), 0u);
    ASSERT_EQ(copy->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(Status(copy), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    EXPECT_EQ(Status(b), 0u) << "the original stays stopped";
    EXPECT_EQ(PlayCursor(b), 0u);
    ASSERT_EQ(copy->Stop(), DS_OK);

    Forget(b);
    EXPECT_EQ(b->Release(), 0u);
    EXPECT_EQ(FirstByte(copy), 0x21) << "the samples live on with the duplicate";

    IDirectSoundBuffer* none = reinterpret_cast<IDirectSoundBuffer*>(this);
    EXPECT_EQ(device->DuplicateSoundBuffer(nullptr, &none), DSERR_INVALIDPARAM);
    EXPECT_EQ(none, reinterpret_cast<IDirectSoundBuffer*>(this)) << "the output is left as it was";
}

// --- Reference counts and interfaces ----------------------------------------------

TEST_F(DeviceBehaviour, EachInterfaceCountsItsOwnReferences) {
    IDirectSoundBuffer* b = Make(100);
    Forget(b);
    EXPECT_EQ(b->AddRef(), 2u);
    EXPECT_EQ(b->Release(), 1u);
    void* face = nullptr;
    ASSERT_EQ(b->QueryInterface(kIidBuffer3D, &face), S_OK);
    ASSERT_NE(face, nullptr);
    EXPECT_NE(face, static_cast<void*>(b)) << "the 3D interface is another face";
    auto* face3d = static_cast<IUnknown*>(face);
    EXPECT_EQ(face3d->AddRef(), 2u);
    EXPECT_EQ(face3d->Release(), 1u);

    void* same = nullptr;
    ASSERT_EQ(face3d->QueryInterface(kIidBuffer, &same), S_OK);
    EXPECT_EQ(same, static_cast<void*>(b)) << "back to the buffer's own interface";
    EXPECT_EQ(b->Release(), 1u);

    EXPECT_EQ(b->Release(), 0u) << "the buffer interface's last reference";
    EXPECT_EQ(face3d->Release(), 0u) << "the 3D interface still held the buffer";
}

TEST_F(DeviceBehaviour, NoThreeDInterfaceWithoutTheControl) {
    IDirectSoundBuffer* b = Make(100, DSBCAPS_STATIC);
    void* face = &face;
    EXPECT_EQ(b->QueryInterface(kIidBuffer3D, &face), E_NOINTERFACE);
    EXPECT_EQ(face, nullptr);
    void* unknown = nullptr;
    ASSERT_EQ(b->QueryInterface(kIidUnknown, &unknown), S_OK);
    static_cast<IUnknown*>(unknown)->Release();
}

TEST_F(DeviceBehaviour, DeviceAnswersForItsInterfaces) {
    void* same = nullptr;
    ASSERT_EQ(device->QueryInterface(kIidDirectSound, &same), S_OK);
    EXPECT_EQ(same, static_cast<void*>(device));
    EXPECT_EQ(device->Release(), 1u);
    void* buffer = &buffer;
    EXPECT_EQ(device->QueryInterface(kIidBuffer, &buffer), E_NOINTERFACE);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(device->AddRef(), 2u);
    EXPECT_EQ(device->Release(), 1u);
}

}  // namespace
