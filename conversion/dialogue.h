// The conversion dialogue: the program's own screen script.
#pragma once

#include <string>

#include "conversion/arc_to_time.h"
#include "runtime/frame.h"

namespace archours {

// The dialogue's module as its error reports name it: "ARCHOURS", code
// block 1; the positions within it are the calls the dialogue marks.
inline constexpr ProgramInfo conversion_program{.module_name = "ARCHOURS", .code_block = 0x0001};

// The result row's text as the dialogue prints it, without its leading
// blanks: "8 Hs.    15 Min.    1.999 Sec.". Formats on the current
// arithmetic form.
std::string result_text(const ArcToTime& time);

// Runs after start_program; its last step is end_program.
[[noreturn]] void run_conversion_dialogue();

}  // namespace archours
