// Rendering of scenes, palette quantisation and the BMP encoder.
#include <algorithm>
#include <array>
#include <cstring>
#include <map>

#include "assetgen.h"
#include "detmath.h"

namespace assetgen {
namespace {

// Turns a scene function into an 8-bit sRGB picture, and a picture into the bytes of a palette
// bitmap. Render samples the scene in linear light and encodes each pixel's mean; EncodeBmp8 then
// counts the distinct colours, has MedianCut reduce them to at most 255 entries, maps each colour
// to its nearest entry and writes headers, palette and rows. Exact black bypasses the reduction
// and keeps index 0 to itself. Ordered maps and stable sorts make equal pictures give equal bytes.
uint8_t EncodeSrgb(double linear) {
    const double v = dm::clamp01(linear);
    const double s = v <= 0.0031308 ? 12.92 * v : 1.055 * dm::pow(v, 1.0 / 2.4) - 0.055;
    // Rounds to nearest: linear 0.5 encodes to about 0.7354, which scales to 187.52 and is stored
    // as 188. Light below about 0.00015 rounds to 0, so a very dark pixel can end up as exact
    // black.
    return static_cast<uint8_t>(std::floor(s * 255.0 + 0.5));
}

struct Colour {
    std::array<int, 3> c;
    int count;
};

// Median cut: repeatedly split the box whose colours spread the most
// (count-weighted squared error) at the weighted median of its widest axis.
std::vector<std::array<int, 3>> MedianCut(std::vector<Colour> colours, size_t maxEntries) {
    // Half-open range of indices into colours. The boxes partition the vector, so sorting inside
    // one leaves the others valid.
    struct Box {
        size_t begin, end;
    };
    // Sums count-weighted squared deviations from the mean over the three channels and reports the
    // channel with the largest share. Values 10 and 20 with counts 3 and 1 give n = 4, s = 50, s2
    // = 700, hence 700 - 2500 / 4 = 75. The box must not be empty, since n divides.
    auto error = [&](const Box& b, int* axis) {
        double best = -1.0;
        double total = 0.0;
        for (int a = 0; a < 3; ++a) {
            double n = 0, s = 0, s2 = 0;
            for (size_t i = b.begin; i < b.end; ++i) {
                const double v = colours[i].c[a];
                n += colours[i].count;
                s += v * colours[i].count;
                s2 += v * v * colours[i].count;
            }
            const double e = s2 - s * s / n;
            total += e;
            if (e > best) {
                best = e;
                *axis = a;
            }
        }
        return total;
    };
    std::vector<Box> boxes{{0, colours.size()}};
    while (boxes.size() < maxEntries) {
        size_t pick = boxes.size();
        int axis = 0;
        double worst = 0.0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].end - boxes[i].begin < 2) continue;
            int a = 0;
            const double e = error(boxes[i], &a);
            if (e > worst) {
                worst = e;
                pick = i;
                axis = a;
            }
        }
        if (pick == boxes.size()) break;  // every box holds one colour
        Box& b = boxes[pick];
        std::stable_sort(colours.begin() + b.begin, colours.begin() + b.end,
                         [axis](const Colour& l, const Colour& r) { return l.c[axis] < r.c[axis]; });
        long half = 0, seen = 0;
        for (size_t i = b.begin; i < b.end; ++i) half += colours[i].count;
        size_t cut = b.begin + 1;
        // Stopping one short of the end keeps both halves non-empty. Counts 6, 1, 1 cut after the
        // first colour, as 2 * 6 >= 8; counts 1, 1, 6 never reach half and cut before the last.
        for (size_t i = b.begin; i + 1 < b.end; ++i) {
            seen += colours[i].count;
            cut = i + 1;
            if (2 * seen >= half) break;
        }
        // Both halves are settled before push_back, which may reallocate boxes and leave b
        // dangling.
        const Box upper{cut, b.end};
        b.end = cut;
        boxes.push_back(upper);
    }
    std::vector<std::array<int, 3>> palette;
    for (const Box& b : boxes) {
        double n = 0;
        std::array<double, 3> s{0, 0, 0};
        for (size_t i = b.begin; i < b.end; ++i) {
            n += colours[i].count;
            for (int a = 0; a < 3; ++a) s[a] += static_cast<double>(colours[i].c[a]) * colours[i].count;
        }
        std::array<int, 3> mean;
        for (int a = 0; a < 3; ++a) mean[a] = static_cast<int>(std::floor(s[a] / n + 0.5));
        palette.push_back(mean);
    }
    return palette;
}


}  // namespace

Picture Render(const Scene& scene, int width, int height) {
    Picture pic;
    pic.width = width;
    pic.height = height;
    pic.rgb.resize(static_cast<size_t>(width) * height * 3);
    const int s = kSupersample;
    for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px) {
            Rgb sum;
            for (int sy = 0; sy < s; ++sy) {
                for (int sx = 0; sx < s; ++sx) {
                    // Samples sit at the centres of their subcells: with 8 per axis, the offsets
                    // run from 0.0625 to 0.9375.
                    const double x = px + (sx + 0.5) / s;
                    const double y = py + (sy + 0.5) / s;
                    Rgb c = scene(x, y);
                    // Clamping each sample before averaging limits a highlight's weight: one
                    // sample of 10 among 64 adds 1/64 to the mean, not 10/64, so edges of bright
                    // spots stay smooth.
                    c.r = dm::clamp01(c.r);
                    c.g = dm::clamp01(c.g);
                    c.b = dm::clamp01(c.b);
                    sum = sum + c;
                }
            }
            sum = sum * (1.0 / (s * s));
            uint8_t* out = &pic.rgb[(static_cast<size_t>(py) * width + px) * 3];
            out[0] = EncodeSrgb(sum.r);
            out[1] = EncodeSrgb(sum.g);
            out[2] = EncodeSrgb(sum.b);
        }
    }
    return pic;
}

Bytes EncodeBmp8(const Picture& pic) {
    const size_t n = static_cast<size_t>(pic.width) * pic.height;
    // Packs a pixel as 0xRRGGBB, so key 0 means exact black.
    auto key = [&](size_t i) {
        return (pic.rgb[i * 3] << 16) | (pic.rgb[i * 3 + 1] << 8) | pic.rgb[i * 3 + 2];
    };
    std::map<int, int> histogram;  // ordered, so the palette does not depend on hashing
    for (size_t i = 0; i < n; ++i)
        if (key(i) != 0) ++histogram[key(i)];
    std::vector<Colour> colours;
    for (const auto& [k, count] : histogram)
        colours.push_back({{(k >> 16) & 0xFF, (k >> 8) & 0xFF, k & 0xFF}, count});

    std::vector<std::array<int, 3>> palette = MedianCut(colours, 255);
    // Dark to light, which makes the palette easy to read in a dump.
    std::stable_sort(palette.begin(), palette.end(), [](const auto& a, const auto& b) {
        return 299 * a[0] + 587 * a[1] + 114 * a[2] < 299 * b[0] + 587 * b[1] + 114 * b[2];
    });
    palette.insert(palette.begin(), {0, 0, 0});
    // No pixel uses this padding: it is needed only when the cut ran out of boxes to split, and
    // then every colour has an exact entry.
    palette.resize(256, {0, 0, 0});

    // Nearest entry for every distinct colour; exact black alone takes index 0.
    std::map<int, uint8_t> lookup;
    lookup[0] = 0;
    for (const auto& entry : histogram) {
        const int k = entry.first;
        const int c[3] = {(k >> 16) & 0xFF, (k >> 8) & 0xFF, k & 0xFF};
        long best = -1;
        int bestIndex = 1;
        // The search starts at 1 so that a dark but non-black colour cannot take index 0. On equal
        // distance the lower index wins.
        for (int i = 1; i < 256; ++i) {
            long d = 0;
            for (int a = 0; a < 3; ++a) d += static_cast<long>(c[a] - palette[i][a]) * (c[a] - palette[i][a]);
            if (best < 0 || d < best) {
                best = d;
                bestIndex = i;
            }
        }
        lookup[k] = static_cast<uint8_t>(bestIndex);
    }

    // Bitmap rows are padded to a multiple of four bytes: width 65 gives stride 68, width 56 stays
    // 56.
    const uint32_t stride = (static_cast<uint32_t>(pic.width) + 3u) & ~3u;
    const uint32_t imageBytes = stride * static_cast<uint32_t>(pic.height);
    constexpr uint32_t kFileHeaderBytes = 14;    // BITMAPFILEHEADER
    constexpr uint32_t kInfoHeaderBytes = 40;    // BITMAPINFOHEADER
    constexpr uint32_t kPaletteBytes = 256 * 4;  // 256 RGBQUADs
    const uint32_t offBits = kFileHeaderBytes + kInfoHeaderBytes + kPaletteBytes;
    Bytes out;
    out.reserve(offBits + imageBytes);
    out.push_back('B');
    out.push_back('M');
    vxr::AppendLe32(out, offBits + imageBytes);  // bfSize
    vxr::AppendLe32(out, 0);                     // bfReserved1, bfReserved2
    vxr::AppendLe32(out, offBits);
    vxr::AppendLe32(out, kInfoHeaderBytes);      // biSize
    vxr::AppendLe32(out, static_cast<uint32_t>(pic.width));
    vxr::AppendLe32(out, static_cast<uint32_t>(pic.height));  // positive: bottom-up
    vxr::AppendLe16(out, 1);                     // biPlanes
    vxr::AppendLe16(out, 8);                     // biBitCount
    vxr::AppendLe32(out, 0);                     // BI_RGB
    vxr::AppendLe32(out, imageBytes);
    vxr::AppendLe32(out, 2835);                  // 72 dpi
    vxr::AppendLe32(out, 2835);
    vxr::AppendLe32(out, 256);                   // biClrUsed
    vxr::AppendLe32(out, 0);                     // biClrImportant
    // Palette entries are stored blue, green, red, then a zero reserved byte.
    for (const auto& p : palette) {
        out.push_back(static_cast<uint8_t>(p[2]));
        out.push_back(static_cast<uint8_t>(p[1]));
        out.push_back(static_cast<uint8_t>(p[0]));
        out.push_back(0);
    }
    for (int row = pic.height - 1; row >= 0; --row) {
        // Every key of the picture is already in lookup, so the subscript never inserts an entry.
        for (int x = 0; x < pic.width; ++x) out.push_back(lookup[key(static_cast<size_t>(row) * pic.width + x)]);
        for (uint32_t pad = pic.width; pad < stride; ++pad) out.push_back(0);
    }
    return out;
}

}  // namespace assetgen
