// Standard streams that are pipes in non-blocking mode, read or written late,
// and a signal to a program that runs as a filter.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "run_program.h"

namespace archours {
namespace {

using testing::RunOptions;
using testing::run_program;

// Enough refused lines that the output is several times a pipe's capacity.
std::string long_script() {
    std::string input;
    for (int i = 0; i < 3000; ++i) input += "x\n";
    return input + "123\n45\n30\n\n";
}

std::size_t pipe_capacity() {
    int fds[2];
    if (::pipe(fds) != 0) return 0;
    int size = 65536;
#ifdef F_GETPIPE_SZ
    size = ::fcntl(fds[0], F_GETPIPE_SZ);
#endif
    ::close(fds[0]);
    ::close(fds[1]);
    return static_cast<std::size_t>(size);
}

TEST(PipedStreams, NonBlockingStreamThatIsNotReadyIsWaitedOn) {
    RunOptions plain;
    plain.input = long_script();
    const auto expected = run_program(plain);
    ASSERT_EQ(expected.exit_code, 0);
    ASSERT_GT(expected.out.size(), 2 * pipe_capacity());

    RunOptions late_reader = plain;
    late_reader.nonblocking_output = true;
    late_reader.read_delay_ms = 1000;
    RunOptions late_writer;
    late_writer.input = "123\n45\n30\n\n";
    late_writer.nonblocking_input = true;
    late_writer.input_delay_ms = 500;
    RunOptions on_time;
    on_time.input = late_writer.input;
    const auto typical = run_program(on_time);

    const struct {
        const char* name;
        RunOptions options;
        std::string out;
    } cases[] = {
        {"output read a second late", late_reader, expected.out},
        {"input written half a second late", late_writer, typical.out},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions o = c.options;
        o.timeout_ms = 4000;
        const auto run = run_program(o);
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(run.out == c.out) << run.out.size() << " bytes, " << c.out.size() << " expected";
    }
}

TEST(PipedStreams, EachEndingSignalEndsAFilterByItself) {
    // Both streams redirected, the dialogue waiting on its input: no
    // terminal, no break; the shell and a calling script see the signal
    // (128 + n). Nothing of the program's on standard error (an emulator
    // may say that the signal dumped a core).
    for (int sig : {SIGINT, SIGHUP, SIGQUIT, SIGTERM}) {
        SCOPED_TRACE(sig);
        RunOptions o;
        o.signal = sig;
        o.signal_after_ms = 300;
        o.timeout_ms = 3000;
        const auto run = run_program(o);
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.end_signal, sig);
        EXPECT_EQ(run.err.find("archours"), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace archours
