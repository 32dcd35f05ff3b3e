// Runs the built program as a child process with redirected standard
// streams, for the end-to-end tests.
#pragma once

#include <string>
#include <vector>

namespace archours::testing {

enum class Output {
    pipe,         // captured
    closed_pipe,  // a pipe whose reading end is closed before the run
    full_device,  // /dev/full
};

struct RunResult {
    std::string out;
    std::string err;
    int exit_code = -1;  // -1 when killed or ended by a signal
    int end_signal = 0;  // the signal that ended it, if one did
    bool timed_out = false;
};

struct RunOptions {
    std::vector<std::string> args;  // after the program's name
    std::string input;              // standard input's bytes
    std::vector<std::string> env;   // the whole environment, besides PATH
    Output output = Output::pipe;
    int timeout_ms = 10000;
    // The program's ends of the pipes in non-blocking mode; its input
    // written only after input_delay_ms, its output read only after
    // read_delay_ms.
    bool nonblocking_input = false;
    bool nonblocking_output = false;
    int input_delay_ms = 0;
    int read_delay_ms = 0;
    // Sent after signal_after_ms, standard input still open (0: none).
    int signal = 0;
    int signal_after_ms = 0;
};

// The program under test: $ARCHOURS_BINARY, set by the build.
std::string program_path();

// What runs the target's programs on this machine: the words of
// $ARCHOURS_EMULATOR, separated by '|' (a cross-build's emulator, set by the
// build); none when the programs run natively.
std::vector<std::string> emulator_command();
// The emulator's words, then argv.
std::vector<std::string> through_emulator(const std::vector<std::string>& argv);
// argv as this machine can run it: through the emulator when argv[0] is a
// program of the same machine as this one (one of the build's own) and
// there is an emulator; a program of the machine itself (a shell) as it is.
std::vector<std::string> runnable(const std::vector<std::string>& argv);

RunResult run_program(const RunOptions& options);

}  // namespace archours::testing
