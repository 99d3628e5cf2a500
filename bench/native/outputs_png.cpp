// The native build's pictures and programs: PNG through libpng, and the
// chart drawn by a program of its own.
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>

#include "bench/core/files.h"
#include "bench/outputs/outputs.h"

extern char** environ;

namespace bench {

const char* PictureExtension() { return ".png"; }

// Encodes 8-bit RGB straight into the OutputFile's stream. The path is returned after Commit has
// succeeded; a failure at any step gives "".
std::string WritePicture(const host::Image& image, const std::string& base, std::string& error) {
    const std::string path = base + ".png";
    OutputFile out;
    if (!out.Open(path, error)) return "";
    std::FILE* file = out.stream();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // A libpng error later on jumps back to this setjmp, which then returns nonzero, so one branch
    // cleans up after failed creation and failed writing alike. The null tests come first because
    // png_jmpbuf needs a valid png.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return error = "libpng failed writing " + path, "";
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        // Rows are packed with no padding: at width 640, row 2 starts at byte 2 * 640 * 3 = 3840.
        // Widening before multiplying keeps the offset out of int range limits.
        png_write_row(png, image.rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) * 3);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (!out.Commit(error)) return "";
    return path;
}

bool RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env, std::string& error) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // This environment, with each of `env` replacing a variable of its name.
    std::vector<char*> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        bool replaced = false;
        for (const std::string& add : env) {
            const std::size_t eq = add.find('=');
            // The eq + 1 characters compared include the '=', so "PATH=/x" replaces PATH but
            // leaves PATHEXT alone.
            replaced = replaced || std::strncmp(*e, add.c_str(), eq + 1) == 0;
        }
        if (!replaced) environment.push_back(*e);
    }
    for (const std::string& add : env) environment.push_back(const_cast<char*>(add.c_str()));
    environment.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn takes args[0] as a path and does not search PATH. The pointers in both arrays
    // borrow from argv, env and environ, which outlive the call.
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environment.data()) != 0) {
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

}  // namespace bench
