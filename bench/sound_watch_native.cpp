// The native bench sees inside the software sound device (platform/sim_sound.h):
// its log of plays and stops, and its mix of what sounds.
#include <map>
#include <utility>

#include "bench/sound_watch.h"
#include "host/panel.h"
#include "platform/resources.h"
#include "platform/sim_sound.h"
#include "sound/wave.h"

namespace bench {

namespace {

constexpr std::uint32_t kMixRate = 22050;

class DeviceSoundWatch final : public SoundWatch {
public:
    bool SeesSounds() const override { return true; }

    void Reset() override {
        sim::ClearSoundLog();
        sim::EnableMixCapture(kMixRate);
        wave_names_.clear();
        buffer_owner_.clear();
    }

    // The device's log names a buffer by its length, which is the length of
    // the wave's samples; each wave of a module has a length of its own.
    void LearnWaves(const host::Panel& panel) override {
        const auto rcdata = reinterpret_cast<std::uintptr_t>(RT_RCDATA);
        for (const auto& gauge : panel.gauges()) {
            const auto* dir = reinterpret_cast<const vxr::NativeResourceDirectory*>(gauge->module());
            for (std::uint32_t k = 0; dir != nullptr && k < dir->count; ++k) {
                const vxr::NativeResource& res = dir->entries[k];
                if (res.type != rcdata || res.name == nullptr) continue;
                DWORD bytes = 0;
                if (WaveImageParse(res.bytes, res.size, nullptr, nullptr, &bytes) == 1) {
                    wave_names_[{gauge->index(), bytes}] = res.name;
                }
            }
        }
    }

    void AdvanceTick() override { sim::AdvanceMilliseconds(host::kMillisecondsPerTick); }

    void Drain(int gauge, std::vector<SoundEvent>& out) override {
        for (const sim::SoundLogEntry& e : sim::SoundLog()) {
            if (e.action == sim::SoundAction::Play && gauge >= 0) buffer_owner_[e.buffer] = gauge;
            const auto owner = buffer_owner_.find(e.buffer);
            if (owner == buffer_owner_.end()) continue;
            SoundEvent event{SoundEvent::Kind::Start, owner->second, Name(owner->second, e.buffer_bytes), e.buffer};
            switch (e.action) {
                case sim::SoundAction::Play:
                    event.kind = (e.flags & DSBPLAY_LOOPING) != 0 ? SoundEvent::Kind::StartLooping : SoundEvent::Kind::Start;
                    break;
                case sim::SoundAction::Stop: event.kind = SoundEvent::Kind::Stop; break;
                case sim::SoundAction::Ended: event.kind = SoundEvent::Kind::End; break;
                case sim::SoundAction::Lost: event.kind = SoundEvent::Kind::Lost; break;
                case sim::SoundAction::Released: event.kind = SoundEvent::Kind::Released; break;
                case sim::SoundAction::DeviceReleased: continue;
            }
            // A released buffer is gone; its address may come back as another's.
            if (event.kind == SoundEvent::Kind::Released) buffer_owner_.erase(owner);
            out.push_back(std::move(event));
        }
        sim::ClearSoundLog();
    }

    std::vector<std::int16_t> TakeMixedSamples() override { return sim::TakeMixedSamples(); }
    std::uint32_t MixRate() const override { return kMixRate; }

private:
    std::string Name(int gauge, std::uint32_t bytes) const {
        const auto named = wave_names_.find({gauge, bytes});
        return named != wave_names_.end() ? named->second : std::to_string(bytes) + "-byte sound";
    }

    std::map<std::pair<int, std::uint32_t>, std::string> wave_names_;  // (gauge, sample bytes) -> wave name
    std::map<const void*, int> buffer_owner_;
};

}  // namespace

std::unique_ptr<SoundWatch> MakeSoundWatch() { return std::make_unique<DeviceSoundWatch>(); }

}  // namespace bench
