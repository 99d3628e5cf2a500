// Sound objects on the software device: the choice of buffer, loops, lost
// buffers, the fill, and every way that making one can fail.
#include "sound_fixture.h"

namespace {

using namespace soundtest;

// Makes one sound object from a named wave on the simulated device, plays it while simulated time
// is moved on by hand, and reads the outcome from the device's log, buffer states and call counts.
// The base fixture resets the simulation and notes the heap before each test, so counts start
// afresh. The object is kept in object_, which the teardown destroys. A test that destroys it
// earlier must set object_ to null, or it would be destroyed twice.
class Object : public SoundTest {
protected:
    // The object goes first, while the device that owns its buffers still exists; the base
    // teardown then resets the simulation.
    void TearDown() override {
        SoundObjectDestroy(object_);
        SoundTest::TearDown();
    }
    // Overwrites object_ without destroying what it held, so a test calls this once. Null comes
    // back when no object could be made.
    SoundObject* Make(const char* name, LONG count = 1) {
        object_ = SoundObjectCreate(Device(), name, count);
        return object_;
    }
    SoundObject* object_ = nullptr;
};

class CountBelowOne : public Object, public testing::WithParamInterface<LONG> {};

// Zero and negative counts are raised to one, so the object still has a first buffer to play.
TEST_P(CountBelowOne, GivesOneBuffer) {
    ASSERT_NE(Make("CLICK", GetParam()), nullptr);
    EXPECT_EQ(object_->count, 1);
    EXPECT_EQ(sim::LiveSoundObjects().buffers, 1);
    EXPECT_EQ(Allocations(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Counts, CountBelowOne, testing::Values(0, -1, -100000));

TEST_F(Object, HoldsTheWaveInOneReferencedBuffer) {
    ASSERT_NE(Make("CLICK"), nullptr);
    EXPECT_EQ(object_->sampleBytes, kClickBytes);
    EXPECT_EQ(Bytes(object_->samples, object_->samples + object_->sampleBytes), WaveSamples("CLICK"));
    EXPECT_EQ(object_->current, 0);
    sim::BufferState s = StateOf(object_->buffers[0]);
    EXPECT_EQ(s.buffer_bytes, kClickBytes);
    EXPECT_EQ(s.flags, 0x100F2u);
    EXPECT_EQ(s.references, 1);  // the 3D interface asked for was let go
    EXPECT_EQ(sim::LiveSoundObjects().interfaces3d, 0);
    EXPECT_EQ(sim::BufferContents(object_->buffers[0]), WaveSamples("CLICK"));
    // The object itself is the one heap block still held; after the destroy below the growth is
    // back to zero.
    EXPECT_EQ(HeapGrowth(), 1);
    SoundObjectDestroy(object_);
    object_ = nullptr;
    EXPECT_EQ(sim::LiveSoundObjects().buffers, 0);
    EXPECT_EQ(HeapGrowth(), 0);
}

TEST_F(Object, OneBufferIsNotRestartedWhileItSounds) {
    ASSERT_NE(Make("CLICK"), nullptr);
    EXPECT_EQ(SoundObjectPlay(object_, 0), 1);
    // The click lasts 438 / 22050 s, about 19.9 ms, so at 9.9 ms it still sounds and the second
    // play is refused without a stop or a restart.
    sim::AdvanceMilliseconds(kClickMs / 2);
    EXPECT_EQ(SoundObjectPlay(object_, 0), 0);
    EXPECT_EQ(LogOf(sim::SoundAction::Play).size(), 1u);
    EXPECT_TRUE(LogOf(sim::SoundAction::Stop).empty());
    // Now about 29.8 ms after the first play, past the end, so the buffer has stopped by itself
    // and may be taken again.
    sim::AdvanceMilliseconds(kClickMs);
    ASSERT_EQ(LogOf(sim::SoundAction::Ended).size(), 1u);
    EXPECT_EQ(SoundObjectPlay(object_, 0), 1);
    ASSERT_EQ(sim::Playing().size(), 1u);
    EXPECT_EQ(sim::Playing()[0].position, 0u);
}

TEST_F(Object, OneBufferLoopsUntilStoppedAndRewinds) {
    ASSERT_NE(Make("ROAR"), nullptr);
    EXPECT_EQ(SoundObjectPlay(object_, DSBPLAY_LOOPING), 1);
    // Two and a half rounds of about 1606 ms, so the position is near the middle of the wave and
    // cannot be mistaken for a fresh start.
    sim::AdvanceMilliseconds(kRoarMs * 2.5);
    EXPECT_EQ(SoundObjectPlay(object_, DSBPLAY_LOOPING), 0);
    // A plain play does not replace the loop either: the only buffer is busy.
    EXPECT_EQ(SoundObjectPlay(object_, 0), 0);
    ASSERT_EQ(sim::Playing().size(), 1u);
    EXPECT_TRUE(sim::Playing()[0].looping);
    EXPECT_NE(sim::Playing()[0].position, 0u);
    EXPECT_EQ(SoundObjectStop(object_), 1);
    EXPECT_TRUE(sim::Playing().empty());
    // The stop itself rewinds. DirectSound's own Stop keeps the position, and without the rewind
    // the next play would go on from mid-wave.
    EXPECT_EQ(StateOf(object_->buffers[0]).position, 0u);
    EXPECT_EQ(SoundObjectPlay(object_, 0), 1);
    EXPECT_EQ(sim::Playing()[0].position, 0u);
}

// Buffers 1 and 2 are duplicates of the first, and DirectSound duplicates share its sample memory.
// One Lock therefore fills all three, and the heap still holds a single block.
TEST_F(Object, ThreeBuffersShareOneFill) {
    ASSERT_NE(Make("SPOOL", 3), nullptr);
    EXPECT_EQ(sim::LiveSoundObjects().buffers, 3);
    EXPECT_FALSE(StateOf(object_->buffers[0]).duplicate);
    for (int i = 1; i < 3; ++i) {
        EXPECT_TRUE(StateOf(object_->buffers[i]).duplicate);
        EXPECT_EQ(StateOf(object_->buffers[i]).references, 1);
    }
    EXPECT_EQ(sim::CallCount(sim::Api::Lock), 1u);
    EXPECT_EQ(HeapGrowth(), 1);
}

TEST_F(Object, ThreeBuffersRotateAndCutTheOldest) {
    ASSERT_NE(Make("SPOOL", 3), nullptr);
    IDirectSoundBuffer* const* b = object_->buffers;
    // The plays start 100 ms apart, so after the loop the buffers have sounded for about 300, 200
    // and 100 ms and the first is the oldest.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(SoundObjectPlay(object_, 0), 1);
        sim::AdvanceMilliseconds(100);
    }
    EXPECT_EQ(sim::Playing().size(), 3u);
    EXPECT_EQ(object_->current, 2);
    // Empties the log so that entries 0 and 1 below belong to the fourth play alone.
    sim::ClearSoundLog();
    EXPECT_EQ(SoundObjectPlay(object_, 0), 1);  // all sound: the first is cut and restarted
    EXPECT_EQ(object_->current, 0);
    ASSERT_EQ(sim::SoundLog().size(), 2u);
    EXPECT_EQ(sim::SoundLog()[0].action, sim::SoundAction::Stop);
    EXPECT_EQ(sim::SoundLog()[0].buffer, b[0]);
    EXPECT_EQ(sim::SoundLog()[1].action, sim::SoundAction::Play);
    EXPECT_EQ(sim::SoundLog()[1].buffer, b[0]);
    EXPECT_EQ(StateOf(b[0]).position, 0u);
    // The second buffer was not touched and keeps its progress; it is now the oldest, and the next
    // play takes it.
    EXPECT_GT(StateOf(b[1]).position, 0u);
    EXPECT_EQ(SoundObjectPlay(object_, 0), 1);  // then the second
    EXPECT_EQ(object_->current, 1);
    EXPECT_EQ(StateOf(b[1]).position, 0u);
    EXPECT_EQ(sim::Playing().size(), 3u);
}

// The search begins at current, not after it. A click that has ended there is reused, so current
// stays 0 although buffers 1 and 2 are free as well.
TEST_F(Object, StoppedBufferAtCurrentIsTakenAgain) {
    ASSERT_NE(Make("CLICK", 3), nullptr);
    EXPECT_EQ(SoundObjectPlay(object_, 0), 1);
    sim::AdvanceMilliseconds(kClickMs + 1);
    EXPECT_EQ(SoundObjectPlay(object_, 0), 1);
    EXPECT_EQ(object_->current, 0);
    auto plays = LogOf(sim::SoundAction::Play);
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[1].buffer, object_->buffers[0]);
}

class LoopingRefused : public Object, public testing::WithParamInterface<LONG> {};

// Looping is allowed with a single buffer only. The refusal comes before any buffer is looked at,
// hence no status call and an empty log.
TEST_P(LoopingRefused, WithMoreThanOneBuffer) {
    ASSERT_NE(Make("ROAR", GetParam()), nullptr);
    EXPECT_EQ(SoundObjectPlay(object_, DSBPLAY_LOOPING), 0);
    EXPECT_TRUE(sim::SoundLog().empty());
    EXPECT_EQ(sim::CallCount(sim::Api::GetStatus), 0u);
}

INSTANTIATE_TEST_SUITE_P(Counts, LoopingRefused, testing::Values(2, 3));

// Nothing is repaired when the loss happens; the play finds the buffer lost, restores it, writes
// the samples again and then starts it.
TEST_F(Object, LostBufferIsRestoredAndRefilledAtThePlay) {
    ASSERT_NE(Make("CLICK"), nullptr);
    sim::LoseAllBuffers();
    EXPECT_NE(sim::BufferContents(object_->buffers[0]), WaveSamples("CLICK"));
    EXPECT_EQ(SoundObjectPlay(object_, 0), 1);
    EXPECT_FALSE(StateOf(object_->buffers[0]).lost);
    EXPECT_EQ(sim::BufferContents(object_->buffers[0]), WaveSamples("CLICK"));
    EXPECT_EQ(sim::Playing().size(), 1u);
}

TEST_F(Object, LostWhileLoopingIsRestartedFromTheStart) {
    ASSERT_NE(Make("ROAR"), nullptr);
    ASSERT_EQ(SoundObjectPlay(object_, DSBPLAY_LOOPING), 1);
    sim::AdvanceMilliseconds(300);
    sim::LoseAllBuffers();
    EXPECT_TRUE(sim::Playing().empty());
    // The loss has already silenced the loop. The answer of this stop is not checked, only that
    // the next play starts from position 0 with the right samples.
    SoundObjectStop(object_);
    EXPECT_EQ(SoundObjectPlay(object_, DSBPLAY_LOOPING), 1);
    EXPECT_EQ(sim::BufferContents(object_->buffers[0]), WaveSamples("ROAR"));
    ASSERT_EQ(sim::Playing().size(), 1u);
    EXPECT_EQ(sim::Playing()[0].position, 0u);
}

TEST_F(Object, FailedRestoreLeavesTheBufferLostForTheNextPlay) {
    ASSERT_NE(Make("CLICK"), nullptr);
    sim::LoseAllBuffers();
    // Fails one call by default, so the second play reaches a working Restore and recovers.
    sim::FailCalls(sim::Api::Restore);
    EXPECT_EQ(SoundObjectPlay(object_, 0), 0);
    EXPECT_TRUE(StateOf(object_->buffers[0]).lost);
    EXPECT_EQ(SoundObjectPlay(object_, 0), 1);
    EXPECT_EQ(sim::BufferContents(object_->buffers[0]), WaveSamples("CLICK"));
}

// Restoring brings back the memory but not the samples. If they cannot be written, the play must
// answer 0 and not sound whatever the buffer holds.
TEST_F(Object, FailedRefillGivesNoPlay) {
    ASSERT_NE(Make("CLICK"), nullptr);
    sim::LoseAllBuffers();
    sim::FailCalls(sim::Api::Lock);
    EXPECT_EQ(SoundObjectPlay(object_, 0), 0);
    EXPECT_TRUE(sim::Playing().empty());
}

// With a readable status this second play would answer 0, as the buffer is still sounding. A
// failed status counts as neither playing nor lost, so the play goes through and answers 1.
TEST_F(Object, FailedStatusReadsAsStoppedAndPresent) {
    ASSERT_NE(Make("CLICK"), nullptr);
    ASSERT_EQ(SoundObjectPlay(object_, 0), 1);
    sim::FailCalls(sim::Api::GetStatus);
    // Read as not playing, the buffer is taken and played on: nothing restarts.
    EXPECT_EQ(SoundObjectPlay(object_, 0), 1);
    EXPECT_EQ(LogOf(sim::SoundAction::Play).size(), 1u);
}

TEST_F(Object, FailedPlayAnswersZero) {
    ASSERT_NE(Make("CLICK"), nullptr);
    sim::FailCalls(sim::Api::Play);
    EXPECT_EQ(SoundObjectPlay(object_, 0), 0);
    EXPECT_EQ(SoundObjectPlay(object_, 0), 1);
}

// The resource exists, so an object is made, but without a format there is no buffer to create.
// Stop still answers 1 for such an object, unlike the 0 for a null one, while play answers 0.
TEST_F(Object, StopSkipsAMissingFirstBuffer) {
    ASSERT_NE(Make("NOFORMAT"), nullptr);
    EXPECT_EQ(object_->buffers[0], nullptr);
    EXPECT_EQ(SoundObjectStop(object_), 1);
    EXPECT_EQ(SoundObjectPlay(object_, 0), 0);
    EXPECT_EQ(SoundObjectFreeBuffer(object_), nullptr);
    EXPECT_EQ(sim::CallCount(sim::Api::CreateSoundBuffer), 0u);
}

TEST_F(Object, NullObjectIsHarmless) {
    EXPECT_EQ(SoundObjectPlay(nullptr, 0), 0);
    EXPECT_EQ(SoundObjectStop(nullptr), 0);
    EXPECT_EQ(SoundObjectFreeBuffer(nullptr), nullptr);
    SoundObjectDestroy(nullptr);
    EXPECT_EQ(Frees(), 0u);
}

// The release alone ends the loop. The log shows one release and no stop, so destroying must not
// be relied on to log a Stop.
TEST_F(Object, DestroyReleasesPlayingBuffersWithoutStoppingThem) {
    ASSERT_NE(Make("ROAR", 1), nullptr);
    ASSERT_EQ(SoundObjectPlay(object_, DSBPLAY_LOOPING), 1);
    SoundObjectDestroy(object_);
    object_ = nullptr;
    EXPECT_TRUE(LogOf(sim::SoundAction::Stop).empty());
    EXPECT_EQ(LogOf(sim::SoundAction::Released).size(), 1u);
    EXPECT_EQ(sim::LiveSoundObjects().buffers, 0);
    EXPECT_EQ(HeapGrowth(), 0);
}

// --- Making an object: every way it can fail ------------------------------

struct CreateCase {
    const char* name;
    const char* wave;
    LONG count;
    sim::Api failing;          // kCount: none
    // How many calls fail once fail_skip calls have gone through; sim::kAlways sets no end.
    std::uint32_t fail_count;
    // Calls let through first: with a count of 1 and a skip of 1, only the second call fails.
    std::uint32_t fail_skip;
    sim::Api also;             // fails every call as well; kCount: none
    bool object;               // an object comes back
    // False with object true means a silent object, kept with a null first buffer.
    bool first_buffer;         // ... with its first buffer
};

// GoogleTest finds this overload by the argument's type and shows a failing case by its name.
void PrintTo(const CreateCase& c, std::ostream* os) { *os << c.name; }

class Create : public Object, public testing::WithParamInterface<CreateCase> {};

// Sets one or two faults, makes the object, and then compares what the simulation still holds with
// what the object holds. Any difference is a leak on a failure path.
TEST_P(Create, LeavesNothingBehindOnFailure) {
    const CreateCase& c = GetParam();
    // Opens the device before the faults are set, so they cannot hit its creation and fail_skip
    // counts only calls made for the object.
    Device();
    if (c.failing != sim::Api::kCount) sim::FailCalls(c.failing, c.fail_count, c.fail_skip);
    if (c.also != sim::Api::kCount) sim::FailCalls(c.also, sim::kAlways);
    object_ = SoundObjectCreate(Device(), c.wave, c.count);
    ASSERT_EQ(object_ != nullptr, c.object);
    int buffers = 0;
    if (object_ != nullptr) {
        EXPECT_EQ(object_->buffers[0] != nullptr, c.first_buffer);
        for (LONG i = 0; i < object_->count; ++i) {
            // Only the first buffer may be missing; the loop below requires all the later ones.
            if (object_->buffers[i] == nullptr) continue;
            ++buffers;
            EXPECT_EQ(StateOf(object_->buffers[i]).references, 1);
            EXPECT_EQ(sim::BufferContents(object_->buffers[i]), WaveSamples(c.wave));
        }
        for (LONG i = 1; i < object_->count; ++i) EXPECT_NE(object_->buffers[i], nullptr);
    }
    // Whatever was made and not kept is gone again.
    EXPECT_EQ(sim::LiveSoundObjects().buffers, buffers);
    EXPECT_EQ(sim::LiveSoundObjects().interfaces3d, 0);
    // One block for an object that came back, none when creation failed.
    EXPECT_EQ(HeapGrowth(), object_ != nullptr ? 1 : 0);
}

constexpr sim::Api kNone = sim::Api::kCount;
// A missing first buffer is tolerated, a missing later one discards the whole object.
// FirstFailsRestAfresh fails one buffer creation and keeps the object; FirstAndAfreshFail fails
// two, so the second buffer is missing too and nothing comes back. AfreshFillFails refuses all
// duplicates and skips one Lock: the first fill works, the second buffer's fill fails, and both
// buffers must be released. LastAfreshHasNoThreeD skips two queries and fails at the third buffer.
const CreateCase kCreateCases[] = {
    {"Whole", "CLICK", 1, kNone, 0, 0, kNone, true, true},
    {"MissingWave", "NOSUCH", 1, kNone, 0, 0, kNone, false, false},
    {"FindFails", "CLICK", 1, sim::Api::FindResourceA, 1, 0, kNone, false, false},
    {"SecondLookupFails", "CLICK", 1, sim::Api::FindResourceA, 1, 1, kNone, true, false},
    {"LoadFails", "CLICK", 1, sim::Api::LoadResource, sim::kAlways, 0, kNone, true, false},
    {"LockResourceFails", "CLICK", 1, sim::Api::LockResource, sim::kAlways, 0, kNone, true, false},
    {"AllocationFails", "CLICK", 1, sim::Api::LocalAlloc, 1, 0, kNone, false, false},
    {"NoFormat", "NOFORMAT", 1, kNone, 0, 0, kNone, true, false},
    {"NoData", "NODATA", 1, kNone, 0, 0, kNone, true, false},
    {"EmptyData", "EMPTYDATA", 1, kNone, 0, 0, kNone, true, false},
    {"NotAWave", "TEXT", 1, kNone, 0, 0, kNone, true, false},
    {"DeviceRefusesFormat", "BADBLOCK", 1, kNone, 0, 0, kNone, true, false},
    {"CreateBufferFails", "CLICK", 1, sim::Api::CreateSoundBuffer, 1, 0, kNone, true, false},
    {"LockFails", "CLICK", 1, sim::Api::Lock, 1, 0, kNone, true, false},
    {"NoThreeDInterface", "CLICK", 1, sim::Api::QueryInterface, 1, 0, kNone, true, false},
    {"ThreeWhole", "CLICK", 3, kNone, 0, 0, kNone, true, true},
    {"DuplicateFailsMadeAfresh", "CLICK", 3, sim::Api::DuplicateSoundBuffer, 1, 0, kNone, true, true},
    {"NoDuplicatesAllAfresh", "CLICK", 3, sim::Api::DuplicateSoundBuffer, sim::kAlways, 0, kNone, true, true},
    {"FirstFailsRestAfresh", "CLICK", 3, sim::Api::CreateSoundBuffer, 1, 0, kNone, true, false},
    {"FirstAndAfreshFail", "CLICK", 3, sim::Api::CreateSoundBuffer, 2, 0, kNone, false, false},
    {"AfreshFillFails", "CLICK", 3, sim::Api::Lock, 1, 1, sim::Api::DuplicateSoundBuffer, false, false},
    {"LastAfreshHasNoThreeD", "CLICK", 3, sim::Api::QueryInterface, 1, 2, sim::Api::DuplicateSoundBuffer, false,
     false},
};

// The case names become part of the test names, so each must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Paths, Create, testing::ValuesIn(kCreateCases),
                         [](const testing::TestParamInfo<CreateCase>& info) { return std::string(info.param.name); });

// --- The fill and the reload ----------------------------------------------

TEST_F(Object, FillCopiesIntoBothRegions) {
    ASSERT_NE(Make("CLICK"), nullptr);
    IDirectSoundBuffer* b = object_->buffers[0];
    sim::LoseAllBuffers();
    // Restored by hand but not refilled, so the matching contents below can only come from the
    // fill under test.
    ASSERT_EQ(b->Restore(), DS_OK);
    // Makes Lock hand out two regions, as it does when a locked range wraps round the buffer's
    // end. A fill that wrote only the first would leave the rest wrong. Set after Make, so the
    // object's own fill is not affected.
    sim::SetLockSplit(100);
    EXPECT_EQ(WaveBufferFill(b, object_->samples, object_->sampleBytes), 1);
    EXPECT_EQ(sim::BufferContents(b), WaveSamples("CLICK"));
}

// A null buffer, null samples or zero length is turned away before Lock is called; the last case
// gets as far as Lock and fails there.
TEST_F(Object, FillRefusesNothingToWrite) {
    ASSERT_NE(Make("CLICK"), nullptr);
    IDirectSoundBuffer* b = object_->buffers[0];
    EXPECT_EQ(WaveBufferFill(nullptr, object_->samples, 10), 0);
    EXPECT_EQ(WaveBufferFill(b, nullptr, 10), 0);
    EXPECT_EQ(WaveBufferFill(b, object_->samples, 0), 0);
    EXPECT_EQ(sim::CallCount(sim::Api::Lock), 1u);  // only the object's own fill
    sim::FailCalls(sim::Api::Lock);
    EXPECT_EQ(WaveBufferFill(b, object_->samples, object_->sampleBytes), 0);
}

// Unlike the play, which uses the samples kept in the object, the reload is given a wave name and
// looks it up.
TEST_F(Object, ReloadRestoresAndRefills) {
    ASSERT_NE(Make("ROAR"), nullptr);
    IDirectSoundBuffer* b = object_->buffers[0];
    sim::LoseAllBuffers();
    EXPECT_EQ(WaveBufferReload(b, "ROAR"), 1);
    EXPECT_FALSE(StateOf(b).lost);
    EXPECT_EQ(sim::BufferContents(b), WaveSamples("ROAR"));

    sim::LoseAllBuffers();
    EXPECT_EQ(WaveBufferReload(b, "NOSUCH"), 0);
    // Still the one call from the first reload: an unknown name is refused before the buffer is
    // touched.
    EXPECT_EQ(sim::CallCount(sim::Api::Restore), 1u);
    sim::FailCalls(sim::Api::Restore);
    EXPECT_EQ(WaveBufferReload(b, "ROAR"), 0);
    EXPECT_TRUE(StateOf(b).lost);
}

}  // namespace
