// The state every object of the software device shares, and the log.
#include "softdsound.h"

namespace softdsound {

std::string IidText(const GUID& g) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                  g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

State& S() {
    static State* state = new State;  // never destroyed: modules may release late at exit
    return *state;
}

std::uint64_t Frame(double ms) {
    return static_cast<std::uint64_t>(ms * sim::kDeviceFrameRate / 1000.0 + 1e-9);
}

void Log(sim::SoundAction action, const Buffer* b, DWORD flags, double at_ms) {
    State& s = S();
    s.log.push_back({action, b != nullptr ? b->bytes : 0u, flags, Frame(at_ms < 0 ? s.clock_ms : at_ms),
                     b != nullptr ? b->Id() : nullptr});
}

Buffer* Live(const void* id) {
    for (Buffer* b : S().buffers) {
        if (b->Id() == id) return b;
    }
    return nullptr;
}

void MakeLost(Buffer* b) {
    if (b->lost) return;
    b->lost = true;
    b->playing = false;
    std::memset(b->memory.get(), kScrambled, b->bytes);
    Log(sim::SoundAction::Lost, b);
}

constexpr WORD kFormatFloat = 3;  // WAVE_FORMAT_IEEE_FLOAT

// A format is read as a PCM one, through wBitsPerSample (cbSize means
// nothing for PCM). A device takes any channel count, width and rate that
// agree with the block; it refuses a format it does not play with
// DSERR_UNSUPPORTED and one that does not agree with itself with
// DSERR_INVALIDPARAM. Only 8- and 16-bit samples are mixed here.
HRESULT ReadFormat(const WAVEFORMATEX* from, WAVEFORMATEX* format) {
    WAVEFORMATEX f{};
    std::memcpy(&f, from, 16);
    if (f.wFormatTag != WAVE_FORMAT_PCM && f.wFormatTag != kFormatFloat) return DSERR_UNSUPPORTED;
    if (f.nChannels == 0 || f.nBlockAlign == 0 || f.nSamplesPerSec == 0 || f.nAvgBytesPerSec == 0) {
        return DSERR_INVALIDPARAM;
    }
    if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) return DSERR_INVALIDPARAM;
    *format = f;
    return DS_OK;
}

}  // namespace softdsound
