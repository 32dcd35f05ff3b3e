// How a message shows what a user passed: printable text as it is, in UTF-8
// when the locale is; every byte that could move, recolour or reorder what
// the terminal shows escaped.
#include "conversion/script_forms.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "case_name.h"

namespace archours {
namespace {

// Runs each text through shown_safely twice, with UTF-8 allowed and without, and compares both
// results. The texts go from plain ASCII through controls and direction marks to malformed UTF-8.
// A separate test gives utf8_length short sequences and expects their length in bytes, or 0 where
// no well-formed character begins.
struct ShownCase {
    const char* name;
    std::string text;
    std::string in_utf8;
    std::string elsewhere;
};

void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

class ShownTest : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownTest, InEachLocale) {
    const ShownCase& c = GetParam();
    // The two results differ only for the degree sign and the four-byte character; the other texts
    // must look the same in both.
    EXPECT_EQ(shown_safely(c.text, true), c.in_utf8);
    EXPECT_EQ(shown_safely(c.text, false), c.elsewhere);
}

// Escaping goes byte by byte, so the well-formed control c2 9b becomes two escapes. The backslash
// is doubled to tell a typed one from the start of an escape. Some literals are split because a
// hex escape takes in every hex digit that follows: "\x9b2J" would read 9b2 as one number.
INSTANTIATE_TEST_SUITE_P(
    Texts, ShownTest,
    ::testing::Values(ShownCase{"ascii", "123 abc", "123 abc", "123 abc"},
                      ShownCase{"backslash_doubled", "a\\b", "a\\\\b", "a\\\\b"},
                      ShownCase{"c0_controls_and_escape", "\x01\t\x1b[2J", "\\x01\\x09\\e[2J", "\\x01\\x09\\e[2J"},
                      ShownCase{"del", "\x7f", "\\x7f", "\\x7f"},
                      ShownCase{"degree_sign", "123\xc2\xb0", "123\xc2\xb0", "123\\xc2\\xb0"},
                      ShownCase{"four_byte_character", "\xf0\x9f\x99\x82", "\xf0\x9f\x99\x82", "\\xf0\\x9f\\x99\\x82"},
                      ShownCase{"c1_control",
                                "\xc2\x9b"
                                "2J",
                                "\\xc2\\x9b2J", "\\xc2\\x9b2J"},
                      ShownCase{"right_to_left_override",
                                "1\xe2\x80\xae"
                                "2",
                                "1\\xe2\\x80\\xae2", "1\\xe2\\x80\\xae2"},
                      ShownCase{"isolate_and_mark", "\xe2\x81\xa6\xe2\x80\x8f", "\\xe2\\x81\\xa6\\xe2\\x80\\x8f",
                                "\\xe2\\x81\\xa6\\xe2\\x80\\x8f"},
                      ShownCase{"line_separator", "\xe2\x80\xa8", "\\xe2\\x80\\xa8", "\\xe2\\x80\\xa8"},
                      ShownCase{"invalid_byte",
                                "\xff"
                                "1",
                                "\\xff1", "\\xff1"},
                      ShownCase{"overlong_form", "\xc0\xaf", "\\xc0\\xaf", "\\xc0\\xaf"},
                      ShownCase{"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80", "\\xed\\xa0\\x80"},
                      ShownCase{"cut_short", "\xe2\x82", "\\xe2\\x82", "\\xe2\\x82"}),
    testing::case_name<ShownCase>);

TEST(Utf8Length, WellFormedOrNot) {
    EXPECT_EQ(utf8_length("a"), 1u);
    EXPECT_EQ(utf8_length("\xc2\xb0"), 2u);
    EXPECT_EQ(utf8_length("\xe2\x82\xac"), 3u);
    EXPECT_EQ(utf8_length("\xf4\x8f\xbf\xbf"), 4u);  // U+10FFFF
    EXPECT_EQ(utf8_length("\xf4\x90\x80\x80"), 0u);  // beyond it
    // These bytes would decode to U+07FF, which fits in two bytes.
    EXPECT_EQ(utf8_length("\xe0\x9f\xbf"), 0u);      // overlong
    // A continuation byte cannot begin a character.
    EXPECT_EQ(utf8_length("\x80"), 0u);
    EXPECT_EQ(utf8_length(""), 0u);
}

}  // namespace
}  // namespace archours
