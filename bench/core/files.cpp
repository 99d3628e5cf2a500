/*
 * Reads bounded input files, writes outputs through a temporary file, and readies the folder a run
 * writes into. PrepareOutFolder ties these together: it takes the lock, sweeps leftover
 * temporaries, removes the files named in the previous run's list, then writes the new list. The
 * lock has to come first, because the sweep takes a matching temporary for a leftover. The two
 * name tests decide what may be deleted, and the names built in OutputFile::Open must keep
 * matching them.
 */
#include "bench/core/files.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace bench {

namespace fs = std::filesystem;

namespace {

// A run list longer than this was not written by the bench: it is not followed.
constexpr std::size_t kMaxRunListBytes = 64 * 1024;

}  // namespace

// Trailing separators are dropped first, so "out//" and "run.json" give "out/run.json"; a
// one-character `dir` is left as it is.
std::string JoinPath(const std::string& dir, const std::string& name) {
    // By hand: the win32 build's std::filesystem would join with a backslash.
    std::string joined = dir;
    while (joined.size() > 1 && (joined.back() == '/' || joined.back() == '\\')) joined.pop_back();
    return joined + "/" + name;
}

bool ReadInputFile(const std::string& path, std::size_t limit, std::string& text, std::string& error) {
    std::error_code ec;
    // Asked before it is opened: opening a FIFO with no writer would wait for one.
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status)) return error = "cannot read " + path + ": no such file", false;
    if (fs::is_directory(status)) return error = "cannot read " + path + ": it is a folder", false;
    // The status follows links, so a link to a regular file is accepted.
    if (!fs::is_regular_file(status)) return error = "cannot read " + path + ": not a regular file", false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return error = "cannot read " + path, false;
    // One byte more than allowed is asked for, which is how an oversized file shows: with a limit
    // of 65536, a count of 65537 fails and exactly 65536 passes.
    text.assign(limit + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(limit + 1));
    // A file shorter than the buffer sets the stream's eof and fail bits in normal use, so only
    // bad() counts as an error.
    if (in.bad()) return error = "cannot read " + path, false;
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > limit) {
        text.clear();
        return error = "cannot read " + path + ": larger than " + std::to_string(limit / 1024) + " KiB", false;
    }
    return true;
}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(const std::string& path, std::string& error) {
    Discard();
    path_ = path;
    const fs::path p(path);
    // The temporary must sit in the target's own folder for the rename to stay within one file
    // system; a bare file name has no parent, hence ".".
    const std::string dir = p.has_parent_path() ? p.parent_path().string() : ".";
    // A name of its own that no other writer (another bench on the same
    // folder) holds: the creation refuses any name that exists.
    for (int attempt = 0; attempt < 100 && stream_ == nullptr; ++attempt) {
        // For chart.png the first name tried is ".chart.png.partial-0", the form
        // IsRunTemporaryName recognizes.
        std::string name = ".";
        name += p.filename().string();
        name += ".partial-";
        name += std::to_string(attempt);
        temporary_ = JoinPath(dir, name);
        stream_ = CreateNewFile(temporary_);
    }
    if (stream_ == nullptr) {
        // The last name tried belongs to somebody else, so it is forgotten before Discard could
        // delete it.
        temporary_.clear();
        return error = "cannot write " + path, false;
    }
    watch_ = WatchTemporary(temporary_);
    failed_ = false;
    return true;
}

void OutputFile::Write(const void* bytes, std::size_t count) {
    if (stream_ == nullptr || count == 0) return;
    // A short write is only remembered here; Commit reports it.
    if (std::fwrite(bytes, 1, count, stream_) != count) failed_ = true;
}

bool OutputFile::Commit(std::string& error) {
    if (stream_ == nullptr) return error = "cannot write " + path_, false;
    // Code writing through stream() bypasses `failed_`, so the stream's own error flag is asked
    // too.
    const bool written = !failed_ && std::ferror(stream_) == 0;
    // Closing flushes what is still buffered, so a full disk may show only here. The pointer is
    // cleared next, or Discard would close the stream twice.
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (!written || !closed || !RenameOver(temporary_, path_)) {
        Discard();
        return error = "cannot write " + path_, false;
    }
    UnwatchTemporary(watch_);
    watch_ = -1;
    temporary_.clear();
    return true;
}

void OutputFile::Discard() {
    // Closed before removal, since Windows does not normally delete an open file. With nothing
    // open, Discard does no harm and may be repeated.
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
    if (!temporary_.empty()) {
        std::error_code ec;
        fs::remove(temporary_, ec);
    }
    UnwatchTemporary(watch_);
    watch_ = -1;
    temporary_.clear();
}

bool IsRunOutputName(const std::string& name) {
    static const char* const kFixed[] = {"timeline.txt", "run.json", "cockpit.wav", "chart.png"};
    for (const char* fixed : kFixed) {
        if (name == fixed) return true;
    }
    // panel-tNNNN.png, or .ppm from the win32 build
    const std::string prefix = "panel-t";
    // Seven prefix characters, at least four digits and a four-character extension:
    // "panel-t0036.png" is the shortest form, and more digits are allowed.
    if (name.size() < prefix.size() + 4 + 4 || name.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string extension = name.substr(name.size() - 4);
    if (extension != ".png" && extension != ".ppm") return false;
    for (std::size_t i = prefix.size(); i < name.size() - 4; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
}

bool IsRunTemporaryName(const std::string& name) {
    const std::size_t partial = name.find(".partial-");
    if (name.size() < 2 || name[0] != '.' || partial == std::string::npos) return false;
    // In ".chart.png.partial-0" the marker is at 10, so nine characters from index 1 give
    // "chart.png".
    const std::string output = name.substr(1, partial - 1);
    return IsRunOutputName(output) || output == kRunListName;
}

OutFolderLock::~OutFolderLock() { UnlockFolder(fd_); }

bool OutFolderLock::Take(const std::string& dir, std::string& error) {
    std::error_code ec;
    const fs::file_status status = fs::status(dir, ec);
    if (fs::exists(status) && !fs::is_directory(status)) {
        return error = "the output folder " + dir + " is a file: name a folder", false;
    }
    fs::create_directories(dir, ec);
    if (ec) return error = "cannot make the output folder " + dir + ": " + ec.message(), false;
    // Taking a folder again gives up the earlier lock first, so one object holds at most one.
    UnlockFolder(fd_);
    bool busy = false;
    fd_ = LockFolder(dir, busy);
    if (busy) return error = "another bench run is writing into " + dir + ": wait for it to end, or give another --out", false;
    return true;
}

bool PrepareOutFolder(const std::string& dir, const std::vector<std::string>& names, OutFolderLock& lock,
                      std::string& error) {
    if (!lock.Take(dir, error)) return false;
    std::error_code ec;
    // No other run writes here now: a temporary file of an output is what a
    // run killed while writing it left behind.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        // A separate code, because the loop stops on `ec`: one failed removal must not end the
        // sweep.
        std::error_code ignored_ec;
        if (IsRunTemporaryName(it->path().filename().string()) &&
            it->symlink_status(ignored_ec).type() == fs::file_type::regular) {
            fs::remove(it->path(), ignored_ec);
        }
    }
    ec.clear();

    // The files of the run before this one, as its list names them.
    const std::string list = JoinPath(dir, kRunListName);
    std::string text, ignored;
    // A list that is missing, a link or too long is skipped, and the files it names stay.
    if (fs::is_regular_file(fs::symlink_status(list, ec)) && ReadInputFile(list, kMaxRunListBytes, text, ignored)) {
        std::istringstream lines(text);
        for (std::string name; std::getline(lines, name);) {
            // This also passes over the list's "#" heading and any name with a path in it.
            if (!IsRunOutputName(name)) continue;
            const std::string file = JoinPath(dir, name);
            const fs::file_type type = fs::symlink_status(file, ec).type();
            // Removing a link removes the link itself and leaves its target.
            if (type == fs::file_type::regular || type == fs::file_type::symlink) fs::remove(file, ec);
        }
    }

    std::string listed = "# the files the last bench run wrote here; the next run into this folder removes them\n";
    for (const std::string& name : names) listed += name + "\n";
    OutputFile out;
    if (!out.Open(list, error)) return false;
    out.Write(listed);
    return out.Commit(error);
}

}  // namespace bench
