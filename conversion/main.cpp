#include "conversion/command_line.h"
#include "runtime/frame.h"
#include "runtime/platform.h"

int main(int argc, char** argv) {
    // Arguments are answered before anything takes the terminal.
    if (argc > 1) return archours::answer_arguments(argc, argv);
    archours::set_platform(&archours::open_host_platform());
    archours::start_program();
}
