// The lamp's threshold: the module's logic and its tests read it from here,
// so a change is one edit.
#pragma once

namespace warnlamp {

constexpr float kReadingLimit = 328.0f;  // host variable 241, compared as a float

}  // namespace warnlamp
