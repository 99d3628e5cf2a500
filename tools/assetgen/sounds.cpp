// Synthesis of the switch click and the engine and starter sounds.
//
// The engine sounds share one voice: a turbine whine (a fundamental with
// a few harmonics), a second tone geared to it, a low rumble, a broad
// combustion roar and a band of air rush that follows the rotor speed.
// Each sound drives the voice with its own speed and level curves.
#include <algorithm>
#include <functional>

#include "assetgen.h"
#include "detmath.h"

namespace assetgen {
namespace {

using Signal = std::vector<double>;
constexpr double kFs = kSampleRate;
constexpr double kNyquistGuard = 10000.0;  // partials above this are left out

double Db(double db) { return dm::pow(10.0, db / 20.0); }
double Bump(double t, double t0, double width) {
    const double u = (t - t0) / width;
    return dm::exp(-u * u);
}

// Second-order section after the well-known cookbook formulas.
struct Biquad {
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;

    enum Kind { kLowpass, kHighpass, kBandpass };
    void Set(Kind kind, double hz, double q) {
        const double w = hz / kFs;  // cycles per sample
        const double cw = dm::cos2pi(w), sw = dm::sin2pi(w);
        const double alpha = sw / (2.0 * q);
        const double a0 = 1.0 + alpha;
        switch (kind) {
            case kLowpass:
                b0 = b2 = (1.0 - cw) / 2.0;
                b1 = 1.0 - cw;
                break;
            case kHighpass:
                b0 = b2 = (1.0 + cw) / 2.0;
                b1 = -(1.0 + cw);
                break;
            case kBandpass:
                b0 = alpha;
                b1 = 0.0;
                b2 = -alpha;
                break;
        }
        b0 /= a0;
        b1 /= a0;
        b2 /= a0;
        a1 = -2.0 * cw / a0;
        a2 = (1.0 - alpha) / a0;
    }
    static Biquad Make(Kind kind, double hz, double q) {
        Biquad f;
        f.Set(kind, hz, q);
        return f;
    }
    double operator()(double x) {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

Signal White(dm::Rng& rng, size_t n) {
    Signal s(n);
    for (double& v : s) v = rng.bipolar();
    return s;
}

// Runs the filters over the signal. A periodic signal is filtered as the
// loop it is: the filters run over it three times and the last period is
// kept, by which time their start-up has died away (to well below one
// part in 10^8 for every filter used here), so the result is periodic too.
Signal Filter(Signal s, std::vector<Biquad> chain, bool periodic = false) {
    const int passes = periodic ? 3 : 1;
    Signal out(s.size());
    for (int pass = 0; pass < passes; ++pass)
        for (size_t i = 0; i < s.size(); ++i) {
            double v = s[i];
            for (Biquad& f : chain) v = f(v);
            out[i] = v;
        }
    return out;
}

double Rms(const Signal& s, size_t begin, size_t end) {
    double e = 0;
    for (size_t i = begin; i < end; ++i) e += s[i] * s[i];
    return std::sqrt(e / static_cast<double>(end - begin));
}
double Peak(const Signal& s) {
    double p = 0;
    for (double v : s) p = std::max(p, std::abs(v));
    return p;
}
Signal& ToUnitRms(Signal& s) {
    const double r = Rms(s, 0, s.size());
    for (double& v : s) v /= r;
    return s;
}

// Raised-cosine fades at both ends; then the mean is taken out in the shape
// of the fade envelope, so the ends stay at exactly zero.
void FadeAndCentre(Signal& s, double fadeInSeconds, double fadeOutSeconds) {
    const size_t n = s.size();
    const size_t in = static_cast<size_t>(fadeInSeconds * kFs), out = static_cast<size_t>(fadeOutSeconds * kFs);
    Signal env(n, 1.0);
    for (size_t i = 0; i < n; ++i) {
        if (i < in) env[i] *= 0.5 - 0.5 * dm::cos2pi(0.5 * static_cast<double>(i) / in);
        if (i + out >= n) env[i] *= 0.5 - 0.5 * dm::cos2pi(0.5 * static_cast<double>(n - 1 - i) / out);
    }
    double sum = 0, weight = 0;
    for (size_t i = 0; i < n; ++i) {
        s[i] *= env[i];
        sum += s[i];
        weight += env[i];
    }
    const double mean = sum / weight;
    for (size_t i = 0; i < n; ++i) s[i] -= mean * env[i];
}

// Scales the sound so that the stretch [begin, end) has the given RMS
// level, unless that would lift the peak above the ceiling.
void Level(Signal& s, size_t begin, size_t end, double rmsDb, double ceilingDb) {
    double gain = Db(rmsDb) / Rms(s, begin, end);
    gain = std::min(gain, Db(ceilingDb) / Peak(s));
    for (double& v : s) v *= gain;
}

// The engine sounds sit at one common loudness, so that a roar handing
// over to a run-down does not jump in level.
constexpr double kEngineRmsDb = -15.0;
constexpr double kCeilingDb = -1.5;

// ---- the engine voice --------------------------------------------------------

struct Controls {
    double whineHz;    // whine fundamental
    double whine;      // its level
    double toneRatio;  // second tone's frequency as a multiple of the whine's
    double tone;
    double rumble;
    double roar;
    double rushHz;     // centre of the air-rush band
    double rush;
    double throbHz;    // slow beat of the rumble
    double throb;
};

Signal EngineVoice(size_t n, uint64_t seed, const std::function<Controls(double)>& at) {
    dm::Rng rng(seed);
    // Stationary noise beds, each brought to unit RMS.
    Signal rumble = Filter(White(rng, n), {Biquad::Make(Biquad::kLowpass, 160, 0.7),
                                           Biquad::Make(Biquad::kLowpass, 110, 0.6),
                                           Biquad::Make(Biquad::kHighpass, 32, 0.7)});
    Signal roarA = Filter(White(rng, n), {Biquad::Make(Biquad::kBandpass, 650, 0.6)});
    Signal roarB = Filter(White(rng, n), {Biquad::Make(Biquad::kBandpass, 1800, 1.0)});
    Signal wander = Filter(White(rng, n), {Biquad::Make(Biquad::kLowpass, 3.0, 0.7)});
    Signal rushIn = White(rng, n);
    ToUnitRms(rumble);
    ToUnitRms(roarA);
    ToUnitRms(roarB);
    ToUnitRms(wander);

    Signal out(n);
    Biquad rush;
    double pw = 0, pt = 0, pb = 0;  // phases in cycles
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kFs;
        const Controls c = at(t);
        // A rotor never holds a perfectly even speed.
        const double fw = c.whineHz * (1.0 + 0.004 * wander[i]);
        pw += fw / kFs;
        pt += fw * c.toneRatio / kFs;
        pb += c.throbHz / kFs;
        double whine = 0;
        const double partials[] = {1.0, 0.32, 0.12, 0.05};
        for (int h = 0; h < 4; ++h)
            if (fw * (h + 1) < kNyquistGuard) whine += partials[h] * dm::sin2pi(pw * (h + 1));
        double tone = dm::sin2pi(pt);
        if (2 * fw * c.toneRatio < kNyquistGuard) tone += 0.25 * dm::sin2pi(2 * pt);
        if (i % 32 == 0) rush.Set(Biquad::kBandpass, c.rushHz, 1.2);
        // A band-pass passes power in proportion to its width; even that out.
        const double rushed = rush(rushIn[i]) * 1.6 / std::sqrt(c.rushHz / 1000.0);
        const double beat = 1.0 + c.throb * dm::sin2pi(pb);
        out[i] = c.whine * whine + c.tone * tone + c.rumble * beat * rumble[i] +
                 c.roar * (roarA[i] + 0.5 * roarB[i]) + c.rush * rushed;
    }
    return out;
}

}  // namespace

// ---- the sounds ------------------------------------------------------------------

Signal ClickSound() {
    // Two impacts: the contact snapping over and, a moment later, the
    // actuator hitting its stop. Each rings a few small resonances of the
    // switch body and starts with a burst of bright noise.
    Signal s(kClickSamples, 0.0);
    dm::Rng rng(0xC11C4);
    struct Impact {
        double at, level;
        double hz[3];
        double decay[3];  // seconds
    };
    const Impact impacts[] = {
        {0.0004, 1.0, {3150, 5300, 1250}, {0.0016, 0.0010, 0.0032}},
        {0.0036, 0.55, {2650, 4700, 980}, {0.0014, 0.0009, 0.0030}},
    };
    Biquad bright = Biquad::Make(Biquad::kBandpass, 4200, 0.8);
    Signal noise = White(rng, s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kFs;
        double v = 0;
        double burst = 0;
        for (const Impact& im : impacts) {
            const double u = t - im.at;
            if (u < 0) continue;
            const double weights[] = {1.0, 0.6, 0.45};
            for (int k = 0; k < 3; ++k) v += im.level * weights[k] * dm::sin2pi(im.hz[k] * u) * dm::exp(-u / im.decay[k]);
            burst += im.level * dm::exp(-u / 0.0004);
        }
        s[i] = v + 1.6 * bright(noise[i] * burst);
    }
    FadeAndCentre(s, 0.0003, 0.002);
    Level(s, 0, s.size(), 0.0, kCeilingDb);
    return s;
}

Signal SpoolSound() {
    // The starter spins the engine up: the whine climbs from a low growl
    // to the starter's top note while the rumble builds under it.
    Signal s = EngineVoice(kSpoolSamples, 0x5B001, [](double t) {
        const double n = 1.0 - dm::exp(-t / 3.3);  // rotor speed, 0..0.91 over the 8 s
        Controls c;
        c.whineHz = 150.0 + 2400.0 * n;
        c.whine = 0.10 + 0.90 * dm::pow(n, 1.2);
        c.toneRatio = 0.45;
        c.tone = 0.35 * n * n;
        c.rumble = 0.22 + 0.95 * dm::pow(n, 1.5);
        c.roar = 0.30 * n * n * n;
        c.rushHz = 300.0 + 1500.0 * n;
        c.rush = 0.12 + 0.45 * n * n;
        c.throbHz = 1.0 + 8.0 * n;
        c.throb = 0.25;
        return c;
    });
    FadeAndCentre(s, 0.015, 0.040);
    Level(s, s.size() - kSampleRate, s.size(), kEngineRmsDb, kCeilingDb);
    return s;
}

Signal EngineRunDownSound() {
    // Fuel starved: combustion dies at once with a few last coughs; the
    // compressor whine sinks as the rotor coasts down and the rumble fades.
    Signal s = EngineVoice(kDownSamples, 0xD0E41, [](double t) {
        const double n = dm::exp(-t / 2.4);
        const double burn = std::min(1.0, dm::exp(-t / 0.35) + 0.55 * Bump(t, 0.50, 0.07) +
                                              0.30 * Bump(t, 0.95, 0.09) + 0.12 * Bump(t, 1.45, 0.10));
        Controls c;
        c.whineHz = 40.0 + 1750.0 * n;
        c.whine = 0.75 * dm::pow(n, 1.1);
        c.toneRatio = 1.9;
        c.tone = 0.22 * dm::pow(n, 1.5);
        c.rumble = 1.2 * (0.3 * dm::pow(n, 1.3) + 0.7 * burn);
        c.roar = 0.9 * burn;
        c.rushHz = 200.0 + 1600.0 * n;
        c.rush = 0.5 * dm::pow(n, 1.5);
        c.throbHz = 0.5 + 6.0 * n;
        c.throb = 0.3;
        return c;
    });
    FadeAndCentre(s, 0.006, 0.080);
    Level(s, 0, kSampleRate / 3, kEngineRmsDb, kCeilingDb);
    return s;
}

Signal StarterRunDownSound() {
    // The starter lets go of the running engine: its high whine falls away
    // quickly with the ratchet of the freewheel clutch ticking ever slower,
    // while the engine's roar and rumble fade.
    Signal s = EngineVoice(kDownSamples, 0xD0E42, [](double t) {
        const double n = dm::exp(-t / 1.8);
        Controls c;
        c.whineHz = 30.0 + 2300.0 * n;
        c.whine = 0.9 * dm::pow(n, 0.8);
        c.toneRatio = 2.76;  // an inharmonic ring of the starter housing
        c.tone = 0.12 * n;
        c.rumble = 1.3 * dm::exp(-t / 1.4);
        c.roar = 0.9 * dm::exp(-t / 0.45);
        c.rushHz = 300.0 + 1800.0 * n;
        c.rush = 0.5 * n * n;
        c.throbHz = 1.0 + 8.0 * n;
        c.throb = 0.2;
        return c;
    });
    // Freewheel ratchet: short bright ticks at a rate that follows the starter.
    double phase = 0.0, lastTick = -1.0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kFs;
        const double n = dm::exp(-t / 1.8);
        phase += 28.0 * n / kFs;
        if (phase >= 1.0) {
            phase -= 1.0;
            lastTick = t;
        }
        if (lastTick >= 0.0) {
            const double u = t - lastTick;
            s[i] += 0.5 * n * dm::sin2pi(3300.0 * u) * dm::exp(-u / 0.0015);
        }
    }
    FadeAndCentre(s, 0.006, 0.080);
    Level(s, 0, kSampleRate / 3, kEngineRmsDb, kCeilingDb);
    return s;
}

Signal RoarSound() {
    // One period of a loop. Every tone is a whole number of cycles over the
    // period and every noise is filtered as a loop, so the last sample runs
    // on into the first exactly as any sample runs into the next.
    const size_t n = kRoarSamples;
    const double period = static_cast<double>(n);
    auto cyclesNear = [&](double hz) { return std::floor(hz * period / kFs + 0.5); };
    dm::Rng rng(0x60A12);
    Signal rumble = Filter(White(rng, n), {Biquad::Make(Biquad::kLowpass, 160, 0.7),
                                           Biquad::Make(Biquad::kLowpass, 110, 0.6),
                                           Biquad::Make(Biquad::kHighpass, 32, 0.7)}, true);
    Signal roarA = Filter(White(rng, n), {Biquad::Make(Biquad::kBandpass, 650, 0.6)}, true);
    Signal roarB = Filter(White(rng, n), {Biquad::Make(Biquad::kBandpass, 1800, 1.0)}, true);
    Signal rush = Filter(White(rng, n), {Biquad::Make(Biquad::kBandpass, 1900, 1.2)}, true);
    ToUnitRms(rumble);
    ToUnitRms(roarA);
    ToUnitRms(roarB);
    ToUnitRms(rush);

    const double whineCycles = cyclesNear(2330.0), toneCycles = cyclesNear(1050.0);
    Signal s(n);
    for (size_t i = 0; i < n; ++i) {
        const double u = static_cast<double>(i) / period;  // position in the loop, 0..1
        // Slow vibrato of a few hertz, itself a whole number of cycles per loop.
        const double pw = whineCycles * u + 2.7 * dm::sin2pi(3.0 * u);
        const double pt = toneCycles * u + 1.9 * dm::sin2pi(2.0 * u + 0.3);
        const double whine = dm::sin2pi(pw) + 0.32 * dm::sin2pi(2 * pw) + 0.12 * dm::sin2pi(3 * pw) +
                             0.05 * dm::sin2pi(4 * pw);
        const double tone = dm::sin2pi(pt) + 0.25 * dm::sin2pi(2 * pt);
        const double beat = 1.0 + 0.12 * dm::sin2pi(5.0 * u) + 0.07 * dm::sin2pi(13.0 * u + 0.4);
        s[i] = 0.9 * whine + 0.35 * tone + 1.3 * beat * rumble[i] + 0.9 * (roarA[i] + 0.5 * roarB[i]) +
               0.5 * rush[i];
    }
    double mean = 0;
    for (double v : s) mean += v;
    mean /= period;
    for (double& v : s) v -= mean;
    // Start the loop where the wave passes through zero between two small
    // samples, so that the first play begins without a step.
    size_t start = 0;
    double best = 1e9;
    for (size_t i = 0; i < n; ++i) {
        const double step = std::max(std::abs(s[i]), std::abs(s[(i + n - 1) % n]));
        if (step < best) {
            best = step;
            start = i;
        }
    }
    std::rotate(s.begin(), s.begin() + static_cast<long>(start), s.end());
    Level(s, 0, n, kEngineRmsDb, kCeilingDb);
    return s;
}

}  // namespace assetgen
