// The decimal conversion's arithmetic, on whichever form is current.
#include "runtime/decimal_conversion.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cfloat>
#include <cmath>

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

Extended extended_from(std::uint64_t n) {
    Extended x;
    if (n == 0) return x;
    const int shift = std::countl_zero(n);
    x.exponent = static_cast<std::uint16_t>(16383 + 63 - shift);
    x.significand = n << shift;
    return x;
}

// The powers of ten that binary64 holds exactly.
constexpr double exact_powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int exact_power_limit = 22;

// Half the distance from d (positive, normal) to its neighbour above or below.
double half_gap(double d, bool above) {
    const auto bits = std::bit_cast<std::uint64_t>(d);
    const std::uint64_t exponent = bits >> 52;
    const double ulp = std::bit_cast<double>((exponent - 52) << 52);
    const bool power_of_two = (bits & 0xFFFFFFFFFFFFFull) == 0;
    return !above && power_of_two ? ulp / 4 : ulp / 2;
}

// The binary64 of n x 10^e without the extended chain, where that gives the
// same bits. With n and 10^e exact in binary64, one correctly rounded
// operation gives d, the binary64 nearest the value v, and one fused
// multiply-add gives the rounding error exactly. The chain carries v with a
// relative error below 6.01 x 2^-64 (three table entries and three
// products) before its own rounding to binary64, so it gives d as well
// unless v lies that close to the midpoint between d and a neighbour; this
// keeps 8 x 2^-64 away from the midpoint on v's side.
[[gnu::always_inline]] inline bool directly(std::uint64_t n, int e, double& magnitude) {
    if (n > (std::uint64_t{1} << 53) || e < -exact_power_limit || e > exact_power_limit) return false;
    const double x = static_cast<double>(n);
    if (e == 0) {
        magnitude = x;  // exact
        return true;
    }
    constexpr double tolerance = 0x1p-61;
    if (e > 0) {
        const double p = exact_powers[e];
        const double d = x * p;
        const double error = std::fma(x, p, -d);  // v - d
        if (std::fabs(std::fabs(error) - half_gap(d, error > 0)) <= tolerance * d) return false;
        magnitude = d;
        return true;
    }
    const double p = exact_powers[-e];
    const double d = x / p;
    const double error = std::fma(d, p, -x);  // (d - v) x p
    if (std::fabs(std::fabs(error) - half_gap(d, error < 0) * p) <= tolerance * x) return false;
    magnitude = d;
    return true;
}

}  // namespace

Extended scale_by_power_of_ten(Extended s, int m) {
    assert(m >= -346 && m <= 346);
    unsigned faults;
    s = current_arithmetic().scale_by_power_of_ten(s, m, nullptr, faults);
    if (faults != fault_none) raise_faults(faults);
    return s;
}

bool binary64_by_chain(std::uint64_t m, int k, double& magnitude) {
    // 18 digits and |k| <= 346 stay far inside extended: nothing faults.
    unsigned faults;
    const Extended product = current_arithmetic().scale_by_power_of_ten(extended_from(m), k, &magnitude, faults);
    return !decimal_detail::not_below(product, from_binary64(DBL_MAX));
}

bool binary64_directly(std::uint64_t n, int e, double& magnitude) { return directly(n, e, magnitude); }

Binary64 decimal_to_binary64(bool negative, std::uint64_t n, std::int64_t e) {
    Binary64 r;
    if (n == 0) return r;  // +0 whatever the sign and the exponent
    // Only the first 18 significant digits count.
    if (n >= powers_of_ten_below_19[kept_digits]) {
        n /= 10;
        ++e;
    }
    double magnitude = 0;
    // Digits can take over a large exponent while they stay exact.
    std::uint64_t whole = n;
    std::int64_t scale = e;
    for (; scale > exact_power_limit && whole <= (std::uint64_t{1} << 53) / 10; --scale) whole *= 10;
    if (scale >= -exact_power_limit && scale <= exact_power_limit && directly(whole, static_cast<int>(scale), magnitude)) {
        r.inside_single = true;
    } else {
        int kept = 1;
        while (kept < kept_digits && n >= powers_of_ten_below_19[kept]) ++kept;
        const auto k = static_cast<int>(std::clamp<std::int64_t>(e + kept - kept_digits, lowest_scale, highest_scale));
        if (!binary64_by_chain(n * powers_of_ten_below_19[kept_digits - kept], k, magnitude)) {
            r.too_large = true;
            return r;
        }
    }
    r.value = negative ? -magnitude : magnitude;
    return r;
}

}  // namespace archours
