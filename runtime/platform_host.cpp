// Which display this process has: the terminal on standard output, else the
// one on standard input, else none (the cells are kept in memory only).
#include <csignal>
#include <memory>

#include "runtime/platform_memory.h"
#include "runtime/platform_terminal.h"

namespace archours {

Platform& open_host_platform() {
    // A closed pipe is a failed write, reported as such, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    static std::unique_ptr<Platform> chosen;
    if (!chosen) {
        chosen.reset(open_terminal_platform());
        if (!chosen) chosen = std::make_unique<MemoryPlatform>();
    }
    return *chosen;
}

}  // namespace archours
