// The native software sound device, as tests and the bench watch and drive
// it. Native target only.
#pragma once

#include <cstdint>
#include <vector>

#define VXR_SIM_API __attribute__((visibility("default")))

namespace sim {

// A buffer is known by its length in bytes, which names the wave it holds
// (every wave of a module has a length of its own).
enum class SoundAction { Play, Stop, Ended, Lost, Released };

struct SoundLogEntry {
    SoundAction action;
    std::uint32_t buffer_bytes;
    std::uint32_t flags;        // the play flags, for Play
    std::uint64_t at_frame;     // device clock, in frames of its mix rate
    const void* buffer;         // identity of the buffer object
};

// Everything that happened to buffers, in order: a Play that started a
// buffer, a Stop of a playing buffer, a play-once buffer reaching its end,
// a buffer lost, a buffer's last reference released.
VXR_SIM_API const std::vector<SoundLogEntry>& SoundLog();
VXR_SIM_API void ClearSoundLog();

struct PlayingSound {
    std::uint32_t buffer_bytes;
    bool looping;
    std::uint32_t position;     // play cursor in bytes
    const void* buffer;
};
// The buffers sounding now.
VXR_SIM_API std::vector<PlayingSound> Playing();

// Moves the device clock on; play-once buffers stop at their end.
VXR_SIM_API void AdvanceMilliseconds(double milliseconds);

// Makes every live buffer lost (its memory taken by the device).
VXR_SIM_API void LoseAllBuffers();

struct SoundCounts {
    int devices;          // live IDirectSound objects
    int buffers;          // live buffer objects (any interface still referenced)
    int references;       // outstanding references on devices and buffers
};
VXR_SIM_API SoundCounts LiveSoundObjects();

// Whether DirectSoundCreate finds a device (true by default).
VXR_SIM_API void SetSoundDevicePresent(bool present);

// Mixes what has played since the last call into 16-bit mono PCM at the
// given rate, as the device clock advanced (for the bench's WAV output).
VXR_SIM_API void EnableMixCapture(std::uint32_t sample_rate);
VXR_SIM_API std::vector<std::int16_t> TakeMixedSamples();

}  // namespace sim
