// Under Wine with Wine's own DirectSound the bench cannot see into the
// device: this watcher sees no sounds (they are heard in the WAV that the
// Wine run script captures).
#include "bench/core/sound_watch.h"

namespace bench {

namespace {

class NoSoundWatch final : public SoundWatch {
public:
    bool SeesSounds() const override { return false; }
    void Reset() override {}
    void LearnWaves(const host::Panel&) override {}
    void AdvanceTick() override {}
    void Drain(int, std::vector<SoundEvent>&) override {}
    std::vector<std::int16_t> TakeMixedSamples() override { return {}; }
    std::uint32_t MixRate() const override { return 0; }
};

}  // namespace

std::unique_ptr<SoundWatch> MakeNoSoundWatch() { return std::make_unique<NoSoundWatch>(); }

}  // namespace bench
