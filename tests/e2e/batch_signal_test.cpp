// A signal that ends --batch must leave its reader whole lines: into a pipe
// whose reader is late, so that the program waits on a full pipe when the
// signal comes, and into a file, at several moments of the run. The shell
// then sees the signal (128 + n).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run_program.h"

namespace archours::testing {
namespace {

// Many lines, so that the run lasts well past the signal; a file of each
// test's own, as ctest runs several at once.
std::string input_path() { return ::testing::TempDir() + "batch_signal_input_" + std::to_string(getpid()) + ".txt"; }

void write_input_file() {
    std::ofstream f(input_path(), std::ios::binary);
    for (int i = 0; i < 300000; ++i) f << (i % 360) << '.' << (1000 + i % 9000) << " 45 30.5\n";
}

struct BatchRun {
    pid_t pid = -1;
    int status = 0;
};

// --batch from the input file to `out_fd`, with the ending signals at their
// default actions.
BatchRun start_batch(int out_fd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input_path().c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> words = runnable({program_path(), "--batch"});
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    BatchRun run;
    if (posix_spawn(&run.pid, argv[0], &actions, &attributes, argv.data(), environ) != 0) run.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return run;
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Waits at most a few seconds; a run still going is killed and fails.
void finish(BatchRun& run) {
    for (int waited = 0; waited < 5000; waited += 10) {
        if (waitpid(run.pid, &run.status, WNOHANG) == run.pid) return;
        sleep_ms(10);
    }
    kill(run.pid, SIGKILL);
    waitpid(run.pid, &run.status, 0);
    ADD_FAILURE() << "still running after the signal";
}

std::string read_all(int fd) {
    std::string text;
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

// Every line whole: the output ends at a line end and each line is a result.
void expect_whole_lines(const std::string& out) {
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), '\n') << out.size() << " bytes, ending in '" << out.substr(out.size() - 30) << "'";
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.ends_with(" Sec.")) {
            ADD_FAILURE() << "not a result line: '" << line << "'";
            return;
        }
    }
}

void expect_ended_by(const BatchRun& run, int sig) {
    EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == sig) << "status " << run.status;
}

class BatchSignalTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { write_input_file(); }
    void TearDown() override { std::remove(input_path().c_str()); }
};

TEST_P(BatchSignalTest, IntoAPipeWhoseReaderIsLate) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    BatchRun run = start_batch(fds[1]);
    close(fds[1]);
    ASSERT_GT(run.pid, 0);
    sleep_ms(300);  // the pipe is full by now, and the program waits on it
    kill(run.pid, GetParam());
    finish(run);
    const std::string out = read_all(fds[0]);
    close(fds[0]);
    expect_ended_by(run, GetParam());
    expect_whole_lines(out);
}

TEST_P(BatchSignalTest, IntoAFileAtSeveralMoments) {
    const std::string path = ::testing::TempDir() + "batch_signal_out_" + std::to_string(getpid()) + ".txt";
    for (int delay_ms : {20, 45, 70, 95, 120}) {
        SCOPED_TRACE(delay_ms);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        BatchRun run = start_batch(fd);
        close(fd);
        ASSERT_GT(run.pid, 0);
        sleep_ms(delay_ms);
        kill(run.pid, GetParam());
        finish(run);
        const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const std::string out = read_all(in);
        close(in);
        if (WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) continue;  // done before the signal
        expect_ended_by(run, GetParam());
        if (!out.empty()) expect_whole_lines(out);
    }
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Signals, BatchSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const ::testing::TestParamInfo<int>& p) {
                             switch (p.param) {
                             case SIGINT: return std::string("SIGINT");
                             case SIGTERM: return std::string("SIGTERM");
                             case SIGHUP: return std::string("SIGHUP");
                             default: return std::string("SIGQUIT");
                             }
                         });

}  // namespace
}  // namespace archours::testing
