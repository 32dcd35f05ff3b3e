// The arguments. Without any the program runs the dialogue as it always
// did; with them it answers --help and --version, or converts without a
// screen: three values, or the lines of standard input (--batch).
#pragma once

namespace archours {

// Answers --help, -h or --version on standard output, converts three
// values or the lines of standard input, or refuses an unknown argument or
// a wrong count of values on standard error; gives the exit code. Touches
// neither the terminal nor the platform.
int answer_arguments(int argc, const char* const argv[]);

}  // namespace archours
