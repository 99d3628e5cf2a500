// The files a run leaves in its output folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/panel.h"

namespace bench {

// Writes a picture; natively as PNG (libpng). The win32 build has no PNG
// library, so it writes PPM, which the Wine run script converts. Returns the
// path written (the extension says which), or "" with `error` set.
std::string WritePicture(const host::Image& image, const std::string& path_without_extension, std::string& error);

// 16-bit mono PCM.
bool WriteWav(const std::string& path, const std::vector<std::int16_t>& samples, std::uint32_t rate, std::string& error);

// Runs a program with arguments (no shell) and waits; false with `error` when
// it cannot be started or does not exit 0. Native target only.
bool RunProgram(const std::vector<std::string>& argv, std::string& error);

}  // namespace bench
