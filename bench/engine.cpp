/*
 * Simulates engines that key events start and stop and whose readings climb or fall a fixed amount
 * per step. OnKey only switches an engine's mode; Step then moves the reading and ends the spin at
 * a limit. Adopt overwrites a reading from outside, and readings() hands out token and value
 * pairs. Changes of mode and crossings of the start threshold are reported as notes appended to
 * the caller's list.
 */
#include "bench/engine.h"

#include <algorithm>
#include <cstdio>

namespace bench {

namespace {
// Notes are built by appending: GCC 12 warns (-Wrestrict, falsely) on
// "text" + std::string chains inlined here on the 32-bit target.
std::string Note(const char* before, std::uint32_t key, const char* after) {
    char text[96];
    std::snprintf(text, sizeof text, "%s0x%X%s", before, static_cast<unsigned>(key), after);
    return text;
}
std::string Note(const char* before, double reading, const char* after) {
    char text[96];
    // The cast drops the fraction, so 8092.7 is shown as 8092.
    std::snprintf(text, sizeof text, "%s%lld%s", before, static_cast<long long>(reading), after);
    return text;
}
}  // namespace

EngineModel::EngineModel() {
    engines_.push_back({"engine4", kEngine4Token, 0x1019A, 0x10199, 0x101D2});
    engines_.push_back({"engine2", kEngine2Token, 0x1018E, 0x1018D, 0});
}

// A starter key during spin-down turns the engine round from its current reading, not from zero.
// Keys that would not change the direction leave no note. A fuel_cut_key of 0 means none, so event
// 0 cannot match it.
void EngineModel::OnKey(std::uint32_t event, std::vector<EngineNote>& notes) {
    for (Engine& e : engines_) {
        const bool turning = e.mode == Mode::SpinningUp || e.mode == Mode::Running;
        if (event == e.roar_key && !turning) {
            e.mode = Mode::SpinningUp;
            notes.push_back({e.name, Note("starter key ", event, ": spins up")});
        } else if (event == e.cancel_key && turning) {
            e.mode = Mode::SpinningDown;
            notes.push_back({e.name, Note("cancel key ", event, ": spins down")});
        } else if (e.fuel_cut_key != 0 && event == e.fuel_cut_key && turning) {
            e.mode = Mode::SpinningDown;
            notes.push_back({e.name, Note("fuel pump key ", event, ": no fuel, spins down")});
        }
    }
}

void EngineModel::Step(std::vector<EngineNote>& notes) {
    for (Engine& e : engines_) {
        const double before = e.reading;
        if (e.mode == Mode::SpinningUp) {
            // The clamp lands exactly on kRunning, which the equality test below relies on.
            e.reading = std::min(e.reading + kSpinUp, kRunning);
            if (before <= kStarted && e.reading > kStarted) notes.push_back({e.name, Note("reading passes 8092 (", e.reading, ")")});
            if (e.reading == kRunning) {
                e.mode = Mode::Running;
                notes.push_back({e.name, Note("running at ", kRunning, "")});
            }
        } else if (e.mode == Mode::SpinningDown) {
            e.reading = std::max(e.reading - kSpinDown, 0.0);
            if (before > kStarted && e.reading <= kStarted) notes.push_back({e.name, Note("reading falls to 8092 or below (", e.reading, ")")});
            if (e.reading == 0) {
                e.mode = Mode::Stopped;
                notes.push_back({e.name, "stopped"});
            }
        }
    }
}

// The mode stays as it was: a spinning engine goes on from the new value, while a stopped or
// running one holds it.
void EngineModel::Adopt(std::uint32_t token, double value) {
    for (Engine& e : engines_) {
        if (e.token == token) e.reading = value;
    }
}

std::vector<EngineModel::Reading> EngineModel::readings() const {
    std::vector<Reading> out;
    for (const Engine& e : engines_) out.push_back({e.token, e.reading});
    return out;
}

}  // namespace bench
