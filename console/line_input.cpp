// The numeric line input and the number grammar.
#include "console/line_input.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cfloat>
#include <string>

#include "console/line_editor.h"
#include "console/number_text.h"
#include "console/screen.h"
#include "runtime/frame.h"
#include "runtime/real_arithmetic_soft.h"

namespace archours {

namespace {

// The request the dialogue makes: a two-byte count, then the flags and the
// kind of the one value asked.
constexpr std::uint8_t request[4] = {2, 0, 1, 4};
constexpr std::uint8_t flag_nothing_after_prompt = 1;
constexpr std::uint8_t flag_stay_on_row = 2;
constexpr std::uint8_t request_flags = request[2];
constexpr std::uint8_t kind_single = 4;
static_assert(request[3] == kind_single, "input_single asks for one Single");

constexpr int kept_digits = 18;
constexpr int exponent_limit = 32767;
constexpr std::int64_t lowest_scale = -346, highest_scale = 314;

constexpr std::uint64_t powers_of_ten_below_19[] = {
    1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull, 100000000ull, 1000000000ull,
    10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull, 100000000000000ull,
    1000000000000000ull, 10000000000000000ull, 100000000000000000ull, 1000000000000000000ull};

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

// What step 2 of the grammar found; the errors come later, in their order.
struct Number {
    double value = 0;          // binary64, sign included
    bool too_large = false;    // beyond binary64 (decimal) or 32 bits (radix)
    bool integer = false;      // at least one digit, no point, no exponent letter
    std::int64_t written = 0;  // an integer's value as written, held within +-2^62
    bool radix = false;
    std::uint32_t bits = 0;    // a radix number's 32 bits
    bool normal_single = false;  // the value lies well inside the Single range
};

constexpr std::int64_t written_limit = std::int64_t{1} << 62;

// ---- Decimal numbers ----

struct Mantissa {
    bool negative = false;
    bool any_digit = false;
    bool point = false;
    std::uint64_t digits = 0;  // the first 18 significant digits, as an integer
    int kept = 0;
    std::int64_t scale = 0;    // the value is digits x 10^(exponent + scale)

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
bool read_mantissa(Reader& in, Mantissa& m) {
    for (;; in.take()) {
        const char c = in.peek_as_typed();
        if (c == ' ') continue;
        if (is_digit(c)) {
            m.add_digit(c - '0');
        } else if (c == '.' && !m.point) {
            m.point = true;
        } else if (c == '.') {
            if (!m.any_digit) in.take();
            return true;
        } else {
            return false;
        }
    }
}

// The exponent's sign and digits; the magnitude stops at 32767.
int read_exponent(Reader& in) {
    in.skip_blanks();
    const bool negative = in.peek() == '-';
    if (negative || in.peek() == '+') in.take();
    int magnitude = 0;
    for (;; in.take()) {
        in.skip_blanks();
        if (!is_digit(in.peek())) break;
        const int d = in.peek() - '0';
        magnitude = magnitude > (exponent_limit - d) / 10 ? exponent_limit : magnitude * 10 + d;
    }
    return negative ? -magnitude : magnitude;
}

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
[[gnu::always_inline]] inline bool binary64_directly(std::uint64_t n, int e, double& magnitude) {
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

// M x 10^k by the table products in extended, then binary64 unless it is
// too large for it.
bool binary64_by_chain(std::uint64_t m, int k, double& magnitude) {
    const Extended product = scale_by_power_of_ten(extended_from(m), k);
    if (compare_reals(product, from_binary64(DBL_MAX)) != Ordering::less) return false;
    magnitude = to_binary64(product);
    return true;
}

// M, the digits padded to 18, times 10^k, k clamped.
void set_decimal_value(const Mantissa& m, int exponent, Number& number) {
    if (m.kept == 0) return;  // +0 whatever the sign and the exponent
    const std::uint64_t padded = m.digits * powers_of_ten_below_19[kept_digits - m.kept];
    const std::int64_t k =
        std::clamp<std::int64_t>(exponent + m.scale - kept_digits + m.kept, lowest_scale, highest_scale);
    double magnitude = 0;
    const int e = static_cast<int>(k) + kept_digits - m.kept;  // v = digits x 10^e
    if (binary64_directly(m.digits, e, magnitude)) {
        number.normal_single = true;  // between 10^-22 and 2^53 x 10^22
    } else if (!binary64_by_chain(padded, static_cast<int>(k), magnitude)) {
        number.too_large = true;
        return;
    }
    number.value = m.negative ? -magnitude : magnitude;
}

Number read_decimal(Reader& in) {
    Mantissa m;
    in.skip_blanks();
    if (in.peek() == '-' || in.peek() == '+') {
        m.negative = in.peek() == '-';
        in.take();
    }
    const bool ended_by_point = read_mantissa(in, m);
    bool exponent_letter = false;
    int exponent = 0;
    if (!ended_by_point && (in.peek() == 'E' || in.peek() == 'D')) {
        in.take();
        exponent_letter = true;
        exponent = read_exponent(in);
    }
    in.skip_blanks();

    Number number;
    set_decimal_value(m, exponent, number);
    number.integer = m.any_digit && !m.point && !exponent_letter;
    // Integers are exact in binary64 as far as the suffix ranges go.
    number.written = number.too_large ? written_limit
                                      : static_cast<std::int64_t>(std::clamp<double>(number.value, -0x1p62, 0x1p62));
    return number;
}

// ---- Radix numbers ----

int digit_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// After the "&": H or O, a sign, digits, with no blanks anywhere.
Number read_radix(Reader& in) {
    int radix = 8;
    if (in.take_if('H')) {
        radix = 16;
    } else {
        in.take_if('O');
    }
    const bool negative = in.peek() == '-';
    if (negative || in.peek() == '+') in.take();
    std::uint64_t magnitude = 0;
    Number number;
    number.radix = true;
    for (; digit_value(in.peek()) < radix; in.take()) {
        number.integer = true;
        magnitude = magnitude * static_cast<unsigned>(radix) + static_cast<unsigned>(digit_value(in.peek()));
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

// ---- The common shape ----

const char* read_digits(const char* p, const char* end, std::uint64_t& n) {
    for (; p != end && is_digit(*p); ++p) n = n * 10 + static_cast<std::uint64_t>(*p - '0');
    return p;
}

// A sign, digits with a point among them, an exponent of a few digits, and
// nothing else: what the dialogue mostly gets. Read in one pass into n x
// 10^e; gives false for any other line.
struct PlainDecimal {
    bool negative = false;
    std::uint64_t n = 0;  // at most 19 digits, zeros included
    int e = 0;
};

bool read_plain_decimal(std::string_view text, PlainDecimal& plain) {
    const char* p = text.data();
    const char* const end = p + text.size();
    plain.negative = p != end && *p == '-';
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
    plain.n = n;
    plain.e = static_cast<int>(negative_exponent ? -static_cast<std::int64_t>(exponent)
                                                 : static_cast<std::int64_t>(exponent)) -
              static_cast<int>(fraction);
    return true;
}

// The first error a store's faults raise, as the checked operations give it.
std::uint16_t error_of(unsigned faults) {
    for (const FaultError& f : fault_errors) {
        if (faults & f.fault) return f.error;
    }
    return 0;
}

// The plain shape's value where one binary64 operation settles it: it then
// lies well inside the Single range and nothing can fault.
[[gnu::always_inline]] inline bool plain_directly(PlainDecimal& plain, Single& single) {
    if (plain.n == 0) {
        single = 0;  // no significant digit: +0 whatever the sign and the exponent
        return true;
    }
    // Digits can take over a large exponent while they stay exact.
    for (; plain.e > exact_power_limit && plain.n <= (std::uint64_t{1} << 53) / 10; --plain.e) plain.n *= 10;
    double magnitude = 0;
    if (!binary64_directly(plain.n, plain.e, magnitude)) return false;
    single = static_cast<Single>(plain.negative ? -magnitude : magnitude);
    return true;
}

// The rest of the plain shape: the long way's steps without its reader, and
// its overflow as an outcome rather than an unwinding. Its products cannot
// fault (18 digits and |k| <= 346 stay far inside extended).
ParseOutcome plain_by_chain(PlainDecimal plain) {
    std::uint64_t n = plain.n;
    int e = plain.e;
    // Only the first 18 significant digits count.
    if (n >= powers_of_ten_below_19[kept_digits]) {
        n /= 10;
        ++e;
    }
    int kept = 1;
    while (kept < kept_digits && n >= powers_of_ten_below_19[kept]) ++kept;
    const auto k = static_cast<int>(std::clamp<std::int64_t>(e + kept - kept_digits, lowest_scale, highest_scale));
    const Extended start = extended_from(n * powers_of_ten_below_19[kept_digits - kept]);
    // The products scale_by_power_of_ten makes, in its order.
    Extended factors[power_levels];
    int count = 0;
    const auto& table = powers_of_ten[k < 0 ? 1 : 0];
    unsigned rest = static_cast<unsigned>(k < 0 ? -k : k);
    for (int level = 0; level < power_levels; ++level, rest >>= 3) {
        if (const unsigned d = rest & 7u; d != 0) factors[count++] = table[level][d - 1];
    }
    const bool software = &current_arithmetic() == &software_arithmetic;
    unsigned faults = fault_none;
    double magnitude = 0;
    Extended product = start;
    if (software) {  // the form's own multiply, inline: every operand is normal
        for (int i = 0; i < count; ++i) {
            product = soft::multiply_finite(false, product.exponent, product.significand, factors[i].exponent,
                                            factors[i].significand, faults);
        }
    } else {  // with the rounding to binary64, in one go on the form
        product = current_arithmetic().multiply_chain(start, factors, count, magnitude, faults);
    }
    // Exact, so the order of (exponent, significand) settles it on either form.
    const Extended largest = from_binary64(DBL_MAX);
    if (product.exponent > largest.exponent ||
        (product.exponent == largest.exponent && product.significand >= largest.significand)) {
        return ParseOutcome{ParseOutcome::failed, error_overflow, 0};
    }
    if (software) {  // the form's own rounding, inline
        magnitude = std::bit_cast<double>(
            soft::narrow_finite<soft::double_format>(false, product.exponent, product.significand, faults));
    }
    const double value = plain.negative ? -magnitude : magnitude;
    // In the normal Single range nothing can fault and rounding to nearest
    // is all the store does.
    if (magnitude >= FLT_MIN && magnitude <= FLT_MAX) {
        return ParseOutcome{ParseOutcome::accepted, 0, static_cast<Single>(value)};
    }
    const Single single = current_arithmetic().store_single(from_binary64(value), faults);
    if (faults != fault_none) return ParseOutcome{ParseOutcome::failed, error_of(faults), 0};
    return ParseOutcome{ParseOutcome::accepted, 0, single};
}

// ---- The grammar ----

bool integer_within(const Number& n, std::int64_t low, std::int64_t high) {
    return n.integer && n.written >= low && n.written <= high;
}

// "!" and "#" change nothing; "%" and "&" need an integer in their range.
// Gives whether the suffix was "&".
bool read_suffix(Reader& in, const Number& n) {
    if (in.take_if('!') || in.take_if('#')) return false;
    if (in.take_if('%')) {
        if (!integer_within(n, -32768, 32767)) raise_error(error_type_mismatch);
        return false;
    }
    if (in.take_if('&')) {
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

// Kept out of line: its outcome then comes back whole in registers.
[[gnu::noinline]] ParseOutcome parse_line(std::string_view text) {
    Reader in(text);
    in.skip_blanks();
    Number number;
    if (in.take_if('&')) {
        number = read_radix(in);
    } else {
        number = read_decimal(in);
    }
    const bool long_suffix = read_suffix(in, number);
    if (number.too_large) raise_error(error_overflow);
    const double value = number.radix ? radix_quantity(number, long_suffix) : number.value;
    // Well inside the Single range no fault can arise, and rounding to
    // nearest is all that is left to store_single.
    const Single single = number.normal_single ? static_cast<Single>(value) : store_single(from_binary64(value));
    in.skip_blanks();
    if (!in.at_end()) return ParseOutcome{};
    return ParseOutcome{ParseOutcome::accepted, 0, single};
}

void write_message(std::uint16_t number) {
    for (const char c : message_text(number)) put_char(static_cast<std::uint8_t>(c));
}

}  // namespace

bool decimal_binary64::by_chain(std::uint64_t m, int k, double& magnitude) {
    return binary64_by_chain(m, k, magnitude);
}

bool decimal_binary64::directly(std::uint64_t n, int e, double& magnitude) {
    return binary64_directly(n, e, magnitude);
}

ParseOutcome parse_single(std::string_view text) {
    PlainDecimal plain;
    const bool plain_shape = read_plain_decimal(text, plain);
    // Settled by one operation, the common shape cannot raise an error.
    if (Single single; plain_shape && plain_directly(plain, single)) {
        return ParseOutcome{ParseOutcome::accepted, 0, single};
    }
    try {
        ErrorCatcher catcher;
        return plain_shape ? plain_by_chain(plain) : parse_line(text);
    } catch (const CaughtError& e) {
        return ParseOutcome{ParseOutcome::failed, e.number, 0};
    }
}

Single input_single(std::string_view prompt) {
    for (;;) {
        write_text(prompt);
        if constexpr ((request_flags & flag_nothing_after_prompt) == 0) write_text("? ");
        const std::string line = edit_line();
        if constexpr ((request_flags & flag_stay_on_row) == 0) {
            end_line();
            // Standard output has had its line end; the screen moves on too.
            if (screen.redirected && !frame.input_redirected) end_line_on_screen();
        }
        const ParseOutcome outcome = parse_single(line);
        if (outcome.kind == ParseOutcome::accepted) return outcome.value;
        if (outcome.kind == ParseOutcome::failed) {
            end_line();
            write_message(outcome.error);
        }
        end_line();
        write_message(msg_redo_from_start);
        end_line();
    }
}

}  // namespace archours
