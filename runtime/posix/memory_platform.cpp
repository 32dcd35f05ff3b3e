/*
 * Ends the process directly, for LinePlatform too, which inherits this.
 */
#include "runtime/posix/memory_platform.h"

#include <unistd.h>

namespace archours {

// _exit runs no atexit handlers or static destructors and flushes no stdio buffers.
void MemoryPlatform::exit_process(int code) { ::_exit(code); }

}  // namespace archours
