// RIFF/WAVE encoder for mono 22050 Hz PCM.
#include <algorithm>
#include <cmath>

#include "assetgen.h"

namespace assetgen {
namespace {

void PutId(Bytes& out, const char* id) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(id[i]));
}

}  // namespace

Bytes EncodeWave(const std::vector<double>& samples, const WaveLayout& layout) {
    const uint32_t blockAlign = layout.bitsPerSample / 8;
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size()) * blockAlign;

    Bytes body;  // everything after "WAVE"
    PutId(body, "fmt ");
    Put32(body, static_cast<uint32_t>(layout.fmtBodyBytes));
    Put16(body, 1);  // WAVE_FORMAT_PCM
    Put16(body, 1);  // mono
    Put32(body, kSampleRate);
    Put32(body, kSampleRate * blockAlign);
    Put16(body, blockAlign);
    Put16(body, static_cast<uint32_t>(layout.bitsPerSample));
    if (layout.fmtBodyBytes == kFormatWithCbSizeBytes) Put16(body, layout.cbSize);
    if (layout.factChunk) {
        PutId(body, "fact");
        Put32(body, 4);  // the body: one sample count
        Put32(body, static_cast<uint32_t>(samples.size()));
    }
    PutId(body, "data");
    Put32(body, dataBytes);
    for (double s : samples) {
        s = std::max(-1.0, std::min(1.0, s));
        if (layout.bitsPerSample == 8) {
            body.push_back(static_cast<uint8_t>(128 + static_cast<int>(std::floor(s * 127.0 + 0.5))));
        } else {
            const int v = static_cast<int>(std::floor(s * 32767.0 + 0.5));
            Put16(body, static_cast<uint32_t>(v) & 0xFFFF);
        }
    }
    // Every body here has even length, so no pad byte is ever needed.
    Bytes out;
    PutId(out, "RIFF");
    Put32(out, static_cast<uint32_t>(4 + body.size()));
    PutId(out, "WAVE");
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace assetgen
