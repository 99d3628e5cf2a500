// Decoded pictures: the bitmaps a module carries, as the host shows them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/winapi.h"

namespace host {

// A picture, rows top-down, 3 bytes a pixel.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    std::uint32_t Pixel(int x, int y) const;  // 0xRRGGBB; 0 outside
};

// Decodes a bitmap resource as Windows keeps it (a BITMAPINFOHEADER, the
// palette, the rows) into top-down RGB. Only 8-bit palette pictures are
// taken; anything else, or anything that does not fit in `size`, is refused
// with a message and nothing read beyond `size`.
bool DecodeBitmap(const std::uint8_t* bytes, std::uint32_t size, Image& out, std::string& error);

// Finds, loads and decodes the bitmap resource `id` of a module.
bool LoadBitmapResource(HMODULE module, std::uint32_t id, Image& out, std::string& error);

}  // namespace host
