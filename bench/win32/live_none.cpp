// The win32 bench serves no live page: the native bench does, and runs this
// one under Wine behind it (bench --live --wine).
#include "bench/front_ends/front_ends.h"

namespace bench {

const char* const kBuildPreset = "win32";

bool LiveOffered() { return false; }

int RunLive(const std::string&, const std::string&, bool, const Options&, const LiveOptions&) {
    return Usage("the live page is served by the native bench (bench --live --wine runs this one behind it)");
}

}  // namespace bench
