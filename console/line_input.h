// The numeric line input: one question (prompt, edited line, conversion,
// refusal and a new attempt) and the number grammar of a typed line.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>

#include "runtime/real_arithmetic.h"

namespace archours {

struct ParseOutcome {
    enum Kind : std::uint8_t {
        accepted,  // `value` holds the number
        refused,   // not one well-formed number
        failed,    // run-time error `error` (6 or 13) while converting
    };
    Kind kind = refused;
    Single value = 0;
    std::uint16_t error = 0;

    // Values compare by their bits, so that -0 and +0 differ.
    friend bool operator==(const ParseOutcome& a, const ParseOutcome& b) {
        return a.kind == b.kind && a.error == b.error &&
               std::bit_cast<std::uint32_t>(a.value) == std::bit_cast<std::uint32_t>(b.value);
    }
};

// Converts a typed line on the current arithmetic form. Runs under the
// error catcher: errors 6 and 13 come back as the outcome, never reported.
ParseOutcome parse_single(std::string_view text);

// Asks until a well-formed number is typed and returns it.
Single input_single(std::string_view prompt);

}  // namespace archours
