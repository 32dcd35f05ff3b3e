// A fresh program on the test double for each test.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "console/screen.h"
#include "conversion/dialogue.h"
#include "runtime/frame.h"

#include "platform_double.h"

namespace archours::testing {

class ProgramTest : public ::testing::Test {
protected:
    // Starts the program on `platform` as set up by the test so far, as
    // main does, without running the dialogue.
    void start() {
        set_platform(&platform);
        start_program(conversion_program, screen_hooks());
    }

    // Runs `body`, which must end the program; gives the exit code.
    int exit_code_of(const std::function<void()>& body) {
        try {
            body();
        } catch (const ProgramExit& e) {
            return e.code;
        }
        ADD_FAILURE() << "the program did not end";
        return -1;
    }

    TestPlatform platform;
};

}  // namespace archours::testing
