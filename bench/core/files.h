// The bench's files: what it reads (scenarios, lists) and what it writes into
// its output folder. An input is read only when it is a regular file of a
// stated size at most; an output is written whole or not at all, into a new
// file beside its name that is then renamed over it, so that an output never
// writes through a link planted in its place and a failed run leaves no
// half-written file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

// `dir`/`name`, with a forward slash on both targets.
std::string JoinPath(const std::string& dir, const std::string& name);

// The most a scenario file or a batch list may hold.
constexpr std::size_t kMaxInputBytes = 1024 * 1024;

// Reads `path` whole into `text`; false with `error` set when it is not a
// regular file (a folder, a FIFO, a device) or holds more than `limit` bytes.
bool ReadInputFile(const std::string& path, std::size_t limit, std::string& text, std::string& error);

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // a file never committed is removed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Makes a new temporary file beside `path`; false with `error` set when it cannot.
    bool Open(const std::string& path, std::string& error);
    std::FILE* stream() const { return stream_; }
    void Write(const void* bytes, std::size_t count);
    void Write(const std::string& text) { Write(text.data(), text.size()); }
    // Closes it and renames it over `path`; false with `error` set when any
    // write, the close or the rename failed (the temporary file is then gone).
    bool Commit(std::string& error);

private:
    void Discard();

    std::string path_;
    std::string temporary_;
    std::FILE* stream_ = nullptr;
    int watch_ = -1;
    bool failed_ = false;
};

// Held while a run writes into its output folder, so that a second run into
// the same folder is refused instead of mixing its files with the first's.
// It goes when the process ends, however it ends. The win32 bench takes
// none: under Wine the run script holds the same lock for the whole run.
class OutFolderLock {
public:
    OutFolderLock() = default;
    ~OutFolderLock();
    OutFolderLock(const OutFolderLock&) = delete;
    OutFolderLock& operator=(const OutFolderLock&) = delete;

    // Makes `dir` when missing (refused when it is a file) and takes its
    // lock; false with `error` set when it cannot, or another run holds it.
    bool Take(const std::string& dir, std::string& error);

private:
    int fd_ = -1;
};

// The output folder of one run, whose lock `lock` takes. The names of the
// files a run writes there are kept in a list (kRunListName) before any of
// them is written; the next run into the folder removes those files, and
// only those, before it writes its own, and the temporary files of a run
// that was killed while writing them.
constexpr const char* kRunListName = ".bench-run";

bool PrepareOutFolder(const std::string& dir, const std::vector<std::string>& names, OutFolderLock& lock,
                      std::string& error);

// Whether `name` is one of the files a bench run writes (so a run list
// naming anything else is not followed).
bool IsRunOutputName(const std::string& name);

// Whether `name` is a temporary file of a run output, `.NAME.partial-...`
// (the chart's and the Wine run script's are named so too).
bool IsRunTemporaryName(const std::string& name);

// The platform's side (files_posix.cpp, files_win32.cpp): a new file that
// did not exist before, opened for binary writing, a rename that replaces
// an existing file, and the program's own standard streams and folder.
std::FILE* CreateNewFile(const std::string& path);
// The temporary files being written, which a termination signal removes
// before it ends the process (natively; the win32 bench's are removed by
// the next run into the folder). A slot of -1: not watched.
int WatchTemporary(const std::string& path);
void UnwatchTemporary(int slot);
// The lock of a folder (-1: none taken; `busy` when another process holds it).
int LockFolder(const std::string& dir, bool& busy);
void UnlockFolder(int lock);
bool RenameOver(const std::string& from, const std::string& to);
// Standard input and output as bytes (win32's are text-mode by default).
void UseBinaryStdio();
// This program's folder, which the default module folder and the win32
// build beside the native one are found from.
std::string ProgramDir();

}  // namespace bench
