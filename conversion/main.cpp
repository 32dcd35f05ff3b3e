#include "console/screen.h"
#include "conversion/command_line.h"
#include "conversion/dialogue.h"
#include "runtime/frame.h"
#include "runtime/platform.h"

int main(int argc, char** argv) {
    using namespace archours;
    // Arguments are answered before anything takes the terminal. A page
    // is given none, and is spared their code.
#ifndef ARCHOURS_NO_ARGUMENTS
    if (argc > 1) {
        const ArgumentOutcome outcome = answer_arguments(argc, argv);
        if (!outcome.run_dialogue) return outcome.exit_code;
        if (outcome.plain) ask_for_line_dialogue();
    }
#else
    (void)argc;
    (void)argv;
#endif
    set_platform(&open_host_platform());
    start_program(conversion_program, screen_hooks());
    run_conversion_dialogue();  // ends with end_program
}
