// The fuel pump's delay and threshold: the module's logic and its tests read
// them from here, so a change is one edit.
#pragma once

namespace feedswitch {

constexpr double kRunningAbove = 8092.0;  // host variable 240, the engine's speed
constexpr double kSpoolDownDelay = 48.0;  // ticks

}  // namespace feedswitch
