// Where the tests find the modules under test.
#pragma once

#include <cstdlib>
#include <string>

#include "host/panel.h"

namespace testing_support {

// The module folder the test run was given; "sub" picks a build's sub-folder.
inline std::string ModulePath(const std::string& name, const std::string& sub = "") {
    const char* dir = std::getenv("VXR_MODULE_DIR");
    std::string folder = dir != nullptr ? dir : ".";
    if (!sub.empty()) folder += "/" + sub;
    return host::ModuleFile(folder, name);
}

}  // namespace testing_support
