/*
 * Tests the console helpers, each in a child process, so that changing standard input and output
 * or terminal modes never touches the test runner. One child has /dev/null as both streams and
 * must get the defaults. PtyChild gives another child a pseudo-terminal of 40 rows as its
 * controlling terminal. The parent watches the slave's termios until the child's ReadKeyNoEcho has
 * cleared canonical mode and echo. Only then does it write a key or send a signal, and afterwards
 * it checks that the flags came back.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace zv::plat;

namespace {

// Canonical input and echo together; both set means cooked mode, and both cleared means key mode.
constexpr tcflag_t kCookedFlags = ICANON | ECHO;

// A child process whose controlling terminal is the slave side of a fresh
// pseudo-terminal of 40 rows, with it as standard input and output.
struct PtyChild {
    // The parent keeps both ends open. It writes keys through master and reads the terminal's
    // modes through slave.
    int master = -1;
    int slave = -1;
    pid_t pid = -1;

    template <typename Body>
    bool Start(Body body) {
        winsize ws {};
        ws.ws_row = 40;
        ws.ws_col = 100;
        if (::openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return false;
        termios t {};
        ::tcgetattr(slave, &t);
        t.c_lflag |= kCookedFlags;
        ::tcsetattr(slave, TCSANOW, &t);
        pid = ::fork();
        if (pid < 0) return false;
        if (pid == 0) {
            ::close(master);
            // setsid must come first, because only a session leader with no controlling terminal
            // can take one with TIOCSCTTY. Exit code 90 reports that step failing.
            if (::setsid() < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0) ::_exit(90);
            ::dup2(slave, STDIN_FILENO);
            ::dup2(slave, STDOUT_FILENO);
            ::_exit(body());
        }
        return true;
    }
    bool Cooked() const {
        termios t {};
        return ::tcgetattr(slave, &t) == 0 && (t.c_lflag & kCookedFlags) == kCookedFlags;
    }
    // Waits until the child has switched the terminal to key mode.
    bool WaitForRawMode() const {
        // Polls every millisecond for at most 10 seconds, so a child that never enters key mode
        // fails the test instead of hanging it.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < limit) {
            termios t {};
            if (::tcgetattr(slave, &t) == 0 && (t.c_lflag & kCookedFlags) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    int Wait() {
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return status;
    }
    ~PtyChild() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, WNOHANG);
        }
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
    }
};

}  // namespace

TEST(Console, DefaultsWithoutATerminal) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        // With no terminal, the expected defaults are 25 rows, both "is terminal" checks false,
        // and no key.
        const bool ok = TerminalRows() == 25 && !StdoutIsTerminal() && !StdinIsTerminal() &&
                        !ReadKeyNoEcho().has_value();
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Console, KeyIsReadWithoutEchoAndTheTerminalRestored) {
    PtyChild child;
    ASSERT_TRUE(child.Start([] {
        // Codes 91 to 93 tell apart the ways the child can fail, distinct from the key it returns.
        if (TerminalRows() != 40 || !StdinIsTerminal() || !StdoutIsTerminal()) return 91;
        const auto key = ReadKeyNoEcho();
        termios t {};
        ::tcgetattr(STDIN_FILENO, &t);
        if ((t.c_lflag & kCookedFlags) != kCookedFlags) return 92;
        // 'k' (107) fits in an exit status, so the parent can compare the key directly.
        return key ? *key : 93;
    }));
    ASSERT_TRUE(child.WaitForRawMode());
    // Writing only after key mode is seen matters: in cooked mode the byte would wait for a
    // newline and would be echoed.
    ASSERT_EQ(::write(child.master, "k", 1), 1);
    const int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 'k');
    EXPECT_TRUE(child.Cooked());
    // A zero timeout checks at once. Nothing readable on the master side means the terminal sent
    // no echo back.
    pollfd p {child.master, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0) << "the key was echoed";
}

TEST(Console, TerminalIsRestoredWhenASignalEndsTheWait) {
    // Each signal gets a fresh child and terminal, so one case's leftovers cannot affect the next.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        PtyChild child;
        ASSERT_TRUE(child.Start([] {
            ::signal(SIGINT, SIG_DFL);  // the test runner may have ignored it
            ReadKeyNoEcho();
            return 0;
        }));
        ASSERT_TRUE(child.WaitForRawMode()) << sig;
        ::kill(child.pid, sig);
        const int status = child.Wait();
        ASSERT_TRUE(WIFSIGNALED(status)) << sig;
        // The terminal must be restored even though the child still dies by that signal, not by a
        // normal exit.
        EXPECT_EQ(WTERMSIG(status), sig);  // the signal keeps its own effect
        EXPECT_TRUE(child.Cooked()) << sig;
    }
}
