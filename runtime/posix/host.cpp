// Which display this process has: the terminal on standard output, else the
// one on standard input, else none (the cells are kept in memory only).
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "runtime/posix/memory_platform.h"
#include "runtime/posix/streams.h"
#include "runtime/posix/terminal_platform.h"

namespace archours {

namespace {

constexpr std::string_view dumb_terminal_message =
    "archours: this terminal (TERM=dumb) cannot show the screen; run it in a terminal that can, "
    "give it the values (archours 123 45 30), or pipe its input and output\n";

// A terminal that says it knows no escape sequences would show them as text.
bool display_is_dumb() {
    const char* term = std::getenv("TERM");
    return term != nullptr && std::string_view(term) == "dumb" &&
           (PosixStreams::is_terminal(1) || PosixStreams::is_terminal(0));
}

}  // namespace

Platform& open_host_platform() {
    // A closed pipe is a failed write, reported as such, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    static std::unique_ptr<Platform> chosen;
    if (!chosen) {
        if (display_is_dumb()) {
            write_all(2, dumb_terminal_message);
            ::_exit(1);
        }
        chosen.reset(open_terminal_platform());
        if (!chosen) chosen = std::make_unique<MemoryPlatform>();
    }
    return *chosen;
}

}  // namespace archours
