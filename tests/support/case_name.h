// The name of a parameterised test: its case's `name`, so that names stay
// the same from build to build. A function, not a lambda at each suite: the
// suite's macro already names its own parameter `info`.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace archours::testing {

template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.name);
}

}  // namespace archours::testing
