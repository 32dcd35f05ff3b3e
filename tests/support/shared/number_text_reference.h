// An independent reference for the number text of a Single: the exact
// decimal expansion (the C library prints it exactly) pushed through the two
// roundings by plain decimal-string arithmetic.
//
// The conversion under test does not see the exact expansion: it scales the
// value by table powers in extended precision, so its sixteenth digit can
// come out on the other side of the rounding threshold when the exact tail
// lies very close to it. The reference flags those cases (`near`) and gives
// the other rounding too; a result that differs from the exact one is
// explained only there.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace archours::reference {

struct Rounded {
    std::string digits;  // up to sixteen significant digits, no trailing zero
    int exponent = 0;    // the value is 0.digits x 10^exponent
    std::string text;    // the number text, sign place included
};

struct Expected {
    Rounded exact;   // from the exact expansion
    bool near = false;
    Rounded other;   // the other rounding at the sixteenth digit, when near
};

// The digits of 1 - 922 * 10^16 / 2^64, the part of a unit of the sixteenth
// digit above which the conversion rounds up: 9226744073709551616 / 2^64,
// expanded exactly as 9226744073709551616 * 5^64 / 10^64.
inline const std::string& round_up_threshold() {
    static const std::string digits = [] {
        std::string n = "9226744073709551616";
        for (int i = 0; i < 64; ++i) {
            int carry = 0;
            for (auto it = n.rbegin(); it != n.rend(); ++it) {
                const int v = (*it - '0') * 5 + carry;
                *it = static_cast<char>('0' + v % 10);
                carry = v / 10;
            }
            while (carry) {
                n.insert(n.begin(), static_cast<char>('0' + carry % 10));
                carry /= 10;
            }
        }
        return std::string(64 - n.size(), '0') + n;
    }();
    return digits;
}

// How far the scaled value can lie from the exact quotient, in units of the
// sixteenth digit: for a Single at most two table products and one product
// by one tenth, three entries each within 2^-64 of its power and three
// roundings each within 2^-64 relative, on a value below 1.
inline double scaling_error_bound() { return 6.001 * std::ldexp(1e16, -64); }

// Adds one at the last digit of a decimal string; true when it grew a digit.
inline bool increment(std::string& d) {
    for (auto it = d.rbegin(); it != d.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return false;
        }
        *it = '0';
    }
    d.insert(d.begin(), '1');
    return true;
}

// Seven significant digits, half up, and the layout of the number text.
inline std::string lay_out(char sign, const std::string& digits, int exponent) {
    if (digits == "0") return std::string(1, sign) + "0";
    // The eighth digit decides: five or more adds one at the seventh.
    const std::string eight = (digits + "00000000").substr(0, 8);
    std::string d = eight.substr(0, 7);
    int last = exponent - 7;  // power of ten of the seventh digit
    if (eight[7] >= '5' && increment(d)) {
        d.pop_back();
        ++last;
    }
    while (d.size() > 1 && d.back() == '0') {
        d.pop_back();
        ++last;
    }
    const int n = static_cast<int>(d.size());
    const int first = last + n - 1;  // power of ten of the first digit

    std::string out(1, sign);
    if (last >= -7 && first <= 6) {
        // Every place from the first digit (or the units) down to the last
        // digit (or the units), filled by position.
        auto digit_at = [&](int power) {
            return (power > first || power < last) ? '0' : d[static_cast<std::size_t>(first - power)];
        };
        for (int power = first; power >= 0; --power) out += digit_at(power);
        if (last < 0) {
            out += '.';
            for (int power = -1; power >= last; --power) out += digit_at(power);
        }
        return out;
    }
    out += d[0];
    if (n > 1) {
        out += '.';
        out += d.substr(1);
    }
    char e[16];
    std::snprintf(e, sizeof e, "E%c%02d", first < 0 ? '-' : '+', std::abs(first));
    return out + e;
}

inline Expected expected_for(float x) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    const char sign = (bits >> 31) ? '-' : ' ';
    const std::uint32_t magnitude = bits & 0x7FFFFFFFu;
    Expected r;
    if (magnitude == 0) {
        r.exact = {"0", 0, " 0"};
        return r;
    }
    if (magnitude >= 0x7F800000u) {
        // The markers by the Single's own bits: the low 19 fraction bits
        // widen into the low 48 of binary64, the top four into the top 16.
        const std::uint32_t fraction = bits & 0x7FFFFFu;
        const char* marker = (fraction & 0x7FFFFu)  ? "1#NAN"
                             : fraction == 0        ? "1#INF"
                             : bits == 0xFFC00000u  ? "1#IND"
                                                    : "1#NAN";
        r.exact = {marker, 1, std::string(1, sign) + "1." + (marker + 1)};
        return r;
    }

    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "%.120e", static_cast<double>(std::fabs(x)));
    std::string all(1, buffer[0]);
    all += std::string(buffer + 2, buffer + 122);
    const int exponent = std::atoi(buffer + 123) + 1;

    const std::string head = all.substr(0, 16);
    std::string tail = all.substr(16);
    std::string threshold = round_up_threshold();
    if (tail.size() < threshold.size()) tail.resize(threshold.size(), '0');
    if (threshold.size() < tail.size()) threshold.resize(tail.size(), '0');
    const bool up = tail >= threshold;
    const double t = std::strtod(("0." + tail.substr(0, 20)).c_str(), nullptr);
    const double theta = std::ldexp(9226744073709551616.0, -64);
    r.near = std::fabs(t - theta) <= scaling_error_bound();

    auto rounded = [&](bool round_up) {
        Rounded out;
        out.digits = head;
        out.exponent = exponent;
        if (round_up && increment(out.digits)) {
            out.digits.pop_back();
            ++out.exponent;
        }
        while (out.digits.size() > 1 && out.digits.back() == '0') out.digits.pop_back();
        out.text = lay_out(sign, out.digits, out.exponent);
        return out;
    };
    r.exact = rounded(up);
    if (r.near) r.other = rounded(!up);
    return r;
}

}  // namespace archours::reference
