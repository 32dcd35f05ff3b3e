#include "conversion/command_line.h"

#include <cstdio>
#include <string_view>

#include "conversion/version.h"

namespace archours {
namespace {

constexpr std::string_view usage =
    "Usage: archours [--help | --version]\n"
    "\n"
    "Converts an angle in degrees, minutes and seconds of arc into hours,\n"
    "minutes and seconds of time, at 15 degrees to the hour: one conversion\n"
    "per run.\n"
    "\n"
    "In a terminal it draws its screen, asks for the degrees, the minutes and\n"
    "the seconds, shows the result and waits for Enter. With standard input\n"
    "redirected it reads one line for each question and a fourth for the\n"
    "closing prompt; with standard output redirected it writes the screen's\n"
    "text as lines ending in CR LF:\n"
    "    printf '123\\n45\\n30\\n\\n' | archours\n"
    "\n"
    "Keys, as in the old program (Enter answers, Ctrl-C breaks off):\n"
    "  Left Right Ctrl-Left Ctrl-Right Home End Ins Del Backspace Esc Ctrl-End Tab\n"
    "\n"
    "Exit status: 0 at the normal end, 1 after an error report (input ended\n"
    "early, a failing device), 2 for an unknown argument, 130 after a break,\n"
    "255 after a low-level fatal report.\n"
    "\n"
    "Environment:\n"
    "  NO87       when set, compute in software even on an x87 (the results\n"
    "             are the same); its value is written first\n"
    "  COLORTERM  truecolor or 24bit: the PC colours as 24-bit colours\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this text and exit\n"
    "      --version  show the version and exit\n";

constexpr std::string_view version_line = "archours " ARCHOURS_VERSION "\n";

// An answer that cannot be written is a failure, as any failing stream is.
int write_answer(std::string_view text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return written && std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int answer_arguments(int argc, const char* const argv[]) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg != "--help" && arg != "-h" && arg != "--version") {
            std::fprintf(stderr, "archours: unknown argument '%s' (try --help)\n", argv[i]);
            return 2;
        }
    }
    const std::string_view first = argv[1];
    return write_answer(first == "--version" ? version_line : usage);
}

}  // namespace archours
