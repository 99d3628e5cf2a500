/*
 * Turns a palette bitmap held in a module's resources into an Image. LoadBitmapResource finds the
 * bytes and passes them with their size to DecodeBitmap, which checks the header, palette and rows
 * against that size before it touches the Image. A refused bitmap therefore leaves the caller's
 * Image unchanged. Both functions report failure by returning false with a message in error.
 */
#include "host/bitmap.h"

#include "formats/little_endian.h"

namespace host {

namespace {

// BITMAPINFOHEADER: the fields the host reads, and the largest side it takes.
constexpr std::uint32_t kInfoHeaderBytes = 40;
constexpr std::uint32_t kWidthAt = 4, kHeightAt = 8, kBitsAt = 14, kCompressionAt = 16, kColorsAt = 32;
// The limit also keeps later arithmetic in range: negating the height cannot overflow, and the
// largest picture needs 4096 * 4096 * 3 = 50331648 bytes.
constexpr std::int32_t kMaxSide = 4096;
constexpr std::uint32_t kPaletteEntryBytes = 4;  // blue, green, red, unused

}  // namespace

// The bounds test covers an empty Image too: with a width of 0 no x passes, so rgb is not indexed.
std::uint32_t Image::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
    return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
}

bool DecodeBitmap(const std::uint8_t* bytes, std::uint32_t size, Image& out, std::string& error) {
    // Must come first, since the reads below reach byte 35 of the header. The comma expression
    // stores the message, then returns false.
    if (size < kInfoHeaderBytes) return error = "bitmap resource of " + std::to_string(size) + " bytes is too short", false;
    const std::uint32_t header_size = vxr::ReadLe32(bytes);
    const auto width = static_cast<std::int32_t>(vxr::ReadLe32(bytes + kWidthAt));
    const auto height = static_cast<std::int32_t>(vxr::ReadLe32(bytes + kHeightAt));
    const std::uint16_t bits = vxr::ReadLe16(bytes + kBitsAt);
    const std::uint32_t compression = vxr::ReadLe32(bytes + kCompressionAt);
    std::uint32_t colors = vxr::ReadLe32(bytes + kColorsAt);
    // A header longer than 40 bytes is accepted, because the palette is located by header_size and
    // not by the fixed 40.
    if (header_size < kInfoHeaderBytes || header_size > size) return error = "bitmap header size " + std::to_string(header_size) + " is not valid", false;
    if (bits != 8) return error = "bitmap has " + std::to_string(bits) + " bits per pixel, not 8", false;
    if (compression != 0) return error = "bitmap is compressed", false;
    if (width <= 0 || width > kMaxSide || height == 0 || height > kMaxSide || height < -kMaxSide) {
        return error = "bitmap size " + std::to_string(width) + " by " + std::to_string(height) + " is not valid", false;
    }
    // Zero in this field means the full palette of an 8-bit picture.
    if (colors == 0) colors = 256;
    if (colors > 256) return error = "bitmap palette of " + std::to_string(colors) + " entries", false;
    // Summed in 64 bits so that a large header_size cannot wrap round and slip past the size check
    // below.
    const std::uint64_t palette_end = std::uint64_t{header_size} + std::uint64_t{colors} * kPaletteEntryBytes;
    const std::uint32_t rows = static_cast<std::uint32_t>(height < 0 ? -height : height);
    // Stored rows are padded to a multiple of 4 bytes: a width of 5 gives (5 + 3) & ~3 = 8.
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) + 3) & ~3u;
    // For a 5 by 2 picture with a 40-byte header and 256 colors, 40 + 1024 + 8 * 2 = 1080 bytes
    // are needed.
    if (palette_end + std::uint64_t{stride} * rows > size) return error = "bitmap pixels run past the resource", false;

    const std::uint8_t* palette = bytes + header_size;
    const std::uint8_t* pixels = bytes + palette_end;
    out.width = width;
    out.height = static_cast<int>(rows);
    out.rgb.assign(static_cast<std::size_t>(width) * rows * 3, 0);
    for (std::uint32_t row = 0; row < rows; ++row) {
        // With 3 rows and a positive height, output row 0 reads stored row 2.
        const std::uint32_t source_row = height > 0 ? rows - 1 - row : row;  // bottom-up unless negative
        for (int x = 0; x < width; ++x) {
            const std::uint8_t index = pixels[std::size_t{source_row} * stride + static_cast<std::size_t>(x)];
            std::uint8_t* rgb = &out.rgb[(std::size_t{row} * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
            // The skip leaves the zeros that assign wrote.
            if (index >= colors) continue;  // outside the palette: black
            const std::uint8_t* entry = palette + std::size_t{index} * kPaletteEntryBytes;
            rgb[0] = entry[2];
            rgb[1] = entry[1];
            rgb[2] = entry[0];
        }
    }
    return true;
}

bool LoadBitmapResource(HMODULE module, std::uint32_t id, Image& out, std::string& error) {
    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(id), RT_BITMAP);
    if (resource == nullptr) return error = "no bitmap resource " + std::to_string(id), false;
    const DWORD size = SizeofResource(module, resource);
    HGLOBAL handle = LoadResource(module, resource);
    const void* bytes = handle != nullptr ? LockResource(handle) : nullptr;
    if (bytes == nullptr) return error = "bitmap resource " + std::to_string(id) + " cannot be loaded", false;
    // The decoder copies what it needs into out, so the picture does not depend on the module
    // staying loaded.
    if (!DecodeBitmap(static_cast<const std::uint8_t*>(bytes), size, out, error)) {
        error = "bitmap resource " + std::to_string(id) + ": " + error;
        return false;
    }
    return true;
}

}  // namespace host
