// The RIFF/WAVE header of a mono PCM wave: the one writer for every wave the
// project makes (the gauges' sounds, the bench's cockpit mix). The samples
// follow the header; sound/wave.h is the reader.
#pragma once

#include <cstdint>

#include "formats/little_endian.h"

namespace vxr {

struct WaveLayout {
    std::uint32_t rate;            // samples a second
    std::uint16_t bits;            // 8 (unsigned samples) or 16 (signed)
    bool cb_size = false;          // an 18-byte format body ending in a cbSize word (WAVEFORMATEX)
    std::uint16_t cb_size_value = 0;
    bool fact = false;             // a "fact" chunk holding the sample count
};

template <class Bytes> void AppendId(Bytes& out, const char (&id)[5]) { out.insert(out.end(), id, id + 4); }

// Appends the header of a wave of `samples` samples. An odd data length needs
// a pad byte after the samples, which the RIFF size counts.
template <class Bytes> void AppendWaveHeader(Bytes& out, const WaveLayout& layout, std::uint32_t samples) {
    constexpr std::uint32_t kChunkHeader = 8, kPcmBody = 16, kCbSizeBody = 18, kFactChunk = 12;
    const std::uint16_t block = static_cast<std::uint16_t>(layout.bits / 8);
    const std::uint32_t data_bytes = samples * block;
    const std::uint32_t format_body = layout.cb_size ? kCbSizeBody : kPcmBody;
    const std::uint32_t riff_size = 4 + kChunkHeader + format_body + (layout.fact ? kFactChunk : 0) + kChunkHeader +
                                    data_bytes + (data_bytes & 1);
    AppendId(out, "RIFF");
    AppendLe32(out, riff_size);
    AppendId(out, "WAVE");
    AppendId(out, "fmt ");
    AppendLe32(out, format_body);
    AppendLe16(out, 1);  // PCM
    AppendLe16(out, 1);  // mono
    AppendLe32(out, layout.rate);
    AppendLe32(out, layout.rate * block);  // bytes a second
    AppendLe16(out, block);
    AppendLe16(out, layout.bits);
    if (layout.cb_size) AppendLe16(out, layout.cb_size_value);
    if (layout.fact) {
        AppendId(out, "fact");
        AppendLe32(out, 4);
        AppendLe32(out, samples);
    }
    AppendId(out, "data");
    AppendLe32(out, data_bytes);
}

}  // namespace vxr
