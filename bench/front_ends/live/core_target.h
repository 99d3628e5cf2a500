// The live server's target over the bench core: the panel a scenario sets up,
// run a tick at a time, with the core's operations, timeline, picture and mix
// as the live page needs them. Thin: every check is the core's own.
//
// Pixels are the panel picture's (with its margin, as the page shows it);
// a click is passed on as a panel pixel, as a scenario's "click panel" counts it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/core/core.h"
#include "bench/front_ends/live/target.h"
#include "bench/core/scenario.h"

namespace bench::live {

// What a live session keeps (Core::KeepWindow): five minutes of ticks, and
// of the timeline the newest 5000 entries of them. A page is sent this window
// when it connects, and a save covers it.
constexpr int kLiveWindowTicks = 5 * 60 * 18;
constexpr std::size_t kLiveTimelineEntries = 5000;

class CoreTarget : public LiveTarget {
public:
    CoreTarget(Scenario scenario, std::string module_dir, int window_ticks = kLiveWindowTicks,
               std::size_t timeline_entries = kLiveTimelineEntries);
    // Sets the panel up; false with the core's "file:line: ..." errors.
    bool Start(std::vector<std::string>& errors);

    int Tick() const override { return core_.tick() - 1; }  // the last tick run
    void Step() override;
    std::vector<LiveGauge> Gauges() const override;
    std::vector<LiveVariable> Variables() const override;
    std::vector<LiveReading> Readings() const override;
    bool EngineModel() const override { return core_.engine_on(); }
    std::uint64_t PictureVersion() const override { return picture_version_; }
    void Picture(int& width, int& height, std::vector<std::uint8_t>& rgb) const override;
    void PictureSize(int& width, int& height) const override {
        width = picture_.width;
        height = picture_.height;
    }
    std::size_t TimelineCount() const override { return core_.record().timeline.size(); }
    std::vector<TimelineEntry> Timeline(std::size_t from) const override { return core_.TimelineSince(from); }
    std::vector<std::size_t> TimelineChanged() const override { return core_.grown(); }
    TimelineEntry TimelineAt(std::size_t index) const override { return core_.record().timeline.at(index); }
    // A reload, or the window dropping the timeline's oldest entries.
    std::uint64_t RunNumber() const override { return run_ + core_.timeline_restarts(); }
    const Core& core() const { return core_; }  // what it holds, for the tests
    std::vector<std::int16_t> TakeAudio() override { return core_.TakeMixedSamples(); }
    std::uint32_t AudioRate() const override { return core_.mix_rate(); }
    int PanelMargin() const override { return kPanelMargin; }
    bool Act(const Action& action, std::string& error) override;
    bool Reload(std::string& error) override;
    // A rebuilt module file in place of gauge `alias`'s (Core::ReplaceModule).
    bool ReloadModule(const std::string& alias, const std::string& file, std::string& error);
    std::string SaveScenario() const override { return core_.ScenarioText(); }

private:
    // What the panel picture is made of: each gauge's shown picture, where.
    struct GaugeLook {
        const host::Image* shown;
        std::uint64_t pictures_loaded;
        int x, y;
        bool installed;
        bool operator==(const GaugeLook&) const = default;
    };
    // Composes the panel again only when what it is made of changed; a new
    // version only when the composed panel differs.
    void TakePicture();

    Core core_;
    Scenario scenario_;
    std::string module_dir_;
    host::Image picture_;
    std::vector<GaugeLook> look_, look_now_;  // what picture_ was composed from; the tick's, kept to reuse
    std::uint64_t picture_version_ = 0;
    std::uint64_t run_ = 0;
};

// The slider's range for a host reading: engine speeds up to 10000, anything else (a load) up to 1000.
void SliderRange(std::uint32_t token, double& low, double& high);

}  // namespace bench::live
