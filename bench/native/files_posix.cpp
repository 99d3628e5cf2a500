#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "bench/core/files.h"

namespace bench {

namespace {

// The temporary files being written, as the signal handler reads them: a
// path is whole in its slot before the slot is marked in use.
constexpr int kTemporarySlots = 8;
constexpr std::size_t kTemporaryPathBytes = 4096;
char g_temporaries[kTemporarySlots][kTemporaryPathBytes];
std::atomic<bool> g_slot_in_use[kTemporarySlots];

void RemoveTemporariesAndEnd(int signal) {
    for (int slot = 0; slot < kTemporarySlots; ++slot) {
        if (g_slot_in_use[slot].load()) ::unlink(g_temporaries[slot]);
    }
    // Ended as the signal would have ended it.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Once, and only for the signals nothing else of the process handles.
void HandleTerminationSignals() {
    static const bool installed = [] {
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
            struct sigaction current {};
            if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
                struct sigaction action {};
                action.sa_handler = RemoveTemporariesAndEnd;
                sigemptyset(&action.sa_mask);
                ::sigaction(signal, &action, nullptr);
            }
        }
        return true;
    }();
    (void)installed;
}

}  // namespace

int WatchTemporary(const std::string& path) {
    if (path.size() >= kTemporaryPathBytes) return -1;
    HandleTerminationSignals();
    for (int slot = 0; slot < kTemporarySlots; ++slot) {
        if (g_slot_in_use[slot].load()) continue;
        std::memcpy(g_temporaries[slot], path.c_str(), path.size() + 1);
        g_slot_in_use[slot].store(true);
        return slot;
    }
    return -1;
}

void UnwatchTemporary(int slot) {
    if (slot >= 0) g_slot_in_use[slot].store(false);
}

int LockFolder(const std::string& dir, bool& busy) {
    busy = false;
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        busy = errno == EWOULDBLOCK;
        ::close(fd);
        return -1;
    }
    return fd;
}

void UnlockFolder(int lock) {
    if (lock >= 0) ::close(lock);
}

std::FILE* CreateNewFile(const std::string& path) {
    // O_EXCL: never an existing file, nor a link standing in the name.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    std::FILE* stream = ::fdopen(fd, "wb");
    if (stream == nullptr) ::close(fd);
    return stream;
}

bool RenameOver(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

void UseBinaryStdio() {}  // POSIX streams are bytes already

std::string ProgramDir() {
    char path[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    return std::filesystem::path(path).parent_path().string();
}

}  // namespace bench
