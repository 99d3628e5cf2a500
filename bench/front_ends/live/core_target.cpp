/*
 * Runs one scenario's panel on the bench core for the live server and turns the core's data into
 * the page's. Start sets the core up and takes the first picture; after that Step and a module
 * swap refresh the picture, while the getters read what the core holds now. A new picture version
 * tells that the composed panel changed. Page coordinates count the picture's margin and the
 * core's do not, so it is added on the way out and taken off on the way in.
 */
#include "bench/front_ends/live/core_target.h"

namespace bench::live {

void SliderRange(std::uint32_t token, double& low, double& high) {
    low = 0;
    high = IsEngineReading(token) ? 10000 : 1000;
}

CoreTarget::CoreTarget(Scenario scenario, std::string module_dir, int window_ticks, std::size_t timeline_entries)
    : scenario_(std::move(scenario)), module_dir_(std::move(module_dir)) {
    core_.KeepWindow(window_ticks, timeline_entries);
}

bool CoreTarget::Start(std::vector<std::string>& errors) {
    if (!core_.SetUp(scenario_, module_dir_, errors)) return false;
    // Counted only after a set-up that succeeded, so a failed reload does not pass for a new run.
    ++run_;
    TakePicture();
    return true;
}

void CoreTarget::Step() {
    if (core_.panel() == nullptr) return;  // a reload that failed: nothing runs until one succeeds
    core_.Step();
    TakePicture();
}

// Two checks hold the version still: equal looks skip the composing, and an equal picture skips
// the new version. A look holds the address of a gauge's picture, not its pixels, so comparing
// looks each tick is cheap. At version 0 the looks are not trusted to skip, so the first call
// composes even for a panel without gauges.
void CoreTarget::TakePicture() {
    look_now_.clear();
    if (const host::Panel* panel = core_.panel()) {
        for (const auto& g : panel->gauges()) {
            look_now_.push_back({&g->Compose(), g->pictures_loaded(), g->x(), g->y(), g->installed()});
        }
    }
    if (look_now_ == look_ && picture_version_ != 0) return;
    look_.swap(look_now_);
    host::Image now = core_.PanelPicture();
    if (now.width == picture_.width && now.height == picture_.height && now.rgb == picture_.rgb) return;
    picture_ = std::move(now);
    ++picture_version_;
}

void CoreTarget::Picture(int& width, int& height, std::vector<std::uint8_t>& rgb) const {
    width = picture_.width;
    height = picture_.height;
    rgb = picture_.rgb;
}

std::vector<LiveGauge> CoreTarget::Gauges() const {
    std::vector<LiveGauge> out;
    const host::Panel* panel = core_.panel();
    if (panel == nullptr) return out;
    for (std::size_t i = 0; i < panel->gauges().size(); ++i) {
        const host::Gauge& g = *panel->gauges()[i];
        // Index i has to mean the same module in the panel's gauges, the core's record and the
        // scenario, since the three lists are read side by side.
        out.push_back({core_.record().modules[i], scenario_.modules[i].path, g.name(), g.x() + kPanelMargin,
                       g.y() + kPanelMargin, g.width(), g.height(), g.installed()});
    }
    return out;
}

std::vector<LiveVariable> CoreTarget::Variables() const {
    std::vector<LiveVariable> out;
    for (const VariableInfo& v : core_.Variables()) out.push_back({v.name, v.owner, v.value});
    return out;
}

std::vector<LiveReading> CoreTarget::Readings() const {
    std::vector<LiveReading> out;
    for (const ReadingInfo& r : core_.Readings()) {
        LiveReading reading{r.token, r.value, -kMaxReading, kMaxReading, 0, 0};
        SliderRange(r.token, reading.slider_low, reading.slider_high);
        out.push_back(reading);
    }
    return out;
}

bool CoreTarget::Act(const Action& action, std::string& error) {
    if (action.kind != ActionKind::ClickPanel) return core_.Queue(action, error);
    // The margin is the picture's, not the panel's: no gauge is ever there.
    if (action.x < kPanelMargin || action.y < kPanelMargin) {
        error = "click at (" + std::to_string(action.x) + ", " + std::to_string(action.y) +
                ") is on the panel's margin: no gauge is there";
        return false;
    }
    // The shift is made on a copy: a click at (kPanelMargin, kPanelMargin), the first pixel past
    // the margin, becomes panel pixel (0, 0).
    Action on_panel = action;
    on_panel.x -= kPanelMargin;
    on_panel.y -= kPanelMargin;
    return core_.Queue(on_panel, error);
}

bool CoreTarget::Reload(std::string& error) {
    // The engine model stays as the user set it: the panel's first tick sets it so, as a save then says.
    const bool engine_on = core_.engine_on();
    std::vector<std::string> errors;
    if (Start(errors)) {
        if (core_.engine_on() == engine_on) return true;
        Action engine;
        engine.kind = ActionKind::Engine;
        engine.on = engine_on;
        return core_.Queue(engine, error);
    }
    error = "the panel does not set up again:";
    for (const std::string& e : errors) error += " " + e;
    return false;
}

bool CoreTarget::ReloadModule(const std::string& alias, const std::string& file, std::string& error) {
    if (!core_.ReplaceModule(alias, file, error)) return false;
    // Taken at once rather than at the next Step, so that a paused panel shows the new module too.
    TakePicture();
    return true;
}

}  // namespace bench::live
