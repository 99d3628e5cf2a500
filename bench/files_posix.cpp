#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "bench/files.h"

namespace bench {

std::FILE* CreateNewFile(const std::string& path) {
    // O_EXCL: never an existing file, nor a link standing in the name.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    std::FILE* stream = ::fdopen(fd, "wb");
    if (stream == nullptr) ::close(fd);
    return stream;
}

bool RenameOver(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

}  // namespace bench
