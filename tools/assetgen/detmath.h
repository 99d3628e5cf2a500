// Deterministic elementary functions and a seeded generator.
//
// The assets are committed and must come out byte for byte the same on every
// machine that builds this tool, so nothing here depends on the C library's
// transcendental functions (whose last bits differ between versions) or on
// the standard library's distributions. Only IEEE operations that are exact
// by definition are used: + - * /, sqrt, floor, ldexp, frexp.
#pragma once

#include <cmath>
#include <cstdint>

namespace dm {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLn2Hi = 6.93147180369123816490e-01;
constexpr double kLn2Lo = 1.90821492927058770002e-10;
constexpr double kLog2e = 1.44269504088896338700e+00;

// sin(2*pi*u): u in cycles, any magnitude a phase accumulator produces.
inline double sin2pi(double u) {
    u -= std::floor(u);            // [0, 1)
    if (u >= 0.5) u -= 1.0;        // [-0.5, 0.5)
    if (u > 0.25) u = 0.5 - u;     // fold onto [-0.25, 0.25]
    else if (u < -0.25) u = -0.5 - u;
    const double x = 2.0 * kPi * u;
    const double x2 = x * x;
    // Taylor series to x^15; error below 1e-9 on [-pi/2, pi/2].
    double p = -1.0 / 1307674368000.0;
    p = p * x2 + 1.0 / 6227020800.0;
    p = p * x2 - 1.0 / 39916800.0;
    p = p * x2 + 1.0 / 362880.0;
    p = p * x2 - 1.0 / 5040.0;
    p = p * x2 + 1.0 / 120.0;
    p = p * x2 - 1.0 / 6.0;
    p = p * x2 + 1.0;
    return x * p;
}
inline double cos2pi(double u) { return sin2pi(u + 0.25); }
inline double sin(double x) { return sin2pi(x / (2.0 * kPi)); }
inline double cos(double x) { return cos2pi(x / (2.0 * kPi)); }

inline double exp(double x) {
    if (x < -700.0) return 0.0;
    if (x > 700.0) x = 700.0;
    const double k = std::floor(x * kLog2e + 0.5);
    const double r = (x - k * kLn2Hi) - k * kLn2Lo;  // |r| <= ln2 / 2
    double p = 1.0 / 6227020800.0;                   // 1/13!
    static const double inv[] = {1.0 / 479001600.0, 1.0 / 39916800.0, 1.0 / 3628800.0,
                                 1.0 / 362880.0,    1.0 / 40320.0,    1.0 / 5040.0,
                                 1.0 / 720.0,       1.0 / 120.0,      1.0 / 24.0,
                                 1.0 / 6.0,         1.0 / 2.0,        1.0,
                                 1.0};
    for (double c : inv) p = p * r + c;
    return std::ldexp(p, static_cast<int>(k));
}

inline double log(double x) {
    int e = 0;
    double m = std::frexp(x, &e);  // [0.5, 1)
    if (m < 0.70710678118654752440) {
        m *= 2.0;
        --e;
    }
    const double s = (m - 1.0) / (m + 1.0);  // |s| <= 0.172
    const double s2 = s * s;
    double p = 0.0;
    for (int k = 23; k >= 3; k -= 2) p = p * s2 + 1.0 / k;
    p = p * s2 + 1.0;
    return 2.0 * s * p + e * kLn2Hi + e * kLn2Lo;
}

// atan2(y, x) in radians, (-pi, pi].
inline double atan2(double y, double x) {
    if (x == 0.0 && y == 0.0) return 0.0;
    const double ax = std::abs(x), ay = std::abs(y);
    double z = ay <= ax ? ay / ax : ax / ay;  // [0, 1]
    // Two half-angle steps bring z below tan(pi/16).
    z = z / (1.0 + std::sqrt(1.0 + z * z));
    z = z / (1.0 + std::sqrt(1.0 + z * z));
    const double z2 = z * z;
    double p = 0.0;
    for (int k = 19; k >= 3; k -= 2) p = p * z2 + ((k & 2) ? -1.0 : 1.0) / k;
    p = p * z2 + 1.0;
    double a = 4.0 * z * p;
    if (ay > ax) a = 0.5 * kPi - a;
    if (x < 0.0) a = kPi - a;
    return y < 0.0 ? -a : a;
}

inline double pow(double a, double b) { return a <= 0.0 ? 0.0 : exp(b * log(a)); }

inline double clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }
inline double smoothstep(double e0, double e1, double v) {
    const double t = clamp01((v - e0) / (e1 - e0));
    return t * t * (3.0 - 2.0 * t);
}
inline double mix(double a, double b, double t) { return a + (b - a) * t; }

// SplitMix64: tiny, well mixed, and fully specified by its seed.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    double bipolar() { return 2.0 * uniform() - 1.0; }

private:
    uint64_t state_;
};

}  // namespace dm
