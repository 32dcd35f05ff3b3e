// TEMPORARY: forwards to the x87 form until the software form lands.
#include "runtime/real_arithmetic.h"
namespace archours {
#ifdef ARCHOURS_HAVE_X87
const ArithmeticForm software_arithmetic = x87_arithmetic;
#endif
}  // namespace archours
