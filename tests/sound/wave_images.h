// Hand-built RIFF/WAVE images for the sound tests, and the module's real
// waves as a module handle on either target.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/little_endian.h"
#include "platform/winapi.h"
#if !defined(_WIN32)
#include "platform/resources.h"
#endif

namespace soundtest {

using Bytes = std::vector<std::uint8_t>;

// A "fmt " body: PCM, one channel, 22050 samples a second, `bits` wide, cut
// or padded to `length` bytes.
inline Bytes FmtBody(int bits = 16, std::size_t length = 16) {
    Bytes b;
    const std::uint16_t align = static_cast<std::uint16_t>(bits / 8);
    vxr::AppendLe16(b, 1);  // PCM
    vxr::AppendLe16(b, 1);  // mono
    vxr::AppendLe32(b, 22050);
    vxr::AppendLe32(b, 22050u * align);
    vxr::AppendLe16(b, align);
    vxr::AppendLe16(b, static_cast<std::uint16_t>(bits));
    b.resize(length, 0);
    return b;
}

// A body of `length` recognisable bytes.
inline Bytes Body(std::size_t length, std::uint8_t seed = 1) {
    Bytes b(length);
    for (std::size_t i = 0; i < length; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
    return b;
}

struct Chunk {
    std::string id;                      // four characters
    Bytes body;
    std::int64_t declared_length = -1;   // the length field, when it is not the body's
};

// An image and where each chunk's body begins in it.
struct Image {
    Bytes bytes;
    std::vector<std::size_t> body_at;
};

struct ImageShape {
    std::string riff = "RIFF";
    std::string form = "WAVE";
    std::int64_t riff_size = -1;   // -1: what follows the size field
    Bytes tail;                    // raw bytes after the last chunk
};

inline Image BuildImage(const std::vector<Chunk>& chunks, const ImageShape& shape = {}) {
    Image image;
    Bytes& b = image.bytes;
    b.insert(b.end(), shape.riff.begin(), shape.riff.end());
    vxr::AppendLe32(b, 0);
    b.insert(b.end(), shape.form.begin(), shape.form.end());
    for (const Chunk& c : chunks) {
        b.insert(b.end(), c.id.begin(), c.id.end());
        vxr::AppendLe32(b, c.declared_length >= 0 ? static_cast<std::uint32_t>(c.declared_length)
                                          : static_cast<std::uint32_t>(c.body.size()));
        image.body_at.push_back(b.size());
        b.insert(b.end(), c.body.begin(), c.body.end());
        if (c.declared_length < 0 && c.body.size() % 2 != 0) b.push_back(0xEE);  // pad byte
    }
    b.insert(b.end(), shape.tail.begin(), shape.tail.end());
    const std::uint32_t size = shape.riff_size >= 0 ? static_cast<std::uint32_t>(shape.riff_size)
                                                    : static_cast<std::uint32_t>(b.size() - 8);
    vxr::StoreLe32(b.data() + 4, size);
    return image;
}

inline Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The waves of the modules, under the names the tests give them.
struct RealWave {
    const char* name;       // resource name in the test's module
    const char* file;       // under gauges/
};
inline constexpr RealWave kRealWaves[] = {
    {"CLICK", "crankswitch/res/click.wav"},     {"SPOOL", "crankswitch/res/spool.wav"},
    {"ROAR", "crankswitch/res/roar.wav"},       {"DOWN", "crankswitch/res/down.wav"},
    {"FEEDCLICK", "feedswitch/res/click.wav"}, {"FEEDDOWN", "feedswitch/res/down.wav"},
};

#if !defined(_WIN32)
// A module made at run time: each resource in a heap block of exactly its
// length, so that a read past it is caught by the sanitizer build.
class FixtureModule {
public:
    // `declared` is what SizeofResource answers (the bytes' length by default).
    void Add(const char* name, const Bytes& bytes, std::int64_t declared = -1) {
        images_.emplace_back(bytes);
        names_.emplace_back(name);
        sizes_.push_back(declared >= 0 ? static_cast<std::uint32_t>(declared)
                                       : static_cast<std::uint32_t>(bytes.size()));
    }
    HMODULE Handle() {
        if (entries_.size() == images_.size()) return reinterpret_cast<HMODULE>(&dir_);
        entries_.clear();
        for (std::size_t i = 0; i < images_.size(); ++i) {
            entries_.push_back({10, names_[i].c_str(), 0, 0x0409, images_[i].data(), sizes_[i]});
        }
        dir_ = {vxr::kResourceMagic, static_cast<std::uint32_t>(entries_.size()), entries_.data()};
        return reinterpret_cast<HMODULE>(&dir_);
    }
    const Bytes& Image(std::size_t i) const { return images_[i]; }

private:
    std::deque<Bytes> images_;
    std::deque<std::string> names_;
    std::vector<std::uint32_t> sizes_;
    std::vector<vxr::NativeResource> entries_;
    vxr::NativeResourceDirectory dir_{};
};

// The real waves, read from the source tree.
inline FixtureModule& RealWaveModule() {
    static FixtureModule* module = [] {
        auto* m = new FixtureModule;
        for (const RealWave& w : kRealWaves) m->Add(w.name, ReadFile(std::string(VXR_GAUGES_DIR "/") + w.file));
        return m;
    }();
    return *module;
}
inline HMODULE RealWaves() { return RealWaveModule().Handle(); }
#else
// The test executable carries the real waves as RCDATA (waves.rc).
inline HMODULE RealWaves() { return GetModuleHandleA(nullptr); }
#endif

// The bytes of a resource as the module holds them.
inline const BYTE* ResourceBytes(HMODULE module, const char* name, DWORD* length) {
    HRSRC r = FindResourceA(module, name, RT_RCDATA);
    *length = r != nullptr ? SizeofResource(module, r) : 0;
    return r != nullptr ? static_cast<const BYTE*>(LockResource(LoadResource(module, r))) : nullptr;
}

}  // namespace soundtest
