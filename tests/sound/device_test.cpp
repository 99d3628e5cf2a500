// The software device through its controls, as the sound code and the switch
// tests rely on them: a clock-driven play, loops, lost buffers, references,
// duplicates, split locks, faults on demand and the mix. What any DirectSound
// does, without the controls, is device_behaviour_test.cpp.
#include <functional>

#include "sound_fixture.h"

namespace {

using namespace soundtest;

// Drives a simulated DirectSound device through its COM interface and checks the results against
// the simulator's own records: buffer state, action log, live-object counts, memory contents and
// captured mix. SoftDevice adds buffer helpers to SoundTest, which resets the sound state around
// each test and creates the device on the first call to Device(). A typical test makes a buffer,
// plays it, advances the simulated clock by hand and then compares status, cursor or log.
// DeviceFault runs one test body over the kFaultCases table, whose entries each wrap one API call.
// Buffers are released by the tests themselves, since the helpers hand out raw pointers.
class SoftDevice : public SoundTest {
protected:
    // A plain 16-bit mono buffer of `bytes` at 22050 frames a second.
    IDirectSoundBuffer* MakeBuffer(DWORD bytes, DWORD flags = DSBCAPS_STATIC | DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME |
                                                             DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN) {
        // The descriptor points into this vector, so it has to stay alive until CreateSoundBuffer
        // returns.
        Bytes fmt = FmtBody(16);
        DSBUFFERDESC desc{20, flags, bytes, 0, reinterpret_cast<WAVEFORMATEX*>(fmt.data())};
        IDirectSoundBuffer* buffer = nullptr;
        EXPECT_EQ(Device()->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
        return buffer;
    }
    DWORD Status(IDirectSoundBuffer* b) {
        // Seeded with a value no test expects, so a GetStatus that succeeds without writing cannot
        // pass for 0, the stopped state.
        DWORD s = 0xFFFF;
        EXPECT_EQ(b->GetStatus(&s), DS_OK);
        return s;
    }
    // Writes through the first region alone, so lock splitting must be off, or the samples in the
    // second region keep their old values. A failed ASSERT here leaves Fill but not the calling
    // test, which carries on.
    void Fill(IDirectSoundBuffer* b, std::int16_t value, DWORD bytes) {
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD l1 = 0;
        DWORD l2 = 0;
        ASSERT_EQ(b->Lock(0, bytes, &p1, &l1, &p2, &l2, 0), DS_OK);
        for (DWORD i = 0; i < l1 / 2; ++i) static_cast<std::int16_t*>(p1)[i] = value;
        ASSERT_EQ(b->Unlock(p1, l1, p2, l2), DS_OK);
    }
};

TEST_F(SoftDevice, PlayOnceSoundsItsLengthAndRewinds) {
    IDirectSoundBuffer* b = MakeBuffer(4410);  // 100 ms at 44100 bytes a second
    EXPECT_EQ(StateOf(b).buffer_bytes, 4410u);
    EXPECT_EQ(Status(b), 0u);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    sim::AdvanceMilliseconds(60);
    EXPECT_EQ(Status(b), DSBSTATUS_PLAYING);
    // 60 ms at 44100 bytes a second is 2646 bytes.
    EXPECT_EQ(StateOf(b).position, 2646u);
    // Brings the total to 120 ms, past the 100 ms length. The end must still be logged at the
    // moment the samples ran out, not at the end of this step.
    sim::AdvanceMilliseconds(60);
    EXPECT_EQ(Status(b), 0u);
    EXPECT_EQ(StateOf(b).position, 0u);
    auto ended = LogOf(sim::SoundAction::Ended);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].at_frame, 4410u);  // 100 ms of the device clock
    EXPECT_EQ(ended[0].buffer, b);
    b->Release();
}

TEST_F(SoftDevice, LoopingGoesOnUntilStopped) {
    IDirectSoundBuffer* b = MakeBuffer(4410);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // 1050 ms is 46305 bytes: ten full passes of 4410 and 2205 over, so the cursor must wrap to
    // the middle of the buffer.
    sim::AdvanceMilliseconds(1050);
    EXPECT_EQ(Status(b), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    EXPECT_EQ(StateOf(b).position, 2205u);
    ASSERT_EQ(b->Stop(), DS_OK);
    EXPECT_EQ(Status(b), 0u);
    EXPECT_EQ(StateOf(b).position, 2205u);  // a stop does not rewind
    EXPECT_TRUE(LogOf(sim::SoundAction::Ended).empty());
    b->Release();
}

TEST_F(SoftDevice, FrequencyScalesTheCursor) {
    IDirectSoundBuffer* b = MakeBuffer(4410);
    ASSERT_EQ(b->SetFrequency(44100), DS_OK);  // twice the format's rate
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    // At 44100 frames a second the 4410 bytes last 50 ms instead of 100, so 51 ms is just past the
    // end. At the format's own rate the buffer would still be playing.
    sim::AdvanceMilliseconds(51);
    EXPECT_EQ(Status(b), 0u);
    b->Release();
}

TEST_F(SoftDevice, LostBufferRefusesPlayUntilRestored) {
    IDirectSoundBuffer* b = MakeBuffer(4410);
    Fill(b, 1000, 4410);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_TRUE(sim::LoseBuffer(b));
    // Losing the buffer also clears the playing and looping bits; the lost flag stands alone.
    EXPECT_EQ(Status(b), DSBSTATUS_BUFFERLOST);
    EXPECT_EQ(b->Play(0, 0, 0), DSERR_BUFFERLOST);
    void* p1 = nullptr;
    DWORD l1 = 0;
    EXPECT_EQ(b->Lock(0, 4410, &p1, &l1, nullptr, nullptr, 0), DSERR_BUFFERLOST);
    ASSERT_EQ(b->Restore(), DS_OK);
    // Restore brings the buffer back stopped; the looping play from before the loss does not
    // resume.
    EXPECT_EQ(Status(b), 0u);
    // Memory is back, the samples are not.
    Bytes contents = sim::BufferContents(b);
    // Restored memory reads as 0xA5 in every byte. The earlier fill of 1000 is 0x03E8, which has
    // no such byte, so surviving samples would fail the count.
    EXPECT_EQ(std::count(contents.begin(), contents.end(), 0xA5), 4410);
    EXPECT_EQ(b->Play(0, 0, 0), DS_OK);
    b->Release();
}

// The counters see both interfaces; each interface counts its own
// references, as a real device's do (device_behaviour_test.cpp).
TEST_F(SoftDevice, ThreeDInterfaceKeepsTheBufferAlive) {
    IDirectSoundBuffer* b = MakeBuffer(100);
    void* face = nullptr;
    ASSERT_EQ(b->QueryInterface(IID_IDirectSound3DBuffer, &face), S_OK);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(StateOf(b).references, 2);
    EXPECT_EQ(sim::LiveSoundObjects().interfaces3d, 1);
    // Zero is the count of the buffer interface alone. The object lives on through the 3D
    // interface, so b must not be released again.
    EXPECT_EQ(b->Release(), 0u);
    EXPECT_EQ(sim::LiveSoundObjects().buffers, 1);  // still held through its 3D face
    EXPECT_TRUE(LogOf(sim::SoundAction::Released).empty());
    // The last reference of either kind frees the buffer, and the Released entry is logged at this
    // point, not at the earlier release.
    EXPECT_EQ(static_cast<IUnknown*>(face)->Release(), 0u);
    EXPECT_EQ(sim::LiveSoundObjects().buffers, 0);
    EXPECT_EQ(LogOf(sim::SoundAction::Released).size(), 1u);
}

TEST_F(SoftDevice, DuplicateSharesSamplesNotState) {
    IDirectSoundBuffer* b = MakeBuffer(4410);
    Fill(b, 1234, 4410);
    IDirectSoundBuffer* copy = nullptr;
    ASSERT_EQ(Device()->DuplicateSoundBuffer(b, &copy), DS_OK);
    EXPECT_TRUE(StateOf(copy).duplicate);
    EXPECT_EQ(sim::BufferContents(copy), sim::BufferContents(b));
    // Writing to the original after duplicating tells shared memory from a copy: a copy would
    // still hold 1234.
    Fill(b, -77, 4410);
    EXPECT_EQ(sim::BufferContents(copy), sim::BufferContents(b));
    ASSERT_EQ(copy->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(Status(copy), DSBSTATUS_PLAYING);
    EXPECT_EQ(Status(b), 0u);
    b->Release();
    EXPECT_EQ(sim::BufferContents(copy).size(), 4410u);  // the memory lives on with the duplicate
    copy->Release();
    EXPECT_EQ(sim::LiveSoundObjects().buffers, 0);
}

TEST_F(SoftDevice, SplitLockGivesTwoSeparateRegions) {
    IDirectSoundBuffer* b = MakeBuffer(1000);
    sim::SetLockSplit(300);
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD l1 = 0;
    DWORD l2 = 0;
    ASSERT_EQ(b->Lock(0, 1000, &p1, &l1, &p2, &l2, 0), DS_OK);
    EXPECT_EQ(l1, 300u);
    EXPECT_EQ(l2, 700u);
    // The second region must not start where the first ends, so code that ignores the split and
    // writes on past l1 cannot fill it by luck.
    EXPECT_NE(static_cast<BYTE*>(p1) + l1, p2);
    std::memset(p1, 1, l1);
    std::memset(p2, 2, l2);
    // A refused Unlock leaves the lock in force, which is why the correct call after it still
    // succeeds.
    EXPECT_EQ(b->Unlock(p1, l1, nullptr, 0), DSERR_INVALIDPARAM);  // not what Lock gave
    ASSERT_EQ(b->Unlock(p1, l1, p2, l2), DS_OK);
    // The two separate regions must come back joined in order: 300 ones, then 700 twos.
    Bytes contents = sim::BufferContents(b);
    EXPECT_EQ(std::count(contents.begin(), contents.begin() + 300, 1), 300);
    EXPECT_EQ(std::count(contents.begin() + 300, contents.end(), 2), 700);
    // Zero turns splitting off. p2 and l2 still hold the values of the first lock, so the checks
    // below also show that Lock overwrites them with null and 0.
    sim::SetLockSplit(0);
    ASSERT_EQ(b->Lock(0, 1000, &p1, &l1, &p2, &l2, 0), DS_OK);
    EXPECT_EQ(l1, 1000u);
    EXPECT_EQ(l2, 0u);
    EXPECT_EQ(p2, nullptr);
    b->Unlock(p1, l1, p2, l2);
    b->Release();
}

TEST_F(SoftDevice, NoDeviceWhenAbsent) {
    sim::SetSoundDevicePresent(false);
    // A non-null start value, never dereferenced, so that the null check below proves the failing
    // call cleared the pointer.
    IDirectSound* device = reinterpret_cast<IDirectSound*>(this);
    EXPECT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(device, nullptr);
}

// Every call the sound code makes can be made to fail.
struct FaultCase {
    const char* name;
    sim::Api api;
    // Must reach the API named by `api` exactly once per run and return that call's result,
    // because the test runs it twice and expects the counter to rise by two.
    std::function<HRESULT(IDirectSound*, IDirectSoundBuffer*)> call;
};

// Found by GoogleTest through argument-dependent lookup, so failures show the case's name rather
// than a dump of the struct.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class DeviceFault : public SoftDevice, public testing::WithParamInterface<FaultCase> {};

TEST_P(DeviceFault, FailsOnDemandAndThenWorks) {
    const FaultCase& c = GetParam();
    IDirectSoundBuffer* b = MakeBuffer(1000);
    // Read after Device() and MakeBuffer have run, as their own calls to DirectSoundCreate,
    // SetCooperativeLevel and CreateSoundBuffer would otherwise upset the count. The fault is
    // armed after them for the same reason.
    const std::uint32_t before = sim::CallCount(c.api);
    sim::FailCalls(c.api);
    // The fault hits one call and is then spent. Failing HRESULTs are negative, and the failed
    // call is counted like the one that works.
    EXPECT_LT(c.call(Device(), b), 0);
    EXPECT_GE(c.call(Device(), b), 0);
    EXPECT_EQ(sim::CallCount(c.api), before + 2);
    // The create and duplicate cases drop the pointer to the buffer they make, so any buffer other
    // than b is found through the simulator's list and released here.
    for (const sim::BufferState& s : sim::Buffers()) {
        if (s.buffer != b) const_cast<IDirectSoundBuffer*>(static_cast<const IDirectSoundBuffer*>(s.buffer))->Release();
    }
    b->Release();
}

const FaultCase kFaultCases[] = {
    {"DirectSoundCreate", sim::Api::DirectSoundCreate,
     [](IDirectSound*, IDirectSoundBuffer*) {
         IDirectSound* d = nullptr;
         HRESULT hr = DirectSoundCreate(nullptr, &d, nullptr);
         if (d != nullptr) d->Release();
         return hr;
     }},
    {"SetCooperativeLevel", sim::Api::SetCooperativeLevel,
     [](IDirectSound* d, IDirectSoundBuffer*) { return d->SetCooperativeLevel(nullptr, DSSCL_NORMAL); }},
    {"CreateSoundBuffer", sim::Api::CreateSoundBuffer,
     [](IDirectSound* d, IDirectSoundBuffer*) {
         Bytes fmt = FmtBody(16);
         DSBUFFERDESC desc{20, DSBCAPS_STATIC, 100, 0, reinterpret_cast<WAVEFORMATEX*>(fmt.data())};
         IDirectSoundBuffer* b = nullptr;
         return d->CreateSoundBuffer(&desc, &b, nullptr);
     }},
    {"DuplicateSoundBuffer", sim::Api::DuplicateSoundBuffer,
     [](IDirectSound* d, IDirectSoundBuffer* b) {
         IDirectSoundBuffer* copy = nullptr;
         return d->DuplicateSoundBuffer(b, &copy);
     }},
    {"QueryInterface", sim::Api::QueryInterface,
     [](IDirectSound*, IDirectSoundBuffer* b) {
         void* face = nullptr;
         HRESULT hr = b->QueryInterface(IID_IDirectSound3DBuffer, &face);
         if (face != nullptr) static_cast<IUnknown*>(face)->Release();
         return hr;
     }},
    {"GetStatus", sim::Api::GetStatus,
     [](IDirectSound*, IDirectSoundBuffer* b) {
         DWORD s = 0;
         return b->GetStatus(&s);
     }},
    {"Play", sim::Api::Play,
     [](IDirectSound*, IDirectSoundBuffer* b) { return b->Play(0, 0, 0); }},
    {"Stop", sim::Api::Stop, [](IDirectSound*, IDirectSoundBuffer* b) { return b->Stop(); }},
    {"SetCurrentPosition", sim::Api::SetCurrentPosition,
     [](IDirectSound*, IDirectSoundBuffer* b) { return b->SetCurrentPosition(0); }},
    {"Lock", sim::Api::Lock,
     [](IDirectSound*, IDirectSoundBuffer* b) {
         void* p1 = nullptr;
         void* p2 = nullptr;
         DWORD l1 = 0;
         DWORD l2 = 0;
         HRESULT hr = b->Lock(0, 100, &p1, &l1, &p2, &l2, 0);
         // A failed Lock gives no regions to hand back.
         if (hr >= 0) b->Unlock(p1, l1, p2, l2);
         return hr;
     }},
    {"Unlock", sim::Api::Unlock,
     [](IDirectSound*, IDirectSoundBuffer* b) {
         void* p1 = nullptr;
         void* p2 = nullptr;
         DWORD l1 = 0;
         DWORD l2 = 0;
         // After the forced Unlock failure, the second run locks again with no successful Unlock
         // in between, and that Unlock must work.
         b->Lock(0, 100, &p1, &l1, &p2, &l2, 0);
         return b->Unlock(p1, l1, p2, l2);
     }},
    {"Restore", sim::Api::Restore, [](IDirectSound*, IDirectSoundBuffer* b) { return b->Restore(); }},
    {"SetPan", sim::Api::SetPan, [](IDirectSound*, IDirectSoundBuffer* b) { return b->SetPan(-300); }},
    {"SetVolume", sim::Api::SetVolume, [](IDirectSound*, IDirectSoundBuffer* b) { return b->SetVolume(-300); }},
    {"SetFrequency", sim::Api::SetFrequency,
     [](IDirectSound*, IDirectSoundBuffer* b) { return b->SetFrequency(11025); }},
};

INSTANTIATE_TEST_SUITE_P(Calls, DeviceFault, testing::ValuesIn(kFaultCases),
                         [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(SoftDevice, MixesWhatPlaysWithItsVolume) {
    IDirectSoundBuffer* b = MakeBuffer(4410);  // 100 ms
    Fill(b, 8000, 4410);
    sim::EnableMixCapture(1000);  // one output sample a millisecond
    // Volume is in hundredths of a decibel: -6.02 dB is a factor of about 0.5, so samples of 8000
    // mix to about 4000.
    ASSERT_EQ(b->SetVolume(-602), DS_OK);  // about half
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    sim::AdvanceMilliseconds(150);
    std::vector<std::int16_t> mixed = sim::TakeMixedSamples();
    // 150 ms gives 150 samples: indexes 0 to 99 carry the buffer, and the rest are silence after
    // its end, still captured as zeros.
    ASSERT_EQ(mixed.size(), 150u);
    EXPECT_NEAR(mixed[0], 4000, 20);
    EXPECT_NEAR(mixed[99], 4000, 20);
    EXPECT_EQ(mixed[100], 0);
    EXPECT_EQ(mixed[149], 0);
    EXPECT_TRUE(sim::TakeMixedSamples().empty());
    sim::DisableMixCapture();
    b->Release();
}

// The bench moves the clock a tick (1000/18 ms) at a time: the mix of a run
// of n ticks is exactly as long as the run, the frames due before its end,
// however the ticks' lengths round in binary.
TEST_F(SoftDevice, TheMixOfWholeTicksIsAsLongAsTheTicks) {
    constexpr double kTick = 1000.0 / 18;
    for (const std::uint32_t rate : {22050u, 44100u, 11025u, 8000u}) {
        // Each rate starts afresh, since `frames` and n both count from zero.
        sim::ResetSound();
        sim::EnableMixCapture(rate);
        std::uint64_t frames = 0;
        for (std::uint64_t n = 1; n <= 3000; ++n) {
            sim::AdvanceMilliseconds(kTick);
            frames += sim::TakeMixedSamples().size();
            // Rounds n * rate / 18 up. At 8000 the first tick gives 444.4, so 445 frames are due;
            // at 22050 it gives exactly 1225, and the frame on the boundary belongs to the next
            // tick. Such exact boundaries are where a rounding error would gain or lose a frame.
            const std::uint64_t due = (n * rate + 17) / 18;  // frames k with k / rate < n / 18
            ASSERT_EQ(frames, due) << rate << " frames a second, after " << n << " ticks";
        }
        sim::DisableMixCapture();
    }
}

}  // namespace
