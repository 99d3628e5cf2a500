#include "bench/engine.h"

#include <algorithm>
#include <cstdio>

#include "bench/scenario.h"

namespace bench {

namespace {
std::string Hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(v));
    return text;
}
std::string Whole(double v) { return std::to_string(static_cast<long long>(v)); }
}  // namespace

EngineModel::EngineModel() {
    engines_.push_back({"engine4", kEngine4Token, 0x1019A, 0x10199, 0x101D2});
    engines_.push_back({"engine2", kEngine2Token, 0x1018E, 0x1018D, 0});
}

void EngineModel::OnKey(std::uint32_t event, std::vector<EngineNote>& notes) {
    for (Engine& e : engines_) {
        const bool turning = e.mode == Mode::SpinningUp || e.mode == Mode::Running;
        if (event == e.roar_key && !turning) {
            e.mode = Mode::SpinningUp;
            notes.push_back({e.name, "starter key " + Hex(event) + ": spins up"});
        } else if (event == e.cancel_key && turning) {
            e.mode = Mode::SpinningDown;
            notes.push_back({e.name, "cancel key " + Hex(event) + ": spins down"});
        } else if (e.fuel_cut_key != 0 && event == e.fuel_cut_key && turning) {
            e.mode = Mode::SpinningDown;
            notes.push_back({e.name, "fuel pump key " + Hex(event) + ": no fuel, spins down"});
        }
    }
}

void EngineModel::Step(std::vector<EngineNote>& notes) {
    for (Engine& e : engines_) {
        const double before = e.reading;
        if (e.mode == Mode::SpinningUp) {
            e.reading = std::min(e.reading + kSpinUp, kRunning);
            if (before <= kStarted && e.reading > kStarted) notes.push_back({e.name, "reading passes 8092 (" + Whole(e.reading) + ")"});
            if (e.reading == kRunning) {
                e.mode = Mode::Running;
                notes.push_back({e.name, "running at " + Whole(kRunning)});
            }
        } else if (e.mode == Mode::SpinningDown) {
            e.reading = std::max(e.reading - kSpinDown, 0.0);
            if (before > kStarted && e.reading <= kStarted) notes.push_back({e.name, "reading falls to 8092 or below (" + Whole(e.reading) + ")"});
            if (e.reading == 0) {
                e.mode = Mode::Stopped;
                notes.push_back({e.name, "stopped"});
            }
        }
    }
}

std::vector<EngineModel::Reading> EngineModel::readings() const {
    std::vector<Reading> out;
    for (const Engine& e : engines_) out.push_back({e.token, e.reading});
    return out;
}

}  // namespace bench
