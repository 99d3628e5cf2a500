// What the switch tests share: the host tick in sound time, and the sound
// layer's log read back as "+CLICK" (started), "+ROAR~" (started looping)
// and "-ROAR" (a sounding buffer stopped). On both targets the modules play
// through the software sound device (on win32 its dsound.dll under Wine).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/module.h"
#include "host/panel.h"
#include "platform/sim.h"
#include "platform/sim_sound.h"
#include "sound/wave.h"

namespace switches {

// A timeline cell that leaves the value as the row before set it.
constexpr int kKeep = std::numeric_limits<int>::min();
constexpr double kKeepReading = std::numeric_limits<double>::quiet_NaN();
// A named variable that no update wrote.
constexpr std::int32_t kUnwritten = -12345;
// A column value meaning the update writes nothing there.
constexpr int kNothing = kKeep + 1;

constexpr double kMillisecondsPerTick = host::kMillisecondsPerTick;
// Two clicks within one tick come this far apart, so that the first click
// sound has ended when the second starts.
constexpr double kMillisecondsBetweenClicks = 25.0;

// The sound layer's log names a buffer by its length, the length of its
// wave's samples: the gauge's own wave resources give each name's length,
// walked as the module walks them.
class WaveNames {
public:
    WaveNames() = default;
    explicit WaveNames(const host::Gauge& gauge) {
        for (const host::RawData& res : host::RawDataResources(gauge.module())) {
            DWORD bytes = 0;
            if (WaveImageParse(res.bytes, res.size, nullptr, nullptr, &bytes) != 1) continue;
            const bool distinct = names_.emplace(bytes, res.name).second;
            EXPECT_TRUE(distinct) << res.name << " is as long as " << names_[bytes] << ": the log cannot tell them apart";
        }
    }
    std::string operator()(std::uint32_t bytes) const {
        const auto it = names_.find(bytes);
        return it != names_.end() ? it->second : "?";
    }

private:
    std::map<std::uint32_t, std::string> names_;
};

inline void AdvanceSound(double milliseconds) { sim::AdvanceMilliseconds(milliseconds); }

inline void ClearSounds() { sim::ClearSoundLog(); }

// Starts and stops since the last ClearSounds, in order. A sound that ends
// by itself is the sound layer's affair and is not listed.
inline std::string SoundsHeard(const WaveNames& name) {
    std::string heard;
    for (const sim::SoundLogEntry& e : sim::SoundLog()) {
        if (e.action != sim::SoundAction::Play && e.action != sim::SoundAction::Stop) continue;
        if (!heard.empty()) heard += ' ';
        heard += e.action == sim::SoundAction::Play ? '+' : '-';
        heard += name(e.buffer_bytes);
        if (e.action == sim::SoundAction::Play && (e.flags & 1u) != 0) heard += '~';
    }
    return heard;
}


// A window for GetActiveWindow to answer with, so that the cooperative level
// can be seen asked for it. Null when none can be made.
inline const void* MakeActiveWindow() {
#if defined(_WIN32)
    HWND window = CreateWindowExA(0, "STATIC", "panel", WS_POPUP | WS_VISIBLE, 0, 0, 8, 8, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    SetActiveWindow(window);
    return window != nullptr && GetActiveWindow() == window ? window : nullptr;
#else
    static int window;
    sim::SetActiveWindow(&window);
    return &window;
#endif
}

inline void DropActiveWindow(const void* window) {
#if defined(_WIN32)
    if (window != nullptr) DestroyWindow(static_cast<HWND>(const_cast<void*>(window)));
#else
    (void)window;
    sim::SetActiveWindow(nullptr);
#endif
}

// What an install asks of DirectSound beyond what its results show: the
// normal cooperative level for the active window, and for each of the
// module's `sounds` a 20-byte description of a static, 3D, frequency, pan
// and volume buffer with the exact play cursor, then its 3D interface.
inline void ExpectInstallAsked(const void* window, std::size_t sounds) {
    const std::vector<sim::CooperativeLevelAsked> levels = sim::CooperativeLevelsAsked();
    ASSERT_EQ(levels.size(), 1u) << "one SetCooperativeLevel";
    EXPECT_EQ(levels[0].level, 1u) << "DSSCL_NORMAL";
    EXPECT_EQ(levels[0].window, window) << "the window GetActiveWindow answers with";
    const std::vector<sim::BufferAsked> buffers = sim::BuffersAsked();
    ASSERT_EQ(buffers.size(), sounds) << "one CreateSoundBuffer a sound";
    for (const sim::BufferAsked& b : buffers) {
        EXPECT_EQ(b.size, 20u) << "dwSize";
        EXPECT_EQ(b.flags, 0x100F2u) << "dwFlags";
    }
    EXPECT_EQ(sim::InterfacesAsked(), std::vector<std::string>(sounds, "{279AFA86-4981-11CE-A521-0020AF0BE560}"))
        << "IID_IDirectSound3DBuffer of every new buffer";
}

// A timeline's rows in rising tick order, each tick once: a row that a
// gauge's delay places (`100 + kRoar`) must not pass a later row, or the run
// would never reach it.
template <typename Rows>
void ExpectRowsInTickOrder(const Rows& rows) {
    for (auto row = rows.begin(); row != rows.end() && row + 1 != rows.end(); ++row) {
        EXPECT_LT(row->tick, (row + 1)->tick) << "a row for tick " << (row + 1)->tick << " follows the row for tick "
                                              << row->tick;
    }
}

// Starts one tick of a timeline: the tick and the reading as the host will
// give them, fresh logs, then the row's kill and reinstall and its clicks
// at a pixel of the switch.
inline void BeginTick(host::Panel& panel, host::Gauge& gauge, int tick, std::uint32_t reading_token, double reading,
                      bool reinstall, int clicks, int click_x, int click_y) {
    panel.SetTick(tick);
    panel.SetHostVar(reading_token, reading);
    panel.ClearLog();
    ClearSounds();
    if (reinstall) {
        gauge.Kill();
        gauge.Install();
        gauge.Initialize();
        ClearSounds();
    }
    for (int i = 0; i < clicks; ++i) {
        if (i > 0) AdvanceSound(kMillisecondsBetweenClicks);
        ASSERT_TRUE(panel.Click(gauge, click_x, click_y)) << "at tick " << tick;
    }
}

}  // namespace switches
