// The files a run leaves in its output folder, each written from the run's
// record. Every writer returns false with `error` set when its file could not
// be written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/core/record.h"
#include "host/bitmap.h"

namespace bench {

// The timeline's column heads; its lines are FormatEntry's (bench/core/event.h).
std::string TimelineHeader();
// The note a timeline carries when the build cannot see sounds.
extern const char* const kSoundsNotVisible;

bool WriteTimeline(const std::string& path, const RunRecord& record, std::string& error);

// The run's per-tick data, from which the chart is drawn (bench/outputs/chart.py).
bool WriteRunData(const std::string& path, const RunRecord& record, const std::vector<int>& pictures, std::string& error);

// Writes a picture; natively as PNG (libpng). The win32 build has no PNG
// library, so it writes PPM, which the Wine run script converts. Returns the
// path written (the extension says which), or "" with `error` set.
std::string WritePicture(const host::Image& image, const std::string& path_without_extension, std::string& error);
const char* PictureExtension();  // ".png" or ".ppm"

// 16-bit mono PCM.
bool WriteWav(const std::string& path, const std::vector<std::int16_t>& samples, std::uint32_t rate, std::string& error);

// Runs a program with arguments (no shell) and `env` added to this one's
// environment, and waits; false with `error` when it cannot be started or
// does not exit 0. Native target only.
bool RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env, std::string& error);

}  // namespace bench
