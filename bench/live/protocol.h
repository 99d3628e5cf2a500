// The messages between the page and the server. The page sends small JSON
// commands; each is checked whole (shape, type, names, ranges) before the
// target sees it. The server sends JSON ("hello"; "state" every tick;
// "timeline" with the new lines from an index, from 0 when the panel started
// afresh; "changed" with [index, line] pairs for lines that grew in place;
// "error"; "scenario") and two binary frames: the panel picture, only when it
// changed, and the cockpit sound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "target.h"

namespace bench::live {

// The largest command the page ever sends is well under this.
constexpr std::size_t kMaxCommandBytes = 4096;
constexpr std::size_t kMaxNameBytes = 64;

enum class CommandType { kClick, kWrite, kReading, kEngine, kPause, kStep, kSpeed, kKill, kInstall, kReload, kSave };

struct Command {
    CommandType type{};
    int x = 0, y = 0;          // click: a panel pixel
    std::string name;          // write: the variable; kill, install: the gauge alias
    std::int32_t value = 0;    // write
    std::uint32_t token = 0;   // reading
    double number = 0;         // reading: the value; speed: the factor
    bool on = false;           // engine, pause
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

// Parses and checks one command; false and a message for the page when it is refused.
bool ParseCommand(const std::string& text, const PanelFacts& panel, Command& command, std::string& error);

// The first byte of each binary frame the server sends.
constexpr std::uint8_t kPictureFrame = 'P';  // 'P' 0 0 0, u32 width, u32 height, width*height*3 RGB bytes
constexpr std::uint8_t kAudioFrame = 'A';    // 'A' 0 0 0, u32 rate, u32 tick, int16 mono samples
constexpr std::size_t kFrameHeaderBytes = 12;

std::string PictureFrame(int width, int height, const std::vector<std::uint8_t>& rgb);
std::string AudioFrame(std::uint32_t rate, int tick, const std::vector<std::int16_t>& samples);

}  // namespace bench::live
