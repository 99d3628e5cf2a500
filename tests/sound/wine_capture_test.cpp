// Under Wine, with a private ALSA configuration that writes the mixed output
// to a raw file (16-bit stereo at 48000 frames a second): a play puts the
// wave's sound into the output, a loop goes on past the wave's end, and a
// stop ends the sound.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "sound/sound.h"
#include "sound/sound_object.h"

namespace {

constexpr std::size_t kRate = 48000;      // pinned by the .asoundrc
constexpr std::size_t kFrameBytes = 4;    // S16_LE, two channels
constexpr int kLoud = 64;                 // above Wine's dither and rounding

constexpr std::size_t Frames(double seconds) { return static_cast<std::size_t>(seconds * kRate); }
// ROAR: 35412 samples at 22050 a second.
constexpr std::size_t kRoarFrames = 35412 * kRate / 22050;
// What Wine may have mixed ahead of a stop.
constexpr std::size_t kStopSlack = Frames(0.25);

SoundSlot click{"CLICK", nullptr};
SoundSlot spool{"SPOOL", nullptr};
SoundSlot roar{"ROAR", nullptr};
SoundSlot down{"DOWN", nullptr};
SoundSlot* const table[] = {&click, &spool, &roar, &down, nullptr};

const char* CaptureFile() {
    const char* path = std::getenv("VXR_CAPTURE_FILE");
    return path != nullptr ? path : "capture.raw";
}

std::size_t CapturedFrames() {
    std::ifstream in(CaptureFile(), std::ios::binary | std::ios::ate);
    return in ? static_cast<std::size_t>(in.tellg()) / kFrameBytes : 0;
}

// Wine's device runs on its own; wait until it has written `frames`. The
// wait is long: a loaded machine may hold Wine's mixer back for seconds, and
// only a device that has stopped writing waits it out.
constexpr int kWaitSeconds = 60;
bool WaitForFrames(std::size_t frames) {
    for (int i = 0; i < kWaitSeconds * 100; ++i) {
        if (CapturedFrames() >= frames) return true;
        Sleep(10);
    }
    return false;
}

// The left channel from frame `from` on.
std::vector<std::int16_t> Captured(std::size_t from) {
    std::ifstream in(CaptureFile(), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from * kFrameBytes));
    std::vector<std::int16_t> left;
    std::int16_t frame[2];
    while (in.read(reinterpret_cast<char*>(frame), sizeof frame)) left.push_back(frame[0]);
    return left;
}

// What Wine's device fills in when its mixer falls behind (a loaded
// machine): silence longer than any quiet stretch of the waves themselves.
constexpr std::size_t kUnderrunFrames = Frames(0.005);

struct Span {
    bool any = false;
    std::size_t first = 0;
    std::size_t last = 0;
    std::size_t gaps = 0;  // frames of underrun silence inside the span
    std::size_t Length() const { return any ? last - first + 1 - gaps : 0; }
};

// The frames from the first to the last loud one, less the underruns.
Span Sound(const std::vector<std::int16_t>& samples) {
    Span s;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] > kLoud || samples[i] < -kLoud) {
            if (!s.any) s.first = i;
            if (s.any && i - s.last - 1 >= kUnderrunFrames) s.gaps += i - s.last - 1;
            s.any = true;
            s.last = i;
        }
    }
    return s;
}

bool Playing(SoundSlot& slot) {
    DWORD status = 0;
    slot.object->buffers[0]->GetStatus(&status);
    return (status & DSBSTATUS_PLAYING) != 0;
}

class Capture : public testing::Test {
protected:
    static void SetUpTestSuite() { SoundSystemOpen(table, GetModuleHandleA(nullptr)); }
    static void TearDownTestSuite() { SoundSystemClose(table); }
    void SetUp() override {
        for (SoundSlot* s : {&click, &spool, &roar, &down}) ASSERT_NE(s->object, nullptr) << s->name;
        // Start from silence, with the device running.
        ASSERT_TRUE(WaitForFrames(CapturedFrames() + Frames(0.1)))
            << "Wine's device wrote nothing to " << CaptureFile() << " within " << kWaitSeconds << " s";
    }
};

TEST_F(Capture, PlayPutsTheWholeWaveIntoTheOutput) {
    const std::size_t start = CapturedFrames();
    ASSERT_EQ(SoundSlotPlay(&roar, 0), 1);
    for (int i = 0; i < kWaitSeconds * 100 && Playing(roar); ++i) Sleep(10);
    ASSERT_FALSE(Playing(roar)) << "a 1.6 s play once still plays after " << kWaitSeconds << " s";
    ASSERT_TRUE(WaitForFrames(CapturedFrames() + Frames(0.3))) << "the capture stopped growing";
    Span sound = Sound(Captured(start));
    ASSERT_TRUE(sound.any) << "the play put no sound into the capture";
    EXPECT_NEAR(static_cast<double>(sound.Length()), static_cast<double>(kRoarFrames), kRoarFrames * 0.02);
}

TEST_F(Capture, LoopGoesOnUntilTheStopEndsIt) {
    const std::size_t start = CapturedFrames();
    ASSERT_EQ(SoundSlotPlay(&roar, DSBPLAY_LOOPING), 1);
    ASSERT_TRUE(WaitForFrames(start + kRoarFrames * 5 / 2)) << "the capture stopped growing";
    EXPECT_TRUE(Playing(roar));
    // Read once the stop is made: however long this thread waited before it,
    // what follows in the capture is only what Wine had mixed ahead.
    ASSERT_EQ(SoundSlotStop(&roar), 1);
    const std::size_t stop = CapturedFrames();
    ASSERT_TRUE(WaitForFrames(stop + Frames(0.5))) << "the capture stopped growing";
    Span sound = Sound(Captured(start));
    ASSERT_TRUE(sound.any) << "the loop put no sound into the capture";
    EXPECT_GT(sound.Length(), kRoarFrames * 2);      // past the wave's end, more than once
    EXPECT_LE(sound.last, stop - start + kStopSlack);  // and silent after the stop
}

TEST_F(Capture, StopCutsAPlayOnce) {
    const std::size_t start = CapturedFrames();
    ASSERT_EQ(SoundSlotPlay(&spool, 0), 1);
    ASSERT_TRUE(WaitForFrames(start + Frames(0.5))) << "the capture stopped growing";
    ASSERT_EQ(SoundSlotStop(&spool), 1);
    const std::size_t stop = CapturedFrames();
    EXPECT_FALSE(Playing(spool));
    ASSERT_TRUE(WaitForFrames(stop + Frames(0.5))) << "the capture stopped growing";
    Span sound = Sound(Captured(start));
    ASSERT_TRUE(sound.any) << "the play put no sound into the capture";
    EXPECT_LE(sound.last, stop - start + kStopSlack);
    EXPECT_LT(sound.Length(), Frames(8.0));  // cut short: SPOOL lasts 8 s
    // Played again after the stop, it starts over.
    ASSERT_EQ(SoundSlotPlay(&spool, 0), 1);
    EXPECT_TRUE(Playing(spool));
    SoundSlotStop(&spool);
}

TEST_F(Capture, ShortClickSounds) {
    const std::size_t start = CapturedFrames();
    ASSERT_EQ(SoundSlotPlay(&click, 0), 1);
    ASSERT_TRUE(WaitForFrames(start + Frames(0.3))) << "the capture stopped growing";
    Span sound = Sound(Captured(start));
    ASSERT_TRUE(sound.any) << "the play put no sound into the capture";
    EXPECT_LE(sound.Length(), Frames(438.0 / 22050) + 10);
}

}  // namespace
