// The win32 build has no PNG library: it writes PPM, which the Wine run
// script converts, and starts no programs (the script draws the chart).
#include "bench/core/files.h"
#include "bench/outputs/outputs.h"

namespace bench {

const char* PictureExtension() { return ".ppm"; }

std::string WritePicture(const host::Image& image, const std::string& base, std::string& error) {
    const std::string path = base + ".ppm";
    OutputFile out;
    if (!out.Open(path, error)) return "";
    out.Write("P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n");
    out.Write(image.rgb.data(), image.rgb.size());
    if (!out.Commit(error)) return "";
    return path;
}

bool RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>&, std::string& error) {
    error = "cannot run " + (argv.empty() ? std::string() : argv[0]) + " from the win32 build";
    return false;
}

}  // namespace bench
