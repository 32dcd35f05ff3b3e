// Starting the program for a test: through the build's emulator when it has
// one, and a start that cannot happen is an error at once, not a test that
// waits on a program that is not there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "pty_session.h"
#include "run_program.h"

namespace archours::testing {
namespace {

std::string binary() { return std::getenv("ARCHOURS_BINARY"); }

// An executable file that no kernel runs.
class NotAProgram : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = ::testing::TempDir() + "archours_not_a_program_" + std::to_string(::getpid());
        std::ofstream(path_) << "neither a script nor a program\n";
        ::chmod(path_.c_str(), 0755);
    }
    void TearDown() override { ::unlink(path_.c_str()); }
    std::string path_;
};

TEST_F(NotAProgram, PtySessionReportsTheFailedStart) {
    const struct {
        std::string path;
        const char* error;
    } cases[] = {
        {path_, std::strerror(ENOEXEC)},
        {path_ + "_missing", std::strerror(ENOENT)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            PtySession s({c.path});
            ADD_FAILURE() << "started";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("cannot run " + c.path + ": " + c.error), std::string::npos)
                << e.what();
        }
    }
}

TEST(ProgramStart, TheBuildsProgramsGoThroughTheEmulatorAndOthersDoNot) {
    const std::vector<std::string> emulator = emulator_command();
    std::vector<std::string> expected = emulator;
    expected.push_back(binary());
    EXPECT_EQ(runnable({binary()}), expected);
    EXPECT_EQ(runnable({"/bin/sh", "-c", "true"}), (std::vector<std::string>{"/bin/sh", "-c", "true"}));
}

}  // namespace
}  // namespace archours::testing
