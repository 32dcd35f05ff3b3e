// The arguments. Without any the program runs the dialogue as it always
// did; with them it answers --help and --version, or converts without a
// screen: three values, or the lines of standard input (--batch).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace archours {

// What the arguments came to: an answer given, with its exit code, or the
// dialogue to run, as lines when `plain` is set.
struct ArgumentOutcome {
    bool run_dialogue = false;
    bool plain = false;
    int exit_code = 0;
};

// The arguments sorted into options and values, with the first refusal
// (an unknown option, a format word, a combination that does not go).
struct SortedArguments {
    std::string_view answer;  // the first of --help, -h and --version
    std::string refusal;      // without "archours: "; empty when none
    bool batch = false, plain = false;
    bool lone_dash = false;                // "-" before any "--"
    std::string_view format;               // as given; empty: text
    std::vector<std::string_view> values;  // or, with --batch, the files
};
// `slash_help`: "/?" asks for the help too, the Windows habit.
#ifdef _WIN32
inline constexpr bool slash_help_here = true;
#else
inline constexpr bool slash_help_here = false;
#endif
SortedArguments sort_arguments(int argc, const char* const argv[], bool slash_help = slash_help_here);

// Answers --help, -h or --version on standard output, converts three
// values or the lines of files or standard input, or refuses an unknown
// argument or a wrong count of values on standard error; or leaves the
// dialogue to run (--plain). Touches neither the terminal nor the platform.
ArgumentOutcome answer_arguments(int argc, const char* const argv[]);

}  // namespace archours
