// A tiny deterministic panel behind the LiveTarget interface, for the live
// server's own tests only: one gauge, "toner", whose picture lights when a
// click starts its tone (it needs "tone_power" at 1), a timeline entry for
// every action, a 440 Hz tone in the sound while it plays, and a key event
// (kHumKey) at every tick while "tone_light" is 1: one entry that grows, as
// the fuel pump's does.
#pragma once

#include <functional>
#include <optional>

#include "target.h"

namespace live_test {

class FakePanel : public bench::live::LiveTarget {
public:
    static constexpr int kWidth = 160, kHeight = 100;
    static constexpr int kGaugeX = 20, kGaugeY = 20, kGaugeSize = 56;
    static constexpr std::uint32_t kRate = 22050;
    static constexpr std::uint32_t kHumKey = 0x10002;

    FakePanel();

    int Tick() const override { return tick_; }
    void Step() override;
    std::vector<bench::live::LiveGauge> Gauges() const override;
    std::vector<bench::live::LiveVariable> Variables() const override;
    std::vector<bench::live::LiveReading> Readings() const override { return readings_; }
    bool EngineModel() const override { return engine_; }
    std::uint64_t PictureVersion() const override { return picture_version_; }
    void Picture(int& width, int& height, std::vector<std::uint8_t>& rgb) const override;
    void PictureSize(int& width, int& height) const override {
        width = kWidth;
        height = kHeight;
    }
    std::size_t TimelineCount() const override { return timeline_.size(); }
    std::vector<bench::TimelineEntry> Timeline(std::size_t from) const override;
    std::vector<std::size_t> TimelineChanged() const override { return grown_; }
    std::vector<std::int16_t> TakeAudio() override;
    std::uint32_t AudioRate() const override { return kRate; }
    bool Act(const bench::Action& action, std::string& error) override;
    bool Reload(std::string& error) override;
    std::string SaveScenario() const override;

private:
    bool ClickPanel(int x, int y);
    bool Write(const std::string& name, std::int32_t value, std::string& error);
    bool SetReading(std::uint32_t token, double value, std::string& error);
    void SetEngineModel(bool on);
    bool Kill(const std::string& alias, std::string& error);
    bool Install(const std::string& alias, std::string& error);
    void Reset();
    bench::TimelineEntry& Entry(const std::string& module, bench::EventKind kind);
    void Wrote(const std::string& module, const std::string& name, std::int32_t value);
    void SetTone(bool on);
    void Record(const std::string& statement);

    int tick_ = 0;
    bool installed_ = true, tone_ = false, engine_ = true;
    std::int32_t power_ = 0, light_ = 0;
    std::vector<bench::live::LiveReading> readings_;
    std::uint64_t picture_version_ = 1;
    std::vector<bench::TimelineEntry> timeline_;
    std::size_t hum_ = 0;                 // the hum's latest run, when there is one
    std::vector<std::size_t> grown_;      // entries that grew in the last Step
    std::vector<std::int16_t> audio_;
    double phase_ = 0;
    std::vector<std::function<void()>> pending_;  // actions for the next tick, in order
    std::vector<std::string> script_;             // what the user did, as scenario statements
};

}  // namespace live_test
