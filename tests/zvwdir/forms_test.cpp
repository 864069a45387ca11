// Text forms of the listing: sizes, inch values, cells cut on character
// boundaries, extension rules, the paging routine and the hash database line.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>

#include "tools/zvwdir/columns.h"
#include "tools/zvwdir/hashdb_list.h"
#include "tools/zvwdir/pager.h"
#include "tools/zvwdir/text_forms.h"

using namespace zv::wdir;

TEST(SizeText, FallsBackToKilobytesMegabytesGigabytes) {
    const struct {
        std::uint64_t value;
        int width;
        const char *text;
    } cases[] = {
        {3000000000u, 15, "  3,000,000,000"},
        {3000000000u, 11, "2,929,687KB"},  // whole units, not megabytes and kilobytes mixed
        {3000000000u, 10, "   2,861MB"},
        {3000000000u, 5, "  2GB"},
        {0, 15, "              0"},
        {999, 3, "999"},
        {1000, 5, "1,000"},
        {1000, 4, " 0KB"},
        {1023, 4, " 0KB"},
        {1048576, 7, "1,024KB"},
        {5000000, 7, "4,882KB"},
        {5000000, 6, "   4MB"},
        {5000000000000ull, 17, "5,000,000,000,000"},  // above 4 GiB: no longer wraps
        {5000000000000ull, 7, "4,656GB"},
    };
    // The streamed value and width identify the failing case, since every failure in the loop is
    // reported at the same place.
    for (const auto &c : cases) EXPECT_EQ(SizeText(c.value, c.width), c.text) << c.value << " in " << c.width;
}

// Arguments are hundredths of an inch. A value one hundredth below 3.5, 5.25 or 8 is expected as
// that value, while 2.13 and 2.07 keep both decimals.
TEST(InchText, RoundsToQuartersHalvesAndWholes) {
    EXPECT_EQ(InchText(350), "3.5");
    EXPECT_EQ(InchText(349), "3.5");
    EXPECT_EQ(InchText(524), "5.25");
    EXPECT_EQ(InchText(525), "5.25");
    EXPECT_EQ(InchText(799), "8");
    EXPECT_EQ(InchText(800), "8");
    EXPECT_EQ(InchText(213), "2.13");
    EXPECT_EQ(InchText(207), "2.07");
}

// Widths count characters, not bytes: shorter cells are padded with spaces and longer ones are
// cut.
TEST(Cells, AreCutAndPaddedByCharacters) {
    EXPECT_EQ(FitCell("abc", 5), "abc  ");
    EXPECT_EQ(FitCell("abcdef", 3), "abc");
    EXPECT_EQ(FitCell("", 0), "");
    // "é" is two bytes and one character: never cut inside it.
    EXPECT_EQ(FitCell("\xC3\xA9t\xC3\xA9", 2), "\xC3\xA9t");
    // One two-byte character in width 3 gets two spaces, so the cell is four bytes long but three
    // characters wide.
    EXPECT_EQ(FitCell("\xC3\xA9", 3), "\xC3\xA9  ");
    // Two three-byte characters cut to one keep all three bytes of the first.
    EXPECT_EQ(CutCell("\xE2\x82\xAC\xE2\x82\xAC", 1), "\xE2\x82\xAC");
}

// TZ is set before tzset so that the local time DateText uses is UTC, and the expected texts hold
// on any machine.
TEST(Cells, DatesAreLocalTimeWithTwoOrFourDigitYears) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    EXPECT_EQ(DateText(697295535, true), "02/05/1992 01:12:15PM");
    EXPECT_EQ(DateText(697295535, false), "02/05/92 01:12:15PM");  // the C locale's %x
}

// Case is ignored, '?' takes any one character and 'n' takes only a digit ("Xnn" matches "x01" but
// not "xab"). Lengths must agree, and an empty entry matches nothing, not even an empty extension.
TEST(ExtensionRule, WildcardsAndCase) {
    const struct {
        const char *entry, *ext;
        bool matches;
    } cases[] = {
        {"TXT", "txt", true}, {"TXT", "tx", false}, {"WP?", "wpc", true}, {"Xnn", "x01", true},
        {"Xnn", "xab", false}, {"*", "anything", true}, {"A*", "b", true}, {"", "", false},
        {"?Q?", "aqc", true}, {"TEXT", "TXT", false},
    };
    for (const auto &c : cases) EXPECT_EQ(ExtensionMatches(c.entry, c.ext), c.matches) << c.entry << " " << c.ext;
}

// The 40-character title is followed by 17 spaces, so "[" stands at index 57 and the ten-letter
// name fills 58 to 67. That puts "]" at index 68, with the count right-aligned in the ten places
// after it.
TEST(HashDatabaseLine, NameEndsInTheSixtyNinthPosition) {
    HashDatabaseInfo db{"abcdefghij", std::string(40, 'T'), 1234};
    const std::string line = HashDatabaseLine(db);
    EXPECT_EQ(line, std::string(40, 'T') + std::string(17, ' ') + "[abcdefghij]" + "      1234");
    EXPECT_EQ(line[68], ']');
    // A long title and name are cut so that "]" still stands there.
    HashDatabaseInfo long_one{std::string(50, 'n'), std::string(60, 'T'), 7};
    EXPECT_EQ(HashDatabaseLine(long_one).substr(68, 1), "]");
}

namespace {

// A pager writing to a memory file with scripted keys.
struct ScriptedPager {
    std::deque<int> keys;
    char *buffer = nullptr;
    std::size_t size = 0;
    // Members are built in declaration order, so the memory file exists before pager receives it.
    std::FILE *file = ::open_memstream(&buffer, &size);
    Pager pager;

    // The first callback yields the next key, or no key once the script is spent. The second
    // reports whether the next key is '[' or 'A', which lets Escape, '[', 'A' be read as one arrow
    // key. The true is the flag that the terminal-less test sets to false.
    ScriptedPager(PauseMode mode, int rows, std::deque<int> script)
        : keys(std::move(script)),
          pager(file, mode, rows, true,
                [this]() -> std::optional<int> {
                    if (keys.empty()) return std::nullopt;
                    const int k = keys.front();
                    keys.pop_front();
                    return k;
                },
                [this] { return !keys.empty() && (keys.front() == '[' || keys.front() == 'A'); }) {}
    // Closing finishes the memory stream; only after that is the buffer it grew freed.
    ~ScriptedPager() {
        std::fclose(file);
        std::free(buffer);
    }
    std::string Text() {
        std::fflush(file);
        return std::string(buffer, size);
    }
    int Pauses() {
        const std::string t = Text();
        int n = 0;
        // The ++at steps past each match so the same "PAUSE:" is not counted twice.
        for (std::size_t at = 0; (at = t.find("PAUSE:", at)) != std::string::npos; ++at) ++n;
        return n;
    }
};

}  // namespace

// With 25 rows, 24 lines fill a screen. The prompt is then erased by a carriage return, 60 spaces
// and another carriage return.
TEST(Pager, PausesAfterEachScreenfulAndActsOnTheKey) {
    {
        ScriptedPager p(PauseMode::On, 25, {'c', 'c', 'c'});
        for (int i = 0; i < 50; ++i) p.pager.Line("x");
        EXPECT_EQ(p.Pauses(), 2);  // after 24 lines, then after 24 more
        EXPECT_NE(p.Text().find("PAUSE:             [C]ontinue, [N]onstop, [O]ne line, [Q]uit\r" +
                                std::string(60, ' ') + "\r"),
                  std::string::npos);
    }
    {
        ScriptedPager p(PauseMode::On, 25, {'n'});
        for (int i = 0; i < 200; ++i) p.pager.Line("x");
        EXPECT_EQ(p.Pauses(), 1);  // nonstop
    }
    {
        ScriptedPager p(PauseMode::On, 25, {'o', 'o', 'c'});
        for (int i = 0; i < 27; ++i) p.pager.Line("x");
        EXPECT_EQ(p.Pauses(), 3);  // one line at a time
    }
    {
        // With only 27 lines, a second pause shows the arrow let less than a screenful through,
        // and the Escape before '[' was not taken as quit.
        ScriptedPager p(PauseMode::On, 25, {0x1B, '[', 'A', 'c'});
        for (int i = 0; i < 27; ++i) p.pager.Line("x");
        EXPECT_EQ(p.Pauses(), 2);  // an arrow key goes on and pauses again
    }
    // 'q', 'Q' and a lone Escape, with no '[' behind it, each make Line throw UserQuit out of the
    // loop.
    for (int quit : {int{'q'}, int{'Q'}, 0x1B}) {
        ScriptedPager p(PauseMode::On, 25, {quit});
        EXPECT_THROW(
            for (int i = 0; i < 30; ++i) p.pager.Line("x"), UserQuit);
    }
    {
        ScriptedPager p(PauseMode::SwitchedOff, 25, {});
        for (int i = 0; i < 100; ++i) p.pager.Line("x");
        EXPECT_EQ(p.Pauses(), 0);
    }
    {
        // The single counted pause shows the prompt is written before the failed read.
        ScriptedPager p(PauseMode::On, 25, {});  // no key can be read: go on without pausing
        for (int i = 0; i < 100; ++i) p.pager.Line("x");
        EXPECT_EQ(p.Pauses(), 1);
    }
}

TEST(Pager, NeverPausesWithoutATerminal) {
    char *buffer = nullptr;
    std::size_t size = 0;
    std::FILE *file = ::open_memstream(&buffer, &size);
    {
        // A 'c' is always ready, yet with the terminal flag false no prompt may appear. The inner
        // scope ends the pager before its file is closed.
        Pager pager(file, PauseMode::On, 25, false, [] { return std::optional<int>('c'); }, [] { return false; });
        for (int i = 0; i < 100; ++i) pager.Line("x");
    }
    std::fclose(file);
    EXPECT_EQ(std::string(buffer, size), [] {
        std::string s;
        for (int i = 0; i < 100; ++i) s += "x\n";
        return s;
    }());
    std::free(buffer);
}
