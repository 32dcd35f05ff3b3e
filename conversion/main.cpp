#include "console/screen.h"
#include "conversion/command_line.h"
#include "conversion/dialogue.h"
#include "runtime/frame.h"
#include "runtime/platform.h"

int main(int argc, char** argv) {
    using namespace archours;
    // Arguments are answered before anything takes the terminal.
    if (argc > 1) return answer_arguments(argc, argv);
    set_platform(&open_host_platform());
    start_program(conversion_program, screen_hooks());
    run_conversion_dialogue();  // ends with end_program
}
