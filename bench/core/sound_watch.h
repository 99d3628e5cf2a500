// How the bench watches the sounds a panel plays: one small interface, so
// that the core has no target-specific code for sound.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {
class Panel;
}
namespace sim {
struct WatchControls;
}

namespace bench {

struct SoundEvent {
    // Released: the buffer's last reference went, which silences it if it plays.
    enum class Kind { Start, StartLooping, Stop, End, Lost, Released };
    Kind kind;
    int gauge;             // the gauge whose sound it is
    std::string name;      // the wave's resource name, or "N-byte sound"
    const void* buffer;    // which buffer: a stop names the buffer its start did
};

class SoundWatch {
public:
    virtual ~SoundWatch() = default;

    // Whether this watcher sees sounds at all (else its Drain finds nothing).
    virtual bool SeesSounds() const = 0;
    // Before a panel loads: forget the last one; start mixing.
    virtual void Reset() = 0;
    // After its gauges are installed: learn the names of their waves.
    virtual void LearnWaves(const host::Panel& panel) = 0;
    // Moves the sound device's clock one tick on.
    virtual void AdvanceTick() = 0;
    // What the device did since the last call. `gauge` is the gauge whose
    // routine just ran (it made any play); -1 between routines.
    virtual void Drain(int gauge, std::vector<SoundEvent>& out) = 0;
    // The cockpit's mix since the last call, 16-bit mono at MixRate(); empty
    // when this watcher cannot hear it.
    virtual std::vector<std::int16_t> TakeMixedSamples() = 0;
    virtual std::uint32_t MixRate() const = 0;
};

// The software sound device's controls, where that device plays (natively
// always; on win32 when the dsound.dll loaded is ours): null where it does not.
// One file a target: sound_watch_native.cpp, sound_watch_win32.cpp.
const sim::WatchControls* FindWatchControls();

// The software sound device's watcher where that device plays (natively
// always; on win32 when the dsound.dll loaded is ours), else MakeNoSoundWatch.
std::unique_ptr<SoundWatch> MakeSoundWatch();
// A watcher that sees nothing: Wine's own DirectSound plays (heard in the WAV
// that the Wine run script captures).
std::unique_ptr<SoundWatch> MakeNoSoundWatch();

}  // namespace bench
