// The number grammar. One grammar, read by one reader; the lines the
// dialogue mostly gets (a sign, digits with a point, a short exponent, no
// blank and no suffix) are read first in one tight pass, which gives them
// the value the whole grammar gives them, without its error catcher.
#include "console/number_grammar.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "runtime/arithmetic/decimal_conversion.h"
#include "runtime/frame.h"

namespace archours {

namespace {

constexpr int kept_digits = 18;
constexpr int exponent_limit = 32767;

// The line, read left to right; letters compare without case.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool at_end() const { return next_ == text_.size(); }
    char peek() const { return upper(peek_as_typed()); }
    char peek_as_typed() const { return at_end() ? '\0' : text_[next_]; }
    void take() { ++next_; }
    bool take_if(char c) {
        if (at_end() || peek() != c) return false;
        ++next_;
        return true;
    }
    void skip_blanks() {
        while (!at_end() && text_[next_] == ' ') ++next_;
    }

private:
    static char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

    std::string_view text_;
    std::size_t next_ = 0;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// What the reading of the number found; the errors come later, in their order.
struct Number {
    double value = 0;          // binary64, sign included
    bool too_large = false;    // beyond binary64 (decimal) or 32 bits (radix)
    bool integer = false;      // at least one digit, no point, no exponent letter
    std::int64_t written = 0;  // an integer's value as written, held within +-2^62
    bool radix = false;
    std::uint32_t bits = 0;      // a radix number's 32 bits
    bool inside_single = false;  // the value lies well inside the Single range
};

constexpr std::int64_t written_limit = std::int64_t{1} << 62;

// ---- Decimal numbers ----

struct Mantissa {
    bool negative = false;
    bool any_digit = false;
    bool point = false;
    std::uint64_t digits = 0;  // the first 18 significant digits, as an integer
    int kept = 0;
    std::int64_t scale = 0;  // the value is digits x 10^(exponent + scale)

    void add_digit(int d) {
        any_digit = true;
        if (kept < kept_digits) {
            digits = digits * 10 + static_cast<std::uint64_t>(d);  // leading zeros add nothing
            kept += digits != 0;
            scale -= point;
        } else {
            scale += !point;  // dropped, but it still counts for the point
        }
    }
};

// Digits with at most one point among them; blanks are read over. Gives
// true when a second point ended the number (which then has no exponent);
// that point belongs to the number when no digit came before it.
bool read_mantissa(Reader& line, Mantissa& m) {
    for (;; line.take()) {
        const char c = line.peek_as_typed();
        if (c == ' ') continue;
        if (is_digit(c)) {
            m.add_digit(c - '0');
        } else if (c == '.' && !m.point) {
            m.point = true;
        } else if (c == '.') {
            if (!m.any_digit) line.take();
            return true;
        } else {
            return false;
        }
    }
}

// The exponent's sign and digits; the magnitude stops at 32767.
int read_exponent(Reader& line) {
    line.skip_blanks();
    const bool negative = line.peek() == '-';
    if (negative || line.peek() == '+') line.take();
    int magnitude = 0;
    for (;; line.take()) {
        line.skip_blanks();
        if (!is_digit(line.peek())) break;
        const int d = line.peek() - '0';
        magnitude = magnitude > (exponent_limit - d) / 10 ? exponent_limit : magnitude * 10 + d;
    }
    return negative ? -magnitude : magnitude;
}

Number read_decimal(Reader& line) {
    Mantissa m;
    line.skip_blanks();
    if (line.peek() == '-' || line.peek() == '+') {
        m.negative = line.peek() == '-';
        line.take();
    }
    const bool ended_by_point = read_mantissa(line, m);
    bool exponent_letter = false;
    int exponent = 0;
    if (!ended_by_point && (line.peek() == 'E' || line.peek() == 'D')) {
        line.take();
        exponent_letter = true;
        exponent = read_exponent(line);
    }
    line.skip_blanks();

    Number number;
    const Binary64 b = decimal_to_binary64(m.negative, m.digits, exponent + m.scale);
    number.value = b.value;
    number.too_large = b.too_large;
    number.inside_single = b.inside_single;
    number.integer = m.any_digit && !m.point && !exponent_letter;
    // Integers are exact in binary64 as far as the suffix ranges go.
    number.written =
        number.too_large ? written_limit : static_cast<std::int64_t>(std::clamp<double>(number.value, -0x1p62, 0x1p62));
    return number;
}

// ---- Radix numbers ----

int digit_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// After the "&": H or O, a sign, digits, with no blanks anywhere.
Number read_radix(Reader& line) {
    int radix = 8;
    if (line.take_if('H')) {
        radix = 16;
    } else {
        line.take_if('O');
    }
    const bool negative = line.peek() == '-';
    if (negative || line.peek() == '+') line.take();
    std::uint64_t magnitude = 0;
    Number number;
    number.radix = true;
    for (; digit_value(line.peek()) < radix; line.take()) {
        number.integer = true;
        magnitude = magnitude * static_cast<unsigned>(radix) + static_cast<unsigned>(digit_value(line.peek()));
        if (magnitude > 0xFFFFFFFFu) {
            number.too_large = true;
            magnitude = 0xFFFFFFFFu + std::uint64_t{1};  // stays beyond 32 bits
        }
    }
    const auto bits = static_cast<std::uint32_t>(magnitude);
    number.bits = negative ? 0u - bits : bits;
    const auto value = static_cast<std::int64_t>(magnitude);
    number.written = negative ? -value : value;
    return number;
}

// ---- The rest of the line ----

bool integer_within(const Number& n, std::int64_t low, std::int64_t high) {
    return n.integer && n.written >= low && n.written <= high;
}

// "!" and "#" change nothing; "%" and "&" need an integer in their range.
// Gives whether the suffix was "&".
bool read_suffix(Reader& line, const Number& n) {
    if (line.take_if('!') || line.take_if('#')) return false;
    if (line.take_if('%')) {
        if (!integer_within(n, -32768, 32767)) raise_error(error_type_mismatch);
        return false;
    }
    if (line.take_if('&')) {
        if (!integer_within(n, -2147483648LL, 2147483647LL)) raise_error(error_type_mismatch);
        return true;
    }
    return false;
}

// Up to 65535 the 32 bits are a 16-bit quantity, unless "&" says otherwise.
double radix_quantity(const Number& n, bool long_suffix) {
    if (!long_suffix && n.bits <= 0xFFFFu) return static_cast<std::int16_t>(n.bits);
    return static_cast<std::int32_t>(n.bits);
}

// The value stored to a Single. In the normal Single range nothing can
// fault and rounding to nearest is all the store does.
[[gnu::always_inline]] inline ParseOutcome stored(double value, bool inside_single) {
    if (inside_single || (std::fabs(value) >= FLT_MIN && std::fabs(value) <= FLT_MAX)) {
        return ParseOutcome{ParseOutcome::accepted, 0, static_cast<Single>(value)};
    }
    unsigned faults;
    const Single single = current_arithmetic().store_single(from_binary64(value), faults);
    if (faults != fault_none) return ParseOutcome{ParseOutcome::failed, error_of_faults(faults), 0};
    return ParseOutcome{ParseOutcome::accepted, 0, single};
}

// The whole grammar; its errors 6 and 13 are raised.
// Kept out of line: its outcome then comes back whole in registers.
[[gnu::noinline]] ParseOutcome parse_line(std::string_view text) {
    Reader line(text);
    line.skip_blanks();
    Number number;
    if (line.take_if('&')) {
        number = read_radix(line);
    } else {
        number = read_decimal(line);
    }
    const bool long_suffix = read_suffix(line, number);
    if (number.too_large) raise_error(error_overflow);
    const double value = number.radix ? radix_quantity(number, long_suffix) : number.value;
    const ParseOutcome outcome = stored(value, number.inside_single);
    line.skip_blanks();
    if (outcome.kind == ParseOutcome::accepted && !line.at_end()) return ParseOutcome{};
    return outcome;
}

// ---- The common shape ----

const char* read_digits(const char* p, const char* end, std::uint64_t& n) {
    for (; p != end && is_digit(*p); ++p) n = n * 10 + static_cast<std::uint64_t>(*p - '0');
    return p;
}

// A sign, at most 19 digits with a point among them, an exponent of at most
// four digits, and nothing else: as digits x 10^exponent. Gives false for
// any other line, which the whole grammar then reads.
struct CommonShape {
    bool negative = false;
    std::uint64_t digits = 0;  // zeros included
    int exponent = 0;
};

bool read_common_shape(std::string_view text, CommonShape& shape) {
    const char* p = text.data();
    const char* const end = p + text.size();
    shape.negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) ++p;
    std::uint64_t n = 0;
    const char* const whole = p;
    p = read_digits(p, end, n);
    std::ptrdiff_t digits = p - whole, fraction = 0;
    if (p != end && *p == '.') {
        const char* const first = ++p;
        p = read_digits(p, end, n);
        fraction = p - first;
        digits += fraction;
    }
    if (digits == 0 || digits > 19) return false;
    std::uint64_t exponent = 0;
    bool negative_exponent = false;
    if (p != end && (*p == 'E' || *p == 'e' || *p == 'D' || *p == 'd')) {
        if (++p != end && (*p == '-' || *p == '+')) negative_exponent = *p++ == '-';
        const char* const first = p;
        p = read_digits(p, end, exponent);
        if (p - first > 4) return false;
    }
    if (p != end) return false;
    shape.digits = n;
    shape.exponent = static_cast<int>(negative_exponent ? -static_cast<std::int64_t>(exponent)
                                                        : static_cast<std::int64_t>(exponent)) -
                     static_cast<int>(fraction);
    return true;
}

// The chain for the common shape; its overflow is an outcome here rather
// than an unwinding. Out of line: the direct way stays lean.
[[gnu::noinline]] ParseOutcome common_shape_by_chain(const CommonShape& shape) {
    const Binary64 b = decimal_by_chain(shape.negative, shape.digits, shape.exponent);
    if (b.too_large) return ParseOutcome{ParseOutcome::failed, error_overflow, 0};
    return stored(b.value, false);
}

}  // namespace

ParseOutcome parse_single(std::string_view text) {
    if (CommonShape shape; read_common_shape(text, shape)) {
        Single value;
        switch (single_directly(shape.negative, shape.digits, shape.exponent, value)) {
        case SingleRoute::value: return ParseOutcome{ParseOutcome::accepted, 0, value};
        case SingleRoute::overflow: return ParseOutcome{ParseOutcome::failed, error_overflow, 0};
        case SingleRoute::open: break;
        }
        return common_shape_by_chain(shape);
    }
    try {
        ErrorCatcher catcher;
        return parse_line(text);
    } catch (const CaughtError& e) {
        return ParseOutcome{ParseOutcome::failed, e.number, 0};
    }
}

}  // namespace archours
