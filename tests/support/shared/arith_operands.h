// Operands for the differential runs of the two arithmetic forms, shared by
// the test and the long-run tool so that both aim at the same hard cases.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "runtime/arithmetic/real_arithmetic.h"

namespace archours::operands {

constexpr std::uint64_t top = std::uint64_t{1} << 63;
constexpr int bias = 16383;

inline Extended ext(bool sign, unsigned exponent, std::uint64_t significand) {
    return {sign, static_cast<std::uint16_t>(exponent), significand};
}

enum class Op { add, subtract, multiply, divide };

inline Extended apply(const ArithmeticForm& f, Op op, Extended a, Extended b, unsigned& faults) {
    switch (op) {
        case Op::add: return f.add(a, b, faults);
        case Op::subtract: return f.subtract(a, b, faults);
        case Op::multiply: return f.multiply(a, b, faults);
        case Op::divide: return f.divide(a, b, faults);
    }
    return {};
}

// Deterministic operands aimed at the hard cases. Significands are built from
// runs of ones and zeros as often as from plain random bits, so that carries,
// ties and near-ties come up far more often than by chance.
class Operands {
public:
    explicit Operands(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        state_ += 0x9E3779B97F4A7C15;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
        return z ^ (z >> 31);
    }
    unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }
    bool coin() { return next() & 1; }

    std::uint64_t pattern() {
        switch (below(4)) {
            case 0: return next();
            case 1: {  // runs
                std::uint64_t v = 0;
                int pos = 0;
                bool one = coin();
                while (pos < 64) {
                    const int len = 1 + static_cast<int>(below(24));
                    if (one) v |= (len >= 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << len) - 1)) << pos;
                    pos += len;
                    one = !one;
                }
                return v;
            }
            case 2: return ~std::uint64_t{0} << below(64);  // ones, then zeros
            default: return (std::uint64_t{1} << below(64)) ^ (coin() ? 0 : ~std::uint64_t{0} >> below(64));
        }
    }
    std::uint64_t normal_significand() { return pattern() | top; }

    // An exponent: around 1, anywhere, near overflow, or near the bottom.
    unsigned exponent() {
        switch (below(8)) {
            case 0: return 1 + below(0x7FFE);
            case 1: return 0x7FFE - below(80);
            case 2: return 1 + below(80);
            default: return bias - 70 + below(140);
        }
    }

    Extended finite() {
        const bool sign = coin();
        switch (below(16)) {
            case 0: return ext(sign, 0, pattern() >> below(64));  // subnormal (or zero)
            case 1: return ext(sign, 0, 0);
            case 2: return load_single(std::bit_cast<float>(static_cast<std::uint32_t>(pattern()) & 0x7F7FFFFF));
            case 3: return ext(sign, bias + below(70), normal_significand() & (~std::uint64_t{0} << below(64)));
            default: return ext(sign, exponent(), normal_significand());
        }
    }

    Extended any() {
        const bool sign = coin();
        switch (below(64)) {
            case 0: return ext(sign, 0x7FFF, top);
            case 1: return ext(sign, 0x7FFF, top | quiet() | (pattern() >> 2));  // NaN
            case 2: return ext(sign, 0x7FFF, top | (pattern() >> 2) | 1);        // mostly signalling
            case 3: return ext(sign, 0, top | pattern());                        // pseudo-denormal
            case 4: return ext(sign, below(0x8000), pattern() >> 1);             // unsupported or subnormal
            default: return finite();
        }
    }

    // Pairs: independent, nearly equal (cancellation), built to round at an
    // exact tie, landing near the ends of the range, and NaN against NaN.
    void pair(Op op, Extended& a, Extended& b) {
        switch (below(10)) {
            case 0:
            case 1:
            case 2:
                a = any();
                b = any();
                return;
            case 3: {  // nearly equal magnitudes
                a = finite();
                b = a;
                b.sign = op == Op::subtract ? a.sign : !a.sign;
                if (coin()) b.significand ^= pattern() >> below(64);
                if (coin() && b.exponent > 1) b.exponent = static_cast<std::uint16_t>(b.exponent - 1 + below(3));
                if (b.exponent != 0) b.significand |= top;
                if (below(4) == 0 && a.exponent > 1) {  // across a power of two: all 64 bits cancel
                    a.significand = top | below(4);
                    b.exponent = static_cast<std::uint16_t>(a.exponent - 1);
                    b.significand = ~std::uint64_t{0} - below(4);
                }
                return;
            }
            case 4: {  // second operand aligned so that the bits it sheds are exactly half
                // A power of two minus such a value is a tie again only after
                // normalising, when bits shifted out far below still count.
                a = finite();
                if (below(4) == 0 && a.exponent != 0) a.significand = top;
                const unsigned d = coin() ? 60 + below(8) : 1 + below(70);
                const std::uint64_t middle = coin() ? 0 : coin() ? pattern() >> below(64) : next() << 1;
                b = ext(coin(), a.exponent > d ? a.exponent - d : 0, top | middle | 1);
                const unsigned keep = coin() ? 0 : below(64);
                b.significand = (b.significand >> keep) << keep;
                return;
            }
            case 5: {  // odd significands of 65 or 66 bits in all: products at or near a tie
                const unsigned wa = 1 + below(64);
                const unsigned wb = std::min(64u, (coin() ? 65u : 66u) - wa);
                const auto odd = [&](unsigned w) {
                    std::uint64_t v = (next() | 1 | (std::uint64_t{1} << (w - 1)));
                    if (w < 64) v &= (std::uint64_t{1} << w) - 1;
                    return v << (64 - w);
                };
                a = ext(coin(), exponent(), odd(wa));
                b = ext(coin(), exponent(), odd(wb));
                if (op == Op::divide) {
                    // The tie comes from the product's side: a = (a * b) rounded.
                    unsigned f;
                    a = software_arithmetic.multiply(a, b, f);
                }
                if (coin()) place(op, a, b);
                return;
            }
            case 6:
                a = finite();
                b = finite();
                place(op, a, b);
                return;
            case 7: {  // just below a power of two, plus about one unit or times about one
                a = ext(coin(), exponent(), ~std::uint64_t{0} << below(4));
                const bool above_one = coin();
                const std::uint64_t sig = above_one ? top | below(4) : ~std::uint64_t{0} - below(4);
                if (op == Op::add || op == Op::subtract) {
                    b = ext(coin(), a.exponent > 64 ? a.exponent - 64 + below(3) : 0, sig);
                } else {
                    b = ext(coin(), above_one ? bias : bias - 1, sig);
                    place(op, a, b);
                }
                return;
            }
            case 8: {  // NaN against NaN: equal payloads, signs and quietness mixed
                a = ext(coin(), 0x7FFF, top | (pattern() >> 1) | 1);
                b = coin() ? a : ext(coin(), 0x7FFF, top | (pattern() >> 1) | 1);
                b.sign = coin();
                if (coin()) b.significand ^= std::uint64_t{1} << 62;
                return;
            }
            default:
                a = finite();
                b = finite();
                return;
        }
    }

    // Moves a so that the result's exponent lies near the subnormal range or
    // near overflow.
    void place(Op op, Extended& a, Extended& b) {
        if (a.exponent == 0) return;
        const int want = coin() ? static_cast<int>(below(140)) - 70 : 0x7FFE - static_cast<int>(below(4)) + 1;
        if (op == Op::add || op == Op::subtract) {
            // Both operands there, the second a little below the first.
            if (want < 1) return;
            a.exponent = static_cast<std::uint16_t>(std::min(want, 0x7FFE));
            if (b.exponent != 0) b.exponent = static_cast<std::uint16_t>(std::max(1, a.exponent - static_cast<int>(below(4))));
            return;
        }
        const int eb = b.exponent == 0 ? 1 : b.exponent;
        const int ea = op == Op::multiply ? want - eb + bias : want + eb - bias;
        if (ea >= 1 && ea <= 0x7FFE) a.exponent = static_cast<std::uint16_t>(ea);
    }

    // One operand for the conversions: aimed at the grid of the target.
    Extended to_narrow(int precision, int target_bias, int max_exponent) {
        const bool sign = coin();
        const int kind = static_cast<int>(below(8));
        if (kind <= 1) return any();
        int e;
        switch (kind) {
            case 2: e = max_exponent - static_cast<int>(below(3)); break;          // near overflow
            case 3: e = 1 - target_bias - static_cast<int>(below(static_cast<unsigned>(precision + 4))); break;  // subnormal range
            default: e = static_cast<int>(below(static_cast<unsigned>(2 * target_bias))) - target_bias; break;
        }
        std::uint64_t sig = normal_significand();
        const int dropped = 64 - precision;
        if (coin()) {  // exactly at a tie, or one unit of 2^-63 off it
            sig = (sig >> dropped << dropped) | (std::uint64_t{1} << (dropped - 1));
            if (coin()) sig = coin() ? sig + 1 : sig - 1;
        }
        if (kind == 3 && coin()) {  // a tie on the subnormal grid
            const int shift = dropped + (1 - target_bias - e);
            if (shift < 64) sig = (sig >> shift << shift) | (std::uint64_t{1} << (shift - 1)) | top;
        }
        return ext(sign, static_cast<unsigned>(e + bias), sig);
    }

    Extended near_integer() {
        if (below(8) == 0) return any();
        const bool sign = coin();
        const unsigned e = bias - 2 + below(68);
        std::uint64_t sig = normal_significand();
        const int fraction = static_cast<int>(bias + 63 - e);
        if (fraction > 0 && fraction < 64 && coin()) {
            const std::uint64_t mask = (std::uint64_t{1} << fraction) - 1;
            sig &= ~mask;
            if (coin()) sig |= std::uint64_t{1} << (fraction - 1);  // exactly .5
            if (sig == 0) sig = top;
        }
        return ext(sign, e, sig | top);
    }

    void compare_pair(Extended& a, Extended& b) {
        a = any();
        switch (below(4)) {
            case 0: b = a; break;
            case 1:
                b = a;
                b.significand = coin() ? b.significand + 1 : b.significand - 1;
                break;
            case 2:
                b = a;
                b.sign = !a.sign;
                break;
            default: b = any(); break;
        }
    }

private:
    std::uint64_t quiet() { return std::uint64_t{1} << 62; }
    std::uint64_t state_;
};

}  // namespace archours::operands
