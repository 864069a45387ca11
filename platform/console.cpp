/*
 * Reads a single keystroke from the controlling terminal with line buffering and echo turned off,
 * and answers simple questions about the console. ReadKeyNoEcho opens /dev/tty and gives the
 * descriptor first to FdCloser and then to RawModeGuard. Because locals are destroyed in reverse
 * order, the guard restores the terminal before the closer closes the descriptor. The guard shares
 * g_tty_fd, g_saved_termios, g_caught and g_old_actions with the signal handler. A signal that
 * arrives during the read therefore restores the saved settings before the signal's earlier
 * handling takes over.
 */
#include "platform/console.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace zv::plat {
namespace {

constexpr int kSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

// Shared with the signal handler; written before the handler is installed.
volatile sig_atomic_t g_tty_fd = -1;
volatile sig_atomic_t g_caught = 0;
termios g_saved_termios;
struct sigaction g_old_actions[kSignalCount];

// Restores the saved settings, records that a signal came, and puts back the handling this signal
// had before the guard. It then raises the signal again. errno is saved and put back so that the
// interrupted read still sees its own EINTR.
extern "C" void RestoreTerminalAndReraise(int sig) {
    const int saved_errno = errno;
    if (g_tty_fd >= 0) ::tcsetattr(g_tty_fd, TCSANOW, &g_saved_termios);
    g_caught = 1;
    for (int i = 0; i < kSignalCount; ++i) {
        if (kSignals[i] == sig) {
            ::sigaction(sig, &g_old_actions[i], nullptr);
            break;
        }
    }
    // Blocked while this handler runs; delivered with its old handling on return.
    ::raise(sig);
    errno = saved_errno;
}

// Non-canonical, no-echo mode for the life of the guard.
class RawModeGuard {
public:
    explicit RawModeGuard(int fd) : fd_(fd) {
        if (::tcgetattr(fd, &saved_) != 0) return;
        g_saved_termios = saved_;
        g_caught = 0;
        struct sigaction sa {};
        sa.sa_handler = RestoreTerminalAndReraise;
        sigemptyset(&sa.sa_mask);
        // Every guarded signal is blocked while the handler runs, so a second one cannot re-enter
        // it before the first has restored the terminal.
        for (int sig : kSignals) sigaddset(&sa.sa_mask, sig);
        for (int i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &sa, &g_old_actions[i]);
        // Set only after the handlers are installed; a signal arriving before this finds -1 and
        // skips tcsetattr, since the terminal has not been changed yet.
        g_tty_fd = fd;
        termios raw = saved_;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        active_ = ::tcsetattr(fd, TCSANOW, &raw) == 0;
        // When the switch to raw mode fails, the earlier signal handling is still put back.
        if (!active_) Restore();
    }
    ~RawModeGuard() {
        if (active_) Restore();
    }
    RawModeGuard(const RawModeGuard &) = delete;
    RawModeGuard &operator=(const RawModeGuard &) = delete;
    bool active() const { return active_; }

private:
    void Restore() {
        ::tcsetattr(fd_, TCSANOW, &saved_);
        g_tty_fd = -1;
        // A handler that already ran put its own signal back; the others go back here.
        for (int i = 0; i < kSignalCount; ++i) {
            struct sigaction current {};
            ::sigaction(kSignals[i], nullptr, &current);
            if (current.sa_handler == RestoreTerminalAndReraise)
                ::sigaction(kSignals[i], &g_old_actions[i], nullptr);
        }
    }
    int fd_;
    termios saved_ {};
    bool active_ = false;
};

class FdCloser {
public:
    explicit FdCloser(int fd) : fd_(fd) {}
    ~FdCloser() {
        if (fd_ >= 0) ::close(fd_);
    }
    FdCloser(const FdCloser &) = delete;
    FdCloser &operator=(const FdCloser &) = delete;

private:
    int fd_;
};

}  // namespace

int TerminalRows() {
    winsize ws {};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0) return ws.ws_row;
    return 25;
}

bool StdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool StdinIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

std::optional<int> ReadKeyNoEcho() {
    if (!StdinIsTerminal()) return std::nullopt;
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    FdCloser closer(fd);
    RawModeGuard guard(fd);
    if (!guard.active()) return std::nullopt;
    for (;;) {
        unsigned char key = 0;
        const ssize_t n = ::read(fd, &key, 1);
        if (n == 1) return key;
        // Retries only an interruption by a signal the guard did not catch. After a caught signal,
        // or at end of input (n == 0), it returns nullopt.
        if (n < 0 && errno == EINTR && !g_caught) continue;
        return std::nullopt;
    }
}

}  // namespace zv::plat
