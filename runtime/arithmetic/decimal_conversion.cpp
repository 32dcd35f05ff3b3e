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

// The same generation, for k = -44 .. 40 in order.
const Extended single_unit_powers[highest_single_k - lowest_single_k + 1] = {
    // 10^44 .. 10^1 (k = -44 .. -1)
    {false, 0x4091, 0x8F7E32CE7BEA5C70}, {false, 0x408D, 0xE596B7B0C643C719}, {false, 0x408A, 0xB7ABC627050305AE},
    {false, 0x4087, 0x92EFD1B8D0CF37BE}, {false, 0x4083, 0xEB194F8E1AE525FD}, {false, 0x4080, 0xBC143FA4E250EB31},
    {false, 0x407D, 0x96769950B50D88F4}, {false, 0x4079, 0xF0BDC21ABB48DB20}, {false, 0x4076, 0xC097CE7BC90715B3},
    {false, 0x4073, 0x9A130B963A6C115C}, {false, 0x406F, 0xF684DF56C3E01BC7}, {false, 0x406C, 0xC5371912364CE305},
    {false, 0x4069, 0x9DC5ADA82B70B59E}, {false, 0x4065, 0xFC6F7C4045812296}, {false, 0x4062, 0xC9F2C9CD04674EDF},
    {false, 0x405F, 0xA18F07D736B90BE5}, {false, 0x405C, 0x813F3978F8940984}, {false, 0x4058, 0xCECB8F27F4200F3A},
    {false, 0x4055, 0xA56FA5B99019A5C8}, {false, 0x4052, 0x84595161401484A0}, {false, 0x404E, 0xD3C21BCECCEDA100},
    {false, 0x404B, 0xA968163F0A57B400}, {false, 0x4048, 0x878678326EAC9000}, {false, 0x4044, 0xD8D726B7177A8000},
    {false, 0x4041, 0xAD78EBC5AC620000}, {false, 0x403E, 0x8AC7230489E80000}, {false, 0x403A, 0xDE0B6B3A76400000},
    {false, 0x4037, 0xB1A2BC2EC5000000}, {false, 0x4034, 0x8E1BC9BF04000000}, {false, 0x4030, 0xE35FA931A0000000},
    {false, 0x402D, 0xB5E620F480000000}, {false, 0x402A, 0x9184E72A00000000}, {false, 0x4026, 0xE8D4A51000000000},
    {false, 0x4023, 0xBA43B74000000000}, {false, 0x4020, 0x9502F90000000000}, {false, 0x401C, 0xEE6B280000000000},
    {false, 0x4019, 0xBEBC200000000000}, {false, 0x4016, 0x9896800000000000}, {false, 0x4012, 0xF424000000000000},
    {false, 0x400F, 0xC350000000000000}, {false, 0x400C, 0x9C40000000000000}, {false, 0x4008, 0xFA00000000000000},
    {false, 0x4005, 0xC800000000000000}, {false, 0x4002, 0xA000000000000000},
    // 10^0 .. 10^-40 (k = 0 .. 40)
    {false, 0x3FFF, 0x8000000000000000}, {false, 0x3FFB, 0xCCCCCCCCCCCCCCCD}, {false, 0x3FF8, 0xA3D70A3D70A3D70A},
    {false, 0x3FF5, 0x83126E978D4FDF3B}, {false, 0x3FF1, 0xD1B71758E219652C}, {false, 0x3FEE, 0xA7C5AC471B478423},
    {false, 0x3FEB, 0x8637BD05AF6C69B6}, {false, 0x3FE7, 0xD6BF94D5E57A42BC}, {false, 0x3FE4, 0xABCC77118461CEFD},
    {false, 0x3FE1, 0x89705F4136B4A597}, {false, 0x3FDD, 0xDBE6FECEBDEDD5BF}, {false, 0x3FDA, 0xAFEBFF0BCB24AAFF},
    {false, 0x3FD7, 0x8CBCCC096F5088CC}, {false, 0x3FD3, 0xE12E13424BB40E13}, {false, 0x3FD0, 0xB424DC35095CD80F},
    {false, 0x3FCD, 0x901D7CF73AB0ACD9}, {false, 0x3FC9, 0xE69594BEC44DE15B}, {false, 0x3FC6, 0xB877AA3236A4B449},
    {false, 0x3FC3, 0x9392EE8E921D5D07}, {false, 0x3FBF, 0xEC1E4A7DB69561A5}, {false, 0x3FBC, 0xBCE5086492111AEB},
    {false, 0x3FB9, 0x971DA05074DA7BEF}, {false, 0x3FB5, 0xF1C90080BAF72CB1}, {false, 0x3FB2, 0xC16D9A0095928A27},
    {false, 0x3FAF, 0x9ABE14CD44753B53}, {false, 0x3FAB, 0xF79687AED3EEC551}, {false, 0x3FA8, 0xC612062576589DDB},
    {false, 0x3FA5, 0x9E74D1B791E07E48}, {false, 0x3FA1, 0xFD87B5F28300CA0E}, {false, 0x3F9E, 0xCAD2F7F5359A3B3E},
    {false, 0x3F9B, 0xA2425FF75E14FC32}, {false, 0x3F98, 0x81CEB32C4B43FCF5}, {false, 0x3F94, 0xCFB11EAD453994BA},
    {false, 0x3F91, 0xA6274BBDD0FADD62}, {false, 0x3F8E, 0x84EC3C97DA624AB5}, {false, 0x3F8A, 0xD4AD2DBFC3D07788},
    {false, 0x3F87, 0xAA242499697392D3}, {false, 0x3F84, 0x881CEA14545C7575}, {false, 0x3F80, 0xD9C7DCED53C72256},
    {false, 0x3F7D, 0xAE397D8AA96C1B78}, {false, 0x3F7A, 0x8B61313BBABCE2C6},
};

namespace {

// The digit count and the power table below belong together: binary64_of_digits uses this number
// as an index, and 18 is the table's last one, so a larger count needs a longer table.
constexpr int kept_digits = 18;
// With M from 10^17 up to but not including 10^18, these bounds already decide the result: at k =
// -346 the product is below 10^-328 and rounds to zero, at k = 314 it is at least 10^331 and too
// large. Any k further out would end the same way. Both also stay within the octal digits the
// tables hold: 346 is 5 x 64 + 3 x 8 + 2, and level 2 stops at 5.
constexpr std::int64_t lowest_scale = -346, highest_scale = 314;

// Entry i is 10^i, for i from 0 to 18. It serves both to count the digits of a number and to pad
// it with zeros.
constexpr std::uint64_t powers_of_ten_below_19[] = {
    1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull, 100000000ull, 1000000000ull,
    10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull, 100000000000000ull,
    1000000000000000ull, 10000000000000000ull, 100000000000000000ull, 1000000000000000000ull};

// Kept in Extended so that a product can be compared with it before any rounding to binary64.
const Extended largest_binary64 = from_binary64(DBL_MAX);

// Exact for every n, since the significand has room for all 64 bits. For n = 10 there are 60
// leading zeros, so the exponent is 16383 + 3 = 0x4002 and the significand 0xA000000000000000, the
// same as the table's entry for 10^1.
Extended extended_from(std::uint64_t n) {
    Extended x;
    // Zero has no top bit to normalise: countl_zero would give 64, and shifting a 64-bit value by
    // 64 is undefined.
    if (n == 0) return x;
    const int shift = std::countl_zero(n);
    // The bias 16383 plus the position of the highest set bit, which the shift below moves up to
    // bit 63.
    x.exponent = static_cast<std::uint16_t>(16383 + 63 - shift);
    x.significand = n << shift;
    return x;
}

}  // namespace

// For power = -10, octal 12, the factors are 10^-2 from level 0 and then 10^-8 from level 1. The
// order matters because each product is rounded.
Extended scale_by_power_of_ten(Extended value, int power) {
    assert(power >= -346 && power <= 346);
    // Left unset here, so the form in use has to write it even when nothing faults.
    unsigned faults;
    // The null pointer stands where binary64_by_chain passes its magnitude; here only the Extended
    // result is wanted.
    const Extended scaled = current_arithmetic().scale_by_power_of_ten(value, power, nullptr, faults);
    if (faults != fault_none) raise_faults(faults);
    return scaled;
}

// Unlike scale_by_power_of_ten this raises nothing: a value out of range is reported by the return
// value, and magnitude is to be used only when that is true.
bool binary64_by_chain(std::uint64_t m, int k, double& magnitude) {
    // 18 digits and |k| <= 346 stay far inside extended: nothing faults.
    unsigned faults;
    const Extended product = current_arithmetic().scale_by_power_of_ten(extended_from(m), k, &magnitude, faults);
    // The test is on the extended product, not on the rounded magnitude, and a product exactly
    // equal to DBL_MAX counts as too large.
    return !decimal_detail::not_below(product, largest_binary64);
}

// Brings the digits to the fixed range of M and moves the exponent to match. For 15 x 10^-1, kept
// becomes 2, M is 15 x 10^16 and k is -1 + 2 - 18 = -17, which gives 1.5.
bool binary64_of_digits(std::uint64_t n, std::int64_t e, double& magnitude) {
    // Only the first 18 significant digits count.
    if (n >= powers_of_ten_below_19[kept_digits]) {
        // The 19th digit is cut off, not rounded, and the exponent makes up for its place. A
        // single division is enough only for digits below 10^19.
        n /= 10;
        ++e;
    }
    // Starts at 1, so a zero counts as one digit and the padding index below stays within the
    // table.
    int kept = 1;
    while (kept < kept_digits && n >= powers_of_ten_below_19[kept]) ++kept;
    // Clamped while still 64 bits wide, because a typed exponent may not fit in an int; narrowing
    // first could turn a huge one into a plausible k.
    const auto k = static_cast<int>(std::clamp<std::int64_t>(e + kept - kept_digits, lowest_scale, highest_scale));
    // The padded number stays below 10^18, so the multiplication cannot overflow.
    return binary64_by_chain(n * powers_of_ten_below_19[kept_digits - kept], k, magnitude);
}

}  // namespace archours
