// The probe program (terminal_probe.cpp) on a pseudo-terminal, with the
// lines it logs.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "pty_session.h"

namespace archours::testing {

// Hex of bytes, for the probe's arguments.
inline std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (const char c : bytes) {
        // Plain char may be signed, and a negative value would index before the table. Byte 0xE9
        // gives digits[14] and digits[9], "E9".
        const auto b = static_cast<unsigned char>(c);
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// Makes a name only, no file. The process id keeps test processes running at once apart, the
// counter keeps calls within one process apart.
inline std::string temp_path(const std::string& what) {
    static int count = 0;
    return ::testing::TempDir() + "archours_" + what + "_" + std::to_string(::getpid()) + "_" + std::to_string(++count);
}

class ProbeRun {
public:
    ProbeRun(const std::vector<std::string>& steps, PtyOptions options = {}) : log_path_(temp_path("probe_log")) {
        // Has to come before the session is made, which takes the options with it. They are a
        // copy, so the caller's own stay unchanged.
        options.env.push_back("PROBE_LOG=" + log_path_);
        std::vector<std::string> argv = {ARCHOURS_TERMINAL_PROBE};
        argv.insert(argv.end(), steps.begin(), steps.end());
        session_ = std::make_unique<PtySession>(argv, options);
    }
    ~ProbeRun() { ::unlink(log_path_.c_str()); }
    // A copy would share the log path, and the first one destroyed would delete the other's file.
    ProbeRun(const ProbeRun&) = delete;
    ProbeRun& operator=(const ProbeRun&) = delete;

    PtySession& session() { return *session_; }
    PtySession* operator->() { return session_.get(); }

    // Reads the file afresh on each call; while the probe has logged nothing, the result is empty.
    std::vector<std::string> log() const {
        std::vector<std::string> lines;
        std::ifstream in(log_path_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    bool wait_log(std::size_t lines, int timeout_milliseconds) {
        // More lines than asked for also satisfy the wait, so a fast probe cannot slip past it.
        return session_->wait_for([&] { return log().size() >= lines; }, timeout_milliseconds);
    }

private:
    std::string log_path_;
    std::unique_ptr<PtySession> session_;
};

}  // namespace archours::testing
