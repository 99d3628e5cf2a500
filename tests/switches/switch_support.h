// What the switch tests share: the host tick in sound time, and the sound
// layer's log read back as "+CLICK" (started), "+ROAR~" (started looping)
// and "-ROAR" (a sounding buffer stopped).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#if !defined(_WIN32)
#include "platform/sim_sound.h"
#endif

namespace switches {

// A timeline cell that leaves the value as the row before set it.
constexpr int kKeep = std::numeric_limits<int>::min();
constexpr double kKeepReading = std::numeric_limits<double>::quiet_NaN();
// A named variable that no update wrote.
constexpr std::int32_t kUnwritten = -12345;
// A column value meaning the update writes nothing there.
constexpr int kNothing = kKeep + 1;

constexpr double kMillisecondsPerTick = 1000.0 / 18.0;
// Two clicks within one tick come this far apart, so that the first click
// sound has ended when the second starts.
constexpr double kMillisecondsBetweenClicks = 25.0;

// Each wave is known to the sound layer by its length in bytes.
inline const char* SoundName(std::uint32_t bytes) {
    switch (bytes) {
        case 438: return "CLICK";
        case 312494: return "DOWN";
        case 352590: return "SPOOL";
        case 70824: return "ROAR";
    }
    return "?";
}

inline void AdvanceSound(double milliseconds) {
#if !defined(_WIN32)
    sim::AdvanceMilliseconds(milliseconds);
#else
    (void)milliseconds;
#endif
}

inline void ClearSounds() {
#if !defined(_WIN32)
    sim::ClearSoundLog();
#endif
}

// Starts and stops since the last ClearSounds, in order. A sound that ends
// by itself is the sound layer's affair and is not listed.
inline std::string SoundsHeard() {
    std::string heard;
#if !defined(_WIN32)
    for (const sim::SoundLogEntry& e : sim::SoundLog()) {
        if (e.action != sim::SoundAction::Play && e.action != sim::SoundAction::Stop) continue;
        if (!heard.empty()) heard += ' ';
        heard += e.action == sim::SoundAction::Play ? '+' : '-';
        heard += SoundName(e.buffer_bytes);
        if (e.action == sim::SoundAction::Play && (e.flags & 1u) != 0) heard += '~';
    }
#endif
    return heard;
}

// Whether this target can watch sounds (natively only; under Wine the real
// DirectSound plays them unseen).
constexpr bool kHearsSounds =
#if !defined(_WIN32)
    true;
#else
    false;
#endif

}  // namespace switches
