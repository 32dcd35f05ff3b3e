// The number grammar of a typed line: a decimal or radix number with an
// optional suffix and nothing else.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>

#include "runtime/arithmetic/real_arithmetic.h"

namespace archours {

// Eight bytes, so that it comes back in one register.
struct ParseOutcome {
    enum Kind : std::uint16_t {
        accepted,  // `value` holds the number
        refused,   // not one well-formed number
        failed,    // run-time error `error` (6 or 13) while converting
    };
    Kind kind = refused;
    std::uint16_t error = 0;
    Single value = 0;

    // Values compare by their bits, so that -0 and +0 differ.
    friend bool operator==(const ParseOutcome& a, const ParseOutcome& b) {
        return a.kind == b.kind && a.error == b.error &&
               std::bit_cast<std::uint32_t>(a.value) == std::bit_cast<std::uint32_t>(b.value);
    }
};

// Converts a typed line on the current arithmetic form. Errors 6 and 13
// raised while it converts are caught and come back as the outcome.
ParseOutcome parse_single(std::string_view text);

}  // namespace archours
