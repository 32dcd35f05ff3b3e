/*
 * Ends the process through _exit, so no atexit handlers or static destructors run.
 */
#include "runtime/platform_memory.h"

#include <unistd.h>

namespace archours {

void MemoryPlatform::exit_process(int code) { ::_exit(code); }

}  // namespace archours
