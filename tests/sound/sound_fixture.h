// A fresh software sound device for every test, and a module holding the
// real waves beside a few broken ones.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/sim.h"
#include "platform/sim_sound.h"
#include "sound/sound_object.h"
#include "sound/wave.h"
#include "wave_images.h"

namespace soundtest {

// Real waves plus: data without a format, a format without data, an empty
// data chunk, a format whose block does not fit its samples, and no wave at all.
inline HMODULE TestModule() {
    static FixtureModule* module = [] {
        auto* m = new FixtureModule;
        for (const RealWave& w : kRealWaves) m->Add(w.name, ReadFile(std::string(VXR_GAUGES_DIR "/") + w.file));
        m->Add("NOFORMAT", BuildImage({{"data", Body(64)}}).bytes);
        m->Add("NODATA", BuildImage({{"fmt ", FmtBody()}}).bytes);
        m->Add("EMPTYDATA", BuildImage({{"fmt ", FmtBody()}, {"data", {}}}).bytes);
        Bytes bad_block = FmtBody(16);
        bad_block[12] = 3;  // three bytes a frame of one 16-bit channel: refused by a device
        m->Add("BADBLOCK", BuildImage({{"fmt ", bad_block}, {"data", Body(400)}}).bytes);
        m->Add("TEXT", Bytes(64, 'x'));
        return m;
    }();
    return module->Handle();
}

// Wave lengths in bytes, by which the device's log names buffers.
constexpr std::uint32_t kClickBytes = 438;
constexpr std::uint32_t kDownBytes = 312494;
constexpr std::uint32_t kSpoolBytes = 352590;
constexpr std::uint32_t kRoarBytes = 70824;

// Duration of a wave of `bytes` at `per_second` bytes a second.
constexpr double Millis(std::uint32_t bytes, std::uint32_t per_second) { return 1000.0 * bytes / per_second; }
inline const double kClickMs = Millis(kClickBytes, 22050);
inline const double kRoarMs = Millis(kRoarBytes, 44100);

inline Bytes WaveSamples(const char* name) {
    const BYTE* samples = nullptr;
    DWORD bytes = 0;
    WaveResourceGet(TestModule(), name, nullptr, &samples, &bytes);
    return samples != nullptr ? Bytes(samples, samples + bytes) : Bytes{};
}

inline std::vector<sim::SoundLogEntry> LogOf(sim::SoundAction action) {
    std::vector<sim::SoundLogEntry> out;
    for (const sim::SoundLogEntry& e : sim::SoundLog()) {
        if (e.action == action) out.push_back(e);
    }
    return out;
}

inline sim::BufferState StateOf(const void* buffer) {
    sim::BufferState s{};
    EXPECT_TRUE(sim::FindBuffer(buffer, &s)) << "not a live buffer";
    return s;
}

class SoundTest : public testing::Test {
protected:
    void SetUp() override {
        sim::ResetSound();
        sim::ClearFaults();
        sound::g_module = TestModule();
        heap_before_ = sim::Heap();
    }
    void TearDown() override {
        sim::ClearFaults();
        sim::ResetSound();
    }
    // The device as SoundSystemOpen would set it up.
    IDirectSound* Device() {
        if (device_ == nullptr) {
            EXPECT_EQ(DirectSoundCreate(nullptr, &device_, nullptr), DS_OK);
            EXPECT_EQ(device_->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DS_OK);
        }
        return device_;
    }
    std::int64_t HeapGrowth() const { return sim::Heap().live - heap_before_.live; }
    std::uint64_t Allocations() const { return sim::Heap().allocations - heap_before_.allocations; }
    std::uint64_t Frees() const { return sim::Heap().frees - heap_before_.frees; }

    IDirectSound* device_ = nullptr;
    sim::HeapStats heap_before_{};
};

}  // namespace soundtest
