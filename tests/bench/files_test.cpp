// An output half written when a termination signal ends the bench: its
// temporary file goes with the process, which still ends by that signal.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "bench/core/files.h"

namespace {

namespace fs = std::filesystem;

class TemporaryOnSignal : public ::testing::TestWithParam<int> {};

TEST_P(TemporaryOnSignal, IsRemovedAndTheSignalEndsTheRun) {
    const int signal = GetParam();
    const fs::path dir = fs::current_path() / ("signal-" + std::to_string(signal));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bench::OutputFile out;
        std::string error;
        if (!out.Open((dir / "cockpit.wav").string(), error)) _exit(3);
        out.Write(std::string(1 << 20, 'x'));
        std::fflush(out.stream());
        std::raise(signal);
        _exit(4);  // not reached: the signal ends the process
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_TRUE(fs::is_empty(dir)) << (fs::is_empty(dir) ? "" : fs::directory_iterator(dir)->path().string());
}

INSTANTIATE_TEST_SUITE_P(Signals, TemporaryOnSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

}  // namespace
