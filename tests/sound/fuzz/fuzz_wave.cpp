// libFuzzer target for the wave walk: any bytes as a wave resource, walked
// for every combination of outputs, directly and through the resource
// lookup. Whatever the walk answers must lie inside the resource.
#include <cstdint>
#include <cstdlib>

#include "platform/resources.h"
#include "sound/wave.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// What a walk may answer: a format of at least 14 bytes inside the image, and
// samples that end inside it.
void CheckResults(const BYTE* image, std::size_t size, int result, unsigned want, const WAVEFORMATEX* format,
                  const BYTE* samples, DWORD bytes) {
    const BYTE* end = image + size;
    if (format != nullptr) {
        const BYTE* f = reinterpret_cast<const BYTE*>(format);
        Check(f >= image + 20 && f + 14 <= end);
    }
    if (samples != nullptr) Check(samples >= image + 20 && samples <= end && bytes <= static_cast<std::size_t>(end - samples));
    if (bytes != 0) Check(size >= 20 && bytes <= size - 20);
    if (result == 1) {
        if (want & 1) Check(format != nullptr);
        if (want & 2) Check(samples != nullptr);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    for (unsigned want = 0; want < 8; ++want) {
        const WAVEFORMATEX* format = nullptr;
        const BYTE* samples = nullptr;
        DWORD bytes = 0;
        int result = WaveImageParse(data, static_cast<DWORD>(size), (want & 1) ? &format : nullptr,
                                    (want & 2) ? &samples : nullptr, (want & 4) ? &bytes : nullptr);
        Check(result == 0 || result == 1);
        CheckResults(data, size, result, want, format, samples, bytes);
    }

    // The same bytes as the module's resource "W".
    const vxr::NativeResource entry = {10, "W", 0, 0x0409, data, static_cast<std::uint32_t>(size)};
    const vxr::NativeResourceDirectory dir = {vxr::kResourceMagic, 1, &entry};
    HMODULE module = reinterpret_cast<HMODULE>(const_cast<vxr::NativeResourceDirectory*>(&dir));
    const WAVEFORMATEX* format = nullptr;
    const BYTE* samples = nullptr;
    DWORD bytes = 0;
    Check(WaveResourceGet(module, "W", &format, &samples, &bytes) == 1);
    CheckResults(data, size, 0, 0, format, samples, bytes);
    return 0;
}
