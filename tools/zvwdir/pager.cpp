#include "tools/zvwdir/pager.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/console.h"

namespace zv::wdir {
namespace {

constexpr int kEscape = 0x1B;
constexpr std::string_view kPauseLine = "PAUSE:             [C]ontinue, [N]onstop, [O]ne line, [Q]uit";

}  // namespace

bool TerminalKeyWaiting() {
    const int fd = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    // The bytes of one key sequence arrive together; a short wait covers a
    // slow line.
    const bool waiting = ::poll(&p, 1, 30) == 1 && (p.revents & POLLIN);
    ::close(fd);
    return waiting;
}

Pager::Pager(std::FILE *out, PauseMode mode, int rows, bool interactive, KeyReader read_key, KeyProbe key_waiting)
    : out_(out),
      mode_(mode),
      rows_(rows),
      interactive_(interactive),
      read_key_(read_key ? std::move(read_key) : KeyReader(plat::ReadKeyNoEcho)),
      key_waiting_(key_waiting ? std::move(key_waiting) : KeyProbe(TerminalKeyWaiting)) {}

void Pager::Write(std::string_view text) { std::fwrite(text.data(), 1, text.size(), out_); }

void Pager::DiscardWaitingKeys() {
    for (int i = 0; i < 64 && key_waiting_(); ++i) {
        if (!read_key_()) break;
    }
}

void Pager::Pause() {
    Write("\n");
    Write(kPauseLine);
    Flush();
    const std::optional<int> key = read_key_();
    bool quit = false;
    if (!key) {
        // No key can be read (end of input): go on without pausing.
        mode_ = PauseMode::Off;
    } else if (*key == kEscape) {
        if (key_waiting_()) {
            // A key that sends a sequence (an arrow key): carry on, pause again.
            DiscardWaitingKeys();
        } else {
            quit = true;
        }
    } else if (*key == ' ' || *key == 'o' || *key == 'O') {
        --count_;
    } else if (*key == 'n' || *key == 'N') {
        mode_ = PauseMode::Off;
    } else if (*key == 'q' || *key == 'Q') {
        quit = true;
    } else {
        count_ = 0;
    }
    Write("\r");
    Write(std::string(60, ' '));
    Write("\r");
    if (quit) {
        Flush();
        throw UserQuit{};
    }
}

void Pager::EndLine() {
    // A screenful is the rows less one for the pause line: 24 lines on 25 rows.
    if (interactive_ && mode_ == PauseMode::On && count_ >= rows_ - 2) Pause();
    else Write("\n");
    ++count_;
}

}  // namespace zv::wdir
