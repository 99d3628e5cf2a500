// What each host variable the modules read is ("engine-4 speed"): the
// roster's table (gauges/roster.json), which the build writes out as C++
// (tools/roster.py host-variables-cpp), so that the page's labels have one
// source and a module cannot read a token the table leaves unnamed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace bench::live {

struct HostVariable {
    std::uint32_t token;
    const char* label;
};

extern const HostVariable kHostVariables[];
extern const std::size_t kHostVariableCount;

// Its label, or "host N" for a token the roster does not name.
inline std::string HostVariableLabel(std::uint32_t token) {
    for (std::size_t i = 0; i < kHostVariableCount; ++i) {
        if (kHostVariables[i].token == token) return kHostVariables[i].label;
    }
    return "host " + std::to_string(token);
}

}  // namespace bench::live
