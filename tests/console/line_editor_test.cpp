/*
 * Checks the line editor from key translation up to whole edited lines. The first tests map single
 * keys and standard input bytes to actions; the rest queue a script of keys or bytes on the
 * fixture's platform, place the cursor with begin(), and run edit_line(). Results are read from
 * the returned line, the simulated display, the bell count, the bytes sent to standard output and
 * the global screen position. A script may be queued before begin(), but stream settings have to
 * be in place by then. Tests that loop over cases replace the platform first, so no keys, bells or
 * cursor shapes carry over.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "console/screen.h"
#include "program_fixture.h"
#include "runtime/pc_keyboard.h"

namespace archours {
namespace {

namespace scan = pc::scan;
using pc::ascii_scan;
using pc::ctrl_break;
using pc::extended;
using pc::grey;

// A KeyPair is the character first, then the scan code. Both count: Enter and Ctrl-Enter share a
// scan code and differ only in the character, 13 against 10.
constexpr KeyPair enter{13, scan::enter}, esc{27, scan::esc}, backspace{8, scan::backspace}, tab{9, scan::tab};
constexpr KeyPair left = grey(scan::left), right = grey(scan::right), home = grey(scan::home);
constexpr KeyPair end_key = grey(scan::end), ins = grey(scan::insert), del = grey(scan::del);
constexpr KeyPair ctrl_left = grey(scan::ctrl_left), ctrl_right = grey(scan::ctrl_right);
constexpr KeyPair ctrl_end = grey(scan::ctrl_end), up = grey(scan::up), page_up = grey(scan::page_up);
constexpr KeyPair alt_x = extended(ascii_scan('x')), f1 = extended(scan::f1), f12 = grey(scan::f12);
constexpr KeyPair ctrl_c{3, ascii_scan('c')}, ctrl_t{0x14, ascii_scan('t')}, ctrl_r{0x12, ascii_scan('r')};
// unknown_extended reuses Esc's scan code in the extended form. It is expected to be dropped,
// while the plain pair 27/1 erases the line, so the scan code alone cannot decide.
constexpr KeyPair ctrl_enter{10, scan::enter}, unknown_extended = extended(scan::esc);

// ---- Keys to codes ----

struct KeyCase {
    KeyPair key;
    KeyAction action;
};

// The pairs below are written as numbers, straight from the keyboard's table,
// so that a wrong name in the keyboard header shows here.
TEST(TranslateKey, EveryKindOfKey) {
    // These three actions carry no code and none changes the line, but they are not
    // interchangeable: a refused key rings the bell, while function keys and dropped keys are
    // silent.
    const KeyAction refused{KeyKind::refused}, nothing{KeyKind::function_key}, dropped{KeyKind::dropped};
    // A typed action carries the character to put in; an editing action carries a command code.
    // Several keys may share one command, as characters 27 and 21 both give code_erase_line.
    auto typed = [](std::uint8_t c) { return KeyAction{KeyKind::typed, c}; };
    auto code = [](std::uint8_t c) { return KeyAction{KeyKind::editing, c}; };
    // The rows sit on the edges where the outcome changes: 254 and 255 with scan code 0 are typed
    // but 253 is dropped, and extended scan code 0x8C is refused while 0x8D is dropped. With the
    // enhanced keyboard on, a first byte of 0, 0xE0 or 0xF0 marks an extended key, so the cursor
    // keys appear under different first bytes.
    const KeyCase cases[] = {
        {{'a', 0x1E}, typed('a')}, {{127, 0x0E}, typed(127)}, {{128, 0}, typed(128)}, {{254, 0}, typed(254)},
        {{255, 0}, typed(255)}, {{253, 0}, dropped},
        {{1, 0x1E}, typed(1)}, {{26, 0x2C}, typed(26)}, {{22, 0x2F}, typed(22)},
        {{27, 0x01}, code(code_erase_line)}, {{7, 0x22}, refused}, {{12, 0x26}, refused}, {{30, 0x07}, refused},
        {{31, 0x0C}, refused}, {{13, 0x1C}, code(code_accept)}, {{10, 0x1C}, code(code_line_feed)},
        {{8, 0x0E}, code(code_backspace)}, {{21, 0x16}, code(code_erase_line)}, {{28, 0x2B}, code(code_right)},
        {ctrl_break, code(code_break)}, {ctrl_c, code(code_break)},
        {{0, 0x47}, code(code_start_of_line)}, {{0xE0, 0x4F}, code(code_end_of_line)},
        {{0xF0, 0x4B}, code(code_left)}, {right, code(code_right)}, {ctrl_left, code(code_word_left)},
        {ctrl_right, code(code_word_right)}, {ctrl_end, code(code_erase_to_end)}, {ins, code(code_insert_toggle)},
        {del, code(code_delete)},
        {up, refused}, {{0, 0x50}, refused}, {{0, 0x77}, refused}, {{0, 0x76}, refused},
        {f1, nothing}, {{0, 0x44}, nothing}, {{0, 0x85}, nothing}, {f12, nothing},
        {{0, 0x87}, refused}, {{0, 0x8C}, refused}, {{0, 0x54}, refused}, {{0, 0x71}, refused},
        {alt_x, refused}, {{0, 0x10}, refused}, {{0, 0x26}, refused}, {{0, 0x32}, refused},
        {{0, 0x03}, refused}, {{0, 0x0F}, refused}, {page_up, refused}, {{0, 0x51}, refused},
        {{0, 0x72}, refused}, {{0, 0x78}, refused}, {{0, 0x83}, refused}, {{0, 0x84}, refused},
        {unknown_extended, dropped}, {{0, 0x1A}, dropped}, {{0, 0x45}, dropped}, {{0, 0x8D}, dropped},
    };
    for (const KeyCase& c : cases) {
        // The numbers are widened to int so that a failure prints them as numbers instead of raw
        // characters.
        EXPECT_EQ(translate_key(c.key, true), c.action)
            << "key " << int{c.key.character} << "/" << int{c.key.scan};
    }
    // Without the enhanced keyboard, 224 and 240 are characters.
    EXPECT_EQ(translate_key(left, false), typed(0xE0));
    EXPECT_EQ(translate_key({0xF0, 0}, false), typed(0xF0));
}

// Bytes from standard input have no scan code, so their rules differ from the keyboard's in
// places: 253 is typed here, though the key pair 253/0 is dropped.
TEST(TranslateKey, StandardInputBytes) {
    // A zero byte becomes character 254 instead of starting an extended key.
    EXPECT_EQ(translate_stdin_byte(0, false), (KeyAction{KeyKind::typed, 254}));
    EXPECT_EQ(translate_stdin_byte(253, false), (KeyAction{KeyKind::typed, 253}));
    EXPECT_EQ(translate_stdin_byte(224, false), (KeyAction{KeyKind::typed, 224}));
    EXPECT_EQ(translate_stdin_byte(13, false), (KeyAction{KeyKind::editing, code_accept}));
    EXPECT_EQ(translate_stdin_byte(10, false), (KeyAction{KeyKind::editing, code_accept}));
    // With the flag set, a 10 is a line feed and not an accept. This lets the pair 13, 10 end one
    // line rather than two.
    EXPECT_EQ(translate_stdin_byte(10, true), (KeyAction{KeyKind::editing, code_line_feed}));
    EXPECT_EQ(translate_stdin_byte(27, false), (KeyAction{KeyKind::editing, code_erase_line}));
    EXPECT_EQ(translate_stdin_byte(3, false), (KeyAction{KeyKind::editing, code_break}));
    EXPECT_EQ(translate_stdin_byte(7, false), (KeyAction{KeyKind::refused}));
}

// ---- Editing on the screen ----

class LineEditorTest : public testing::ProgramTest {
protected:
    // A blank screen with the line starting at (row, column).
    void begin(int row = 1, int column = 1) {
        // The position is set last, so that neither starting nor clearing can disturb it. Rows and
        // columns count from 1.
        start();
        clear_screen();
        screen.row = static_cast<std::uint8_t>(row);
        screen.column = static_cast<std::uint8_t>(column);
    }
    // Keys join the same queue that type() fills, so alternating calls of the two are played back
    // in the order they were made.
    void press(std::initializer_list<KeyPair> keys) {
        for (const KeyPair& k : keys) platform.keys.push_back(k);
    }
    void type(const std::string& text) { platform.type(text); }
    std::uint8_t code_at(int row, int column) { return platform.display().cell(row, column).code; }
    // Edits until the script has no more keys: the screen is left as it
    // stands while the next key is awaited, before Enter redraws anything.
    void edit_until_the_keys_run_out() { EXPECT_THROW(edit_line(), ScriptExhausted); }
    // Reads along a single row and does not wrap, so column + count has to stay within the row.
    std::string shown_from(int row, int column, std::size_t count) {
        std::string shown;
        for (std::size_t i = 0; i < count; ++i) shown += static_cast<char>(code_at(row, column + static_cast<int>(i)));
        return shown;
    }
};

// One script is first, then keys, then then, played without a pause between the parts.
struct EditCase {
    const char* name;
    std::string first;                  // typed first
    // An initializer_list does not own its elements. The keys live as long as the array of cases
    // they are written in, so a copy of a case must not outlive that array.
    std::initializer_list<KeyPair> keys;
    std::string then;                   // typed after the keys
    std::string line;                   // the line at Enter
};

// Keys that change the line: the screen must show exactly the line, the
// old text blanked where it got shorter, both while the next key is awaited
// and after Enter.
TEST_F(LineEditorTest, EditingKeys) {
    // Most cases end with a typed character that shows where the cursor was. Tab from offset 1 of
    // "abcdefghij" goes to offset 8 and, in overwrite mode, blanks the seven characters from b to
    // h, leaving "a", seven blanks and "ij". The literal "a\xFF" "b" is split because b is a hex
    // digit and would otherwise join the escape.
    const EditCase cases[] = {
        {"insert shifts the rest", "abcd", {left, left, ins}, "XY", "abXYcd"},
        {"overwrite replaces", "abcd", {home}, "XY", "XYcd"},
        {"overwrite past the end lengthens", "abcd", {left}, "XYZ", "abcXYZ"},
        {"esc blanks the old text", "hello", {esc}, "hi", "hi"},
        {"backspace", "abc", {backspace}, "", "ab"},
        {"backspace at the start takes the first", "abc", {home, backspace}, "", "bc"},
        {"backspace on an empty line", "", {backspace}, "x", "x"},
        {"left at the start does nothing", "abc", {home, left}, "X", "Xbc"},
        {"right at the end adds a blank", "ab", {right}, "c", "ab c"},
        {"word right never adds one", "ab", {home, ctrl_right, ctrl_right}, "c", "abc"},
        {"delete", "abcd", {home, del}, "", "bcd"},
        {"delete at the end does nothing", "abcd", {del}, "", "abcd"},
        {"erase to end", "abcdef", {home, right, right, ctrl_end}, "", "ab"},
        {"tab from 5 puts in 3", "abcde", {tab}, "x", "abcde   x"},
        {"tab from 8 puts in 8", "abcdefgh", {tab}, "x", "abcdefgh        x"},
        {"tab overwrites inside the text", "abcdefghij", {home, right, tab}, "", "a       ij"},
        {"tab inserts in insert mode", "abc", {home, ins, tab}, "", "        abc"},
        {"word left", "foo  bar-baz", {ctrl_left, ins}, "|", "foo  bar-|baz"},
        {"word left twice", "foo  bar-baz", {ctrl_left, ctrl_left, ins}, "|", "foo  |bar-baz"},
        {"word left to the start", "  foo", {ctrl_left, ctrl_left, ins}, "|", "|  foo"},
        {"word right", "foo  bar-baz", {home, ctrl_right, ins}, "|", "foo  |bar-baz"},
        {"word right from a separator", "foo  bar", {home, right, right, right, ctrl_right, ins}, "|", "foo  |bar"},
        {"word right to the end", "foo  ", {home, ctrl_right, ins}, "|", "foo  |"},
        {"end after home", "abc", {home, end_key}, "d", "abcd"},
        {"control characters are typed", "a\x01\x1A", {}, "", "a\x01\x1A"},
        {"typed 255 is one cell", "a\xFF" "b", {home, end_key}, "", "a\xFF" "b"},
        {"F1 and dropped keys do nothing", "ab", {f1, unknown_extended, f12}, "c", "abc"},
        {"Ctrl-Enter and Ctrl-T do nothing", "ab", {ctrl_enter, ctrl_t}, "c", "abc"},
    };
    for (const EditCase& c : cases) {
        // Each script runs twice, since Enter may redraw the line and so hide a display error made
        // while editing.
        for (const bool with_enter : {false, true}) {
            platform = TestPlatform{};
            type(c.first);
            press(c.keys);
            type(c.then);
            begin(3, 11);
            if (with_enter) {
                press({enter});
                EXPECT_EQ(edit_line(), c.line) << c.name;
            } else {
                edit_until_the_keys_run_out();
            }
            // The eight cells after the line must be blank too. When Esc removes "hello" and "hi"
            // is typed, the cells that held "llo" are among them; comparing only the line's own
            // length would miss leftovers.
            EXPECT_EQ(shown_from(3, 11, c.line.size() + 8), c.line + std::string(8, ' '))
                << c.name << (with_enter ? ", after Enter" : ", while editing");
            // None of these scripts holds a refused key or goes over the length limit, so even the
            // keys that do nothing must stay silent.
            EXPECT_EQ(platform.bells, 0) << c.name;
        }
    }
}

// A line across the right edge, as the screen stands while the next key is
// awaited: the characters, and where the display's cursor waits.
TEST_F(LineEditorTest, ALineAcrossTheRightEdgeWhileItIsEdited) {
    struct Case {
        const char* name;
        std::string first;
        std::initializer_list<KeyPair> keys;
        std::string then;
        std::string row1, row2;  // row 1 from column 71, and row 2
        // The line starts at column 71, so offsets 0 to 9 are on row 1 and offset 10 is row 2,
        // column 1. Twenty characters leave the cursor at offset 20; eleven steps left bring it to
        // offset 9, which is row 1, column 80.
        int cursor_row, cursor_column;
    };
    const std::string twenty = "abcdefghij0123456789";
    const Case cases[] = {
        {"typed to the last column", "abcdefghij", {}, "", "abcdefghij", "", 2, 1},
        {"right onto the edge shows the next row's first", twenty,
         {home, right, right, right, right, right, right, right, right, right, right}, "", "abcdefghij",
         "0123456789", 2, 1},
        {"word right onto the edge", "abcdefghi jk", {home, ctrl_right}, "", "abcdefghi", "jk", 2, 1},
        {"left from column 1 goes to the row above", twenty,
         {left, left, left, left, left, left, left, left, left, left, left}, "", "abcdefghij", "0123456789", 1, 80},
        {"insert pushes a character over the edge", "abcdefghij0", {home, ins}, "X", "Xabcdefghi", "j0", 1, 72},
        {"delete pulls one back", "abcdefghij01", {home, del}, "", "bcdefghij0", "1", 1, 71},
        {"backspace from the row below", "abcdefghij01", {left, left, backspace}, "", "abcdefghi0", "1", 1, 80},
        {"esc blanks both rows", twenty, {esc}, "", "", "", 1, 71},
    };
    for (const Case& c : cases) {
        platform = TestPlatform{};
        type(c.first);
        press(c.keys);
        type(c.then);
        begin(1, 71);
        edit_until_the_keys_run_out();
        // platform.row() gives the row without its trailing blanks. An empty line therefore reads
        // as "", not as the 70 blanks that come before column 71.
        EXPECT_EQ(platform.row(1), c.row1.empty() ? "" : std::string(70, ' ') + c.row1) << c.name;
        EXPECT_EQ(platform.row(2), c.row2) << c.name;
        EXPECT_TRUE(platform.display().cursor_visible()) << c.name;
        EXPECT_EQ(platform.display().cursor_row(), c.cursor_row) << c.name;
        EXPECT_EQ(platform.display().cursor_column(), c.cursor_column) << c.name;
    }
}

TEST_F(LineEditorTest, RefusedKeysSoundAndChangeNothing) {
    type("ab");
    // Four refused keys, one bell each. The "c" typed afterwards still lands behind "ab", which
    // shows that the cursor did not move either.
    press({up, page_up, alt_x, {7, 0x22}});
    type("c");
    press({enter});
    begin();
    EXPECT_EQ(edit_line(), "abc");
    EXPECT_EQ(platform.bells, 4);
}

TEST_F(LineEditorTest, TabStopsCountFromTheStartOfTheLine) {
    type("ab");
    press({tab});
    type("x");
    press({enter});
    // The line starts at column 5, which tells the two ways of counting apart. From the line's
    // start, offset 2 needs 6 blanks and puts x at column 5 + 8 = 13; stops counted from the
    // screen's edge would need only 2 and put it at column 9.
    begin(1, 5);
    EXPECT_EQ(edit_line(), "ab      x");
    EXPECT_EQ(code_at(1, 13), 'x');
}

// Every editing command but Backspace, Tab, Del, Ins and Ctrl-T ends insert
// mode; keys that are no command (F1, Up) leave it as it is. The cursor
// shape at the next key wait tells which.
TEST_F(LineEditorTest, InsertModeAndCursorShapes) {
    struct Case {
        KeyPair key;
        bool insert_after;
    };
    const Case cases[] = {
        {left, false}, {right, false}, {home, false}, {end_key, false}, {ctrl_left, false}, {ctrl_right, false},
        {ctrl_enter, false}, {ctrl_end, false}, {esc, false},
        {backspace, true}, {tab, true}, {del, true}, {ctrl_t, true}, {f1, true}, {up, true},
    };
    for (const Case& c : cases) {
        platform = TestPlatform{};
        type("abc");
        press({left, ins, c.key, enter});
        begin();
        edit_line();
        // One shape is recorded for each key awaited: a, b, c, Left, Ins, the key under test and
        // Enter. An ASSERT is used because the lines below index up to 6.
        ASSERT_EQ(platform.shapes_awaiting.size(), 7u);
        EXPECT_EQ(platform.shapes_awaiting[4], CursorShape::underline);  // Ins awaited in overwrite
        // Recorded while the key under test is awaited, so it proves that Ins took effect; the
        // next entry, at Enter, shows what the tested key did to the mode.
        EXPECT_EQ(platform.shapes_awaiting[5], CursorShape::half_block);
        EXPECT_EQ(platform.shapes_awaiting[6], c.insert_after ? CursorShape::half_block : CursorShape::underline)
            << int{c.key.character} << "/" << int{c.key.scan};
        // The cursor is shown while a key is awaited and hidden again once edit_line() returns.
        EXPECT_FALSE(platform.display().cursor_visible());
    }
    platform = TestPlatform{};
    press({ctrl_r, ins, ctrl_r, enter});
    begin();
    edit_line();
    // Ctrl-R and Ins switch the same mode: Ctrl-R turns insert on, Ins turns it off, and the
    // second Ctrl-R turns it on again.
    const std::vector<CursorShape> shapes{CursorShape::underline, CursorShape::half_block, CursorShape::underline,
                                          CursorShape::half_block};
    EXPECT_EQ(platform.shapes_awaiting, shapes);
}

// Keys are "typed one by one" when none is waiting at the moment each is
// taken: every one is then put in by itself.
class OneByOne : public TestPlatform {
public:
    // Only the answer about waiting keys changes; the keys themselves still come from the queue.
    // Batches are thus one character long even though the whole script is queued in advance.
    bool key_waiting() override { return false; }
};

TEST_F(LineEditorTest, TheLimitRefusesWholeInsertions) {
    // Typed ahead: the ten come as one batch and are refused together.
    type(std::string(250, 'a'));
    // Ctrl-T leaves the line alone but ends the batch. Without it, batches of 16 would take 240
    // a's and then ten a's with six b's; that makes 256, and the a's would be refused along with
    // the b's.
    press({ctrl_t});
    type(std::string(10, 'b'));
    press({tab, enter});
    begin();
    EXPECT_EQ(edit_line(), std::string(250, 'a'));
    // The ten b's would make 260. Tab at offset 250 aims for 256 and needs 6 blanks, one more than
    // the limit of 255 allows.
    EXPECT_EQ(platform.bells, 2);  // the batch, then the 6 blanks of Tab
}

// The same limit in insert mode: a line of 255 takes no more, but up to it
// every insertion goes in whole.
TEST_F(LineEditorTest, TheLimitInInsertMode) {
    struct Case {
        const char* name;
        std::size_t before;  // characters in the line first
        std::initializer_list<KeyPair> keys;
        std::string then;
        std::string line;
        // One bell for each refused insertion, whatever its length: six b's refused as a batch
        // ring once.
        int bells;
    };
    // The cases come in pairs on either side of 255. Home puts Tab at offset 0, where it inserts 8
    // blanks: 247 + 8 = 255 goes in, 248 + 8 = 256 is refused and leaves the line untouched.
    const Case cases[] = {
        {"the 255th goes in", 254, {left, ins}, "b", std::string(253, 'a') + "ba", 0},
        {"the 256th is refused", 255, {left, ins}, "b", std::string(255, 'a'), 1},
        {"a batch that reaches 255", 250, {home, ins}, "bbbbb", "bbbbb" + std::string(250, 'a'), 0},
        {"a batch one longer is refused whole", 250, {home, ins}, "bbbbbb", std::string(250, 'a'), 1},
        {"tab's blanks that reach 255", 247, {home, ins, tab}, "", std::string(8, ' ') + std::string(247, 'a'), 0},
        {"tab's blanks one too many", 248, {home, ins, tab}, "", std::string(248, 'a'), 1},
    };
    for (const Case& c : cases) {
        platform = TestPlatform{};
        type(std::string(c.before, 'a'));
        press(c.keys);
        type(c.then);
        press({enter});
        begin();
        EXPECT_EQ(edit_line(), c.line) << c.name;
        EXPECT_EQ(platform.bells, c.bells) << c.name;
    }
}

TEST_F(LineEditorTest, TheLimitOneByOne) {
    OneByOne slow;
    slow.type(std::string(250, 'a') + std::string(10, 'b'));
    slow.keys.push_back(right);  // the blank it would add at the end
    slow.keys.push_back(enter);
    // The local platform is installed before the program starts and the screen is cleared, so both
    // act on it and not on the fixture's own, which begin() would use.
    set_platform(&slow);
    start_program(conversion_program, screen_hooks());
    clear_screen();
    EXPECT_EQ(edit_line(), std::string(250, 'a') + "bbbbb");
    // Taken singly, five b's fill the line from 250 to 255 and the other five ring. Right at the
    // end would add a blank, which is the sixth refusal.
    EXPECT_EQ(slow.bells, 6);
}

TEST_F(LineEditorTest, BatchesHoldSixteen) {
    // 239 + 16 fill the line; the seventeenth starts a batch of its own.
    type(std::string(239, 'a'));
    // Makes the b's start a new batch. Otherwise the first b would join the last fifteen a's, the
    // next sixteen would make 256, and the line would stop at 240.
    press({ctrl_t});
    type(std::string(17, 'b'));
    press({enter});
    begin();
    EXPECT_EQ(edit_line(), std::string(239, 'a') + std::string(16, 'b'));
    EXPECT_EQ(platform.bells, 1);
}

TEST_F(LineEditorTest, WrapsAtTheRightEdge) {
    // Ten characters from column 71 fill the row exactly to column 80, the case where the cursor
    // has no cell left on it.
    type("abcdefghij");
    press({enter});
    begin(1, 71);
    EXPECT_EQ(edit_line(), "abcdefghij");
    EXPECT_EQ(platform.row(1), std::string(70, ' ') + "abcdefghij");
    // Ending in the last column, the cursor stands on the next row.
    EXPECT_EQ(screen.row, 2);
    EXPECT_EQ(screen.column, 1);
}

TEST_F(LineEditorTest, APromptEndingInTheLastColumnStartsTheLineBelow) {
    type("ab");
    press({enter});
    // Column 81 is one past the last, the position left by output that fills the row. The line
    // must open on row 2 and leave row 1 untouched.
    begin(1, 81);
    EXPECT_EQ(edit_line(), "ab");
    EXPECT_EQ(platform.row(1), "");
    EXPECT_EQ(platform.row(2), "ab");
}

TEST_F(LineEditorTest, ScrollsAtTheBottomOfTheViewport) {
    type("abcdefghij");
    press({enter});
    // The tenth character fills row 24, and the cursor then needs a row below it. The screen
    // scrolls by one, so the line's start moves to row 23 and the redraw at Enter has to follow it
    // there.
    begin(24, 71);
    EXPECT_EQ(edit_line(), "abcdefghij");
    EXPECT_EQ(platform.row(23), std::string(70, ' ') + "abcdefghij");
    EXPECT_EQ(platform.row(24), "");
    EXPECT_EQ(screen.row, 24);
    EXPECT_EQ(screen.column, 1);
}

TEST_F(LineEditorTest, EnterOnTheFirstRowOfATwoRowLine) {
    type("abcdefghij0123456789");
    press({home, right, right, right, enter});
    begin(1, 71);
    EXPECT_EQ(edit_line(), "abcdefghij0123456789");
    EXPECT_EQ(platform.row(2), "0123456789");
    EXPECT_EQ(screen.row, 1);
    // Enter leaves the cursor where it was in the line: offset 3 from column 71 is column 74.
    EXPECT_EQ(screen.column, 74);
    end_line();
    // end_line() counts from the cursor's row and not from the last row the line covers, so it
    // arrives at row 2, which holds the line's second half.
    EXPECT_EQ(screen.row, 2);
}

TEST_F(LineEditorTest, BreakGoesToTheEndOfTheLineFirst) {
    for (const KeyPair key : {ctrl_c, ctrl_break}) {
        platform = TestPlatform{};
        type("12345");
        press({home, key});
        // The key is queued from the discard hook because one typed ahead would be thrown away
        // before the exit wait. The hook has to be set after the platform is replaced, which would
        // drop it.
        platform.on_discard = [this] { platform.type("x"); };  // for the exit wait
        begin(1, 5);
        EXPECT_EQ(exit_code_of([] { edit_line(); }), exit_break);
        // Home had put the cursor on the 1, so text written at the cursor would have covered the
        // digits. The four leading blanks are columns 1 to 4.
        EXPECT_EQ(platform.row(1), "    12345*Break*");
        EXPECT_FALSE(screen.echo_mode);
    }
}

TEST_F(LineEditorTest, BreakWithOutputRedirected) {
    // The line stays on the screen; standard output gets what the end of
    // line command writes from the cursor on (nothing here), then the text.
    platform.stdout_console = false;
    type("12");
    press({ctrl_c});
    begin();
    EXPECT_EQ(exit_code_of([] { edit_line(); }), exit_break);
    EXPECT_EQ(platform.stdout_bytes, "*Break*");
    // The typing appears on the screen although output is redirected, while the break text goes to
    // standard output alone.
    EXPECT_EQ(platform.row(1), "12");
}

// ---- Redirected streams ----

class RedirectedInputTest : public LineEditorTest {
protected:
    // The streams are set up before begin(), so the program starts with them already redirected.
    // By default only the input is.
    void begin_with(const std::string& bytes, bool stdout_console = true) {
        platform.stdin_console = false;
        platform.stdout_console = stdout_console;
        platform.stdin_bytes = bytes;
        begin();
    }
};

TEST_F(RedirectedInputTest, LineEndsOfEitherKind) {
    // A 13 ends its line at once, and the 10 after it is met only by the next edit_line(), which
    // must ignore it. That a 13 came last therefore has to be remembered between calls. The final
    // 10 follows another 10, so it ends an empty line of its own.
    begin_with("123\n45\r\n30\r\r\n\n");
    EXPECT_EQ(edit_line(), "123");
    EXPECT_EQ(edit_line(), "45");
    EXPECT_EQ(edit_line(), "30");
    EXPECT_EQ(edit_line(), "");  // the 13, its 10 doing nothing
    EXPECT_EQ(edit_line(), "");  // the 10 alone
}

TEST_F(RedirectedInputTest, BytesStandForKeys) {
    // The length is given because the zero byte would end the string early. In order: "ab" loses
    // its b, c is typed, 27 erases everything, "xy" is typed, Tab adds 6 blanks from offset 2, z
    // follows, 0 becomes 254, 253 stays, and 13 accepts. The literal is split after \x08 because c
    // is a hex digit.
    begin_with(std::string("ab\x08" "c\x1b" "xy\x09z\x00\xFD\r", 12));
    EXPECT_EQ(edit_line(), "xy      z\xFE\xFD");
}

TEST_F(RedirectedInputTest, EndOfInputIsError62) {
    begin_with("12");
    EXPECT_EQ(exit_code_of([] { edit_line(); }), exit_error_report);
    // The waiting batch was put in and shown before the report.
    EXPECT_EQ(platform.row(1), "12");
    // With a start position of 0, rfind can match only at the beginning, so this tests the prefix.
    // The address that follows is left out of the comparison.
    EXPECT_EQ(platform.row(2).rfind("Input past end of file in module ARCHOURS at address ", 0), 0u)
        << platform.row(2);
}

TEST_F(RedirectedInputTest, EndOfInputWithOutputRedirected) {
    begin_with("12", false);
    EXPECT_EQ(exit_code_of([] { edit_line(); }), exit_error_report);
    // The "12" is absent because redirected output receives the line at Enter, which never came.
    // The report starts with a line end of its own.
    EXPECT_EQ(platform.stdout_bytes.rfind("\r\nInput past end of file in module ARCHOURS at address ", 0), 0u)
        << platform.stdout_bytes;
}

TEST_F(RedirectedInputTest, BothRedirectedTheLineReachesOutputAtEnter) {
    // Cursor at the end: the (empty) rest, then the line. At the start: the
    // whole line twice.
    begin_with("abc\x08" "d\r" "abc\x0b\r" "a\x07\r", false);
    EXPECT_EQ(edit_line(), "abd");
    EXPECT_EQ(platform.stdout_bytes, "abd");
    EXPECT_EQ(edit_line(), "abc");
    EXPECT_EQ(platform.stdout_bytes, "abdabcabc");
    EXPECT_EQ(edit_line(), "a");
    // The bytes add up over the three calls. "\aa" is the warning character followed by the letter
    // a.
    EXPECT_EQ(platform.stdout_bytes, "abdabcabc\aa");  // the warning follows standard output
    // With both streams redirected, nothing of the editing appears on the screen.
    EXPECT_EQ(platform.row(1), "");
}

TEST_F(LineEditorTest, RedirectedOutputGetsTheLineAtEnter) {
    platform.stdout_console = false;
    type("abc");
    press({left, left, enter});
    begin();
    EXPECT_EQ(edit_line(), "abc");
    // Two steps left from the end put the cursor at offset 1, so the rest is "bc" and the whole
    // line follows it.
    EXPECT_EQ(platform.stdout_bytes, "bcabc");
    EXPECT_EQ(platform.row(1), "abc");  // the typing was shown on the screen
    EXPECT_EQ(screen.row, 1);
    // Writing to standard output does not move the screen position, which stays at offset 1 of the
    // line.
    EXPECT_EQ(screen.column, 2);
}

}  // namespace
}  // namespace archours
