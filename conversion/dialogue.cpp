// TEMPORARY stand-in until the questions exist: shows the title and ends.
#include "conversion/dialogue.h"

#include "console/screen.h"
#include "runtime/frame.h"

namespace archours {

void run_conversion_dialogue() {
    clear_screen();
    for (int i = 0; i < 4; ++i) print_line("");
    set_color(14);
    print_line("          LONGITUDE CONVERSION DEGREES/HOURS ");
    set_color(7);
    end_program();
}

}  // namespace archours
