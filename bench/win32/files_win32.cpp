#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>

#include "bench/core/files.h"

namespace bench {

std::FILE* CreateNewFile(const std::string& path) {
    // Binary: the bench's text files have LF line ends on both targets.
    const int fd = ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    std::FILE* stream = ::_fdopen(fd, "wb");
    if (stream == nullptr) ::_close(fd);
    return stream;
}

// The C library's rename refuses an existing target on Windows.
// Under Wine a termination signal ends the process at once; the next run
// into the folder removes what it was writing.
int WatchTemporary(const std::string&) { return -1; }
void UnwatchTemporary(int) {}

// The Wine run script holds the folder's lock for the whole run.
int LockFolder(const std::string&, bool& busy) {
    busy = false;
    return -1;
}
void UnlockFolder(int) {}

bool RenameOver(const std::string& from, const std::string& to) {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

void UseBinaryStdio() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

std::string ProgramDir() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::filesystem::path(path).parent_path().string();
}

}  // namespace bench
