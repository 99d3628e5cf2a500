/*
 * Plays a one-gauge panel in memory, tick by tick. Requests are checked when they arrive and
 * queued as closures, and those kept for a saved scenario are recorded at the same moment. Step
 * moves the tick on, runs the queue in order, and then brings the hum entry, the engine reading
 * and the sound up to date from the state the queue left. Gauges, readings and picture therefore
 * show an accepted request only after the next Step.
 */
#include "fake_panel.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <utility>

namespace live_test {

using bench::live::LiveGauge;
using bench::live::LiveReading;
using bench::live::LiveVariable;

FakePanel::FakePanel() { Reset(); }

// Sets tone_ directly and not through SetTone, so a reload logs no stopped sound and no write. The
// tick, the timeline, the script and engine_ live on. Token 240 has to stay first: Step moves
// readings_[0] with the engine.
void FakePanel::Reset() {
    installed_ = true;
    tone_ = false;
    power_ = 0;
    light_ = 0;
    readings_ = {{240, 0, 0, 9000, 0, 9000}, {170, 0, 0, 9000, 0, 9000}, {241, 0, 0, 1000, 0, 1000}};
    ++picture_version_;
}

// The reference points into timeline_ and holds only until the next Entry call, which may move the
// vector's storage; callers fill in their fields before they log anything else.
bench::TimelineEntry& FakePanel::Entry(const std::string& module, bench::EventKind kind) {
    bench::TimelineEntry& e = timeline_.emplace_back();
    e.tick = e.last_tick = tick_;
    e.module = module;
    e.kind = kind;
    return e;
}

void FakePanel::Wrote(const std::string& module, const std::string& name, std::int32_t value) {
    bench::TimelineEntry& e = Entry(module, bench::EventKind::kWrites);
    e.variable = name;
    e.value = value;
}

// The tick is one ahead because Step raises it before it runs the queue: a write accepted at tick
// 7 runs, and is logged, at tick 8.
void FakePanel::Record(const std::string& statement) { script_.push_back("at " + std::to_string(tick_ + 1) + " " + statement); }

void FakePanel::SetTone(bool on) {
    if (tone_ == on) return;
    tone_ = on;
    light_ = on ? 1 : 0;
    ++picture_version_;
    bench::TimelineEntry& sound = Entry("toner", on ? bench::EventKind::kSoundStarts : bench::EventKind::kSoundStopped);
    sound.sound = "TONE";
    sound.looping = on;
    Wrote("toner", "tone_light", light_);
}

void FakePanel::Step() {
    ++tick_;
    const auto actions = std::move(pending_);
    pending_.clear();
    for (const auto& action : actions) action();
    grown_.clear();
    if (light_ == 1) {
        // The run goes on only if its last tick was the one before this. Lit at ticks 5 to 7 and
        // again at 9, the entry ends at 7, and 7 + 1 is not 9, so a second one begins. The key is
        // compared because hum_ starts at 0, where another entry may stand.
        if (hum_ < timeline_.size() && timeline_[hum_].key == kHumKey &&
            timeline_[hum_].last_tick + 1 == tick_) {
            timeline_[hum_].last_tick = tick_;
            ++timeline_[hum_].count;
            grown_.push_back(hum_);
        } else {
            hum_ = timeline_.size();
            Entry("toner", bench::EventKind::kKeyEvent).key = kHumKey;
        }
    }
    if (engine_) {
        // This comes after the queue, so a host value for token 240 moves in the same Step: 5000
        // set while the tone is silent reads 4940.
        double& rpm = readings_[0].value;
        rpm = tone_ ? std::min(9000.0, rpm + 120) : std::max(0.0, rpm - 60);
    }
    // 22050 / 18 is 1225 samples a Step. The phase carries over to the next Step, so a tone that
    // goes on has no jump between blocks.
    const int samples = static_cast<int>(kRate / 18);
    for (int i = 0; i < samples; ++i) {
        audio_.push_back(tone_ ? static_cast<std::int16_t>(8000 * std::sin(phase_)) : 0);
        phase_ = std::fmod(phase_ + 2 * M_PI * 440 / kRate, 2 * M_PI);
    }
}

std::vector<LiveGauge> FakePanel::Gauges() const {
    return {{"toner", "fake/toner", "Fake Toner", kGaugeX, kGaugeY, kGaugeSize, kGaugeSize, installed_}};
}

std::vector<LiveVariable> FakePanel::Variables() const {
    // A kill withdraws what the gauge registered, as the host's does.
    if (!installed_) return {{"tone_light", "", light_}};
    return {{"tone_power", "toner", power_}, {"tone_light", "", light_}};
}

void FakePanel::Picture(int& width, int& height, std::vector<std::uint8_t>& rgb) const {
    width = kWidth;
    height = kHeight;
    rgb.assign(static_cast<std::size_t>(kWidth) * kHeight * 3, 40);
    if (!installed_) return;
    for (int y = kGaugeY; y < kGaugeY + kGaugeSize; ++y) {
        for (int x = kGaugeX; x < kGaugeX + kGaugeSize; ++x) {
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
            const bool rim = x < kGaugeX + 4 || y < kGaugeY + 4 || x >= kGaugeX + kGaugeSize - 4 || y >= kGaugeY + kGaugeSize - 4;
            if (rim) {
                p[0] = p[1] = p[2] = 128;
            } else if (tone_) {
                p[0] = 40, p[1] = 220, p[2] = 60;
            } else {
                p[0] = 90, p[1] = 10, p[2] = 10;
            }
        }
    }
}

std::vector<bench::TimelineEntry> FakePanel::Timeline(std::size_t from) const {
    if (from >= timeline_.size()) return {};
    return {timeline_.begin() + static_cast<std::ptrdiff_t>(from), timeline_.end()};
}

std::vector<std::int16_t> FakePanel::TakeAudio() { return std::exchange(audio_, {}); }

bool FakePanel::Act(const bench::Action& a, std::string& error) {
    switch (a.kind) {
        case bench::ActionKind::ClickPanel: return ClickPanel(a.x, a.y);
        case bench::ActionKind::Write: return Write(a.name, a.int_value, error);
        case bench::ActionKind::Host: return SetReading(a.token, a.value, error);
        case bench::ActionKind::Engine: SetEngineModel(a.on); return true;
        case bench::ActionKind::Kill: return Kill(a.name, error);
        case bench::ActionKind::Install: return Install(a.name, error);
        default: return error = "the fake panel does not take that", false;
    }
}

bool FakePanel::ClickPanel(int x, int y) {
    const bool on_gauge = installed_ && x >= kGaugeX && x < kGaugeX + kGaugeSize && y >= kGaugeY && y < kGaugeY + kGaugeSize;
    // Saved relative to the gauge: a click at 25, 30 on the panel becomes "click toner 5 10".
    if (on_gauge) Record("click toner " + std::to_string(x - kGaugeX) + " " + std::to_string(y - kGaugeY));
    pending_.push_back([this, x, y, on_gauge] {
        if (!on_gauge) {
            bench::TimelineEntry& e = Entry("scenario", bench::EventKind::kClickOffGauges);
            e.panel_x = x;
            e.panel_y = y;
            return;
        }
        bench::TimelineEntry& e = Entry("toner", bench::EventKind::kClicked);
        e.x = x - kGaugeX;
        e.y = y - kGaugeY;
        // Whether the gauge is hit was settled when the click came in, but power_ is read as it
        // runs, so a write of tone_power queued just before it counts.
        if (power_ != 1) return;
        Entry("toner", bench::EventKind::kKeyEvent).key = 0x10001;
        SetTone(!tone_);
    });
    return true;
}

bool FakePanel::Write(const std::string& name, std::int32_t value, std::string& error) {
    if (name != "tone_power" && name != "tone_light") {
        error = "no variable " + name;
        return false;
    }
    Record("write " + name + " " + std::to_string(value));
    pending_.push_back([this, name, value] {
        (name == "tone_power" ? power_ : light_) = value;
        Wrote("scenario", name, value);
        // Comes after the write's own entry, so the timeline shows the cause first. Writing 1
        // starts no tone; that takes a click.
        if (name == "tone_power" && value != 1) SetTone(false);
    });
    return true;
}

bool FakePanel::SetReading(std::uint32_t token, double value, std::string& error) {
    for (LiveReading& r : readings_) {
        if (r.token != token) continue;
        std::ostringstream v;
        v << value;
        Record("host " + std::to_string(token) + " " + v.str());
        // Finds the reading again by its token, as a reload queued earlier refills readings_
        // before this runs.
        pending_.push_back([this, token, value] {
            for (LiveReading& reading : readings_) {
                if (reading.token == token) reading.value = value;
            }
        });
        return true;
    }
    error = "no reading " + std::to_string(token);
    return false;
}

void FakePanel::SetEngineModel(bool on) {
    Record(on ? "engine on" : "engine off");
    pending_.push_back([this, on] { engine_ = on; });
}

bool FakePanel::Kill(const std::string& alias, std::string& error) {
    if (alias != "toner" || !installed_) {
        error = alias + " is not installed";
        return false;
    }
    Record("kill toner");
    pending_.push_back([this] {
        // The tone ends first, so its stop and the light's write stand before the killed entry.
        SetTone(false);
        installed_ = false;
        ++picture_version_;
        Entry("toner", bench::EventKind::kKilled);
    });
    return true;
}

bool FakePanel::Install(const std::string& alias, std::string& error) {
    if (alias != "toner" || installed_) {
        error = alias + " is installed already";
        return false;
    }
    Record("install toner");
    pending_.push_back([this] {
        installed_ = true;
        ++picture_version_;
        Entry("toner", bench::EventKind::kInstalled);
    });
    return true;
}

bool FakePanel::Reload(std::string&) {
    Record("reload");
    pending_.push_back([this] {
        Reset();
        bench::TimelineEntry& e = Entry("toner", bench::EventKind::kLoaded);
        e.file = "fake/toner";
        e.gauge = "Fake Toner";
        e.x = kGaugeX;
        e.y = kGaugeY;
    });
    return true;
}

std::string FakePanel::SaveScenario() const {
    std::string text = "# saved from the live panel at tick " + std::to_string(tick_) + "\nmodule toner fake/toner at 20 20\n";
    for (const std::string& s : script_) text += s + "\n";
    // One tick past now, so that actions still queued are played too: saved at tick 10, their
    // statements say 11 and so does the run line.
    return text + "run " + std::to_string(tick_ + 1) + "\n";
}

}  // namespace live_test
