#include "runtime/frame.h"
#include "runtime/platform.h"

int main() {
    archours::set_platform(&archours::open_host_platform());
    archours::start_program();
}
