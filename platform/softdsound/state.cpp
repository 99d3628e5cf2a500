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

// What a device takes: PCM of 8, 16, 24 or 32 bits, 32-bit float, and
// WAVE_FORMAT_EXTENSIBLE (cbSize 22 at least) of either kind, any channel
// count and rate, with a block of the channels' samples. cbSize means
// nothing for PCM and float. Another tag is DSERR_UNSUPPORTED; a format
// that does not agree with itself DSERR_INVALIDPARAM. Only 8- and 16-bit
// integer samples are mixed; the rest is heard as silence.
HRESULT ReadFormat(const char* call, const WAVEFORMATEX* from, Format* format, bool* pcm) {
    Format f{};
    std::memcpy(&f.wave, from, 16);
    bool integer = f.wave.wFormatTag == WAVE_FORMAT_PCM;
    if (f.wave.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        if (from->cbSize < sizeof f.extension) {
            return Refuse(call, DSERR_INVALIDPARAM, "WAVE_FORMAT_EXTENSIBLE with a cbSize below 22");
        }
        std::memcpy(f.extension, reinterpret_cast<const std::uint8_t*>(from) + sizeof(WAVEFORMATEX),
                    sizeof f.extension);
        f.wave.cbSize = sizeof f.extension;
        WAVEFORMATEXTENSIBLE whole;
        std::memcpy(&whole, &f, sizeof whole);
        integer = Same(whole.SubFormat, kSubtypePcm);
        if (!integer && !Same(whole.SubFormat, kSubtypeFloat)) {
            return Refuse(call, DSERR_INVALIDPARAM, "an extensible format's subformat is neither PCM nor float");
        }
        if (whole.Samples.wValidBitsPerSample > f.wave.wBitsPerSample) {
            return Refuse(call, DSERR_INVALIDPARAM, "more valid bits than the container holds");
        }
    } else if (!integer && f.wave.wFormatTag != WAVE_FORMAT_IEEE_FLOAT) {
        return Refuse(call, DSERR_UNSUPPORTED, "a format tag that is neither PCM, float nor extensible");
    }
    if (f.wave.nChannels == 0 || f.wave.nBlockAlign == 0 || f.wave.nSamplesPerSec == 0 ||
        f.wave.nAvgBytesPerSec == 0) {
        return Refuse(call, DSERR_INVALIDPARAM, "no channels, block, rate or bytes a second");
    }
    const WORD bits = f.wave.wBitsPerSample;
    if (integer && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return Refuse(call, DSERR_INVALIDPARAM, "PCM samples are 8, 16, 24 or 32 bits");
    }
    if (f.wave.nBlockAlign != f.wave.nChannels * bits / 8) {
        return Refuse(call, DSERR_INVALIDPARAM, "the block is not the channels' samples");
    }
    *format = f;
    *pcm = integer;
    return DS_OK;
}

}  // namespace softdsound
