// Feeds arbitrary arguments to the console programs' command-line tokenizer
// and to the lister's option parser. The input is the argument list, NUL
// separated; the whole input is also read as one command text (the lister's
// environment variable). Whether a "/..." argument names an existing file or
// folder is decided by a stand-in for the file system that gives the same
// answer for the same path, so that a finding replays. Checks for any input:
// - every option token has text, every path token is an argument as given;
// - the parser ends with at least one file specification, each with an
//   absolute folder without a trailing "/" (the root is "/") and at least one
//   pattern;
// - option widths stay within what a cell of the entry line can hold.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cmdline.h"
#include "tools/zvwdir/options.h"

namespace {

using namespace zv::plat;

void Fail(const char *what, const std::string &detail = {}) {
    std::fprintf(stderr, "fuzz_cmdline: %s %s\n", what, detail.c_str());
    std::abort();
}

PathKind StandIn(const std::string &path) {
    uint32_t h = 2166136261u;
    for (unsigned char c : path) h = (h ^ c) * 16777619u;
    return static_cast<PathKind>(h % 3);
}

void Check(const std::vector<std::string> &args, const std::vector<CommandToken> &tokens) {
    for (const auto &t : tokens) {
        if (t.kind == TokenKind::Option && t.text.empty()) Fail("an empty option token");
        if (t.kind == TokenKind::Path) {
            bool given = false;
            for (const auto &a : args) given = given || a == t.text;
            if (!given) Fail("a path token that no argument gave:", t.text);
        }
    }
    const auto parsed = zv::wdir::ParseCommand(tokens, "/work/cwd");
    if (parsed.specs.empty()) Fail("no file specification after parsing");
    for (const auto &spec : parsed.specs) {
        if (spec.folder.empty() || spec.folder[0] != '/') Fail("a folder that is not absolute:", spec.folder);
        if (spec.folder.size() > 1 && spec.folder.back() == '/') Fail("a folder with a trailing /:", spec.folder);
        if (spec.patterns.empty()) Fail("a specification without a pattern:", spec.folder);
    }
    for (int column = 1; column <= zv::wdir::kColumnCount; ++column)
        if (parsed.options.Width(column) > zv::wdir::kWidestCell) Fail("a column wider than a cell");
    for (const auto &arg : args) {
        (void)zv::wdir::ParseDateBound(arg, true);
        (void)zv::wdir::ParseDateBound(arg, false);
        if (!arg.empty() && arg[0] == '/') {
            const std::vector<std::string> one{arg};
            (void)zv::wdir::IsMissingPath(arg, TokenizeCommandLine(one, StandIn));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> args;
    for (std::size_t pos = 0; pos <= input.size() && args.size() < 64;) {
        std::size_t end = input.find('\0', pos);
        if (end == std::string_view::npos) end = input.size();
        args.emplace_back(input.substr(pos, end - pos));
        pos = end + 1;
    }
    Check(args, TokenizeCommandLine(args, StandIn));
    const auto split = SplitCommandText(input);
    Check(split, TokenizeCommandLine(split, StandIn));
    return 0;
}
