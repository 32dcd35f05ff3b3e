// Which display this process has: the terminal on standard output, else the
// one on standard input, else none (the cells are kept in memory only); or
// the dialogue as lines, on a terminal that cannot show the screen or when
// asked for.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "runtime/posix/line_platform.h"
#include "runtime/posix/memory_platform.h"
#include "runtime/posix/streams.h"
#include "runtime/posix/terminal_platform.h"

namespace archours {

namespace {

// A terminal that says it knows no escape sequences would show them as text.
bool terminal_is_dumb() {
    const char* term = std::getenv("TERM");
    return term != nullptr && std::string_view(term) == "dumb";
}

// With neither stream a terminal, the lines are the redirected form's own.
bool wants_lines() {
    return (line_dialogue_asked() || terminal_is_dumb()) &&
           (PosixStreams::is_terminal(1) || PosixStreams::is_terminal(0));
}

}  // namespace

Platform& open_host_platform() {
    // A closed pipe is a failed write, reported as such, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    static std::unique_ptr<Platform> chosen;
    if (!chosen) {
        if (wants_lines()) {
            chosen = std::make_unique<LinePlatform>();
        } else {
            chosen.reset(open_terminal_platform());
            if (!chosen) chosen = std::make_unique<MemoryPlatform>();
        }
    }
    return *chosen;
}

}  // namespace archours
