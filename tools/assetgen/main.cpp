// assetgen: writes every picture and wave the gauge modules embed.
//
//   assetgen <output-root>
//
// The files land under <output-root>/gauges/<module>/res/ (the rocker that
// two modules show under gauges/shared/res/), the same tree as
// in the repository, so `assetgen <repo-root>` refreshes the committed files
// and `assetgen <scratch-dir>` makes a copy to compare against them. The
// output depends on nothing but this program and the fonts: no clock, and
// every random sequence comes from a fixed seed.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "assetgen.h"

namespace {

using assetgen::Bytes;

// Whether `path` holds exactly `bytes` already.
bool Holds(const std::filesystem::path& path, const Bytes& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const Bytes held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return held == bytes;
}

// A file already as it would be written is left alone: its time does not
// change, so the build (and a watching live panel) rebuilds only the
// modules whose pictures or waves did.
bool WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    if (Holds(path, bytes)) return true;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "assetgen: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: assetgen <output-root>\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    using vxr::WaveLayout;
    constexpr uint32_t rate = assetgen::kSampleRate;
    // The click keeps an 18-byte format block whose cbSize word holds 36,
    // as the modules' wave table records it; PCM readers ignore that word.
    constexpr uint16_t kClickCbSize = 36;
    const WaveLayout click{.rate = rate, .bits = 8, .cb_size = true, .cb_size_value = kClickCbSize, .fact = true};
    const WaveLayout plain16{.rate = rate, .bits = 16};
    const WaveLayout counted16{.rate = rate, .bits = 16, .fact = true};

    const Bytes clickWave = assetgen::EncodeWave(assetgen::ClickSound(), click);
    const struct {
        const char* path;
        Bytes bytes;
    } files[] = {
        {"gauges/warnlamp/res/lamp_unlit.bmp", assetgen::LampPicture(false)},
        {"gauges/warnlamp/res/lamp_lit.bmp", assetgen::LampPicture(true)},
        {"gauges/indicator/res/pump_unlit.bmp", assetgen::PumpLightPicture(false)},
        {"gauges/indicator/res/pump_lit.bmp", assetgen::PumpLightPicture(true)},
        {"gauges/indicator/res/start_unlit.bmp", assetgen::StartLightPicture(false)},
        {"gauges/indicator/res/start_lit.bmp", assetgen::StartLightPicture(true)},
        {"gauges/shared/res/rocker_off.bmp", assetgen::RockerPicture(false)},
        {"gauges/shared/res/rocker_on.bmp", assetgen::RockerPicture(true)},
        {"gauges/crankswitch/res/lever_down.bmp", assetgen::LeverPicture(false)},
        {"gauges/crankswitch/res/lever_up.bmp", assetgen::LeverPicture(true)},
        {"gauges/feedswitch/res/click.wav", clickWave},
        {"gauges/crankswitch/res/click.wav", clickWave},
        {"gauges/feedswitch/res/down.wav", assetgen::EncodeWave(assetgen::EngineRunDownSound(), plain16)},
        {"gauges/crankswitch/res/down.wav", assetgen::EncodeWave(assetgen::StarterRunDownSound(), counted16)},
        {"gauges/crankswitch/res/spool.wav", assetgen::EncodeWave(assetgen::SpoolSound(), counted16)},
        {"gauges/crankswitch/res/roar.wav", assetgen::EncodeWave(assetgen::RoarSound(), counted16)},
    };
    bool ok = true;
    for (const auto& f : files) ok = WriteFile(root / f.path, f.bytes) && ok;
    return ok ? 0 : 1;
}
