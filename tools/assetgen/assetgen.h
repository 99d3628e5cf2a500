// Shared declarations of the asset generator: pictures are drawn as
// supersampled scenes in linear light and stored as 8-bit palette bitmaps;
// sounds are synthesised as sample vectors and stored as PCM waves.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formats/wave_file.h"

namespace assetgen {

using Bytes = std::vector<uint8_t>;

// ---- pictures -------------------------------------------------------------

struct Rgb {
    double r = 0, g = 0, b = 0;  // linear light, 0..1 (may exceed 1 before encoding)
};
inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator*(Rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }
inline Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
inline Rgb lerp(Rgb a, Rgb b, double t) { return a + (b + a * -1.0) * t; }

// Samples per pixel along each axis when a scene is rendered.
constexpr int kSupersample = 8;

// A scene answers the colour at a point given in pixel units (x right,
// y down, the picture spanning [0, width) x [0, height)). A point that no
// part of the scene covers must answer exactly {0, 0, 0}.
using Scene = std::function<Rgb(double x, double y)>;

// 8-bit sRGB picture, row 0 at the top.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3
};

// Averages kSupersample^2 samples per pixel in linear light, encodes sRGB.
Picture Render(const Scene& scene, int width, int height);

// Quantises to a 256-entry palette (index 0 reserved for pure black, used
// only by pixels that are exactly black) and encodes a bottom-up
// BITMAPFILEHEADER + BITMAPINFOHEADER bitmap with 8 bits per pixel.
Bytes EncodeBmp8(const Picture& picture);

// Coverage mask of a line of text, rendered by FreeType at kSupersample
// times the pixel size and placed so that the centre of its ink box lies
// at (cx, cy) in pixel units.
class TextMask {
public:
    TextMask(const std::string& fontFile, double emPixels, double trackingPixels,
             const std::string& text, double cx, double cy);
    // Coverage 0..1 at a point in pixel units.
    double At(double x, double y) const;
    // A copy softened by three box blurs of the given radius (pixel units).
    TextMask Blurred(double radiusPixels) const;
    // Ink box in pixel units.
    double Left() const { return static_cast<double>(x0_) / kSupersample; }
    double Top() const { return static_cast<double>(y0_) / kSupersample; }
    double Right() const { return static_cast<double>(x0_ + w_) / kSupersample; }
    double Bottom() const { return static_cast<double>(y0_ + h_) / kSupersample; }

private:
    TextMask() = default;
    int x0_ = 0, y0_ = 0, w_ = 0, h_ = 0;  // in supersamples
    std::vector<float> cov_;
};

std::string FontPath(const std::string& fileName);

Bytes LampPicture(bool lit);
Bytes PumpLightPicture(bool lit);
Bytes StartLightPicture(bool lit);
Bytes RockerPicture(bool on);
Bytes LeverPicture(bool up);

// ---- sounds ---------------------------------------------------------------

constexpr int kSampleRate = 22050;

// Samples in [-1, 1]; quantised with rounding. The layout's rate is kSampleRate.
Bytes EncodeWave(const std::vector<double>& samples, const vxr::WaveLayout& layout);

// Lengths in samples, fixed by the modules' resource tables.
constexpr int kClickSamples = 438;
constexpr int kDownSamples = 156247;
constexpr int kSpoolSamples = 176295;
constexpr int kRoarSamples = 35412;

std::vector<double> ClickSound();
std::vector<double> EngineRunDownSound();   // fuel-starved engine winding down
std::vector<double> StarterRunDownSound();  // starter winding down after a start
std::vector<double> SpoolSound();
std::vector<double> RoarSound();            // one period of a seamless loop

}  // namespace assetgen
