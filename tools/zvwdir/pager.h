// Console output with paging. Every line of output ends through EndLine(),
// which counts the lines and, with pausing on, stops after each screenful
// with the pause line and its keys. Pausing needs a terminal on both
// standard input and standard output; otherwise lines simply end.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string_view>

#include "tools/zvwdir/options.h"

namespace zv::wdir {

// Thrown when the user ends the run from the pause line (Escape or Q); the
// program ends with code 0.
struct UserQuit {};

class Pager {
public:
    // Keys come from read_key (nullopt: no key can be read); key_waiting says
    // whether a further key is already waiting. Defaults: the terminal.
    using KeyReader = std::function<std::optional<int>()>;
    using KeyProbe = std::function<bool()>;

    Pager(std::FILE *out, PauseMode mode, int rows, bool interactive, KeyReader read_key = {},
          KeyProbe key_waiting = {});

    void Write(std::string_view text);
    void EndLine();
    void Line(std::string_view text) {
        Write(text);
        EndLine();
    }
    void Flush() { std::fflush(out_); }
    PauseMode mode() const { return mode_; }

private:
    void Pause();
    void DiscardWaitingKeys();

    std::FILE *out_;
    PauseMode mode_;
    int rows_;
    bool interactive_;
    int count_ = 0;
    KeyReader read_key_;
    KeyProbe key_waiting_;
};

// Whether a key is waiting on the terminal (/dev/tty), waiting at most a
// moment for the rest of a key sequence.
bool TerminalKeyWaiting();

}  // namespace zv::wdir
