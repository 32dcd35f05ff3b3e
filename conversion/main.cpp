#include "console/screen.h"
#include "conversion/dialogue.h"
#include "runtime/frame.h"
#include "runtime/platform.h"

int main() {
    using namespace archours;
    set_platform(&open_host_platform());
    start_program(conversion_program, screen_hooks());
    run_conversion_dialogue();  // ends with end_program
}
