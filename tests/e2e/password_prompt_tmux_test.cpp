// The password prompt at a real terminal: tmux runs the program in a shell,
// types the password, and shows the screen. The password never appears,
// and the terminal echoes again once the program has ended, also when the
// user gave up at the prompt with Ctrl-C.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/grid_run.h"

namespace zeljixo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kProgram = ZELJIXO_PROGRAM;

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// One tmux server of its own, with one shell in a pane: a plain sh, which,
// unlike an interactive bash, leaves the terminal's settings as it finds
// them, so that a program that left the echo off shows.
class Terminal {
public:
    Terminal() : socket_("zeljixo-test-" + std::to_string(::getpid())) {
        available_ = run("new-session -d -x 160 -y 40 -s t " +
                         quoted("env -i PATH=/usr/bin:/bin TERM=xterm PS1='$ ' /bin/sh")) == 0;
    }
    ~Terminal() { run("kill-server"); }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool available() const { return available_; }
    // Types the text; Enter ends it when asked.
    void type(const std::string& text, bool enter = true) {
        run("send-keys -t t -l " + quoted(text));
        if (enter) run("send-keys -t t Enter");
    }
    void press(const std::string& key) { run("send-keys -t t " + key); }
    std::string screen() { return output("capture-pane -p -t t"); }
    bool waitFor(const std::string& text, std::chrono::milliseconds timeout = 15s) {
        return eventually([&] { return screen().find(text) != std::string::npos; }, timeout);
    }
    // Waits for a line that begins with the text (the typed command holds
    // the text too, but not at a line's start).
    bool waitForLine(const std::string& start, std::chrono::milliseconds timeout = 15s) {
        return eventually([&] { return ("\n" + screen()).find("\n" + start) != std::string::npos; }, timeout);
    }

private:
    int run(const std::string& arguments) {
        return std::system(("tmux -L " + socket_ + " " + arguments + " >/dev/null 2>&1").c_str());
    }
    std::string output(const std::string& arguments) {
        std::string text;
        if (FILE* pipe = ::popen(("tmux -L " + socket_ + " " + arguments).c_str(), "r")) {
            std::array<char, 4096> chunk{};
            for (std::size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0;) text.append(chunk.data(), n);
            ::pclose(pipe);
        }
        return text;
    }

    std::string socket_;
    bool available_ = false;
};

// The last line of the screen that is not empty.
std::string lastLine(const std::string& screen) {
    std::string last, line;
    std::istringstream in(screen);
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    return last;
}

class PasswordPromptTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
        if (!terminal.available()) GTEST_SKIP() << "tmux cannot start a session here";
        // The screen comes without trailing blanks: the prompt reads "$".
        ASSERT_TRUE(terminal.waitFor("$"));
    }

    std::string command(const std::string& options) const {
        return "cd " + quoted(world.root().string()) + " && HOME=" + quoted(world.home().string()) +
               " LC_ALL=C.UTF-8 ZELJIXO_GRID_STATE=" + quoted(world.state().string()) + " " +
               quoted(kProgram.string()) + " " + options + " -GRIDWORK " + quoted(world.work().string()) +
               " -GRIDGETSTATUS ALL; echo EXIT=$?";
    }

    GridWorld world;
    Terminal terminal;
};

TEST_F(PasswordPromptTest, ThePasswordIsNotShownAndTheEchoComesBack) {
    terminal.type(command("-METAPASS _PROMPT_ -GRIDPASSWORD _prompt_"));
    ASSERT_TRUE(terminal.waitFor("Please enter the metadata password:")) << terminal.screen();
    terminal.type("meta-s3cret");
    ASSERT_TRUE(terminal.waitFor("Please enter the password to connect to the grid:")) << terminal.screen();
    terminal.type("grid-s3cret");
    ASSERT_TRUE(terminal.waitForLine("EXIT=")) << terminal.screen();
    ASSERT_TRUE(eventually([&] { return lastLine(terminal.screen()) == "$"; })) << terminal.screen();
    const std::string screen = terminal.screen();
    EXPECT_EQ(screen.find("s3cret"), std::string::npos) << screen;
    // The shell's own line echoes what is typed again.
    terminal.type("echo typed-after-the-program", false);
    EXPECT_TRUE(terminal.waitFor("$ echo typed-after-the-program", 5s)) << terminal.screen();
}

TEST_F(PasswordPromptTest, CtrlCAtThePromptLeavesTheTerminalEchoing) {
    terminal.type(command("-METAPASS _PROMPT_"));
    ASSERT_TRUE(terminal.waitFor("Please enter the metadata password:")) << terminal.screen();
    terminal.type("half", false);
    terminal.press("C-c");
    // The program ends by the interrupt, and the shell drops the rest of the line.
    ASSERT_TRUE(eventually([&] { return lastLine(terminal.screen()) == "$"; })) << terminal.screen();
    EXPECT_EQ(terminal.screen().find("half"), std::string::npos) << terminal.screen();
    terminal.type("echo still-echoing", false);
    EXPECT_TRUE(terminal.waitFor("$ echo still-echoing", 5s)) << terminal.screen();
}

}  // namespace
}  // namespace zeljixo::test
