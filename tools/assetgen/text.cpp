// Lettering: FreeType renders the glyphs unhinted at the supersampled size,
// so they are filtered down together with the rest of the scene.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "assetgen.h"

namespace assetgen {
namespace {

// Ends the process with status 1, so callers need no error path after it. FreeType handles still
// open at that point are left to the process exit.
[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "assetgen: %s\n", what.c_str());
    std::exit(1);
}

// Coverage from 0 to 1, stored row by row from the top: pixel (x, y) is v[y * w + x].
struct Canvas {
    int w = 0, h = 0;
    std::vector<float> v;
};

}  // namespace

std::string FontPath(const std::string& fileName) { return std::string(ASSETGEN_FONT_DIR) + "/" + fileName; }

// Draws the text on a scratch canvas, cuts out the inked box and centres that box on (cx, cy).
// Sizes and positions come in as output pixels and are multiplied by kSupersample here. Each byte
// of the text is looked up as one character code, so multi-byte sequences are not joined.
TextMask::TextMask(const std::string& fontFile, double emPixels, double trackingPixels,
                   const std::string& text, double cx, double cy) {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&lib)) Fail("FreeType would not start");
    if (FT_New_Face(lib, fontFile.c_str(), 0, &face)) Fail("cannot open font " + fontFile);
    const int s = kSupersample;
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(emPixels * s + 0.5))) Fail("bad font size");

    // First pass lays the glyphs out on a generous canvas with the pen at
    // (margin, baseline); the ink box is cut out afterwards.
    const int margin = static_cast<int>(emPixels * s);
    Canvas canvas;
    // Allows 1.2 em per character plus two spare. Tracking is not counted, and a glyph that lands
    // outside the canvas ends in Fail below.
    canvas.w = static_cast<int>((text.size() + 2) * emPixels * s * 1.2) + 2 * margin;
    canvas.h = static_cast<int>(emPixels * s * 2) + 2 * margin;
    canvas.v.assign(static_cast<size_t>(canvas.w) * canvas.h, 0.0f);
    const int baseline = margin + static_cast<int>(emPixels * s);
    long pen = static_cast<long>(margin) * 64;  // 26.6 fixed point
    FT_UInt previous = 0;
    for (unsigned char ch : text) {
        const FT_UInt glyph = FT_Get_Char_Index(face, ch);
        // Glyph index 0 means no predecessor: it holds for the first character and after one the
        // font lacks.
        if (previous && FT_HAS_KERNING(face)) {
            FT_Vector k;
            FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNSCALED, &k);
            // Kerning arrives in font units; x_scale is a 16.16 factor to 26.6 units. With x_scale
            // at 131072, a kern of -50 moves the pen by -100, about a pixel and a half.
            pen += static_cast<long>(k.x) * static_cast<long>(face->size->metrics.x_scale) / 65536;
        }
        if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_AUTOHINT | FT_LOAD_NO_BITMAP))
            Fail("glyph would not load");
        if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL)) Fail("glyph would not render");
        const FT_Bitmap& bm = face->glyph->bitmap;
        // Only the drawing position drops the fraction; the pen keeps it, so rounding does not add
        // up along the line. A pen of 1000 draws at 15 and still carries 40/64.
        const int left = static_cast<int>(pen / 64) + face->glyph->bitmap_left;
        const int top = baseline - face->glyph->bitmap_top;
        for (unsigned row = 0; row < bm.rows; ++row) {
            for (unsigned col = 0; col < bm.width; ++col) {
                const int x = left + static_cast<int>(col), y = top + static_cast<int>(row);
                if (x < 0 || y < 0 || x >= canvas.w || y >= canvas.h) Fail("text does not fit");
                float& dst = canvas.v[static_cast<size_t>(y) * canvas.w + x];
                // Rows are stepped by pitch, which may exceed the width. Where neighbouring glyphs
                // overlap, coverage adds up but stops at 1.
                dst = std::min(1.0f, dst + bm.buffer[row * bm.pitch + col] / 255.0f);
            }
        }
        pen += face->glyph->advance.x + static_cast<long>(trackingPixels * s * 64);
        previous = glyph;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);

    // These starting values let the first inked pixel set all four bounds, and maxX stays -1 if
    // there is none, as with an empty text.
    int minX = canvas.w, minY = canvas.h, maxX = -1, maxY = -1;
    for (int y = 0; y < canvas.h; ++y)
        for (int x = 0; x < canvas.w; ++x)
            if (canvas.v[static_cast<size_t>(y) * canvas.w + x] > 0.0f) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    if (maxX < 0) Fail("text has no ink");
    w_ = maxX - minX + 1;
    h_ = maxY - minY + 1;
    // Place the ink box centre on (cx, cy), whole supersamples only.
    x0_ = static_cast<int>(std::floor(cx * s - w_ / 2.0 + 0.5));
    // With cy * s = 100 and h_ = 5, this gives floor(98.0) = 98, so the box covers rows 98 to 102.
    y0_ = static_cast<int>(std::floor(cy * s - h_ / 2.0 + 0.5));
    cov_.resize(static_cast<size_t>(w_) * h_);
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x)
            cov_[static_cast<size_t>(y) * w_ + x] = canvas.v[static_cast<size_t>(y + minY) * canvas.w + x + minX];
}

// Takes output pixels and returns the nearest stored cell without interpolation. Flooring before
// the offset is subtracted keeps negative coordinates in the right cell.
double TextMask::At(double x, double y) const {
    const int ix = static_cast<int>(std::floor(x * kSupersample)) - x0_;
    const int iy = static_cast<int>(std::floor(y * kSupersample)) - y0_;
    if (ix < 0 || iy < 0 || ix >= w_ || iy >= h_) return 0.0;
    return cov_[static_cast<size_t>(iy) * w_ + ix];
}

// Three box blurs in a row come close to a Gaussian. The result is a larger mask around the same
// centre; this one is unchanged.
TextMask TextMask::Blurred(double radiusPixels) const {
    // At least 1, so even a radius of zero softens the edge slightly.
    const int r = std::max(1, static_cast<int>(radiusPixels * kSupersample + 0.5));
    const int grow = 3 * r;  // three passes widen the support by 3r
    TextMask out;
    out.x0_ = x0_ - grow;
    out.y0_ = y0_ - grow;
    out.w_ = w_ + 2 * grow;
    out.h_ = h_ + 2 * grow;
    std::vector<double> a(static_cast<size_t>(out.w_) * out.h_, 0.0), b(a.size());
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x)
            a[static_cast<size_t>(y + grow) * out.w_ + x + grow] = cov_[static_cast<size_t>(y) * w_ + x];
    // Each box spans 2r + 1 cells: r = 2 gives a weight of 0.2. The divisor stays the same at the
    // borders, where cells outside count as zero.
    const double norm = 1.0 / (2 * r + 1);
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < out.h_; ++y)
            for (int x = 0; x < out.w_; ++x) {
                double sum = 0;
                for (int k = -r; k <= r; ++k) {
                    const int xx = x + k;
                    if (xx >= 0 && xx < out.w_) sum += a[static_cast<size_t>(y) * out.w_ + xx];
                }
                b[static_cast<size_t>(y) * out.w_ + x] = sum * norm;
            }
        for (int y = 0; y < out.h_; ++y)
            for (int x = 0; x < out.w_; ++x) {
                double sum = 0;
                for (int k = -r; k <= r; ++k) {
                    const int yy = y + k;
                    if (yy >= 0 && yy < out.h_) sum += b[static_cast<size_t>(yy) * out.w_ + x];
                }
                // The rows went from a to b and the columns come back from b to a, so no sum reads
                // a value already blurred in its own direction, and a is ready for the next pass.
                a[static_cast<size_t>(y) * out.w_ + x] = sum * norm;
            }
    }
    out.cov_.assign(a.begin(), a.end());
    return out;
}

}  // namespace assetgen
