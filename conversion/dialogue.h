// The conversion dialogue: the program's own screen script.
#pragma once

#include "runtime/frame.h"

namespace archours {

// The dialogue's module as its error reports name it: "ARCHOURS", code
// block 1; the positions within it are the calls the dialogue marks.
inline constexpr ProgramInfo conversion_program{.module_name = "ARCHOURS", .code_block = 0x0001};

// Runs after start_program; its last step is end_program.
[[noreturn]] void run_conversion_dialogue();

}  // namespace archours
