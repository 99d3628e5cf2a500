// The messages between the page and the server. The page sends small JSON
// commands, an action's named by its verb (action.h) or the session's own
// (pause, step, speed, reload, save); each is checked whole (shape, type,
// names, ranges) before the target sees it. The server sends JSON ("hello";
// "state", whole with "full" on connecting and then at most one a tick with
// the tick and what changed: fields, each list's entries new or changed, the
// keys gone as "<list>Gone"; "timeline" with the new entries from an index
// (each as event_json.h makes it), from 0 when the timeline started over (a
// reload, the session's window moving on); "changed" with [index, entry]
// pairs for entries that grew in place; "error"; "scenario") and two binary
// frames: the panel picture, only when it changed, and the cockpit sound,
// only when it is not silent.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "target.h"

namespace bench::live {

// The largest command the page ever sends is well under this.
constexpr std::size_t kMaxCommandBytes = 4096;
constexpr std::size_t kMaxNameBytes = 64;

// A command is one of the panel's actions (action.h: its message type is the
// action's verb, as "host" for a reading) or one of the session's own.
enum class CommandType { kAct, kPause, kStep, kSpeed, kReload, kSave };

struct Command {
    CommandType type{};
    Action action;             // kAct; a click's pixel is the panel picture's
    double speed = 0;          // kSpeed: the factor
    bool on = false;           // kPause
};

// What a command is checked against: the panel as it stands.
struct PanelFacts {
    int width = 0, height = 0;
    std::vector<LiveGauge> gauges;
    std::vector<LiveVariable> variables;
    std::vector<LiveReading> readings;
};

// The speeds the pacing offers, as multiples of real time.
bool IsOfferedSpeed(double factor);

// Parses and checks one command; false and a message for the page when it is
// refused. The facts are asked for only once the text reads as a command
// that needs them (an action).
bool ParseCommand(const std::string& text, const std::function<PanelFacts()>& facts, Command& command, std::string& error);
bool ParseCommand(const std::string& text, const PanelFacts& panel, Command& command, std::string& error);

// The first byte of each binary frame the server sends.
constexpr std::uint8_t kPictureFrame = 'P';  // 'P' 0 0 0, u32 width, u32 height, width*height*3 RGB bytes
constexpr std::uint8_t kAudioFrame = 'A';    // 'A' 0 0 0, u32 rate, u32 tick, int16 mono samples
constexpr std::size_t kFrameHeaderBytes = 12;

std::string PictureFrame(int width, int height, const std::vector<std::uint8_t>& rgb);
std::string AudioFrame(std::uint32_t rate, int tick, const std::vector<std::int16_t>& samples);

}  // namespace bench::live
