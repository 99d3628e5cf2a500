// The mixer: the device clock moves every playing buffer's cursor on, ends
// plays once at their end, signals the notifications passed, and (when
// capture is on) mixes what plays into 16-bit mono at the capture rate
// through a limiter. Until a control takes the clock (drop-in dll only) it
// follows the system's, caught up whenever a buffer is asked or told.
#include <algorithm>
#include <chrono>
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

std::int16_t Limit(State& s, int sample, double release_per_frame) {
    s.mix_gain = std::min(1.0, s.mix_gain + release_per_frame);
    const double size = std::abs(static_cast<double>(sample));
    if (size * s.mix_gain > kMixCeiling) s.mix_gain = kMixCeiling / size;
    return static_cast<std::int16_t>(static_cast<double>(sample) * s.mix_gain);  // toward 0: within the ceiling
}

// Appends the limited frames to the capture. At full gain a frame within the
// ceiling passes as it is (Limit would leave it and the gain unchanged), and
// silence is the zeros the capture grows by.
void AppendLimited(State& s, const std::vector<int>& sums, bool silent) {
    const std::size_t at = s.mixed.size();
    s.mixed.resize(at + sums.size());
    if (silent && s.mix_gain == 1.0) return;
    std::int16_t* out = s.mixed.data() + at;
    const double release_per_frame = 1000.0 / (kLimiterReleaseMs * s.mix_rate);
    for (std::size_t i = 0; i < sums.size(); ++i) {
        const int v = sums[i];
        if (s.mix_gain == 1.0 && v <= kMixCeiling && v >= -kMixCeiling) {
            out[i] = static_cast<std::int16_t>(v);
        } else {
            out[i] = Limit(s, v, release_per_frame);
        }
    }
}

// The number of output frames whose time is before `ms`. The clock is a sum
// of tick lengths that are not whole in binary (1000/18 ms): a frame due at
// the very end of a tick would otherwise fall into it by a rounding error,
// and a run's mix be a sample longer than the run.
std::uint64_t FramesBefore(double ms, std::uint32_t rate) {
    constexpr double kTolerance = 1e-6;  // of a frame; far above the clock's error, far below a frame
    return static_cast<std::uint64_t>(std::max(0.0, std::ceil(ms * rate / 1000.0 - kTolerance)));
}

void CatchUp() {
    State& s = S();
    if (s.clock_taken) return;
    const double now = std::chrono::duration<double, std::milli>(
                           std::chrono::steady_clock::now().time_since_epoch()).count();
    if (s.system_ms >= 0 && now > s.system_ms) Advance(now - s.system_ms);
    s.system_ms = now;
}

void Advance(double ms) {
    if (!(ms > 0)) return;
    State& s = S();
    const double t0 = s.clock_ms;
    const double t1 = t0 + ms;

    // Output frames whose time falls in [t0, t1).
    std::vector<int>& mix = s.mix_sums;
    mix.clear();
    bool silent = true;  // no buffer added to the frames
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
            silent = false;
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
            // Each whole lap passes every offset; then the rest of the way.
            const double laps = std::floor((b->cursor + step) / b->bytes);
            if (laps >= 1) {
                b->Signal(b->cursor, b->bytes, false);
                if (laps >= 2) b->Signal(0, b->bytes, false);
                b->cursor = std::fmod(b->cursor + step, b->bytes);
                b->Signal(0, b->cursor, false);
            } else {
                b->Signal(b->cursor, b->cursor + step, false);
                b->cursor += step;
            }
        } else if (b->cursor + step >= b->bytes) {
            endings.push_back({t0 + (b->bytes - b->cursor) / rate, b});
            b->Signal(b->cursor, b->bytes, true);
            b->playing = false;
            b->cursor = 0;
        } else {
            b->Signal(b->cursor, b->cursor + step, false);
            b->cursor += step;
        }
    }
    std::stable_sort(endings.begin(), endings.end(), [](const Ending& a, const Ending& b) { return a.at < b.at; });
    for (const Ending& e : endings) Log(sim::SoundAction::Ended, e.buffer, 0, e.at);
    if (s.mix_rate != 0) AppendLimited(s, mix, silent);
    s.clock_ms = t1;
}

}  // namespace softdsound

namespace sim {

using softdsound::S;
using softdsound::State;

void TakeClock() { S().clock_taken = true; }

void AdvanceMilliseconds(double ms) {
    TakeClock();
    softdsound::Advance(ms);
}

void EnableMixCapture(std::uint32_t sample_rate) {
    TakeClock();
    State& s = S();
    s.mix_rate = sample_rate;
    s.mixed.clear();
    s.mix_gain = 1;
    s.mix_next = sample_rate == 0 ? 0 : softdsound::FramesBefore(s.clock_ms, sample_rate);
}

std::vector<std::int16_t> TakeMixedSamples() {
    std::vector<std::int16_t> out;
    out.swap(S().mixed);
    return out;
}

void DisableMixCapture() { EnableMixCapture(0); }

}  // namespace sim
