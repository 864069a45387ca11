// The lister's command line: every option group, the file specification,
// and the rules that decide what a token is.
#include <gtest/gtest.h>

#include <map>

#include "tools/zvwdir/column_table.h"
#include "tools/zvwdir/options.h"

using namespace zv::wdir;
using zv::plat::CommandToken;
using zv::plat::PathKind;
using zv::plat::TokenKind;

namespace {

// Parses argv-style arguments with a file system that holds only the given
// folders.
ParsedCommand Parse(std::vector<std::string> args, std::vector<std::string> folders = {}) {
    // Only the listed folders exist; every other path probes as Missing. The folders are captured
    // by copy so the lambda owns its list.
    const auto probe = [folders](const std::string &path) {
        for (const auto &f : folders)
            if (f == path) return PathKind::Folder;
        return PathKind::Missing;
    };
    const auto tokens = zv::plat::TokenizeCommandLine(args, probe);
    // Relative paths in these tests resolve against "/home/u", as the file specification cases
    // show.
    return ParseCommand(tokens, "/home/u");
}

// For cases that only need the settings and not the messages or specifications.
ListerOptions Options(std::vector<std::string> args) { return Parse(std::move(args)).options; }

}  // namespace

// These defaults are what later cases compare against. For example, /E expects 0x43E with 0x10
// cleared, and "changes nothing" compares all widths to a default-built ListerOptions.
TEST(ListerOptions, DefaultsAreThoseOfAPlainListing) {
    const ListerOptions o = Options({});
    EXPECT_EQ(o.stages, 0x43Eu);
    EXPECT_EQ(o.metadata, 0x01u);
    EXPECT_EQ(o.access_word, 0x1Au);
    EXPECT_EQ(o.hash_codes, 0u);
    EXPECT_EQ(o.separator, Separator::Spaces);
    EXPECT_EQ(o.pause, PauseMode::Off);
    EXPECT_EQ(o.Width(1), 36);
    EXPECT_EQ(o.Width(10), 6);
    EXPECT_EQ(o.Width(11), 35);
    EXPECT_EQ(o.Width(12), 0);
    EXPECT_EQ(o.dates.created_after, 315637199);
    EXPECT_EQ(o.dates.accessed_before, 2145945600);
    EXPECT_EQ(o.details.format, -1);
    EXPECT_TRUE(o.write_version_record);
}

// One option and the setting it must leave behind.
struct OptionCase {
    // Given together and in order, so later tokens can override earlier ones.
    std::vector<std::string> args;
    std::function<bool(const ListerOptions &)> holds;
    const char *what;
};

// Each case is parsed on its own and must also leave no messages, so a token that sets the right
// value but is also reported as unknown still fails.
TEST(ListerOptions, EachOptionSetsItsSetting) {
    const OptionCase cases[] = {
        {{"/W"}, [](auto &o) { return o.wide; }, "wide"},
        {{"-w"}, [](auto &o) { return o.wide; }, "- prefix, lower case"},
        {{"/D"}, [](auto &o) { return o.folder_totals; }, "folder totals"},
        {{"/B"}, [](auto &o) { return o.bare; }, "bare"},
        {{"/BY"}, [](auto &o) { return o.whole_file_buffer && !o.bare; }, "whole-file buffer"},
        {{"/C"}, [](auto &o) { return o.separator == Separator::CommaQuotes; }, "comma"},
        {{"/T"}, [](auto &o) { return o.separator == Separator::Tab; }, "tab"},
        {{"/N"}, [](auto &o) { return o.separator == Separator::NewLine; }, "new line"},
        {{"/C", "/T", "/N", "/C"}, [](auto &o) { return o.separator == Separator::CommaQuotes; }, "last wins"},
        {{"/4"}, [](auto &o) { return o.four_digit_years; }, "years"},
        {{"/S"}, [](auto &o) { return o.subdirectories; }, "subdirectories"},
        {{"/SX"}, [](auto &o) { return o.subdirectories; }, "S and a letter but T or U"},
        {{"/I"}, [](auto &o) { return o.invalid_extensions_only; }, "invalid extensions"},
        {{"/Q"}, [](auto &o) { return o.version_record_only; }, "version record only"},
        {{"/NR"}, [](auto &o) { return !o.write_version_record; }, "no registry"},
        {{"/EF"}, [](auto &o) { return o.fix_extensions; }, "fix extensions"},
        {{"/NM"}, [](auto &o) { return o.rename == RenameMode::MetadataFirst; }, "rename metadata"},
        {{"/NM", "/NT"}, [](auto &o) { return o.rename == RenameMode::TypeFirst; }, "NT after NM"},
        {{"/CS"}, [](auto &o) { return o.case_sensitive_text; }, "case sensitive"},
        {{"/CTMy Speech"}, [](auto &o) { return o.find_text == "My Speech"; }, "text as the shell leaves it"},
        {{"-CT\"a/b\""}, [](auto &o) { return o.find_text == "a/b"; }, "quotes removed, slash kept after -"},
        {{"/GT100"}, [](auto &o) { return o.size_greater == 100; }, "greater than"},
        {{"/LT100"}, [](auto &o) { return o.size_less == 100; }, "less than"},
        {{"/L:T7"}, [](auto &o) { return o.size_less == 7 && !o.lists.Any(); }, "L:T is less than"},
        {{"/L"}, [](auto &o) { return o.lists.accuracy && o.lists.content && o.lists.formats && o.lists.columns &&
                                      o.lists.platforms && o.lists.storage; }, "all lists"},
        {{"/L:F"}, [](auto &o) { return o.lists.formats && !o.lists.columns; }, "one list"},
        {{"/LO", "/LS"}, [](auto &o) { return o.lists.columns && o.lists.storage && !o.lists.content; }, "two lists"},
        {{"/R"}, [](auto &o) { return o.report && o.report_file == "zvreport.txt"; }, "report"},
        {{"/RT:Out.TXT"}, [](auto &o) { return o.report && o.report_file == "Out.TXT"; }, "report file, case kept"},
        {{"/RXname"}, [](auto &o) { return o.report && o.report_file == "name"; }, "second letter read as T"},
        {{"/RO"}, [](auto &o) { return !o.report && o.access_word == (0x1A | 0x80); }, "read-only"},
        {{"/RO", "/RO"}, [](auto &o) { return o.access_word == (0x1A | 0x80); }, "read-only once"},
        {{"/AL"}, [](auto &o) { return o.access_word == 3; }, "auto learn"},
        {{"/MD"}, [](auto &o) { return o.metadata == 0; }, "no metadata"},
        {{"/MD", "/MS"}, [](auto &o) { return o.metadata == 0x09; }, "streams bring metadata back"},
        {{"/MO"}, [](auto &o) { return o.metadata == 0x11; }, "owner"},
        {{"/E"}, [](auto &o) { return o.stages == (0x43E & ~0x10u); }, "no extension stage"},
        {{"/ST6", "/ST6"}, [](auto &o) { return o.stages == (0x43E & ~0x10u); }, "given twice"},
        {{"/ST0"}, [](auto &o) { return o.stages == (0x43E | 0x80u); }, "legal hashes first"},
        {{"/ST1", "/ST2", "/ST3", "/ST4", "/ST9"}, [](auto &o) { return o.stages == 0x010; }, "stages off"},
        {{"/ST5", "/ST7", "/ST8"}, [](auto &o) { return o.stages == (0x43E | 0x340u); }, "stages on"},
        {{"/HC1", "/HC5", "/HC4", "/HC32", "/HC6", "/HC7", "/HC8", "/HCC"},
         [](auto &o) { return o.hash_codes == 0xFF; }, "every digest"},
        {{"/SUM"}, [](auto &o) { return o.hash_codes == 0x01; }, "sum"},
        {{"/TEST"}, [](auto &o) {
             // /TEST also sets stage bit 0x40 and rewrites several widths at once: 6, 8 and 11
             // become 0, and 5, 15 and 20 take new values.
             return o.test_mode && (o.stages & 0x40) && o.Width(6) == 0 && o.Width(8) == 0 && o.Width(11) == 0 &&
                    o.Width(5) == 50 && o.Width(15) == 5 && o.Width(20) == 6;
         }, "test mode"},
        {{"/V0"}, [](auto &o) { return o.Width(1) == 0 && o.Width(11) == 0; }, "all widths 0"},
        {{"/VD"}, [](auto &o) { return o.Width(2) == 12 && o.Width(1) == 0 && o.Width(12) == 30; }, "details"},
        {{"/V:M"}, [](auto &o) { return o.Width(112) == 128 && o.Width(1) == kWidestCell; }, "maximum, clamped"},
        {{"/V104=40"}, [](auto &o) { return o.Width(104) == 40; }, "one width"},
        {{"/V1=99999"}, [](auto &o) { return o.Width(1) == kWidestCell; }, "too wide is clamped"},
        {{"/V200=10", "/V5", "/V5="}, [](auto &o) { return o.widths == ListerOptions{}.widths; },
         "changes nothing"},
        {{"/ON"}, [](auto &o) { return o.sort_key == 3; }, "sort by name"},
        {{"/O-S"}, [](auto &o) { return o.sort_key == -6; }, "sort by size descending"},
        {{"/O-104"}, [](auto &o) { return o.sort_key == -104; }, "sort by column descending"},
        {{"/O:12"}, [](auto &o) { return o.sort_key == 12; }, "sort by column"},
        {{"/OG"}, [](auto &o) { return o.group_dirs == 1 && o.sort_key == 0; }, "group"},
        {{"/O-G"}, [](auto &o) { return o.group_dirs == -1; }, "group after"},
        {{"/OX"}, [](auto &o) { return o.sort_key == 0; }, "unknown sort letter clears the key"},
        {{"/AH", "/A-R", "/A:D"}, [](auto &o) {
             // The letter, dash and colon forms each set one attribute: after A, a dash gives
             // MustNot and a letter or colon gives Must.
             return o.attributes.hidden == Tri::Must && o.attributes.read_only == Tri::MustNot &&
                    o.attributes.directory == Tri::Must;
         }, "attributes"},
        {{"/A-N"}, [](auto &o) { return o.attributes.stream == Tri::MustNot; }, "no streams"},
        {{"/FF=4"}, [](auto &o) { return o.details.format == 4; }, "format filter"},
        {{"/FA=2H"}, [](auto &o) { return o.details.accuracy == 2 && o.accuracy_compare == AccuracyCompare::AndHigher; },
         "accuracy and higher"},
        {{"/F:A1L"}, [](auto &o) { return o.details.accuracy == 1 && o.accuracy_compare == AccuracyCompare::AndLower; },
         "accuracy and lower"},
        {{"/FP0S3"}, [](auto &o) { return o.details.platform == 0 && o.details.storage == 3; }, "two groups"},
        {{"/F-C=5"}, [](auto &o) { return o.details.content == -1; }, "one dash switches off"},
        {{"/F-C=-5"}, [](auto &o) { return o.details.content == 5; }, "two dashes do not"},
        {{"/CB1992"}, [](auto &o) { return o.dates.created_before != kBeforeUnset; }, "date bound"},
        {{"/MA1900"}, [](auto &o) { return o.dates.modified_after == kAfterUnset; }, "invalid year leaves it"},
    };
    // A case may hold several tokens; the holds check sees only the settings left after all of
    // them.
    for (const auto &c : cases) {
        const ParsedCommand parsed = Parse(c.args);
        EXPECT_TRUE(c.holds(parsed.options)) << c.what;
        // The streamed message is built only when the expectation fails, which means messages is
        // not empty, so front() has an element.
        EXPECT_TRUE(parsed.messages.empty()) << c.what << ": " << parsed.messages.front();
    }
}

// Each unknown token is named after its prefix character and parsing goes on. "--q" becomes "-q",
// so only one prefix character is taken off, and each of /HC2 and /HC9 gets its own message.
TEST(ListerOptions, UnknownOptionsAreNamedAndParsingGoesOn) {
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> messages;
    } cases[] = {
        {{"/X", "/W"}, {"Unknown parameter: X"}},
        {{"/HC2", "/HC9"}, {"Unknown parameter: HC2", "Unknown parameter: HC9"}},
        {{"/AZH"}, {"Unknown parameter: AZH"}},
        {{"/FZ=3A=2"}, {"Unknown parameter: FZ=3A=2"}},
        {{"/ST"}, {"Unknown parameter: ST"}},
        {{"/GTx"}, {"Unknown parameter: GTx"}},
        {{"--q"}, {"Unknown parameter: -q"}},
    };
    for (const auto &c : cases) {
        const ParsedCommand parsed = Parse(c.args);
        EXPECT_EQ(parsed.messages, c.messages) << c.args.front();
    }
    // The /W after the unknown /X still takes effect.
    EXPECT_TRUE(Parse({"/X", "/W"}).options.wide);
    // The message names the whole token, but the letters after the unknown one are still read:
    // "/AZH" sets hidden and "/FZ=3A=2" sets accuracy 2.
    EXPECT_EQ(Parse({"/AZH"}).options.attributes.hidden, Tri::Must);  // the rest of the option is read
    EXPECT_EQ(Parse({"/FZ=3A=2"}).options.details.accuracy, 2);
}

TEST(ListerOptions, HelpScreensAndPausing) {
    // /? and --help both pick screen 1, and /? also turns pausing on.
    EXPECT_EQ(Options({"/?"}).help_screen, 1);
    EXPECT_EQ(Options({"/?"}).pause, PauseMode::On);
    EXPECT_EQ(Options({"--help"}).help_screen, 1);
    EXPECT_EQ(Options({"/H5"}).help_screen, 5);
    // /-P switches pausing off for good: neither /H7 nor a later /P turns it back on. "--P" has
    // the same effect.
    EXPECT_EQ(Options({"/-P", "/H7"}).pause, PauseMode::SwitchedOff);
    EXPECT_EQ(Options({"/-P", "/P"}).pause, PauseMode::SwitchedOff);
    EXPECT_EQ(Options({"/P"}).pause, PauseMode::On);
    EXPECT_EQ(Options({"--P"}).pause, PauseMode::SwitchedOff);
    // /H1 is not a recognised suffix: the message, then screen 1 without pausing.
    const ParsedCommand h1 = Parse({"/H1"});
    EXPECT_EQ(h1.options.help_screen, 1);
    EXPECT_EQ(h1.options.pause, PauseMode::Off);
    EXPECT_EQ(h1.messages, std::vector<std::string>{"Unknown parameter: H1"});
}

// A token made only of options splits at each slash into several options.
TEST(ListerOptions, SlashesJoinOptionsButNotPaths) {
    EXPECT_TRUE(Options({"/W/P"}).wide);
    EXPECT_EQ(Options({"/W/P"}).pause, PauseMode::On);
    // "/Q" inside a path is never the option Q.
    const ParsedCommand parsed = Parse({"/srv/Q/"}, {"/srv/Q", "/srv"});
    EXPECT_FALSE(parsed.options.version_record_only);
    ASSERT_EQ(parsed.specs.size(), 1u);
    EXPECT_EQ(parsed.specs[0].folder, "/srv/Q");
}

// For CT and R forms that take the rest of the argument, the result is the argument without its
// leading slash, slashes inside kept. When the letters may begin other options, as in /RO/W, /RT/W
// or a CT that is not the first option, the result is nullopt.
TEST(ListerOptions, TextAndReportNamesKeepTheirSlashes) {
    const struct {
        const char *arg;
        std::optional<std::string> whole;
    } cases[] = {
        {"/CTand/or", "CTand/or"},
        {"/ctHttp://x", "ctHttp://x"},
        {"/RT:/tmp/report.txt", "RT:/tmp/report.txt"},
        {"/r:/tmp/report.txt", "r:/tmp/report.txt"},
        {"/RO/W", std::nullopt},   // read-only mode, then wide
        {"/RT/W", std::nullopt},   // a report, then wide
        {"/W/CTx", std::nullopt},  // only a first option takes the rest
        {"/C", std::nullopt},
    };
    for (const auto &c : cases) EXPECT_EQ(WholeArgumentOption(c.arg), c.whole) << c.arg;
}

// 127 characters of text are accepted; 128 produce a fatal text containing "ERROR: ".
TEST(ListerOptions, TooLongTextIsRefused) {
    EXPECT_TRUE(Parse({"/CT" + std::string(127, 'a')}).fatal.empty());
    EXPECT_NE(Parse({"/CT" + std::string(128, 'a')}).fatal.find("ERROR: "), std::string::npos);
}

// A trailing slash, ".", ".." or no argument names a folder listed with "*.*". Without a trailing
// slash, the last part is a pattern in its parent, even when "/data" is a known folder. Semicolons
// split patterns, a repeat differing only in case keeps the first, and "." and ".." steps are
// resolved.
TEST(FileSpecification, FoldersAndPatterns) {
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> folders;
        std::string folder;
        std::vector<std::string> patterns;
    } cases[] = {
        {{}, {}, "/home/u", {"*.*"}},
        {{"."}, {}, "/home/u", {"*.*"}},
        {{".."}, {}, "/home", {"*.*"}},
        {{"docs/"}, {}, "/home/u/docs", {"*.*"}},
        {{"docs"}, {}, "/home/u", {"docs"}},                 // the entry docs itself
        {{"/data/"}, {"/data"}, "/data", {"*.*"}},
        {{"/data"}, {"/data"}, "/", {"data"}},
        {{"/data/*.TXT;*.EXE;*.INI"}, {"/data"}, "/data", {"*.TXT", "*.EXE", "*.INI"}},
        {{"*.TXT;*.txt"}, {}, "/home/u", {"*.TXT"}},
        {{"a.txt", "b.txt", "c.txt"}, {}, "/home/u", {"a.txt", "b.txt", "c.txt"}},  // a shell expansion
        {{"x/./y/../*.c"}, {}, "/home/u/x", {"*.c"}},
        {{"/"}, {"/"}, "/", {"*.*"}},
    };
    // Each case must give exactly one specification; the ASSERT stops the test before specs[0] is
    // read otherwise.
    for (const auto &c : cases) {
        const ParsedCommand parsed = Parse(c.args, c.folders);
        ASSERT_EQ(parsed.specs.size(), 1u);
        EXPECT_EQ(parsed.specs[0].folder, c.folder) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(parsed.specs[0].patterns, c.patterns) << (c.args.empty() ? "" : c.args[0]);
    }
}

// Of the eleven patterns, nine are kept and the message quotes the rest from the tenth, "10;11".
TEST(FileSpecification, TenthPatternIsDroppedWithAMessage) {
    const ParsedCommand parsed = Parse({"1;2;3;4;5;6;7;8;9;10;11"});
    EXPECT_EQ(parsed.specs[0].patterns.size(), 9u);
    EXPECT_EQ(parsed.messages, std::vector<std::string>{"Too many filespecs: 10;11"});
}

TEST(FileSpecification, SeveralFoldersAreListedInTurn) {
    const ParsedCommand parsed = Parse({"a/*.c", "b/", "a/*.h"});
    ASSERT_EQ(parsed.specs.size(), 2u);
    EXPECT_EQ(parsed.specs[0].folder, "/home/u/a");
    EXPECT_EQ(parsed.specs[0].patterns, (std::vector<std::string>{"*.c", "*.h"}));
    EXPECT_EQ(parsed.specs[1].folder, "/home/u/b");
}

// With TZ=UTC, 694224000 is 1992-01-01 00:00:00: 22 years after 1970 with five leap days is 8035
// days of 86400 seconds. The flag picks the last second of the period instead of the first. So
// "1992" with true is 694224000 + 366 × 86400 − 1 = 725846399, and "199202" with true is 60 days
// on, minus one second, because 1992 is a leap year.
TEST(DateBounds, DefaultsCoverTheWholePeriodAsLocalTime) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // After 1992-02-05 means after its end; before 1992 means before its start.
    EXPECT_EQ(ParseDateBound("19920205", true), 697334399);
    EXPECT_EQ(ParseDateBound("1992", false), 694224000);
    EXPECT_EQ(ParseDateBound("1992", true), 725846399);
    EXPECT_EQ(ParseDateBound("199202", true), 699407999);  // the end of February, a leap year
    EXPECT_EQ(ParseDateBound("19920205131215", true), 697295535);
    EXPECT_EQ(ParseDateBound("92", false), 694224000);   // two digits: 1992
    EXPECT_EQ(ParseDateBound("5", false), 1104537600);   // below 70: 2005
    EXPECT_EQ(ParseDateBound("1900", false), std::nullopt);
    EXPECT_EQ(ParseDateBound("199213", false), std::nullopt);  // no month 13
}

// With every path probed as missing, slash-separated paths ending in a slash, a wildcard or a file
// name count as missing paths. Option tokens, a dash-prefixed token and "/W/X" do not.
TEST(ListerOptions, AMissingAbsolutePathIsNotReadAsOptions) {
    const auto tokens_of = [](const std::string &arg) {
        const std::string one[] = {arg};
        return zv::plat::TokenizeCommandLine(one, [](const std::string &) { return PathKind::Missing; });
    };
    for (const char *arg : {"/srv/typo/", "/tmp/x/*.txt", "/data/file.bin"})
        EXPECT_TRUE(IsMissingPath(arg, tokens_of(arg))) << arg;
    for (const char *arg : {"/W/P", "/S", "/O-S", "-tmp/x", "/W/X"}) EXPECT_FALSE(IsMissingPath(arg, tokens_of(arg))) << arg;
}
