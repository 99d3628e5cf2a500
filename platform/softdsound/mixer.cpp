// The mixer: the device clock moves every playing buffer's cursor on, ends
// plays once at their end, and (when capture is on) mixes what plays into
// 16-bit mono at the capture rate through a limiter.
#include <algorithm>
#include <cmath>

#include "formats/little_endian.h"
#include "softdsound.h"

namespace softdsound {

// One sample of a buffer at a byte position, as a 16-bit value, first channel.
int SampleAt(const Buffer* b, double position) {
    DWORD at = static_cast<DWORD>(position);
    at -= at % b->format.wave.nBlockAlign;
    const WORD bits = b->format.wave.wBitsPerSample;
    if (!b->pcm || (bits != 8 && bits != 16)) return 0;  // heard as silence
    if (at + (bits / 8) > b->bytes) return 0;
    const std::uint8_t* p = b->memory.get() + at;
    if (bits == 8) return (static_cast<int>(p[0]) - 128) * 256;
    return static_cast<std::int16_t>(vxr::ReadLe16(p));
}

// The mix never clips: where overlapping sounds would pass the ceiling, the
// limiter's gain drops at once to what keeps that sample under it, then comes
// back to 1 over kLimiterReleaseMs. Plain double arithmetic, which both
// targets compute alike (SSE), so that the two mixes are the same bytes.
constexpr double kMixCeiling = 29000;  // just under -1 dBFS (29204)
constexpr double kLimiterReleaseMs = 50;

std::int16_t Limit(State& s, int sample) {
    s.mix_gain = std::min(1.0, s.mix_gain + 1000.0 / (kLimiterReleaseMs * s.mix_rate));
    const double size = std::abs(static_cast<double>(sample));
    if (size * s.mix_gain > kMixCeiling) s.mix_gain = kMixCeiling / size;
    return static_cast<std::int16_t>(static_cast<double>(sample) * s.mix_gain);  // toward 0: within the ceiling
}

// The number of output frames whose time is before `ms`. The clock is a sum
// of tick lengths that are not whole in binary (1000/18 ms): a frame due at
// the very end of a tick would otherwise fall into it by a rounding error,
// and a run's mix be a sample longer than the run.
std::uint64_t FramesBefore(double ms, std::uint32_t rate) {
    constexpr double kTolerance = 1e-6;  // of a frame; far above the clock's error, far below a frame
    return static_cast<std::uint64_t>(std::max(0.0, std::ceil(ms * rate / 1000.0 - kTolerance)));
}

}  // namespace softdsound

namespace sim {

using softdsound::Buffer;
using softdsound::FramesBefore;
using softdsound::Limit;
using softdsound::Log;
using softdsound::SampleAt;
using softdsound::S;
using softdsound::State;

void AdvanceMilliseconds(double ms) {
    if (!(ms > 0)) return;
    State& s = S();
    const double t0 = s.clock_ms;
    const double t1 = t0 + ms;

    // Output frames whose time falls in [t0, t1).
    std::vector<int> mix;
    std::uint64_t first_frame = s.mix_next;
    if (s.mix_rate != 0) {
        const std::uint64_t end = std::max(s.mix_next, FramesBefore(t1, s.mix_rate));
        mix.assign(end - s.mix_next, 0);
        s.mix_next = end;
    }

    struct Ending {
        double at;
        Buffer* buffer;
    };
    std::vector<Ending> endings;
    for (Buffer* b : s.buffers) {
        if (!b->playing) continue;
        const double rate = b->BytesPerMillisecond();
        if (!mix.empty()) {
            const double gain = std::pow(10.0, b->volume / 2000.0);
            for (std::size_t i = 0; i < mix.size(); ++i) {
                double t = static_cast<double>(first_frame + i) * 1000.0 / s.mix_rate - t0;
                double pos = b->cursor + t * rate;
                if (pos >= b->bytes) {
                    if (!b->looping) break;
                    pos = std::fmod(pos, b->bytes);
                }
                mix[i] += static_cast<int>(SampleAt(b, pos) * gain);
            }
        }
        const double step = ms * rate;
        if (b->looping) {
            b->cursor = std::fmod(b->cursor + step, b->bytes);
        } else if (b->cursor + step >= b->bytes) {
            endings.push_back({t0 + (b->bytes - b->cursor) / rate, b});
            b->playing = false;
            b->cursor = 0;
        } else {
            b->cursor += step;
        }
    }
    std::stable_sort(endings.begin(), endings.end(), [](const Ending& a, const Ending& b) { return a.at < b.at; });
    for (const Ending& e : endings) Log(SoundAction::Ended, e.buffer, 0, e.at);
    for (int v : mix) s.mixed.push_back(Limit(s, v));
    s.clock_ms = t1;
}

void EnableMixCapture(std::uint32_t sample_rate) {
    State& s = S();
    s.mix_rate = sample_rate;
    s.mixed.clear();
    s.mix_gain = 1;
    s.mix_next = sample_rate == 0 ? 0 : FramesBefore(s.clock_ms, sample_rate);
}

std::vector<std::int16_t> TakeMixedSamples() {
    std::vector<std::int16_t> out;
    out.swap(S().mixed);
    return out;
}

void DisableMixCapture() { EnableMixCapture(0); }

}  // namespace sim
