// How a native module carries its resources: a directory that the build
// generates from the module's resource list (the same list that feeds the
// win32 .rc file). A native module exports it as VxrResources; its address is
// the module's HMODULE.
#pragma once

#include <cstdint>

namespace vxr {

struct NativeResource {
    std::uintptr_t type;          // integer resource type: 2 bitmap, 10 raw data
    const char* name;             // upper-case name, or null for an integer id
    std::uint16_t id;             // integer id when name is null
    std::uint16_t language;       // e.g. 0x0409
    const unsigned char* bytes;   // bitmaps as Windows stores them: without the file header
    std::uint32_t size;
};

struct NativeResourceDirectory {
    std::uint32_t magic;          // kResourceMagic
    std::uint32_t count;
    const NativeResource* entries;
};

constexpr std::uint32_t kResourceMagic = 0x53455256;  // "VRES"

}  // namespace vxr
