// The software sound device, as tests and the bench watch and drive it:
// natively libvxrplatform, on win32 the drop-in dsound.dll that exports these
// controls by name for the test programs.
//
// The device has a clock that only the caller moves (AdvanceMilliseconds),
// natively always; the drop-in dsound.dll starts on the system's clock, as
// a program that knows nothing of these controls expects of a device, until
// TakeClock, AdvanceMilliseconds, EnableMixCapture or ResetSound takes it
// from where it stands. A playing buffer's cursor moves at its format's nAvgBytesPerSec (scaled by
// SetFrequency against nSamplesPerSec): a play once stops at the buffer's end
// with its position back at 0, a looping play wraps until stopped. Every
// DirectSound call can be made to fail through sim::FailCalls (platform/sim.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/abi.h"

namespace sim {

// The clock rate of SoundLogEntry::at_frame.
constexpr std::uint32_t kDeviceFrameRate = 44100;

// A buffer is known by its length in bytes, which names the wave it holds
// (every wave of a module has a length of its own), and by its identity: the
// IDirectSoundBuffer pointer that CreateSoundBuffer or DuplicateSoundBuffer
// handed out.
enum class SoundAction { Play, Stop, Ended, Lost, Released, DeviceReleased };

struct SoundLogEntry {
    SoundAction action;
    std::uint32_t buffer_bytes;  // 0 for DeviceReleased
    std::uint32_t flags;         // the play flags, for Play
    std::uint64_t at_frame;      // device clock, in frames of kDeviceFrameRate
    const void* buffer;          // the buffer (for DeviceReleased: the device)
};

// Everything that happened, in order: a Play that started a stopped buffer,
// a Stop of a playing buffer, a play once reaching its end, a buffer lost, a
// buffer's last reference released, a device's last reference released.
VXR_SIM_API const std::vector<SoundLogEntry>& SoundLog();
VXR_SIM_API void ClearSoundLog();

struct PlayingSound {
    std::uint32_t buffer_bytes;
    bool looping;
    std::uint32_t position;      // play cursor in bytes
    const void* buffer;
};
// The buffers sounding now, oldest buffer first.
VXR_SIM_API std::vector<PlayingSound> Playing();

// Everything about one live buffer.
struct BufferState {
    const void* buffer;
    std::uint32_t buffer_bytes;
    std::uint32_t flags;         // DSBCAPS_* it was made with
    bool playing;
    bool looping;
    bool lost;
    std::uint32_t position;
    std::int32_t pan;
    std::int32_t volume;
    std::uint32_t frequency;
    int references;              // over all its interfaces
    bool duplicate;              // made by DuplicateSoundBuffer
};
// Every live buffer, in the order they were made.
VXR_SIM_API std::vector<BufferState> Buffers();
// One live buffer; false when `buffer` is not one.
VXR_SIM_API bool FindBuffer(const void* buffer, BufferState* state);
// A copy of a live buffer's sample memory (shared with its duplicates);
// empty when `buffer` is not one. A new buffer holds whatever was there
// until it is written, as on Windows.
VXR_SIM_API std::vector<std::uint8_t> BufferContents(const void* buffer);

// From now on the device clock moves only by AdvanceMilliseconds.
VXR_SIM_API void TakeClock();
// Moves the device clock on; play-once buffers stop at their end.
VXR_SIM_API void AdvanceMilliseconds(double milliseconds);
// The device clock, in milliseconds since the last ResetSound.
VXR_SIM_API double ClockMilliseconds();

// Makes every live buffer lost: it stops, and its memory is taken (the
// contents are scrambled; Restore gives memory back but not the samples).
VXR_SIM_API void LoseAllBuffers();
// Makes one buffer lost; false when `buffer` is not a live buffer.
VXR_SIM_API bool LoseBuffer(const void* buffer);

// From now on Lock answers with two regions, the first one `first_bytes`
// long (when the lock is longer than that), instead of one. 0 restores one
// region. The regions are separate blocks, written back at Unlock.
VXR_SIM_API void SetLockSplit(std::uint32_t first_bytes);

struct SoundCounts {
    int devices;          // live IDirectSound objects
    int buffers;          // live buffer objects (any interface still referenced), primary ones too
    int references;       // outstanding references on devices and buffers
    int interfaces3d;     // of those, references held through a buffer's 3D interface
};
VXR_SIM_API SoundCounts LiveSoundObjects();

// What the device was asked, in order, since the last ClearAsked or
// ResetSound: the values the sound code hands DirectSound, which no result
// shows (a level or an interface that is also accepted, a description flag).
struct CooperativeLevelAsked {
    const void* window;
    std::uint32_t level;
};
VXR_SIM_API std::vector<CooperativeLevelAsked> CooperativeLevelsAsked();
struct BufferAsked {
    std::uint32_t size;          // the description's dwSize
    std::uint32_t flags;         // its dwFlags
    std::uint32_t buffer_bytes;
};
VXR_SIM_API std::vector<BufferAsked> BuffersAsked();
// The interface id of every QueryInterface on a buffer, as
// "{279AFA86-4981-11CE-A521-0020AF0BE560}".
VXR_SIM_API std::vector<std::string> InterfacesAsked();
VXR_SIM_API void ClearAsked();

// Whether DirectSoundCreate finds a device (true by default); without one,
// the enumeration lists nothing.
VXR_SIM_API void SetSoundDevicePresent(bool present);

// Mixes what plays, as the device clock advances, into 16-bit mono PCM at
// the given rate (for the bench's WAV output). Volume applies; pan does not.
VXR_SIM_API void EnableMixCapture(std::uint32_t sample_rate);
// The samples mixed since the last call (or since EnableMixCapture).
VXR_SIM_API std::vector<std::int16_t> TakeMixedSamples();
VXR_SIM_API void DisableMixCapture();

// Back to the state at load: every device and buffer still alive is
// destroyed, the log is cleared, the clock is 0, one-region locks, a device
// present, no mix capture, nothing asked. For test isolation; faults are sim::ClearFaults.
VXR_SIM_API void ResetSound();

// The controls a watcher of whole runs needs, as one table behind one C
// export: a program that finds the device at run time (the win32 bench, which
// must also start with Wine's own dsound.dll, which has no such export) looks
// it up by name instead of importing the controls.
struct WatchControls {
    const std::vector<SoundLogEntry>& (*sound_log)();
    void (*clear_sound_log)();
    void (*advance_milliseconds)(double milliseconds);
    void (*enable_mix_capture)(std::uint32_t sample_rate);
    std::vector<std::int16_t> (*take_mixed_samples)();
    void (*reset_sound)();
};

}  // namespace sim

// The table's export, by this name on both targets.
#define VXR_WATCH_CONTROLS_EXPORT "VxrWatchControls"
extern "C" VXR_SIM_API const sim::WatchControls* VxrWatchControls();
