// The numeric line input: one question (prompt, edited line, conversion,
// refusal and a new attempt).
#pragma once

#include <string_view>

#include "console/number_grammar.h"
#include "runtime/arithmetic/real_arithmetic.h"

namespace archours {

// Asks until a well-formed number is typed and returns it.
Single input_single(std::string_view prompt);

}  // namespace archours
