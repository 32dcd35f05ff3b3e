#include "conversion/command_line.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/batch.h"
#include "conversion/script_forms.h"
#include "conversion/version.h"
#include "runtime/plain_streams.h"

namespace archours {
namespace {

constexpr std::string_view usage_line = "Usage: archours [DEGREES MINUTES SECONDS | --batch | --help | --version]\n";

constexpr std::string_view usage_rest =
    "\n"
    "Converts an angle in degrees, minutes and seconds of arc into hours,\n"
    "minutes and seconds of time, at 15 degrees to the hour.\n"
    "\n"
    "Given the three values, it writes the result line on standard output:\n"
    "    $ archours 123 45 30\n"
    "    8 Hs.    15 Min.    1.999 Sec.\n"
    "Each value is read as a typed answer is: 123, -37.5, .5, 1.5E1, &H10\n"
    "(blanks inside a number are left out; an empty value is 0). An argument\n"
    "that is a number is a value even when it starts with -; -- ends the\n"
    "options.\n"
    "\n"
    "With --batch it reads lines of three values from standard input and\n"
    "writes one result line for each, in order:\n"
    "    $ printf '123 45 30\\n-37.5, 0, 0\\n' | archours --batch\n"
    "    8 Hs.    15 Min.    1.999 Sec.\n"
    "    -3 Hs.    30 Min.    0 Sec.\n"
    "The values are separated by blanks or tabs with at most one comma among\n"
    "them: here a blank ends a value, unlike in a typed answer. Empty lines\n"
    "and lines starting with # are skipped; a line that cannot be read is\n"
    "reported on standard error with its number, and the lines after it go\n"
    "on.\n"
    "\n"
    "With no argument it runs the dialogue. In a terminal it draws its\n"
    "screen, asks for the degrees, the minutes and the seconds, shows the\n"
    "result and waits for Enter. With standard input redirected it reads one\n"
    "line for each question and a fourth for the closing prompt; with\n"
    "standard output redirected it writes the screen's text as lines ending\n"
    "in CR LF:\n"
    "    printf '123\\n45\\n30\\n\\n' | archours\n"
    "\n"
    "Keys, as in the old program (Enter answers, Ctrl-C breaks off):\n"
    "  Left Right Ctrl-Left Ctrl-Right Home End Ins Del Backspace Esc Ctrl-End Tab\n"
    "\n"
    "Exit status: 0 at the normal end; 1 after an error report (input ended\n"
    "early, a failing device) or when --batch refused a line; 2 for an\n"
    "unknown argument, a value refused or too many or too few values; 130\n"
    "after a break; 255 after a low-level fatal report. A signal that is not\n"
    "a key ends it by that signal, the terminal put back first, and the shell\n"
    "shows 128+n: 129 after SIGHUP, 131 after SIGQUIT, 143 after SIGTERM, and\n"
    "130 after SIGINT where it is no break (--batch, both streams redirected).\n"
    "\n"
    "Environment:\n"
    "  NO87       when set, compute in software even on an x87 (the results\n"
    "             are the same); the dialogue writes its value first, the\n"
    "             other forms do not\n"
    "  COLORTERM  truecolor or 24bit: the PC colours as 24-bit colours\n"
    "  NO_COLOR   set and not empty: no colour at all on the terminal\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this text and exit\n"
    "      --version  show the version and exit\n"
    "      --batch    convert the lines of standard input\n"
    "      --         end the options: the arguments after it are values\n";

constexpr std::string_view version_line = "archours " ARCHOURS_VERSION "\n";

// An answer that cannot be written is a failure, as any failing stream is,
// and says so as the other forms do.
int write_answer(std::string_view text, std::string_view more = {}) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
                         std::fwrite(more.data(), 1, more.size(), stdout) == more.size();
    if (written && std::fflush(stdout) == 0) return 0;
    write_plain_error(cannot_write_message);
    return 1;
}

int refuse_count(std::size_t found) {
    write_plain_error("archours: expected three values, found " + std::to_string(found) + "\n");
    write_plain_error(usage_line);
    return 2;
}

// A number such as -37.5 (or one too large, -1E40) is a value, not an
// option; "-", "-e" and "-d", which the grammar reads as 0, are not.
bool is_negative_value(std::string_view arg) {
    if (arg.find_first_of("0123456789") == std::string_view::npos) return false;
    const ScriptArithmetic arithmetic;
    return read_value(arg).problem != ValueProblem::not_a_number;
}

struct Arguments {
    std::string_view answer;  // the first of --help, -h and --version
    const char* unknown = nullptr;
    bool batch = false;
    std::vector<std::string_view> values;
};

Arguments sort_arguments(int argc, const char* const argv[]) {
    Arguments a;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (options_ended || !arg.starts_with('-') || is_negative_value(arg)) {
            a.values.push_back(arg);
        } else if (arg == "--") {
            options_ended = true;
        } else if (arg == "--help" || arg == "-h" || arg == "--version") {
            if (a.answer.empty()) a.answer = arg;
        } else if (arg == "--batch") {
            a.batch = true;
        } else if (a.unknown == nullptr) {
            a.unknown = argv[i];
        }
    }
    return a;
}

}  // namespace

int answer_arguments(int argc, const char* const argv[]) {
    const Arguments a = sort_arguments(argc, argv);
    if (a.unknown != nullptr) {
        write_plain_error("archours: unknown argument '" + shown_safely(a.unknown) + "' (try --help)\n");
        return 2;
    }
    if (a.answer == "--version") return write_answer(version_line);
    if (!a.answer.empty()) return write_answer(usage_line, usage_rest);
    if (a.batch) return a.values.empty() ? run_batch() : refuse_count(a.values.size());
    if (a.values.size() != 3) return refuse_count(a.values.size());
    const std::string_view values[3] = {a.values[0], a.values[1], a.values[2]};
    return convert_arguments(values);
}

}  // namespace archours
