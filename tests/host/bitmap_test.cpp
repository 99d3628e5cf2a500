// The host refuses pictures it cannot show, with a message, and reads nothing
// beyond the resource.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/little_endian.h"
#include "host/panel.h"

namespace {

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) { vxr::StoreLe32(&b[at], v); }
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) { vxr::StoreLe16(&b[at], v); }

// A 3 by 2 picture, bottom-up: palette entry 1 is red, the bottom row is red.
std::vector<std::uint8_t> GoodBitmap() {
    const int stride = 4;
    std::vector<std::uint8_t> b(40 + 1024 + stride * 2, 0);
    Put32(b, 0, 40);
    Put32(b, 4, 3);
    Put32(b, 8, 2);
    Put16(b, 12, 1);
    Put16(b, 14, 8);
    b[40 + 4 + 2] = 0xFF;  // entry 1: blue 0, green 0, red FF
    std::memset(&b[40 + 1024], 1, 3);  // first stored row is the bottom one
    return b;
}

TEST(Bitmap, DecodesBottomUpRowsThroughThePalette) {
    const auto b = GoodBitmap();
    host::Image p;
    std::string error;
    ASSERT_TRUE(host::DecodeBitmap(b.data(), static_cast<std::uint32_t>(b.size()), p, error)) << error;
    EXPECT_EQ(p.width, 3);
    EXPECT_EQ(p.height, 2);
    EXPECT_EQ(p.rgb[0], 0);                  // top-left: black
    EXPECT_EQ(p.rgb[(3 + 0) * 3 + 0], 0xFF);  // bottom-left: red
}

struct Bad {
    const char* what;
    std::size_t at;       // byte to change, or SIZE_MAX to cut the resource
    std::uint32_t value;  // new 16- or 32-bit value, or the cut length
    int width;            // 2 or 4
    const char* message;
};

class BadBitmap : public ::testing::TestWithParam<Bad> {};

TEST_P(BadBitmap, IsRefusedWithAMessage) {
    const Bad c = GetParam();
    auto b = GoodBitmap();
    if (c.at == SIZE_MAX) {
        b.resize(c.value);
    } else if (c.width == 2) {
        Put16(b, c.at, static_cast<std::uint16_t>(c.value));
    } else {
        Put32(b, c.at, c.value);
    }
    // An exact-size copy on the heap lets the sanitizers catch any read beyond it.
    std::vector<std::uint8_t> exact(b.begin(), b.end());
    host::Image p;
    std::string error;
    EXPECT_FALSE(host::DecodeBitmap(exact.data(), static_cast<std::uint32_t>(exact.size()), p, error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
}

INSTANTIATE_TEST_SUITE_P(Cases, BadBitmap, ::testing::Values(
    Bad{"24 bits", 14, 24, 2, "24 bits per pixel"},
    Bad{"compressed", 16, 1, 4, "compressed"},
    Bad{"zero width", 4, 0, 4, "size 0 by 2"},
    Bad{"huge height", 8, 100000, 4, "not valid"},
    Bad{"header past the end", 0, 5000, 4, "header size"},
    Bad{"palette too large", 32, 257, 4, "palette"},
    Bad{"pixels cut short", SIZE_MAX, 40 + 1024 + 5, 0, "run past"},
    Bad{"header cut short", SIZE_MAX, 20, 0, "too short"}));

}  // namespace
