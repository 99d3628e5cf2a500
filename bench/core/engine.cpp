/*
 * Moves each engine's speed reading toward kRunning or 0 in answer to key events. OnKey only
 * switches an engine's mode; Step moves the reading by that mode, so a key first shows in the
 * reading at the next Step. Both append notes to the caller's vector and clear nothing.
 */
#include "bench/core/engine.h"

#include <algorithm>

namespace bench {

EngineModel::EngineModel() {
    engines_.push_back({"engine4", kEngine4Token, 0x1019A, 0x10199, 0x101D2});
    // The last 0 means no fuel cut key; OnKey tests for it, so an event numbered 0 cannot cut this
    // engine.
    engines_.push_back({"engine2", kEngine2Token, 0x1018E, 0x1018D, 0});
}

void EngineModel::OnKey(std::uint32_t event, std::vector<EngineNote>& notes) {
    for (Engine& e : engines_) {
        // An engine spinning down does not count as turning: the starter key catches it and it
        // climbs again from the reading it had.
        const bool turning = e.mode == Mode::SpinningUp || e.mode == Mode::Running;
        if (event == e.roar_key && !turning) {
            e.mode = Mode::SpinningUp;
            notes.push_back({e.name, EventKind::kEngineSpinsUp, event});
        } else if (event == e.cancel_key && turning) {
            e.mode = Mode::SpinningDown;
            notes.push_back({e.name, EventKind::kEngineCancelled, event});
        } else if (e.fuel_cut_key != 0 && event == e.fuel_cut_key && turning) {
            e.mode = Mode::SpinningDown;
            notes.push_back({e.name, EventKind::kEngineNoFuel, event});
        }
    }
}

void EngineModel::Step(std::vector<EngineNote>& notes) {
    for (Engine& e : engines_) {
        const double before = e.reading;
        if (e.mode == Mode::SpinningUp) {
            // The clamp lands exactly on kRunning, which the == below needs, even from an adopted
            // reading that is no multiple of 120.
            e.reading = std::min(e.reading + kSpinUp, kRunning);
            // Holds only in the tick that crosses: from 0, 67 steps give 8040 and the 68th gives
            // 8160.
            if (before <= kStarted && e.reading > kStarted) notes.push_back({e.name, EventKind::kEnginePasses, 0, e.reading});
            if (e.reading == kRunning) {
                e.mode = Mode::Running;
                notes.push_back({e.name, EventKind::kEngineRunning, 0, kRunning});
            }
        } else if (e.mode == Mode::SpinningDown) {
            e.reading = std::max(e.reading - kSpinDown, 0.0);
            if (before > kStarted && e.reading <= kStarted) notes.push_back({e.name, EventKind::kEngineFalls, 0, e.reading});
            if (e.reading == 0) {
                e.mode = Mode::Stopped;
                notes.push_back({e.name, EventKind::kEngineStopped});
            }
        }
    }
}

void EngineModel::Adopt(std::uint32_t token, double value) {
    for (Engine& e : engines_) {
        // Step moves only spinning engines, so a stopped or running one holds the value taken.
        if (e.token == token) e.reading = value;
    }
}

std::vector<EngineModel::Reading> EngineModel::readings() const {
    std::vector<Reading> out;
    for (const Engine& e : engines_) out.push_back({e.token, e.reading});
    return out;
}

}  // namespace bench
