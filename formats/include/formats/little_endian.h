// Little-endian words at any alignment: the one reader and writer for every
// file format and byte stream the project walks or makes (bitmaps, RIFF waves,
// PE images, the live frames and the pipe's samples).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vxr {

inline std::uint16_t ReadLe16(const void* at) {
    const auto* p = static_cast<const std::uint8_t*>(at);
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint32_t ReadLe32(const void* at) {
    const auto* p = static_cast<const std::uint8_t*>(at);
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline void StoreLe16(void* at, std::uint16_t v) {
    auto* p = static_cast<std::uint8_t*>(at);
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void StoreLe32(void* at, std::uint32_t v) {
    StoreLe16(at, static_cast<std::uint16_t>(v));
    StoreLe16(static_cast<std::uint8_t*>(at) + 2, static_cast<std::uint16_t>(v >> 16));
}

// Appended to a byte container: std::vector<std::uint8_t> or std::string.
template <class Bytes> void AppendLe16(Bytes& out, std::uint16_t v) {
    const std::size_t at = out.size();
    out.resize(at + 2);
    StoreLe16(&out[at], v);
}

template <class Bytes> void AppendLe32(Bytes& out, std::uint32_t v) {
    const std::size_t at = out.size();
    out.resize(at + 4);
    StoreLe32(&out[at], v);
}

// 16-bit signed samples, appended as little-endian words.
template <class Bytes> void AppendLe16Samples(Bytes& out, const std::int16_t* samples, std::size_t count) {
    const std::size_t at = out.size();
    out.resize(at + 2 * count);
    for (std::size_t i = 0; i < count; ++i) StoreLe16(&out[at + 2 * i], static_cast<std::uint16_t>(samples[i]));
}

}  // namespace vxr
