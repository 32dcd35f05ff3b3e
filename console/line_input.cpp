// The numeric line input and the number grammar.
#include "console/line_input.h"

#include <algorithm>
#include <cfloat>
#include <string>

#include "console/line_editor.h"
#include "console/number_text.h"
#include "console/screen.h"
#include "runtime/frame.h"

namespace archours {

namespace {

// The request the dialogue makes, as the old program stored it: two bytes
// of count, then flags and kind of the one value asked.
constexpr std::uint8_t request[4] = {2, 0, 1, 4};
constexpr std::uint8_t flag_nothing_after_prompt = 1;
constexpr std::uint8_t flag_stay_on_row = 2;
constexpr std::uint8_t request_flags = request[2];
constexpr std::uint8_t kind_single = 4;
static_assert(request[3] == kind_single, "input_single asks for one Single");

constexpr int kept_digits = 18;
constexpr int exponent_limit = 32767;
constexpr std::int64_t lowest_scale = -346, highest_scale = 314;

constexpr std::uint64_t power_of_ten(int n) {
    std::uint64_t p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

// The line, read left to right; letters compare without case.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool at_end() const { return next_ == text_.size(); }
    char peek() const { return at_end() ? '\0' : upper(text_[next_]); }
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
};

constexpr std::int64_t written_limit = std::int64_t{1} << 62;

// ---- Decimal numbers ----

struct Mantissa {
    bool negative = false;
    bool any_digit = false;
    bool point = false;
    bool significant = false;          // a non-zero digit was read
    bool significant_before_point = false;
    std::uint64_t digits = 0;          // the first 18 significant digits
    int kept = 0;
    std::int64_t whole_digits = 0;     // significant digits before the point
    std::int64_t leading_zeros = 0;    // zeros after the point before the first significant digit

    // Decimal position of the first significant digit: 0 for units.
    std::int64_t position() const { return significant_before_point ? whole_digits - 1 : -leading_zeros - 1; }

    void add_digit(int d) {
        any_digit = true;
        if (!significant && d == 0) {
            if (point) ++leading_zeros;
            return;
        }
        if (!significant) {
            significant = true;
            significant_before_point = !point;
        }
        if (!point) ++whole_digits;
        if (kept < kept_digits) {
            digits = digits * 10 + static_cast<std::uint64_t>(d);
            ++kept;
        }
    }
};

// Digits with at most one point among them; blanks are read over. Gives
// true when a second point ended the number (which then has no exponent);
// that point belongs to the number when no digit came before it.
bool read_mantissa(Reader& in, Mantissa& m) {
    for (;; in.take()) {
        in.skip_blanks();
        const char c = in.peek();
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

// M x 10^k in extended, then binary64 unless it is too large for it.
void set_decimal_value(const Mantissa& m, int exponent, Number& number) {
    if (!m.significant) return;  // +0 whatever the sign and the exponent
    const std::uint64_t padded = m.digits * power_of_ten(kept_digits - m.kept);
    const std::int64_t k =
        std::clamp<std::int64_t>(exponent + m.position() - (kept_digits - 1), lowest_scale, highest_scale);
    const Extended product = scale_by_power_of_ten(extended_from(padded), static_cast<int>(k));
    if (compare_reals(product, from_binary64(DBL_MAX)) != Ordering::less) {
        number.too_large = true;
        return;
    }
    const double magnitude = to_binary64(product);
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

ParseOutcome parse_line(std::string_view text) {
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
    const Single single = store_single(from_binary64(value));
    in.skip_blanks();
    if (!in.at_end()) return ParseOutcome{};
    return ParseOutcome{ParseOutcome::accepted, single, 0};
}

void write_message(std::uint16_t number) {
    for (const char c : message_text(number)) put_char(static_cast<std::uint8_t>(c));
}

}  // namespace

ParseOutcome parse_single(std::string_view text) {
    try {
        ErrorCatcher catcher;
        return parse_line(text);
    } catch (const CaughtError& e) {
        return ParseOutcome{ParseOutcome::failed, 0, e.number};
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
