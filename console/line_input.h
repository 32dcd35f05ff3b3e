// The numeric line input: one question (prompt, edited line, conversion,
// refusal and a new attempt) and the number grammar of a typed line.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>

#include "runtime/real_arithmetic.h"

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

// The two ways to the binary64 of a typed decimal, open to their tests.
namespace decimal_binary64 {
// M x 10^k (10^17 <= M < 10^18, -346 <= k <= 314) by the products of the
// decimal conversion, each rounded to extended, then rounded to binary64;
// false when the product reaches the largest binary64.
bool by_chain(std::uint64_t m, int k, double& magnitude);
// n x 10^e in one binary64 operation, where that gives the chain's bits;
// false when it cannot tell.
bool directly(std::uint64_t n, int e, double& magnitude);
}  // namespace decimal_binary64

// Asks until a well-formed number is typed and returns it.
Single input_single(std::string_view prompt);

}  // namespace archours
