/*
 * Tests TokenizeCommandLine, which turns arguments into Option, Path and Help tokens, and
 * SplitCommandText, which breaks one text into arguments. The token cases use FakeProbe in place
 * of the disk, so a "/" argument becomes a path or a run of options depending on what the probe
 * reports for it. A second test passes an argv array and checks the real ProbeFileSystem. PrintTo
 * makes gtest show mismatched tokens as {Kind "text"}, and Opt, Path and Help build the expected
 * tokens briefly.
 */
#include "platform/cmdline.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>

using namespace zv::plat;

namespace zv::plat {
// Readable failure messages: {Option "S"}.
void PrintTo(const CommandToken &t, std::ostream *os) {
    // Indexed by the numeric value of TokenKind, so this array's order has to match the
    // enumerators' order.
    static const char *const kinds[] = {"Option", "Path", "Help"};
    *os << '{' << kinds[static_cast<int>(t.kind)] << " \"" << t.text << "\"}";
}
}  // namespace zv::plat

namespace {

// A small imagined file system.
PathKind FakeProbe(const std::string &path) {
    static const std::map<std::string, PathKind> known = {
        {"/", PathKind::Folder},           {"/srv", PathKind::Folder},
        {"/srv/logs", PathKind::Folder},   {"/srv/logs/a.txt", PathKind::File},
        {"/S", PathKind::Missing},         {"/Q", PathKind::Folder},  // a folder named Q at the root
        {"/etc/passwd", PathKind::File},
    };
    // Any path not listed here, such as "/srv/nothere", is reported Missing.
    const auto it = known.find(path);
    return it == known.end() ? PathKind::Missing : it->second;
}

// Each helper builds one expected token of its kind from a literal.
CommandToken Opt(const char *t) { return {TokenKind::Option, t}; }
CommandToken Path(const char *t) { return {TokenKind::Path, t}; }
CommandToken Help(const char *t) { return {TokenKind::Help, t}; }

}  // namespace

TEST(CommandLine, TokensByTheRule) {
    struct Case {
        std::vector<std::string> args;
        std::vector<CommandToken> tokens;
    };
    // Traced examples: "/W/P" splits at every "/" into W and P; "/S/" yields only S, with no empty
    // option for the trailing slash; "" yields no token at all, while a lone "-" is a path.
    const Case cases[] = {
        {{}, {}},
        {{"/S"}, {Opt("S")}},
        {{"/W/P"}, {Opt("W"), Opt("P")}},
        {{"/O-S"}, {Opt("O-S")}},
        {{"/S/"}, {Opt("S")}},
        {{"-S", "-W"}, {Opt("S"), Opt("W")}},
        {{"--P"}, {Opt("-P")}},               // the "/-P" of the help screens
        {{"-W/P"}, {Opt("W/P")}},             // after "-" the text is taken whole
        {{"-?", "/?"}, {Opt("?"), Opt("?")}},
        {{"--help"}, {Help("--help")}},
        {{"--HELP"}, {Help("--HELP")}},
        {{"*.txt", "a.doc", "sub/b.doc"}, {Path("*.txt"), Path("a.doc"), Path("sub/b.doc")}},
        {{"-"}, {Path("-")}},
        {{""}, {}},
        // absolute paths
        {{"/srv/logs"}, {Path("/srv/logs")}},
        {{"/srv/logs/a.txt"}, {Path("/srv/logs/a.txt")}},
        {{"/srv/logs/*.txt"}, {Path("/srv/logs/*.txt")}},  // folder before the last "/" exists
        {{"/srv/nothere/*.txt"}, {Opt("srv"), Opt("nothere"), Opt("*.txt")}},
        {{"/"}, {Path("/")}},
        {{"/Q"}, {Path("/Q")}},                // an existing folder wins over the option
        {{"/Q/x.bin"}, {Path("/Q/x.bin")}},    // "/Q" inside a path is not the option Q
        {{"/etc/passwd/x"}, {Opt("etc"), Opt("passwd"), Opt("x")}},  // "/etc/passwd" is no folder
        // options end at "--"
        {{"/S", "--", "-x", "/W", "--help", "--"}, {Opt("S"), Path("-x"), Path("/W"), Path("--help"), Path("--")}},
        {{"-S", "*.doc", "/srv/logs", "/P"}, {Opt("S"), Path("*.doc"), Path("/srv/logs"), Opt("P")}},
    };
    for (const auto &c : cases) {
        std::string joined;
        // Brackets show argument boundaries in the failure message, so an empty argument appears
        // as "[]".
        for (const auto &a : c.args) joined += "[" + a + "]";
        EXPECT_EQ(TokenizeCommandLine(c.args, FakeProbe), c.tokens) << joined;
    }
}

TEST(CommandLine, ArgvSkipsTheProgramAndTheRealFileSystemIsAsked) {
    const char *argv[] = {"zvwdir", "/tmp", "/S", "--help", nullptr};
    // The count 4 excludes the trailing nullptr, and argv[0] (the program name) yields no token.
    const auto tokens = TokenizeCommandLine(4, argv);
    EXPECT_EQ(tokens, (std::vector<CommandToken>{Path("/tmp"), Opt("S"), Help("--help")}));
    EXPECT_EQ(ProbeFileSystem("/"), PathKind::Folder);
    // Relies on the Linux /proc file system for a path that is always a regular file.
    EXPECT_EQ(ProbeFileSystem("/proc/self/exe"), PathKind::File);
    EXPECT_EQ(ProbeFileSystem("/no/such/varnix/path"), PathKind::Missing);
}

TEST(CommandLine, SplittingOneTextIntoArguments) {
    // Quotes group text without splitting the word: a"b c"d becomes the single argument "ab cd", a
    // bare pair of quotes gives one empty argument, and an unclosed quote runs to the end.
    const std::pair<const char *, std::vector<std::string>> cases[] = {
        {"", {}},
        {"   ", {}},
        {"/S /W", {"/S", "/W"}},
        {"  -S\t*.doc \n", {"-S", "*.doc"}},
        {"\"/srv/my logs/*.txt\" /P", {"/srv/my logs/*.txt", "/P"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\"", {""}},
        {"\"unclosed text", {"unclosed text"}},
    };
    for (const auto &[text, words] : cases) EXPECT_EQ(SplitCommandText(text), words) << text;
}
