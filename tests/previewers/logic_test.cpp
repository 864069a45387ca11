// The pure parts of the previewers: hexadecimal lines and layout, the
// scroll-bar mapping of 64-bit line numbers, the text extractor and the
// plain reader's cut.
#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "previewers/common/display_text.h"
#include "previewers/zvbvd/bvd_counts.h"
#include "previewers/zvhex/hex_layout.h"
#include "previewers/zvtext/text_extractor.h"

namespace {

using namespace zv;

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(HexLines, LinesAsDrawn) {
    struct Case {
        const char *what;
        uint64_t offset;
        std::string bytes;
        int perLine;
        std::string line;
    };
    const std::string sp38(38, ' ');
    const std::vector<Case> cases = {
        {"full line of 16: marks after the eighth pair and character only", 0, "ABCDEFGHIJKLMNOP", 16,
         "0x000000  41 42 43 44 45 46 47 48-49 4A 4B 4C 4D 4E 4F 50  ABCDEFGH-IJKLMNOP"},
        {"second line of a 20-byte file: padded, no mark after the last byte", 16, "QRST", 16,
         "0x000010  51 52 53 54" + sp38 + "QRST" + std::string(12, ' ')},
        {"eight bytes: no mark when nothing follows the group", 0, "12345678", 16,
         "0x000000  31 32 33 34 35 36 37 38" + std::string(26, ' ') + "12345678" + std::string(8, ' ')},
        {"0x7F-0x9F and control bytes are spaces, 0xA0-0xFF themselves", 0x20,
         std::string("\x7E\x7F\x80\x9F\xA0\xFF\x1F\x20", 8), 8,
         "0x000020  7E 7F 80 9F A0 FF 1F 20  ~   \xA0\xFF  "},
        {"16 MiB offset takes seven digits", 0x1000000, "A", 8,
         "0x1000000  41" + std::string(23, ' ') + "A" + std::string(7, ' ')},
        {"offset past 4 GiB", 0x13FFFFFF0ull, "Z", 8,
         "0x13FFFFFF0  5A" + std::string(23, ' ') + "Z" + std::string(7, ' ')},
        {"three groups", 0, "ABCDEFGHIJKLMNOPQRSTUVWX", 24,
         "0x000000  41 42 43 44 45 46 47 48-49 4A 4B 4C 4D 4E 4F 50-51 52 53 54 55 56 57 58  "
         "ABCDEFGH-IJKLMNOP-QRSTUVWX"},
    };
    for (const auto &c : cases) {
        const auto bytes = Bytes(c.bytes);
        EXPECT_EQ(hex::BuildLine(c.offset, bytes, c.perLine), c.line) << c.what;
    }
}

TEST(HexLines, LayoutKeepsOneToFifteenGroups) {
    struct Case {
        int width, height, charWidth, lineHeight;
        uint64_t size;
        int lines, perLine;
        uint64_t total;
    };
    const std::vector<Case> cases = {
        {1000, 160, 8, 16, 20, 10, 24, 1},          // (125 - 11) / 38 = 3 groups
        {700, 160, 8, 16, 20, 10, 16, 2},           // (87 - 11) / 38 = 2 groups
        {100, 50, 8, 16, 100, 3, 8, 13},            // narrower than one group: still one
        {20000, 50, 8, 16, 1000, 3, 120, 9},        // wider than fifteen groups: fifteen
        {0, 0, 8, 16, 0, 0, 8, 0},                  // no room, empty file
        {600, 300, 0, 0, 5, 0, 8, 1},               // no font metrics at all
        {1000, 160, 8, 16, 5ull << 30, 10, 24, (5ull << 30) / 24 + 1},
    };
    for (const auto &c : cases) {
        const auto layout = hex::ComputeLayout(c.width, c.height, c.charWidth, c.lineHeight, c.size);
        EXPECT_EQ(layout.linesPerPage, c.lines) << c.width;
        EXPECT_EQ(layout.bytesPerLine, c.perLine) << c.width;
        EXPECT_EQ(layout.totalLines, c.total) << c.width;
    }
}

TEST(HexLines, ScrollBarReachesEveryLineOfHugeFiles) {
    hex::ScrollMap small{1000};
    EXPECT_EQ(small.barMax(), 1000);
    EXPECT_EQ(small.FromBar(700), 700u);
    EXPECT_EQ(small.ToBar(700), 700);

    // A 5 GiB file at 16 bytes a line fits an int; far bigger files scale.
    hex::ScrollMap five{(5ull << 30) / 16 - 10};
    EXPECT_EQ(five.FromBar(five.barMax()), five.maxTop);
    hex::ScrollMap huge{1ull << 40};
    EXPECT_EQ(huge.barMax(), INT_MAX);
    EXPECT_EQ(huge.FromBar(INT_MAX), huge.maxTop);
    EXPECT_EQ(huge.ToBar(huge.maxTop), INT_MAX);
    EXPECT_EQ(huge.FromBar(0), 0u);
    EXPECT_LT(huge.FromBar(INT_MAX / 2), huge.FromBar(INT_MAX / 2 + 1));
    EXPECT_EQ(huge.ToBar(huge.FromBar(12345)), 12345);
}

TEST(TextExtractor, RunsOfReadableText) {
    struct Case {
        const char *what;
        std::string bytes;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"a run ended by a zero byte", std::string("Hello, world\0", 13), "Hello, world\r\n"},
        {"three letters are too few", std::string("\0xyz\0", 5), ""},
        {"y counts as a vowel", std::string("\0rhythm\0", 8), "rhythm\r\n"},
        {"digits without a vowel", std::string("\0" "12345\0", 7), ""},
        {"punctuation and spaces are not counted", std::string("\0a b-c.d\0", 9), ""},
        {"bytes from 0x80 end a run", "Hello world\x80", "Hello world\r\n"},
        {"two runs, one line each", std::string("\0first line\0\0second\0", 20), "first line\r\nsecond\r\n"},
        {"the last run stays, however short", std::string("\0Hello there\0ab", 15), "Hello there\r\nab"},
        {"a tab before any text leaves nothing", "\tHello", "Hello"},
        {"a tab inside a run is kept", std::string("Hello\tworld\0", 12), "Hello\tworld\r\n"},
        {"a run across a block boundary", std::string(1020, '\0') + "Wonderful" + std::string(1, '\0'),
         "Wonderful\r\n"},
        {"nothing readable", std::string(3000, '\xFF'), ""},
        {"empty file", "", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(text::ExtractText(c.bytes), c.text) << c.what;
}

TEST(TextExtractor, StopsWhenTheTextIsFull) {
    std::string words;
    while (words.size() < 200000) words += "Readable words ";
    const std::string text = text::ExtractText(words);
    EXPECT_EQ(text.size(), text::kExtractLimit);
    // Full between a run's CR and LF: the LF is left out.
    std::string runs;
    const std::string run = std::string("Vowels") + '\0';  // 8 bytes of text each: "Vowels\r\n"
    while (runs.size() < 100000) runs += run;
    const std::string cut = text::ExtractText(std::string(2, 'x') + '\0' + runs);
    EXPECT_LE(cut.size(), text::kExtractLimit);
    EXPECT_NE(cut.find("Vowels\r\n"), std::string::npos);
}

TEST(PlainText, CutAtZeroByteLimitAndCharacter) {
    EXPECT_EQ(text::PlainText(std::string("abc\0def", 7)), "abc");
    EXPECT_EQ(text::PlainText(std::string(100000, 'a')).size(), 64399u);
    // A two-byte character across the limit is left out whole.
    std::string split(64398, 'a');
    split += "\xC3\xA9tail";
    EXPECT_EQ(text::PlainText(split).size(), 64398u);
    std::string fits(64397, 'a');
    fits += "\xC3\xA9tail";
    EXPECT_EQ(text::PlainText(fits).size(), 64399u);
}

TEST(PlainText, Utf8AndWindows1252) {
    EXPECT_EQ(preview::DecodeFileText("caf\xC3\xA9"), QString::fromUtf8("café"));
    EXPECT_EQ(preview::DecodeFileText("\x80\xE9 \x93q\x94"), QString::fromUtf8("€é “q”"));
    // An overlong form and a lone continuation byte are not UTF-8.
    EXPECT_EQ(preview::DecodeFileText("\xC0\xAF\xA9"), QString::fromUtf8("À¯©"));
    EXPECT_EQ(preview::DecodeFileText("\xF0\x9F\x98\x80"), QString::fromUtf8("😀"));
}

}  // namespace

namespace {

TEST(ByteDistribution, HeightsOnTheLogScale) {
    using zv::bvd::Counts;
    struct Case {
        const char *what;
        std::string bytes;
        std::vector<std::pair<int, int>> values;  // value, height
        std::vector<std::pair<int, int>> groups;
        std::vector<std::pair<int, int>> means;
    };
    std::string everyByte;
    for (int i = 0; i < 256; ++i) everyByte += static_cast<char>(i);
    const std::vector<Case> cases = {
        {"empty file", "", {{0, 0}, {255, 0}}, {{0, 0}}, {{0, 0}}},
        {"1,000 zero bytes", std::string(1000, '\0'), {{0, 255}, {1, 0}, {255, 0}}, {{0, 255}, {1, 0}}, {{0, 32}, {1, 0}}},
        {"every value once", everyByte, {{0, 1}, {127, 1}, {255, 1}}, {{0, 255}, {31, 255}}, {{0, 1}, {31, 1}}},
        {"one in e^2", std::string(7, 'A') + "B", {{'A', 255}, {'B', 1}}, {{8, 255}}, {{8, 32}}},
    };
    for (const auto &c : cases) {
        Counts counts;
        EXPECT_TRUE(zv::bvd::CountBytes(counts, std::span<const uint8_t>(
                                                    reinterpret_cast<const uint8_t *>(c.bytes.data()), c.bytes.size())));
        const auto h = zv::bvd::ComputeHeights(counts);
        for (auto [i, v] : c.values) EXPECT_EQ(h.values[i], v) << c.what << " value " << i;
        for (auto [i, v] : c.groups) EXPECT_EQ(h.groups[i], v) << c.what << " group " << i;
        for (auto [i, v] : c.means) EXPECT_EQ(h.means[i], v) << c.what << " mean " << i;
    }
    // ln 2 / ln 8 * 255 = 85
    Counts counts;
    counts.values['a'] = 8;
    counts.values['b'] = 2;
    EXPECT_EQ(zv::bvd::ComputeHeights(counts).values['b'], 85);
}

TEST(ByteDistribution, CountersStopAtTheirLimit) {
    zv::bvd::Counts counts;
    counts.values[5] = zv::bvd::kCounterLimit - 1;
    counts.groups[0] = zv::bvd::kCounterLimit - 2;
    const uint8_t bytes[] = {1, 5, 7, 7};
    EXPECT_FALSE(zv::bvd::CountBytes(counts, bytes));  // value 5 reached the limit
    EXPECT_EQ(counts.values[7], 0u);
    EXPECT_EQ(counts.groups[0], zv::bvd::kCounterLimit);
    EXPECT_TRUE(counts.groupsFull);
}

TEST(ByteDistribution, Geometry) {
    struct Case { int width, height, text, bar, step, graph; };
    for (const Case c : std::vector<Case>{{2056, 300, 16, 8, 1, 256}, {2063, 100, 16, 8, 4, 64},
                                          {200, 150, 16, 1, 2, 128}, {264, 21, 16, 1, 1, 256}}) {
        const auto g = zv::bvd::ComputeGeometry(c.width, c.height, c.text);
        EXPECT_EQ(g.barWidth, c.bar) << c.width;
        EXPECT_EQ(g.step, c.step) << c.height;
        EXPECT_EQ(g.height, c.graph) << c.height;
    }
}

}  // namespace
