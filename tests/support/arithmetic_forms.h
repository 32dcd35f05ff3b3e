// The arithmetic forms this target has, for tests run under each of them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/arithmetic/real_arithmetic.h"

namespace archours::testing {

inline std::vector<const ArithmeticForm*> all_forms() {
    std::vector<const ArithmeticForm*> all{&software_arithmetic};
#ifdef ARCHOURS_HAVE_X87
    all.push_back(&x87_arithmetic);
#endif
    return all;
}

inline std::string form_name(const ::testing::TestParamInfo<const ArithmeticForm*>& info) { return info.param->name; }

}  // namespace archours::testing
