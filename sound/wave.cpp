#include "sound/wave.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr std::uint32_t kRiff = 0x46464952;  // "RIFF"
constexpr std::uint32_t kWave = 0x45564157;  // "WAVE"
constexpr std::uint32_t kFmt = 0x20746D66;   // "fmt "
constexpr std::uint32_t kData = 0x61746164;  // "data"
constexpr std::uint32_t kChunkHeader = 8;
constexpr std::uint32_t kLeastFormat = 14;   // through nBlockAlign

// Chunks start at any even offset from the image, so words are read bytewise.
std::uint32_t Word(const BYTE* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;  // little-endian, as on both targets
}

}  // namespace

int WaveImageParse(const void* image, DWORD imageBytes, const WAVEFORMATEX** format, const BYTE** samples,
                   DWORD* sampleBytes) {
    if (format != nullptr) *format = nullptr;
    if (samples != nullptr) *samples = nullptr;
    if (sampleBytes != nullptr) *sampleBytes = 0;

    const BYTE* base = static_cast<const BYTE*>(image);
    if (base == nullptr || imageBytes < 12) return 0;
    if (Word(base) != kRiff || Word(base + 8) != kWave) return 0;

    // Offsets in 64 bits: neither a RIFF size nor a body length can wrap.
    const std::uint64_t riffEnd = 8 + static_cast<std::uint64_t>(Word(base + 4));
    const std::uint64_t end = riffEnd < imageBytes ? riffEnd : imageBytes;
    std::uint64_t at = 12;
    while (at < end) {
        if (end - at < kChunkHeader) return 0;  // header cut off by the end
        const std::uint32_t id = Word(base + at);
        const std::uint32_t length = Word(base + at + 4);
        const std::uint64_t body = at + kChunkHeader;
        if (length > end - body) return 0;  // body runs past the end

        if (id == kFmt && format != nullptr && *format == nullptr) {
            if (length < kLeastFormat) return 0;
            *format = reinterpret_cast<const WAVEFORMATEX*>(base + body);
            if ((samples == nullptr || *samples != nullptr) && (sampleBytes == nullptr || *sampleBytes != 0)) {
                return 1;
            }
        } else if (id == kData && ((samples != nullptr && *samples == nullptr) ||
                                   (sampleBytes != nullptr && *sampleBytes == 0))) {
            if (samples != nullptr) *samples = base + body;
            if (sampleBytes != nullptr) *sampleBytes = length;
            if (format == nullptr || *format != nullptr) return 1;
        }
        at = body + ((static_cast<std::uint64_t>(length) + 1) & ~std::uint64_t{1});
    }
    return 0;
}

int WaveResourceGet(HMODULE module, const char* name, const WAVEFORMATEX** format, const BYTE** samples,
                    DWORD* sampleBytes) {
    if (format != nullptr) *format = nullptr;
    if (samples != nullptr) *samples = nullptr;
    if (sampleBytes != nullptr) *sampleBytes = 0;

    HRSRC resource = FindResourceA(module, name, RT_RCDATA);
    if (resource == nullptr) return 0;
    HGLOBAL loaded = LoadResource(module, resource);
    const void* image = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (image == nullptr) return 1;
    // The walk never reads past the resource, whatever its RIFF size says.
    WaveImageParse(image, SizeofResource(module, resource), format, samples, sampleBytes);
    return 1;
}
