// The one command-line reader of the console programs. The shell has already
// split and unquoted argv; this decides what each argument is:
//   "-X"      the option X (so "--P" is the option "-P"); "-" alone is a file
//             pattern
//   "--help"  the first help screen (any case)
//   "--"      ends the options: every later argument is a file pattern
//   "/..."    a path when it names an existing file or folder, or when it
//             holds a further "/" and the part before its last "/" names an
//             existing folder ("/srv/logs/*.txt"); otherwise one or more
//             options separated by "/" ("/S", "/W/P", "/O-S")
//   other     a file pattern (a name, path or wildcard); several are kept in order
// A "/Q" inside a path is never the option Q.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zv::plat {

enum class TokenKind { Option, Path, Help };

struct CommandToken {
    TokenKind kind;
    std::string text;  // option text without its "-" or "/"; the path as given
    bool operator==(const CommandToken &) const = default;
};

enum class PathKind { Missing, File, Folder };

// What a path names; the tokenizer asks only this, so tests can stand in for
// the file system.
using PathProbe = std::function<PathKind(const std::string &path)>;

// The real file system (stat, following links); anything that exists and is
// not a folder counts as a file.
PathKind ProbeFileSystem(const std::string &path);

std::vector<CommandToken> TokenizeCommandLine(std::span<const std::string> args,
                                              const PathProbe &probe = ProbeFileSystem);

// argv as main() receives it; argv[0] (the program) is skipped.
std::vector<CommandToken> TokenizeCommandLine(int argc, const char *const *argv,
                                              const PathProbe &probe = ProbeFileSystem);

// Splits a command text held in one string (such as an environment variable
// of options) into arguments: blanks separate, double quotes group and are
// removed.
std::vector<std::string> SplitCommandText(std::string_view text);

}  // namespace zv::plat
