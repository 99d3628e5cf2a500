// The starter's delays and thresholds: the module's logic and its tests
// read them from here, so a change is one edit.
#pragma once

namespace crankswitch {

// Engine readings, as host variable 240 (170 for engine 2) gives them.
constexpr double kRunningAbove = 8092.0;
constexpr double kSoundsStopBelow = 5000.0;  // a cancel stops the start sounds only below this

// In ticks.
constexpr double kReleaseDelay = 9.0;
constexpr double kRoarDelay = 102.0;
constexpr double kSpoolDownDelay = 48.0;

}  // namespace crankswitch
