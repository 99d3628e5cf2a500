#include "sound/wave.h"

#include <cstdint>

#include "formats/little_endian.h"

namespace {

using vxr::ReadLe32;  // chunks start at any even offset from the image

constexpr std::uint32_t kRiff = 0x46464952;  // "RIFF"
constexpr std::uint32_t kWave = 0x45564157;  // "WAVE"
constexpr std::uint32_t kFmt = 0x20746D66;   // "fmt "
constexpr std::uint32_t kData = 0x61746164;  // "data"

// The RIFF header: "RIFF", the size of what follows it, the form type.
constexpr std::uint32_t kRiffSizeAt = 4;
constexpr std::uint32_t kFormTypeAt = 8;
constexpr std::uint32_t kRiffHeader = 12;
// A chunk: its id, its body's length, the body.
constexpr std::uint32_t kChunkLengthAt = 4;
constexpr std::uint32_t kChunkHeader = 8;
// The least format block the sound code reads: WAVEFORMAT, through nBlockAlign.
constexpr std::uint32_t kLeastFormat = 14;

}  // namespace

int WaveImageParse(const void* image, DWORD imageBytes, const WAVEFORMATEX** format, const BYTE** samples,
                   DWORD* sampleBytes) {
    if (format != nullptr) *format = nullptr;
    if (samples != nullptr) *samples = nullptr;
    if (sampleBytes != nullptr) *sampleBytes = 0;

    const BYTE* base = static_cast<const BYTE*>(image);
    if (base == nullptr || imageBytes < kRiffHeader) return 0;
    if (ReadLe32(base) != kRiff || ReadLe32(base + kFormTypeAt) != kWave) return 0;

    // Offsets in 64 bits: neither a RIFF size nor a body length can wrap.
    const std::uint64_t riffEnd = kChunkHeader + static_cast<std::uint64_t>(ReadLe32(base + kRiffSizeAt));
    const std::uint64_t end = riffEnd < imageBytes ? riffEnd : imageBytes;
    std::uint64_t at = kRiffHeader;
    while (at < end) {
        if (end - at < kChunkHeader) return 0;  // header cut off by the end
        const std::uint32_t id = ReadLe32(base + at);
        const std::uint32_t length = ReadLe32(base + at + kChunkLengthAt);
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
