#include "bench/outputs.h"

#include <cstdio>
#include <fstream>

#if !defined(_WIN32)
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

namespace bench {

#if !defined(_WIN32)
std::string WritePicture(const host::Image& image, const std::string& base, std::string& error) {
    const std::string path = base + ".png";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return error = "cannot write " + path, "";
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return error = "libpng failed writing " + path, "";
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        png_write_row(png, image.rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) * 3);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0) return error = "cannot write " + path, "";
    return path;
}

bool RunProgram(const std::vector<std::string>& argv, std::string& error) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
        error = "cannot start " + argv[0];
        return false;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = argv[0] + " " + (argv.size() > 1 ? argv[1] : "") + " failed";
        return false;
    }
    return true;
}
#else
std::string WritePicture(const host::Image& image, const std::string& base, std::string& error) {
    const std::string path = base + ".ppm";
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << image.width << " " << image.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
    if (!out) return error = "cannot write " + path, "";
    return path;
}

bool RunProgram(const std::vector<std::string>& argv, std::string& error) {
    error = "cannot run " + (argv.empty() ? std::string() : argv[0]) + " from the win32 build";
    return false;
}
#endif

bool WriteWav(const std::string& path, const std::vector<std::int16_t>& samples, std::uint32_t rate, std::string& error) {
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) out.put(static_cast<char>(v >> (8 * i) & 0xFF)); };
    auto u16 = [&](std::uint16_t v) { out.put(static_cast<char>(v & 0xFF)); out.put(static_cast<char>(v >> 8)); };
    const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    u32(36 + data_bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);          // PCM
    u16(1);          // mono
    u32(rate);
    u32(rate * 2);   // bytes a second
    u16(2);          // bytes a frame
    u16(16);
    out.write("data", 4);
    u32(data_bytes);
    for (std::int16_t s : samples) u16(static_cast<std::uint16_t>(s));
    if (!out) return error = "cannot write " + path, false;
    return true;
}

}  // namespace bench
