// TEMPORARY: the memory-only platform for every process until the terminal
// platform lands.
#include <csignal>

#include "runtime/platform_memory.h"

namespace archours {

Platform& open_host_platform() {
    std::signal(SIGPIPE, SIG_IGN);
    static MemoryPlatform memory;
    return memory;
}

}  // namespace archours
