// The console: screen rows, whether input and output are terminals, and
// reading one key without echo.
#pragma once

#include <optional>

namespace zv::plat {

// Rows of the terminal on standard output; 25 when it is not a terminal.
int TerminalRows();

bool StdoutIsTerminal();
bool StdinIsTerminal();

// Reads one key (one byte) from /dev/tty in non-canonical mode without echo.
// The terminal is restored on every way out: normal return, exception, and
// SIGINT, SIGQUIT, SIGTERM or SIGHUP (the handler restores the terminal, puts
// back the previous handling of the signal and raises it again). Returns
// nullopt, the safe answer, when standard input is not a terminal, when
// /dev/tty cannot be used, at end of input or when a signal interrupts.
std::optional<int> ReadKeyNoEcho();

}  // namespace zv::plat
