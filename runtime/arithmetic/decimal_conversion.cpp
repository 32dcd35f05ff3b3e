// The decimal conversion's arithmetic, on whichever form is current.
#include "runtime/arithmetic/decimal_conversion.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cfloat>

namespace archours {

// Generated from the exact powers by integer arithmetic; the tests recompute
// every entry with their own big integers.
const Extended powers_of_ten[2][power_levels][power_digits] = {
    {
        // 10^1 .. 10^7
        {{false, 0x4002, 0xA000000000000000}, {false, 0x4005, 0xC800000000000000},
         {false, 0x4008, 0xFA00000000000000}, {false, 0x400C, 0x9C40000000000000},
         {false, 0x400F, 0xC350000000000000}, {false, 0x4012, 0xF424000000000000},
         {false, 0x4016, 0x9896800000000000}},
        // 10^8 .. 10^56
        {{false, 0x4019, 0xBEBC200000000000}, {false, 0x4034, 0x8E1BC9BF04000000},
         {false, 0x404E, 0xD3C21BCECCEDA100}, {false, 0x4069, 0x9DC5ADA82B70B59E},
         {false, 0x4083, 0xEB194F8E1AE525FD}, {false, 0x409E, 0xAF298D050E4395D7},
         {false, 0x40B9, 0x82818F1281ED44A0}},
        // 10^64 .. 10^320
        {{false, 0x40D3, 0xC2781F49FFCFA6D5}, {false, 0x41A8, 0x93BA47C980E98CE0},
         {false, 0x427C, 0xE070F78D3927556B}, {false, 0x4351, 0xAA7EEBFB9DF9DE8E},
         {false, 0x4426, 0x81842F29F2CCE376}, {}, {}},
    },
    {
        // 10^-1 .. 10^-7
        {{false, 0x3FFB, 0xCCCCCCCCCCCCCCCD}, {false, 0x3FF8, 0xA3D70A3D70A3D70A},
         {false, 0x3FF5, 0x83126E978D4FDF3B}, {false, 0x3FF1, 0xD1B71758E219652C},
         {false, 0x3FEE, 0xA7C5AC471B478423}, {false, 0x3FEB, 0x8637BD05AF6C69B6},
         {false, 0x3FE7, 0xD6BF94D5E57A42BC}},
        // 10^-8 .. 10^-56
        {{false, 0x3FE4, 0xABCC77118461CEFD}, {false, 0x3FC9, 0xE69594BEC44DE15B},
         {false, 0x3FAF, 0x9ABE14CD44753B53}, {false, 0x3F94, 0xCFB11EAD453994BA},
         {false, 0x3F7A, 0x8B61313BBABCE2C6}, {false, 0x3F5F, 0xBB127C53B17EC159},
         {false, 0x3F44, 0xFB158592BE068D2F}},
        // 10^-64 .. 10^-320
        {{false, 0x3F2A, 0xA87FEA27A539E9A5}, {false, 0x3E55, 0xDDD0467C64BCE4A1},
         {false, 0x3D81, 0x91FF83775423CC06}, {false, 0x3CAC, 0xC0314325637A193A},
         {false, 0x3BD7, 0xFD00B897478238D1}, {}, {}},
    },
};

namespace {

constexpr int kept_digits = 18;
constexpr std::int64_t lowest_scale = -346, highest_scale = 314;

constexpr std::uint64_t powers_of_ten_below_19[] = {
    1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull, 100000000ull, 1000000000ull,
    10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull, 100000000000000ull,
    1000000000000000ull, 10000000000000000ull, 100000000000000000ull, 1000000000000000000ull};

const Extended largest_binary64 = from_binary64(DBL_MAX);

Extended extended_from(std::uint64_t n) {
    Extended x;
    if (n == 0) return x;
    const int shift = std::countl_zero(n);
    x.exponent = static_cast<std::uint16_t>(16383 + 63 - shift);
    x.significand = n << shift;
    return x;
}

}  // namespace

Extended scale_by_power_of_ten(Extended value, int power) {
    assert(power >= -346 && power <= 346);
    unsigned faults;
    const Extended scaled = current_arithmetic().scale_by_power_of_ten(value, power, nullptr, faults);
    if (faults != fault_none) raise_faults(faults);
    return scaled;
}

bool binary64_by_chain(std::uint64_t m, int k, double& magnitude) {
    // 18 digits and |k| <= 346 stay far inside extended: nothing faults.
    unsigned faults;
    const Extended product = current_arithmetic().scale_by_power_of_ten(extended_from(m), k, &magnitude, faults);
    return !decimal_detail::not_below(product, largest_binary64);
}

bool binary64_of_digits(std::uint64_t n, std::int64_t e, double& magnitude) {
    // Only the first 18 significant digits count.
    if (n >= powers_of_ten_below_19[kept_digits]) {
        n /= 10;
        ++e;
    }
    int kept = 1;
    while (kept < kept_digits && n >= powers_of_ten_below_19[kept]) ++kept;
    const auto k = static_cast<int>(std::clamp<std::int64_t>(e + kept - kept_digits, lowest_scale, highest_scale));
    return binary64_by_chain(n * powers_of_ten_below_19[kept_digits - kept], k, magnitude);
}

}  // namespace archours
