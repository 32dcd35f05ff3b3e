// Code page 437 and Unicode: every code has a glyph of its own, none of them
// a control, and typed glyphs come back as their codes.
#include "runtime/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace archours {
namespace {

// Checks the mapping between code page 437 and Unicode in both directions, and its UTF-8 form. A
// table of known pairs pins single glyphs, which a uniqueness check alone would let swap places. A
// sweep over the codes then proves that no two share a glyph and that each glyph converts back to
// its code. The last test compares encoded bytes of one, two and three bytes length.
TEST(Cp437, KnownGlyphs) {
    const struct {
        std::uint8_t code;
        char32_t glyph;
    } cases[] = {
        {0x00, U' '},      {0x01, U'\u263A'}, {0x03, U'\u2665'}, {0x07, U'\u2022'}, {0x0A, U'\u25D9'},
        {0x0D, U'\u266A'}, {0x1B, U'\u2190'}, {0x1F, U'\u25BC'}, {0x20, U' '},      {0x41, U'A'},
        {0x7E, U'~'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9B, U'\u00A2'}, {0x9E, U'\u20A7'},
        {0xA9, U'\u2310'}, {0xB0, U'\u2591'}, {0xB3, U'\u2502'}, {0xC9, U'\u2554'}, {0xCE, U'\u256C'},
        {0xDB, U'\u2588'}, {0xDF, U'\u2580'}, {0xE0, U'\u03B1'}, {0xE1, U'\u00DF'}, {0xE6, U'\u00B5'},
        {0xEC, U'\u221E'}, {0xF0, U'\u2261'}, {0xF9, U'\u2219'}, {0xFA, U'\u00B7'}, {0xFB, U'\u221A'},
        {0xFC, U'\u207F'}, {0xFD, U'\u00B2'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
    };
    // The braces widen the code to int, since a uint8_t would be streamed as a character.
    for (const auto& c : cases) EXPECT_EQ(cp437_to_unicode(c.code), c.glyph) << int{c.code};
}

TEST(Cp437, EveryCodeHasItsOwnPrintableGlyph) {
    std::set<char32_t> seen;
    // Starts at 1 because codes 0x00 and 0x20 both show as a blank, so 0 can neither be unique nor
    // come back as itself.
    for (int code = 1; code < 256; ++code) {
        const char32_t g = cp437_to_unicode(static_cast<std::uint8_t>(code));
        // 0x7F to 0x9F are DEL and the C1 controls; code 0xFF, at U+00A0, lies just past them.
        EXPECT_FALSE(g < 0x20 || (g >= 0x7F && g < 0xA0)) << "code " << code << " shows as a control";
        EXPECT_TRUE(seen.insert(g).second) << "code " << code << " shares its glyph";
        // And the glyph types as the code.
        EXPECT_EQ(unicode_to_cp437(g), code);
    }
    EXPECT_EQ(unicode_to_cp437(U' '), 0x20) << "a blank is 32, never 0";
    EXPECT_FALSE(unicode_to_cp437(U'\u20AC').has_value());
    EXPECT_FALSE(unicode_to_cp437(U'\n').has_value());
    EXPECT_FALSE(unicode_to_cp437(U'\x7f').has_value());
}

TEST(Cp437, Utf8Form) {
    const struct {
        std::uint8_t code;
        const char* utf8;
    } cases[] = {{'A', "A"}, {0x00, " "}, {0x82, "\xc3\xa9"}, {0x01, "\xe2\x98\xba"}, {0xFF, "\xc2\xa0"}};
    for (const auto& c : cases) {
        std::string out;
        append_cp437_utf8(out, c.code);
        EXPECT_EQ(out, c.utf8) << int{c.code};
    }
}

}  // namespace
}  // namespace archours
