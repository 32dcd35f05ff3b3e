// --batch's input: how a line is taken apart, and how a stream becomes lines
// whatever the sizes of the chunks it comes in.
#include "conversion/batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "case_name.h"

namespace archours {
namespace {

// Checks how batch input is cut into lines and values, and how a result row is written. The split
// cases give split_batch_line one line each and compare its kind, values and problem text. The
// stream tests go through lines_of, which drives InputLines: it calls next until input is needed,
// then fills room from a PiecedStream and reports the count with received. The same bytes can thus
// arrive in chunks of chosen sizes and must give the same lines. The row cases write one BatchRow
// as TSV and as JSON.
struct SplitCase {
    const char* name;
    std::string line;
    BatchFields::Kind kind;
    std::vector<std::string> values = {};  // for three_values
    std::string problem = "";              // for refused
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the struct as raw bytes.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, ValuesOrWhy) {
    const SplitCase& c = GetParam();
    const BatchFields f = split_batch_line(c.line);
    // The assertion ends the test on a wrong kind, so the values below are compared only when the
    // line was taken as expected.
    ASSERT_EQ(f.kind, c.kind) << f.problem;
    if (c.kind == BatchFields::three_values) {
        EXPECT_EQ(std::vector<std::string>(f.values.begin(), f.values.end()), c.values);
    }
    // Compared for every kind: a line that is accepted or skipped must leave the problem empty.
    EXPECT_EQ(f.problem, c.problem);
}

constexpr auto three = BatchFields::three_values;
constexpr auto refused = BatchFields::refused;
constexpr auto skipped = BatchFields::skipped;
// One text serves a comma that comes first, last, alone or straight after another.
const std::string stray = "a comma with no value before or after it";

// Blanks around a comma belong to it, so "123, 45, 30" holds three values, while "1 , , 2 3" still
// has a comma without a value. A # makes a comment only as the first character after any blanks;
// in "1# 2 3" it stays part of the value. Values come back as typed, "&H10" included, since
// splitting does not judge them.
INSTANTIATE_TEST_SUITE_P(
    Lines, SplitTest,
    ::testing::Values(SplitCase{"blanks", "123 45 30", three, {"123", "45", "30"}},
                      SplitCase{"commas", "123,45,30", three, {"123", "45", "30"}},
                      SplitCase{"comma_and_blank", "123, 45, 30", three, {"123", "45", "30"}},
                      SplitCase{"blanks_and_tabs_around_a_comma", " \t123 \t,\t 45\t30 \t", three, {"123", "45", "30"}},
                      SplitCase{"a_blank_ends_a_value", "1 2 3", three, {"1", "2", "3"}},
                      SplitCase{"the_grammar_reads_the_rest", "&H10 1.5E1 -.5#", three, {"&H10", "1.5E1", "-.5#"}},
                      SplitCase{"a_hash_inside_is_no_comment", "1# 2 3", three, {"1#", "2", "3"}},
                      SplitCase{"empty", "", skipped}, SplitCase{"blanks_only", " \t ", skipped},
                      SplitCase{"comment", "# degrees minutes seconds", skipped},
                      SplitCase{"indented_comment", "  #", skipped},
                      SplitCase{"two_values", "123 45", refused, {}, "expected three values, found 2"},
                      SplitCase{"four_values", "1 2 3 4", refused, {}, "expected three values, found 4"},
                      SplitCase{"one_value", "123", refused, {}, "expected three values, found 1"},
                      SplitCase{"two_commas", "1,,2,3", refused, {}, stray},
                      SplitCase{"two_commas_apart", "1 , , 2 3", refused, {}, stray},
                      SplitCase{"comma_first", ",1 2 3", refused, {}, stray},
                      SplitCase{"comma_last", "1 2 3,", refused, {}, stray},
                      SplitCase{"comma_only", ",", refused, {}, stray}),
    testing::case_name<SplitCase>);

// A stream given out in pieces of the sizes asked for, cycling through them.
class PiecedStream {
public:
    // The list of sizes must not be empty, as read takes a remainder by its length, and a size of
    // 0 would look like the end of the stream.
    PiecedStream(std::string bytes, std::vector<std::size_t> sizes)
        : bytes_(std::move(bytes)), sizes_(std::move(sizes)) {}
    // Answers as POSIX read does: the count of bytes given, 0 at the end, -1 on failure.
    long read(char* buffer, std::size_t size) {
        if (fail_at_end_ && next_ == bytes_.size()) return -1;
        // The smallest of the room offered, the next size in the cycle and the bytes left. Ten
        // bytes with sizes {2, 3} come as 2, 3, 2, 3; after that nothing is left, so n is 0 and
        // the caller sees the end.
        const std::size_t n = std::min({size, sizes_[piece_++ % sizes_.size()], bytes_.size() - next_});
        std::memcpy(buffer, bytes_.data() + next_, n);
        next_ += n;
        return static_cast<long>(n);
    }
    // Set by a test after construction. The failure comes only once all bytes have been given out,
    // in place of the 0 that marks the end.
    bool fail_at_end_ = false;

private:
    std::string bytes_;
    std::vector<std::size_t> sizes_;
    // next_ is the offset of the first byte not yet given and cannot pass the size, as n is capped
    // by what is left; piece_ counts the reads.
    std::size_t next_ = 0, piece_ = 0;
};

// Each line as read, "<too long>" for one that was not kept; then how the
// stream ended. `reads` counts the reads asked for.
std::vector<std::string> lines_of(PiecedStream& stream, int* reads = nullptr) {
    InputLines lines;
    std::vector<std::string> out;
    for (std::string_view text;;) {
        switch (lines.next(text)) {
        // Makes a string that owns its characters, as text is only a view and the result outlives
        // the local InputLines.
        case InputLines::line: out.emplace_back(text); break;
        case InputLines::too_long: out.emplace_back("<too long>"); break;
        case InputLines::end: out.emplace_back("<end>"); return out;
        // Adds nothing to the result: the bytes are handed over and the loop asks next again.
        case InputLines::needs_input: {
            if (reads) ++*reads;
            const std::span<char> room = lines.room();
            const long n = stream.read(room.data(), room.size());
            // Must come before received, where a count of -1 cast to an unsigned type would become
            // a huge one.
            if (n < 0) {
                out.emplace_back("<failed>");
                return out;
            }
            // A count of 0 is passed on too; that is how InputLines learns of the end and can give
            // out a last line without a line feed.
            lines.received(static_cast<std::size_t>(n));
            break;
        }
        }
    }
}

// Pieces of one byte part every CR from its LF; 65536 is more than the short inputs hold, so only
// the room offered can divide them.
const std::vector<std::vector<std::size_t>> piece_sizes = {{1}, {2, 3}, {7}, {4095, 1, 2}, {65536}};

TEST(InputLines, LineEndsAndTheLastLineWhateverThePieces) {
    // Mixes both line ends, empty lines and a last line with none. The CR before an LF is dropped,
    // and the comment comes through as text, since skipping it is left to split_batch_line.
    const std::string input = "123 45 30\r\n\n-37.5,0,0\n\r\n# x\r\n0 0 1";
    const std::vector<std::string> want = {"123 45 30", "", "-37.5,0,0", "", "# x", "0 0 1", "<end>"};
    for (const auto& sizes : piece_sizes) {
        PiecedStream stream(input, sizes);
        EXPECT_EQ(lines_of(stream), want) << "pieces of " << sizes[0];
    }
}

TEST(InputLines, AnOverlongLineIsNotedNotKept) {
    const std::size_t longest = InputLines::longest_line;
    const std::string fits(longest, 'a'), over(longest + 1, 'b'), far_over(200000, 'c');
    // The CR of a line end does not count towards the limit: longest_line characters and then CR
    // LF are kept, one character more is not. The 200000 characters give a single "<too long>",
    // and "1 2 3" after them is read as usual. The last line is too long and has no line end
    // either.
    const std::string input = fits + "\r\n" + over + "\n" + far_over + "\n1 2 3\n" + fits + "\r\n" + over;
    const std::vector<std::string> want = {fits, "<too long>", "<too long>", "1 2 3", fits, "<too long>", "<end>"};
    for (const auto& sizes : piece_sizes) {
        PiecedStream stream(input, sizes);
        EXPECT_EQ(lines_of(stream), want) << "pieces of " << sizes[0];
    }
}

TEST(InputLines, EmptyStreamAndALoneLineFeed) {
    PiecedStream empty("", {1});
    EXPECT_EQ(lines_of(empty), std::vector<std::string>{"<end>"});
    PiecedStream lone("\n", {1});
    // The line feed ends one empty line and starts no further one. The extra parentheses keep the
    // comma in the braces from splitting the macro's arguments.
    EXPECT_EQ(lines_of(lone), (std::vector<std::string>{"", "<end>"}));
}

TEST(InputLines, AFailedReadEndsAfterTheLinesAlreadyWhole) {
    PiecedStream stream("1 2 3\n4 5", {65536});
    stream.fail_at_end_ = true;
    // "4 5" has arrived but has no line end. At an ordinary end it would be given out as the last
    // line; after a failure it is dropped.
    EXPECT_EQ(lines_of(stream), (std::vector<std::string>{"1 2 3", "<failed>"}));
}

// The output is flushed before each read, so a read must be asked for only
// when no whole line is left.
TEST(InputLines, AsksForInputOnlyWhenNoWholeLineIsLeft) {
    PiecedStream stream("1\n2\n3\n", {65536});
    int reads = 0;
    EXPECT_EQ(lines_of(stream, &reads), (std::vector<std::string>{"1", "2", "3", "<end>"}));
    EXPECT_EQ(reads, 2);  // the one that brought the lines, and the one that found the end
}

// The machine formats keep a row on one line and valid whatever the bytes
// of a value or a file's name: TSV escapes its separators, JSON its quotes
// and controls, and a byte that begins no UTF-8 character becomes U+FFFD.
struct RowCase {
    const char* name;
    // Filled by position in the cases: file, line number, the three values, whether there are
    // values, the three parts of the time, and the problem.
    BatchRow row;
    std::string tsv, json;
};

void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

class RowTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowTest, TsvAndJson) {
    EXPECT_EQ(tsv_row(GetParam().row), GetParam().tsv);
    EXPECT_EQ(json_row(GetParam().row), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RowTest,
    ::testing::Values(RowCase{"converted",
                              {"-", 1, {"123", "45", "30"}, true, {"8", "15", "1.999"}, ""},
                              "-\t1\t123\t45\t30\t8\t15\t1.999\t\n",
                              R"({"file":"-","line":1,"arc_degrees":"123","arc_minutes":"45","arc_seconds":"30",)"
                              R"("time_hours":"8","time_minutes":"15","time_seconds":"1.999","error":null})"
                              "\n"},
                      RowCase{"refused_with_every_kind_of_byte",
                              {"a\tb\\c.txt", 12, {"1\r", "\"2\"", "3\xff\xc2\xb0"}, true, {}, "why\n"},
                              "a\\tb\\\\c.txt\t12\t1\\r\t\"2\"\t3\xff\xc2\xb0\t\t\t\twhy\\n\n",
                              R"({"file":"a\u0009b\\c.txt","line":12,"arc_degrees":"1\u000d","arc_minutes":"\"2\"",)"
                              "\"arc_seconds\":\"3\\ufffd\xc2\xb0\","
                              R"("time_hours":null,"time_minutes":null,"time_seconds":null,"error":"why\u000a"})"
                              "\n"},
                      RowCase{"not_three_values",
                              {"-", 2, {}, false, {}, "expected three values, found 2"},
                              "-\t2\t\t\t\t\t\t\texpected three values, found 2\n",
                              R"({"file":"-","line":2,"arc_degrees":null,"arc_minutes":null,"arc_seconds":null,)"
                              R"("time_hours":null,"time_minutes":null,"time_seconds":null,)"
                              R"("error":"expected three values, found 2"})"
                              "\n"}),
    testing::case_name<RowCase>);

}  // namespace
}  // namespace archours
