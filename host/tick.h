// The host's clock: the tick counter (host variable 1) counts this many
// ticks a second. Every layer above takes its figure from here.
#pragma once

#include <cstdint>

namespace host {

constexpr int kTicksPerSecond = 18;
constexpr double kMillisecondsPerTick = 1000.0 / kTicksPerSecond;
constexpr std::uint32_t kTickToken = 1;

}  // namespace host
