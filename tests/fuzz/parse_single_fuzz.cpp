// parse_single on any bytes: it never crashes, an outcome is one of its
// three kinds, and both arithmetic forms give the same one.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/line_input.h"
#include "console/screen.h"
#include "conversion/dialogue.h"
#include "runtime/frame.h"

#include "platform_double.h"

using namespace archours;

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// The value is checked only for an accepted outcome, which must be finite with error 0. A refusal
// must carry no error code either, and a failure must carry one of the two expected codes.
void check_outcome(const ParseOutcome& o) {
    switch (o.kind) {
    case ParseOutcome::accepted: require(std::isfinite(o.value) && o.error == 0); break;
    case ParseOutcome::refused: require(o.error == 0); break;
    case ParseOutcome::failed: require(o.error == error_overflow || o.error == error_type_mismatch); break;
    default: require(false);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The static initialiser runs this lambda for the first input only. The platform is set before
    // start_program, and being static itself it outlives the call, so later inputs reuse the same
    // started program.
    static const bool ready = [] {
        static TestPlatform platform;
        set_platform(&platform);
        start_program(conversion_program, screen_hooks());
        return true;
    }();
    (void)ready;
    // The bytes have no terminator, so the view's length is their only bound.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    use_arithmetic(software_arithmetic);
    const ParseOutcome software = parse_single(text);
    check_outcome(software);
#ifdef ARCHOURS_HAVE_X87
    use_arithmetic(x87_arithmetic);
    const ParseOutcome x87 = parse_single(text);
    require(software == x87);
#endif
    return 0;
}
