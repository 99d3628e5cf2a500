// The page's files, embedded into the program when it is built: the server
// answers a path only from this fixed table, never from the file system.
#pragma once

#include <cstddef>
#include <string_view>

namespace bench::live {

struct PageAsset {
    std::string_view path;          // as requested, e.g. "/" or "/live.js"
    std::string_view content_type;
    std::string_view body;
};

// The asset served at `path`, or nullptr.
const PageAsset* FindPageAsset(std::string_view path);

}  // namespace bench::live
