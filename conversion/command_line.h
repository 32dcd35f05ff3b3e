// The arguments. Without any the program runs the dialogue as it always
// did; with them it answers --help and --version, or converts without a
// screen: three values, or the lines of standard input (--batch).
#pragma once

namespace archours {

// What the arguments came to: an answer given, with its exit code, or the
// dialogue to run, as lines when `plain` is set.
struct ArgumentOutcome {
    bool run_dialogue = false;
    bool plain = false;
    int exit_code = 0;
};

// Answers --help, -h or --version on standard output, converts three
// values or the lines of files or standard input, or refuses an unknown
// argument or a wrong count of values on standard error; or leaves the
// dialogue to run (--plain). Touches neither the terminal nor the platform.
ArgumentOutcome answer_arguments(int argc, const char* const argv[]);

}  // namespace archours
