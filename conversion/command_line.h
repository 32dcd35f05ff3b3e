// The arguments every Unix program is expected to answer. The dialogue reads
// none: without arguments the program runs as it always did.
#pragma once

namespace archours {

// Answers --help, -h or --version on standard output, or refuses the first
// argument it does not know on standard error; gives the exit code. Touches
// neither the terminal nor the platform.
int answer_arguments(int argc, const char* const argv[]);

}  // namespace archours
