// The default engine model: what the simulator would do with the starter's
// and the fuel pump's key events. Each engine's speed reading lives on its
// own host variable; the model moves it by whole steps, once a tick, so that
// every target computes the same readings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/core/event.h"

namespace bench {

// The engine readings the model drives: host variables of the engines' speeds.
constexpr std::uint32_t kEngine4Token = 240;
constexpr std::uint32_t kEngine2Token = 170;
constexpr bool IsEngineReading(std::uint32_t token) { return token == kEngine4Token || token == kEngine2Token; }

// What the model did, for the timeline: a kind of the engine's own
// (kEngineSpinsUp ... kEngineStopped) with the key or the reading it names.
struct EngineNote {
    std::string engine;  // "engine4", "engine2"
    EventKind kind;
    std::uint32_t key = 0;
    double reading = 0;
};

class EngineModel {
public:
    static constexpr double kRunning = 9000;   // steady reading of a running engine
    static constexpr double kSpinUp = 120;     // per tick while the starter turns it (past 8092 in 68 ticks)
    static constexpr double kSpinDown = 60;    // per tick once fuel or starter is cut
    static constexpr double kStarted = 8092;   // the reading the switches take as running

    EngineModel();

    // A key event that a gauge sent in this tick.
    void OnKey(std::uint32_t event, std::vector<EngineNote>& notes);
    // Moves every reading one tick on; call at the start of a tick.
    void Step(std::vector<EngineNote>& notes);

    // Takes a reading the scenario set while the model was off; the engine
    // keeps its mode, and moves on from there.
    void Adopt(std::uint32_t token, double value);

    struct Reading {
        std::uint32_t token;
        double value;
    };
    std::vector<Reading> readings() const;

private:
    enum class Mode { Stopped, SpinningUp, Running, SpinningDown };
    struct Engine {
        std::string name;
        std::uint32_t token;
        std::uint32_t roar_key;
        std::uint32_t cancel_key;
        std::uint32_t fuel_cut_key;  // 0: no fuel pump on this engine's panel
        Mode mode = Mode::Stopped;
        double reading = 0;
    };
    std::vector<Engine> engines_;
};

}  // namespace bench
