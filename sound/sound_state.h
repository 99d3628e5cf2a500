// The module-wide state of the sound system, one of each per module (the
// library is linked into every module that makes sound).
#pragma once

#include "sound/sound.h"
#include "sound/sound_object.h"

namespace sound {

// Null while closed: there is no device.
extern IDirectSound* g_device;
// The table the open device's objects were loaded for, null while closed.
extern SoundTable g_open_table;

}  // namespace sound
