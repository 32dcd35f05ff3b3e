// The conversion dialogue: the program's own screen script.
#pragma once

namespace archours {

[[noreturn]] void run_conversion_dialogue();

}  // namespace archours
