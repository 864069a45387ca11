// The pure parts of the previewers: hexadecimal lines and layout, the
// scroll-bar mapping of 64-bit line numbers, the text extractor and the
// plain reader's cut.
#include <gtest/gtest.h>

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "previewers/common/display_text.h"
#include "previewers/zvbvd/bvd_counts.h"
#include "previewers/zvhex/hex_layout.h"
#include "previewers/zvtext/text_extractor.h"

namespace {

using namespace zv;

// Copies the characters of s as unsigned bytes, so bytes above 0x7F keep their values.
std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// The cases pin down this layout: "0x" and at least six upper-case hex digits, more when the
// offset needs them; two spaces; the bytes as pairs, with '-' between groups of eight only where a
// byte follows; two spaces; the characters, again with '-' between groups. A short last line is
// padded to the width of a full one in both columns.
TEST(HexLines, LinesAsDrawn) {
    struct Case {
        const char *what;
        uint64_t offset;
        std::string bytes;
        int perLine;
        std::string line;
    };
    // A full 16-byte hex column is 47 characters. Four bytes take 11, leaving 36, and the two
    // separating spaces make 38.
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
    // In the character column, control bytes and 0x7F to 0x9F come out as spaces, while 0xA0 to
    // 0xFF are copied as they are.
    for (const auto &c : cases) {
        const auto bytes = Bytes(c.bytes);
        EXPECT_EQ(hex::BuildLine(c.offset, bytes, c.perLine), c.line) << c.what;
    }
}

// The expected values agree with this: groups = (width / charWidth − 11) / 38, kept within 1 to
// 15, with eight bytes per group. Lines per page = height / lineHeight, and totalLines = size /
// bytesPerLine rounded up. For 20000 / 8 = 2500 characters the groups stay at 15, giving 120 bytes
// a line, and 1000 bytes need 9 lines since 8 × 120 = 960.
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

// Up to INT_MAX the bar maps one to one onto top lines. Beyond that, bar positions spread over
// 0..maxTop, with both ends exact and order kept.
TEST(HexLines, ScrollBarReachesEveryLineOfHugeFiles) {
    hex::ScrollMap small{1000};
    EXPECT_EQ(small.barMax(), 1000);
    EXPECT_EQ(small.FromBar(700), 700u);
    EXPECT_EQ(small.ToBar(700), 700);

    // A 5 GiB file at 16 bytes a line fits an int; far bigger files scale.
    hex::ScrollMap five{(5ull << 30) / 16 - 10};
    // (5 << 30) / 16 − 10 is 335,544,310, under INT_MAX, so the map stays one to one and the top
    // of the bar gives maxTop.
    EXPECT_EQ(five.FromBar(five.barMax()), five.maxTop);
    // 2^40 lines exceed INT_MAX, so the bar tops out at INT_MAX and each bar step covers about 512
    // lines.
    hex::ScrollMap huge{1ull << 40};
    EXPECT_EQ(huge.barMax(), INT_MAX);
    EXPECT_EQ(huge.FromBar(INT_MAX), huge.maxTop);
    EXPECT_EQ(huge.ToBar(huge.maxTop), INT_MAX);
    EXPECT_EQ(huge.FromBar(0), 0u);
    EXPECT_LT(huge.FromBar(INT_MAX / 2), huge.FromBar(INT_MAX / 2 + 1));
    // A bar position survives the round trip through a line number and back, as 12345 does here.
    EXPECT_EQ(huge.ToBar(huge.FromBar(12345)), 12345);
}

// A run of printable bytes ends at a zero byte or any byte from 0x80. It is kept only if it looks
// like words: three letters are too few, digits need a vowel (y counts as one), and spaces and
// punctuation add nothing. Each kept run gets CRLF. The run still open at the end is kept whatever
// its length, without CRLF. A tab inside a run stays, but one before any text is dropped.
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
    // The block-boundary case checks that a run split between two of the extractor's reads still
    // comes out whole.
    for (const auto &c : cases) EXPECT_EQ(text::ExtractText(c.bytes), c.text) << c.what;
}

TEST(TextExtractor, StopsWhenTheTextIsFull) {
    std::string words;
    while (words.size() < 200000) words += "Readable words ";
    // Words without a zero byte form one long run, and the output is cut at exactly kExtractLimit.
    const std::string text = text::ExtractText(words);
    EXPECT_EQ(text.size(), text::kExtractLimit);
    // Full between a run's CR and LF: the LF is left out.
    std::string runs;
    const std::string run = std::string("Vowels") + '\0';  // 8 bytes of text each: "Vowels\r\n"
    while (runs.size() < 100000) runs += run;
    // The leading "xx" run is too short and not last, so it leaves nothing. What follows is whole
    // "Vowels\r\n" runs up to the limit and never over it.
    const std::string cut = text::ExtractText(std::string(2, 'x') + '\0' + runs);
    EXPECT_LE(cut.size(), text::kExtractLimit);
    EXPECT_NE(cut.find("Vowels\r\n"), std::string::npos);
}

// PlainText stops at the first zero byte and at 64399 bytes, backing off so that a UTF-8 character
// is never split.
TEST(PlainText, CutAtZeroByteLimitAndCharacter) {
    EXPECT_EQ(text::PlainText(std::string("abc\0def", 7)), "abc");
    EXPECT_EQ(text::PlainText(std::string(100000, 'a')).size(), 64399u);
    // A two-byte character across the limit is left out whole.
    std::string split(64398, 'a');
    split += "\xC3\xA9tail";
    // 64398 'a' plus the two-byte é would end at 64400, one past the limit, so é and everything
    // after it go, leaving 64398.
    EXPECT_EQ(text::PlainText(split).size(), 64398u);
    std::string fits(64397, 'a');
    fits += "\xC3\xA9tail";
    // With one 'a' fewer, é ends exactly at 64399 and fits; the limit then cuts off "tail".
    EXPECT_EQ(text::PlainText(fits).size(), 64399u);
}

// Valid UTF-8 decodes as UTF-8. Anything else decodes byte by byte as Windows-1252, where 0x80 is
// the euro sign and 0x93 and 0x94 are curly quotes.
TEST(PlainText, Utf8AndWindows1252) {
    EXPECT_EQ(preview::DecodeFileText("caf\xC3\xA9"), QString::fromUtf8("café"));
    EXPECT_EQ(preview::DecodeFileText("\x80\xE9 \x93q\x94"), QString::fromUtf8("€é “q”"));
    // An overlong form and a lone continuation byte are not UTF-8.
    EXPECT_EQ(preview::DecodeFileText("\xC0\xAF\xA9"), QString::fromUtf8("À¯©"));
    // A four-byte sequence is one character outside the Basic Multilingual Plane, held in QString
    // as a surrogate pair.
    EXPECT_EQ(preview::DecodeFileText("\xF0\x9F\x98\x80"), QString::fromUtf8("😀"));
}

}  // namespace

namespace {

// values has one height per byte value, groups one per eight values ('A' = 65 falls in group 8),
// and means the average of a group's eight value heights, rounded. Heights follow ln(count) /
// ln(largest count) × 255. For 1000 zero bytes, group 0's mean is 255 / 8 = 31.9, so 32.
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
        // In "one in e^2" the count 1 gives ln 1 = 0, yet the height is 1, so a byte that occurs
        // always shows. An empty file leaves every height at 0.
        const auto h = zv::bvd::ComputeHeights(counts);
        for (auto [i, v] : c.values) EXPECT_EQ(h.values[i], v) << c.what << " value " << i;
        for (auto [i, v] : c.groups) EXPECT_EQ(h.groups[i], v) << c.what << " group " << i;
        for (auto [i, v] : c.means) EXPECT_EQ(h.means[i], v) << c.what << " mean " << i;
    }
    // ln 2 / ln 8 * 255 = 85
    Counts counts;
    // Counts are set by hand without CountBytes; the largest count, 8, is the top of the scale.
    counts.values['a'] = 8;
    counts.values['b'] = 2;
    EXPECT_EQ(zv::bvd::ComputeHeights(counts).values['b'], 85);
}

// CountBytes stops at the byte whose counter reaches kCounterLimit and returns false, so later
// bytes are not counted. Bytes 1 and 5 both add to group 0, taking it from limit − 2 to the limit,
// and the two 7s are never counted.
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

// The lower the pane, the larger the step, and the graph height times the step is 256 in each case
// here. Widths 2056 and 2063 both give 8-pixel bars, while narrow panes still get 1.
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

#include <cstring>
#include <ctime>

#include "previewers/zvdetail/background_table.h"
#include "previewers/zvdetail/report.h"

namespace {

using zv::detail::AppendWrapped;

// Runs AppendWrapped on an empty string, so each case sees only its own output.
std::string Wrapped(std::string_view text, std::size_t width, int indent) {
    std::string out;
    AppendWrapped(out, text, width, indent);
    return out;
}

// Each output line ends in CRLF. The first line gets one tab and later ones get indent tabs. A
// line breaks at its last space within width characters, tabs not counted: "The quick ... while
// the" is 53 characters, and " cat" would make 57, over 55.
TEST(DetailsReport, Wrapping) {
    struct Case {
        const char *what;
        std::string text;
        std::size_t width;
        int indent;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"short text: one tab", "Short", 55, 1, "\tShort\r\n"},
        {"empty text: nothing", "", 55, 1, ""},
        {"cut at the last space, later lines after one tab",
         "The quick brown fox jumps over the lazy dog while the cat watches from the warm windowsill and the "
         "bird sings in the tree",
         55, 1,
         "\tThe quick brown fox jumps over the lazy dog while the\r\n\tcat watches from the warm windowsill and "
         "the bird\r\n\tsings in the tree\r\n"},
        {"two tabs of indent after the first line", "Annual report of the evidence locker, second edition", 40, 2,
         "\tAnnual report of the evidence locker,\r\n\t\tsecond edition\r\n"},
        {"a word longer than the width is cut at the width", std::string(60, 'x'), 55, 1,
         "\t" + std::string(55, 'x') + "\r\n\t" + std::string(5, 'x') + "\r\n"},
        {"line breaks of the text start new lines", "first\r\nsecond", 55, 1, "\tfirst\r\n\tsecond\r\n"},
        {"leading spaces of a line go", "one  two", 3, 1, "\tone\r\n\ttwo\r\n"},
    };
    for (const auto &c : cases) EXPECT_EQ(Wrapped(c.text, c.width, c.indent), c.out) << c.what;
}

// text answers by table and index. describe fills a FormatDescription and succeeds for formats 0
// to 4, with fields set only for 4. The report names platforms from indices 6 and 15 of table 3
// for bits 5 and 14, so bit n reads as index n + 1.
zv::detail::EngineQueries FakeEngine() {
    zv::detail::EngineQueries e;
    e.text = [](int32_t table, int32_t index) {
        if (table == 4 && index == 1) return std::string("Title");
        if (table == 3) return std::string(index == 6 ? "MS Windows" : index == 15 ? "Linux" : "Other");
        if (table == 2) return std::string("Compressed");
        if (table == 1) return std::string("Image");
        return std::string("?");
    };
    e.describe = [](int32_t format, FormatDescription &d) {
        // Zeroing the whole struct leaves every string empty and every count 0 for formats other
        // than 4.
        std::memset(&d, 0, sizeof d);
        if (format == 4) {
            std::strcpy(d.Extensions[0].szExt, "GIF");
            std::strcpy(d.Extensions[1].szExt, "GFA");
            std::strcpy(d.MimeTypes[0].szMime, "image/gif");
            d.nPlatforms = (1 << 5) | (1 << 14);
            d.nStorage = 1 << 2;
            d.nContent = 1;
            d.nBestAccuracy = 3;
        }
        return format >= 0 && format < 5;
    };
    return e;
}

class DetailsReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        rec_ = std::make_unique<FileIdRecord>();
        // The record is zeroed, so unset strings are empty and unset numbers are 0, which the
        // report treats as unknown.
        std::memset(rec_.get(), 0, sizeof *rec_);
    }
    std::unique_ptr<FileIdRecord> rec_;
};

// Filename is the name, '.', and the extension. There is no DOS Name line, because the short name
// matches it. Created 0 gives no line, and the Modified line then starts with a tab and no Date:
// label. An access time 100 seconds later shows 1 min 40 s later. R takes the third of five
// attribute places, and accuracy 0 reads Unidentified. Format 0's note is wrapped at 55 with one
// tab, and non-printable header bytes show as '.'.
TEST_F(DetailsReportTest, UnidentifiedTenByteFile) {
    FileIdRecord &r = *rec_;
    std::strcpy(r.szName, "README");
    std::strcpy(r.szExt, "TXT");
    std::strcpy(r.szShortName, "README.TXT");  // the same: no "DOS Name:" line
    std::strcpy(r.szPath, "/evidence/");
    r.dwFileSize = 10;
    r.dwCreated = 0;  // unknown: no line
    r.dwModified = 1700000000;
    r.dwAccessed = 1700000100;
    r.dwAttributes = ZV_ATTR_READONLY;
    std::memcpy(r.abHeader, "Hello\0\aab\xFF", 10);
    r.dwHeaderBytes = 10;
    EXPECT_EQ(zv::detail::FileReport(r, FakeEngine()),
              "\t\tPROPERTIES\r\n\r\n"
              "Filename:\tREADME.TXT\r\n"
              "Location:\t/evidence/\r\n"
              "Size:\t10 bytes\r\n"
              "\tModified:\t11/14/2023 10:13:20PM\r\n"
              "\tAccessed:\t11/14/2023 10:15:00PM\r\n"
              "Attributes:\t  R  \r\n\r\n"
              "\t\tDETAILS\r\n\r\n"
              "Accuracy:\tUnidentified\r\n\r\n"
              "Best Accuracy:\tUnidentified\r\n\r\n"
              "\t\tBACKGROUND\r\n\r\n"
              "Notes:\tThis is a file type that is either too unstructured to\r\n"
              "\tbe recognized or it has not yet been added to Varnix.\r\n\r\n"
              "\r\n\t\tTECHNICAL DETAILS\r\n"
              "\r\nASCII Header:\tHello..ab.\r\n"
              "Hex. Header:\t48 65 6C 6C 6F 00 07 61 62 FF \r\n\t\r\n"
              "\r\nDescription #:\t0\r\n"
              "\r\nOpenError:\t0");
}

// Only the start and the end are compared, since background texts for format 4 come in between. An
// empty short name differs from the full name, so DOS Name appears with nothing after it. A, H and
// S take the first, second and fifth attribute places. The title wraps at 40 with two tabs, as in
// the Wrapping case, and the hex header shows 16 bytes to a line.
TEST_F(DetailsReportTest, IdentifiedFileWithSummaryMetadataAndBackground) {
    FileIdRecord &r = *rec_;
    std::strcpy(r.szName, "holiday picture");
    std::strcpy(r.szExt, "gif");
    std::strcpy(r.szPath, "/media/");
    r.dwFileSize = 4096;
    r.dwCreated = 1700000000;
    r.dwAttributes = ZV_ATTR_ARCHIVE | ZV_ATTR_HIDDEN | ZV_ATTR_SYSTEM;
    r.nFormat = 4;
    std::strcpy(r.szDescription, "Graphics Interchange Format");
    std::strcpy(r.szSummary,
                "The quick brown fox jumps over the lazy dog while the cat watches from the warm windowsill and "
                "the bird sings in the tree");
    r.nAccuracy = 3;
    r.TextFields[0].nKind = 1;
    std::strcpy(r.TextFields[0].szText, "Annual report of the evidence locker, second edition");
    for (int i = 0; i < 20; ++i) r.abHeader[i] = static_cast<uint8_t>('A' + i);
    r.dwHeaderBytes = 20;
    // dwLastError comes out as the OpenError value at the very end.
    r.dwLastError = 13;
    const std::string report = zv::detail::FileReport(r, FakeEngine());
    const std::string expectedStart =
        "\t\tPROPERTIES\r\n\r\n"
        "Filename:\tholiday picture.gif\r\n"
        "DOS Name:\t\r\n"
        "Location:\t/media/\r\n"
        "Size:\t4096 bytes\r\n"
        "Date:\tCreated:\t11/14/2023 10:13:20PM\r\n"
        "Attributes:\tAH  S\r\n\r\n"
        "\t\tDETAILS\r\n\r\n"
        "Description:\tGraphics Interchange Format\r\n"
        "Details:\tThe quick brown fox jumps over the lazy dog while the\r\n"
        "\tcat watches from the warm windowsill and the bird\r\n"
        "\tsings in the tree\r\n"
        "Accuracy:\tHIGH\r\n\r\n"
        "Extensions:\t.GIF .GFA\r\n"
        "MIME:\timage/gif\r\n"
        "Platforms:\tMS Windows, Linux\r\n"
        "Storage:\tCompressed\r\n"
        "Content:\tImage\r\n"
        "Best Accuracy:\tHIGH\r\n\r\n"
        "Text Values:\tTitle:\tAnnual report of the evidence locker,\r\n"
        "\t\tsecond edition\r\n\r\n"
        "\t\tBACKGROUND\r\n\r\n"
        "Originator:\tCompuServe\r\n";
    EXPECT_EQ(report.substr(0, expectedStart.size()), expectedStart);
    const std::string expectedEnd =
        "\r\n\t\tTECHNICAL DETAILS\r\n"
        "\r\nASCII Header:\tABCDEFGHIJKLMNOPQRST\r\n"
        "Hex. Header:\t41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 \r\n\t51 52 53 54 \r\n"
        "\r\nDescription #:\t4\r\n"
        "\r\nOpenError:\t13";
    ASSERT_GE(report.size(), expectedEnd.size());
    EXPECT_EQ(report.substr(report.size() - expectedEnd.size()), expectedEnd);
}

// FormatReport gives only the format's fields, each followed by a blank line, with no section
// headings. When describe fails, whether for −1 or for 4877, which is above 4, the report is the
// single error line.
TEST_F(DetailsReportTest, FormatReportAndItsFailures) {
    const std::string report = zv::detail::FormatReport(4, FakeEngine());
    EXPECT_TRUE(report.starts_with("Extensions:\t.GIF .GFA\r\n\r\nMIME:\timage/gif\r\n\r\nPlatforms:\tMS Windows, "
                                   "Linux\r\n\r\nStorage:\tCompressed\r\n\r\nContent:\tImage\r\n\r\nBest Accuracy:"
                                   "\tHIGH\r\n\r\nOriginator:\tCompuServe\r\n\r\nNotes:\t"))
        << report;
    EXPECT_EQ(report.find("BACKGROUND"), std::string::npos);
    EXPECT_EQ(report.find("PROPERTIES"), std::string::npos);
    // A format the table cannot describe; one without any background.
    EXPECT_EQ(zv::detail::FormatReport(-1, FakeEngine()),
              "\r\nERROR: The ZVEngine.ZVD Descriptions database file is missing!\r\n");
    EXPECT_EQ(zv::detail::FormatReport(4877, FakeEngine()),
              "\r\nERROR: The ZVEngine.ZVD Descriptions database file is missing!\r\n");
}

TEST_F(DetailsReportTest, FullRecordStaysWithinTheBuffer) {
    FileIdRecord &r = *rec_;
    // Every string field is filled to one byte short of its size, so its terminating zero stays.
    std::memset(r.szName, 0xC3, sizeof r.szName - 1);  // not text, as long as it goes
    std::memset(r.szPath, 'p', sizeof r.szPath - 1);
    r.nFormat = 4;
    std::memset(r.szSummary, 's', sizeof r.szSummary - 1);
    for (auto &field : r.TextFields) {
        field.nKind = 1;
        for (std::size_t i = 0; i + 1 < sizeof field.szText; ++i) field.szText[i] = static_cast<char>(i % 7 ? 'w' : ' ');
    }
    r.dwHeaderBytes = 1000;  // more than the header holds: 32 are shown
    const std::string report = zv::detail::FileReport(r, FakeEngine());
    // The header is capped at 32 bytes whatever dwHeaderBytes says. All 32 show as '.', because
    // the zeroed header holds only zero bytes.
    EXPECT_NE(report.find("\r\nASCII Header:\t" + std::string(32, '.') + "\r\n"), std::string::npos);
    EXPECT_LE(zv::detail::FitReport(report).size(), zv::detail::kReportLimit);
    // A report beyond the buffer is cut whole characters short.
    std::string huge(zv::detail::kReportLimit - 1, 'a');
    huge += "\xC3\xA9\xC3\xA9";
    // kReportLimit − 1 letters followed by é would end at kReportLimit + 1, so the first é goes
    // whole and the cut lands at kReportLimit − 1 rather than inside it.
    EXPECT_EQ(zv::detail::FitReport(huge).size(), zv::detail::kReportLimit - 1);
}

// Rows must be strictly ascending by format, and each text must be shorter than its column's
// buffer (64, 512, 256, 256, 256 and 512 bytes) so that its terminating zero fits. FindBackground
// returns null below 0 and at kBackgroundFormatCount.
TEST(DetailsBackground, TableFromTheSameSourceAsTheEngine) {
    // Format 0 carries only its note; rows are in order and within bounds.
    const auto *zero = zv::detail::FindBackground(0);
    ASSERT_NE(zero, nullptr);
    EXPECT_STREQ(zero->texts[1], "This is a file type that is either too unstructured to be recognized or it has "
                                 "not yet been added to Varnix.");
    EXPECT_STREQ(zero->texts[0], "");
    EXPECT_EQ(zv::detail::FindBackground(-1), nullptr);
    EXPECT_EQ(zv::detail::FindBackground(zv::detail::kBackgroundFormatCount), nullptr);
    EXPECT_GE(zv::detail::kBackgroundFormatCount, 4877);
    const std::size_t sizes[] = {64, 512, 256, 256, 256, 512};
    for (std::size_t i = 0; i < zv::detail::kBackgroundRowCount; ++i) {
        const auto &row = zv::detail::kBackgroundRows[i];
        if (i > 0) EXPECT_LT(zv::detail::kBackgroundRows[i - 1].format, row.format);
        for (int k = 0; k < 6; ++k) EXPECT_LT(std::strlen(row.texts[k]), sizes[k]) << row.format;
    }
}

}  // namespace

#include "previewers/zvmm/mm_fit.h"

namespace {

// The rectangles agree with a 2-pixel margin on each side and a 24-pixel bar under the picture. In
// 400 by 300, (300 − 4 − 24) / 480 gives 56 %, so 640 × 480 becomes 358 × 268, or 358 × 292 with
// the bar, centred at (21, 4). The 320 × 240 case stays at 100 %.
TEST(MultimediaFit, ZoomAndCentre) {
    struct Case {
        const char *what;
        QSize pane, source;
        std::optional<int> zoom;
        QRect player;
    };
    const std::vector<Case> cases = {
        {"640 x 480 in 400 x 300: 56 %", {400, 300}, {640, 480}, 56, QRect(21, 4, 358, 292)},
        {"320 x 240 in a large pane: 100 %, centred", {1000, 800}, {320, 240}, 100, QRect(340, 268, 320, 264)},
        {"sound alone: the bar across the pane", {400, 300}, {0, 0}, 100, QRect(2, 138, 396, 24)},
        {"too narrow a pane", {29, 300}, {640, 480}, std::nullopt, {}},
        {"too low a pane", {400, 29}, {640, 480}, std::nullopt, {}},
        {"room for the bar alone: zoom 0, no picture", {30, 30}, {640, 480}, 0, QRect(2, 3, 26, 24)},
    };
    for (const auto &c : cases) {
        const auto fit = zv::mm::FitPlayer(c.pane, c.source);
        // Panes under 30 pixels either way get no fit, so only whether a fit exists is compared
        // before moving on.
        ASSERT_EQ(fit.has_value(), c.zoom.has_value()) << c.what;
        if (!fit) continue;
        EXPECT_EQ(fit->zoomPercent, *c.zoom) << c.what;
        EXPECT_EQ(fit->player, c.player) << c.what;
    }
}

}  // namespace
