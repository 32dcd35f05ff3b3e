// The sorting of the arguments where the program cannot be run as built for
// it: "/?", which asks for the help on Windows and is a word elsewhere.
#include "conversion/command_line.h"

#include <gtest/gtest.h>

namespace archours {
namespace {

TEST(SortArguments, SlashQuestionMarkIsTheHelpOnWindowsOnly) {
    const char* const argv[] = {"archours", "/?"};
    EXPECT_EQ(sort_arguments(2, argv, true).answer, "--help");
    const SortedArguments elsewhere = sort_arguments(2, argv, false);
    EXPECT_EQ(elsewhere.answer, "");
    ASSERT_EQ(elsewhere.values.size(), 1u);
    EXPECT_EQ(elsewhere.values[0], "/?");
    // After "--" it is a word there too.
    const char* const ended[] = {"archours", "--", "/?"};
    EXPECT_EQ(sort_arguments(3, ended, true).answer, "");
}

}  // namespace
}  // namespace archours
