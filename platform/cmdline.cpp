/*
 * Classifies already-split arguments into options, paths and help. Checks run in a fixed order:
 * "--", "--help", a leading "-", then a leading "/", which is settled by asking a PathProbe
 * whether it names something on disk. SplitCommandText turns one string back into words, for
 * option text that arrives unsplit.
 */
#include "platform/cmdline.h"

#include <sys/stat.h>

namespace zv::plat {
namespace {

// Letters are lowered for ASCII only, so "--HELP" and "--Help" match but longer or shorter text
// never does.
bool IsHelp(std::string_view arg) {
    constexpr std::string_view kHelp = "--help";
    if (arg.size() != kHelp.size()) return false;
    for (std::size_t i = 0; i < arg.size(); ++i) {
        char c = arg[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kHelp[i]) return false;
    }
    return true;
}

bool IsSlashPath(const std::string &arg, const PathProbe &probe) {
    if (probe(arg) != PathKind::Missing) return true;
    const std::size_t last = arg.rfind('/');
    // Here the only "/" is the leading one, as in "/S", which cannot name a folder part.
    if (last == 0) return false;  // no further "/"
    const std::string folder = arg.substr(0, last);
    return probe(folder) == PathKind::Folder;
}

// Splits on "/" and drops empty pieces: "/W/P" gives W and P, "//S" gives S, and "/O-S" gives the
// one option "O-S".
void AddSlashOptions(std::string_view arg, std::vector<CommandToken> &out) {
    std::size_t start = 0;
    while (start < arg.size()) {
        std::size_t end = arg.find('/', start);
        if (end == std::string_view::npos) end = arg.size();
        if (end > start) out.push_back({TokenKind::Option, std::string(arg.substr(start, end - start))});
        start = end + 1;
    }
}

}  // namespace

PathKind ProbeFileSystem(const std::string &path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return PathKind::Missing;
    return S_ISDIR(st.st_mode) ? PathKind::Folder : PathKind::File;
}

std::vector<CommandToken> TokenizeCommandLine(std::span<const std::string> args, const PathProbe &probe) {
    std::vector<CommandToken> tokens;
    bool options_ended = false;
    for (const std::string &arg : args) {
        if (options_ended) {
            tokens.push_back({TokenKind::Path, arg});
        } else if (arg == "--") {
            options_ended = true;
        } else if (IsHelp(arg)) {
            tokens.push_back({TokenKind::Help, arg});
        } else if (arg.size() > 1 && arg[0] == '-') {
            tokens.push_back({TokenKind::Option, arg.substr(1)});
        } else if (!arg.empty() && arg[0] == '/') {
            if (IsSlashPath(arg, probe)) tokens.push_back({TokenKind::Path, arg});
            else AddSlashOptions(arg, tokens);
        } else if (!arg.empty()) {
            // Empty arguments are dropped here. After "--" even an empty one is kept as a path.
            tokens.push_back({TokenKind::Path, arg});
        }
    }
    return tokens;
}

std::vector<CommandToken> TokenizeCommandLine(int argc, const char *const *argv, const PathProbe &probe) {
    std::vector<std::string> args;
    // Stops at the first null entry. A null argv gives no tokens.
    for (int i = 1; i < argc && argv && argv[i]; ++i) args.emplace_back(argv[i]);
    return TokenizeCommandLine(args, probe);
}

std::vector<std::string> SplitCommandText(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false, quoted = false;
    for (char c : text) {
        // A quote also starts a word, so "" yields one empty word and a"b c"d yields "ab cd". An
        // unclosed quote runs to the end of the text.
        if (c == '"') {
            quoted = !quoted;
            in_word = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
            if (in_word) words.push_back(std::move(word));
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(std::move(word));
    return words;
}

}  // namespace zv::plat
