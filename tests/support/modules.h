// Where the tests find the modules under test.
#pragma once

#include <cstdlib>
#include <string>

#include "host/panel.h"

namespace testing_support {

// The module folder the test run was given.
inline std::string ModuleDir() {
    const char* dir = std::getenv("VXR_MODULE_DIR");
    return dir != nullptr ? dir : ".";
}

// A module in that folder; "sub" picks a build's sub-folder.
inline std::string ModulePath(const std::string& name, const std::string& sub = "") {
    std::string folder = ModuleDir();
    if (!sub.empty()) folder += "/" + sub;
    return host::ModuleFile(folder, name);
}

}  // namespace testing_support
