// Mono PCM waves from samples in [-1, 1].
#include <algorithm>
#include <cmath>

#include "assetgen.h"

namespace assetgen {

Bytes EncodeWave(const std::vector<double>& samples, const vxr::WaveLayout& layout) {
    Bytes out;
    vxr::AppendWaveHeader(out, layout, static_cast<uint32_t>(samples.size()));
    for (double s : samples) {
        s = std::max(-1.0, std::min(1.0, s));
        if (layout.bits == 8) {
            out.push_back(static_cast<uint8_t>(128 + static_cast<int>(std::floor(s * 127.0 + 0.5))));
        } else {
            const int v = static_cast<int>(std::floor(s * 32767.0 + 0.5));
            vxr::AppendLe16(out, static_cast<uint16_t>(v));
        }
    }
    if (out.size() % 2 != 0) out.push_back(0);  // the pad byte the RIFF size counts
    return out;
}

}  // namespace assetgen
