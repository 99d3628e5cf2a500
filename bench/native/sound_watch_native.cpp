// Natively the software sound device is part of the platform layer: its
// controls are always there.
#include "bench/core/sound_watch.h"
#include "platform/sim_sound.h"

namespace bench {

const sim::WatchControls* FindWatchControls() { return VxrWatchControls(); }

}  // namespace bench
