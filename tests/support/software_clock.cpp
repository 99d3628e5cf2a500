// A test that watches the software device under Wine drives the device's
// clock from its start: the drop-in dll would otherwise follow the system's
// clock until the test's first control, and cursors would move by real time.
#include "platform/sim_sound.h"

namespace {
[[maybe_unused]] const bool clock_taken = (sim::TakeClock(), true);
}  // namespace
