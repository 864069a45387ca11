// Text files, HTML pages, RTF documents and the XML classifier: small
// hand-written snippets for the decisions each interpreter makes, and real
// files of the shared corpus through the whole identify call.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "engine/interpreters/field_kinds.h"
#include "engine/pipeline/identify.h"
#include "tests/support/fixture_builder.h"
#include "tests/support/scan_fixture.h"
#include "tests/support/temp_dir.h"

using zv::engine::Accuracy;
using zv::interp::NumberFieldKind;
using zv::interp::TextFieldKind;
using zv::test::Bytes;
using zv::test::ScanFixture;

namespace {

// Format numbers that the tests expect in nFormat. TextScan proposes kText, and the refinements
// below may move a text to any of the others, or to numbers written inline in the cases.
constexpr int32_t kText = 3;
constexpr int32_t kRtf = 269;
constexpr int32_t kHtml = 315;
constexpr int32_t kXml = 342;
constexpr int32_t kCsv = 451;
constexpr int32_t kTsv = 1258;
constexpr int32_t kSemicolons = 1051;
constexpr int32_t kPoCatalog = 4418;  // GetText Portable Object
constexpr int32_t kUtf8Text = 1254;    // Text File (UTF-8)

// Search depths: 0 turns the text check off, kFast examines the start of the file (2048 bytes, as
// the CR tests show), and kEntireFile reads everything. Other values, such as 4096 or 77 below,
// are also accepted and act as byte counts.
constexpr uint32_t kFast = 1;
constexpr uint32_t kEntireFile = 2;

// Field kinds are enums, but nKind and the fixture's Number and Text lookups take plain ints, so
// every comparison goes through K.
int K(NumberFieldKind kind) { return static_cast<int>(kind); }
int K(TextFieldKind kind) { return static_cast<int>(kind); }

// Repeats one line count times, each line followed by end. Lines("a,b,c", 2) gives
// "a,b,c\na,b,c\n", and a count of 0 gives an empty string.
std::string Lines(const std::string &line, int count, const std::string &end = "\n") {
    std::string out;
    for (int i = 0; i < count; ++i) out += line + end;
    return out;
}

// Widens each byte to one UTF-16 unit whose other byte is zero, without a byte-order mark; callers
// prepend one when they need it. Byte 0x41 becomes 41 00 little-endian or 00 41 big-endian, and a
// byte above 127 becomes the unit of the same value.
std::string Utf16(std::string_view text, bool bigEndian) {
    std::string out;
    for (const char c : text) {
        if (bigEndian) out.push_back('\0');
        out.push_back(c);
        if (!bigEndian) out.push_back('\0');
    }
    return out;
}

// A text proposed as a pattern stage would, read with the given depth.
struct TextScan {
    // The depth must be set on the record before Propose, because the proposal reads the bytes
    // with that depth. accepted keeps Propose's answer, and rejected texts still leave a record
    // that the tests inspect.
    explicit TextScan(std::string bytes, uint32_t depth = kFast, uint32_t metadata = ZV_META_COLLECT)
        : scan(std::move(bytes), metadata) {
        scan.rec().dwSearchDepth = depth;
        accepted = scan.Propose(kText);
    }
    // The value of a number slot when it holds the kind, else -1.
    int64_t Slot(int slot, NumberFieldKind kind) {
        const auto &f = scan.rec().NumberFields[slot];
        return f.nKind == K(kind) ? f.nValue : -1;
    }
    ScanFixture scan;
    bool accepted;
};

// ---- Text File --------------------------------------------------------------

TEST(TextFile, CharacterClassesAndTheBytesThatRefuseText) {
    // charset is the expected value of number slot 0; accuracy stays 0 when the text is refused.
    struct Case {
        const char *what;
        std::string bytes;
        bool accepted;
        int64_t charset;
        int32_t accuracy;
    };
    // The control-byte limit counts each byte value on its own: 3 twice refuses, but 2, 3 and 4
    // once each pass. Bytes above 127 drop accuracy from 3 to 2, except the PC ASCII box-drawing
    // pair, which keeps 3. An ESC is allowed in plain text but not after an upper-half byte. Byte
    // 255 passes only when other upper-half letters outnumber it.
    const Case cases[] = {
        {"plain ASCII", "hello world\n", true, 5, 3},
        {"one NUL is tolerated", Bytes().Text("ab").U8(0).Text("cd\n"), true, 5, 3},
        {"two NULs refuse", Bytes().Text("ab").U8(0).Text("c").U8(0).Text("d\n"), false, -1, 0},
        {"two bytes 3 refuse", Bytes().Text("ab").U8(3).Text("c").U8(3), false, -1, 0},
        {"bytes 2, 3 and 4 once each", Bytes().Text("a").U8(2).U8(3).U8(4).Text("b\n"), true, 5, 3},
        {"box drawing: PC ASCII", Bytes().Text("+").U8(0xC4).U8(0xB3).Text("+\n"), true, 6, 3},
        {"one byte 128: extended ASCII", Bytes().Text("a").U8(0x80).Text("b\n"), true, 10, 2},
        {"ESC: PC ANSI", Bytes().Text("a").U8(27).Text("[0m\n"), true, 7, 2},
        {"ESC after a byte that made it extended", Bytes().Text("a").U8(150).U8(27).Text("b"), false, -1, 0},
        {"DEL is not text", Bytes().Text("a").U8(127).Text("b"), false, -1, 0},
        {"byte 255 is not text", Bytes().Text("a").U8(255).Text("b"), false, -1, 0},
        {"255 among other upper-half letters (Windows-1251)", Bytes().U8(0xE4).U8(0xE0).Text(" ").U8(0xFF).Text("\n"),
         true, 10, 2},
        {"0xFF fill with a few letters", Bytes().Text("ab").U8(0xE4).Fill(64, 0xFF).Text("\n"), false, -1, 0},
    };
    // Each case gets a fresh TextScan, so no slot or accuracy carries over from the case before.
    for (const Case &c : cases) {
        TextScan t(c.bytes);
        EXPECT_EQ(t.accepted, c.accepted) << c.what;
        // Slot 0 holds the character set: 5 for plain ASCII, 6 for PC ASCII, 7 for PC ANSI and 10
        // for extended ASCII, as the case names give them.
        EXPECT_EQ(t.Slot(0, NumberFieldKind::CharacterSet), c.charset) << c.what;
        EXPECT_EQ(t.scan.rec().nAccuracy, c.accuracy) << c.what;
    }
}

TEST(TextFile, EmptyFilesAndADisabledSearchDepthAreRefused) {
    // An empty file is refused at any depth, and depth 0 refuses even valid text. A depth of 4096
    // shows that a value above the named settings is still accepted.
    EXPECT_FALSE(TextScan("").accepted);
    EXPECT_FALSE(TextScan("hello\n", 0).accepted);
    EXPECT_TRUE(TextScan("hello\n", 4096).accepted);
}

// The code names the first line break and the byte after it: 1 is CR, 2 is CR LF, 3 is LF CR, 4 is
// LF, and -1 means no break. A CR as the last byte of the file has no follower and stays 1.
TEST(TextFile, LineTerminationIsTheFirstLineBreakAndItsFollower) {
    struct Case {
        const char *what;
        std::string bytes;
        int64_t code;
    };
    const Case cases[] = {
        {"CR", "one\rtwo\r", 1},     {"CR LF", "one\r\ntwo\r\n", 2}, {"LF CR", "one\n\rtwo\n\r", 3},
        {"LF", "one\ntwo\n", 4},     {"none", "one line only", -1},  {"CR at the very end", "one\r", 1},
    };
    for (const Case &c : cases) {
        TextScan t(c.bytes);
        ASSERT_TRUE(t.accepted) << c.what;
        EXPECT_EQ(t.Slot(1, NumberFieldKind::LineTermination), c.code) << c.what;
    }
}

// A CR that is the last byte of one read is judged by the first byte of the
// next read (or, in the fast setting, by the byte after the examined text).
TEST(TextFile, ACrAtTheEndOfAReadKeepsItsLineFeed) {
    for (const uint32_t depth : {kFast, kEntireFile}) {
        // 2047 puts the CR on the last byte of the first 2048 bytes, so the LF that completes the
        // CR LF pair lies just outside them. 3071 puts it 1023 bytes past that boundary.
        for (const std::size_t crAt : {std::size_t{2047}, std::size_t{2048 + 1023}}) {
            // crAt 'x' bytes put the CR at exactly index crAt, with its LF at crAt + 1.
            const std::string bytes = std::string(crAt, 'x') + "\r\n" + Lines("more", 3, "\r\n");
            TextScan t(bytes, depth);
            ASSERT_TRUE(t.accepted);
            // With kFast only the first 2048 bytes are examined, so a CR at 3071 is never seen and
            // the slot's value is not checked.
            if (depth == kFast && crAt > 2048) continue;  // beyond the fast depth: no line end seen
            EXPECT_EQ(t.Slot(1, NumberFieldKind::LineTermination), 2) << "depth " << depth << ", CR at " << crAt;
        }
    }
}

TEST(TextFile, CharacterSetAndLineEndsDoNotWaitForMetadata) {
    // Runs with collection on and off: the format, the accuracy and both number slots must match,
    // and only the title depends on the metadata flag.
    for (const uint32_t metadata : {uint32_t{ZV_META_COLLECT}, uint32_t{0}}) {
        TextScan t("Title line\r\nsecond\r\n", kFast, metadata);
        ASSERT_TRUE(t.accepted);
        EXPECT_EQ(t.scan.rec().nFormat, kText);
        EXPECT_EQ(t.scan.rec().nAccuracy, 3);
        EXPECT_EQ(t.Slot(0, NumberFieldKind::CharacterSet), 5);
        EXPECT_EQ(t.Slot(1, NumberFieldKind::LineTermination), 2);
        // Without metadata no title is stored, and the fixture reports "(none)".
        EXPECT_EQ(t.scan.Text(K(TextFieldKind::Title)), metadata ? "Title line" : "(none)");
    }
}

TEST(TextFile, TheTitleIsTheFirstLineThatIsNotEmpty) {
    struct Case {
        const char *what;
        std::string bytes;
        std::string title;
    };
    // The title is the first non-empty line that has an ending. A text whose only line is unended
    // has none, and a 300-byte line is cut to its first 255 bytes.
    const Case cases[] = {
        {"first line", "First\nSecond\n", "First"},
        {"empty lines skipped", "\n\n\nThird\n", "Third"},
        {"CR LF lines", "\r\nHello there\r\n", "Hello there"},
        {"an unended line gives none", "no line end", "(none)"},
        {"cut at 255 bytes", std::string(300, 'a') + "\n", std::string(255, 'a')},
    };
    for (const Case &c : cases) {
        TextScan t(c.bytes);
        ASSERT_TRUE(t.accepted) << c.what;
        EXPECT_EQ(t.scan.Text(K(TextFieldKind::Title)), c.title) << c.what;
    }
}

TEST(TextFile, DelimitedValuesNeedFiveOrSixEqualLines) {
    struct Case {
        const char *what;
        std::string bytes;
        uint32_t depth;
        int32_t format;
    };
    // A delimiter needs at least two per line (one comma is not enough), counted outside quotes
    // and brackets, with the same count on six lines, or on five when the file or the depth ends
    // there. In the depth case each "aaaa,bbbb,cccc\n" is 15 bytes, so 77 bytes cover five full
    // lines plus "dd" of the sixth, and that is still named CSV. An unclosed round bracket stops
    // counting only to the end of its own line.
    const Case cases[] = {
        {"six lines of two commas", Lines("a,b,c", 6), kFast, kCsv},
        {"five lines, the file ends", Lines("a,b,c", 5), kFast, kCsv},
        {"five lines, entire file", Lines("a,b,c", 5), kEntireFile, kCsv},
        {"four lines are too few", Lines("a,b,c", 4), kFast, kText},
        {"one comma per line is not enough", Lines("a,b", 8), kFast, kText},
        {"unequal counts", Lines("a,b,c", 3) + Lines("a,b,c,d", 3), kFast, kText},
        {"a heading line, then the values", "Title\n" + Lines("a,b,c", 6), kFast, kCsv},
        {"commas inside quotes do not count", Lines("\"a,b,c\",d", 6), kFast, kText},
        {"tabs", Lines("a\tb\tc", 6), kFast, kTsv},
        {"semicolons", Lines("a;b;c", 6), kFast, kSemicolons},
        {"CR LF lines", Lines("a,b,c", 6, "\r\n"), kFast, kCsv},
        {"the depth runs out on the sixth line", Lines("aaaa,bbbb,cccc", 5) + "dd,", 5 * 15 + 2, kCsv},
        // Delimiters inside brackets separate the items of a structure.
        {"a C initializer", "static int v[] = {\n" + Lines("  0x00, 0x80, 0xFF,", 6) + "};\n", kFast, kText},
        {"a JSON array of rows", "[\n" + Lines("  [1, 2, 3],", 6) + "]\n", kFast, kText},
        {"arguments of calls", Lines("0,0: (50,47,44)  srgb(50,47,44)", 6), kFast, kText},
        {"an unclosed round bracket ends with its line", "Totals (in EUR\n" + Lines("a,b,c", 6), kFast, kCsv},
        {"a closing bracket without its opening one", Lines("1),b,c", 6), kFast, kCsv},
        {"brackets inside quotes", Lines("\"(\",b,c", 6), kFast, kCsv},
    };
    for (const Case &c : cases) {
        TextScan t(c.bytes, c.depth);
        ASSERT_TRUE(t.accepted) << c.what;
        EXPECT_EQ(t.scan.rec().nFormat, c.format) << c.what;
    }
}

TEST(TextFile, GettextCatalogsByTheirFirstEntry) {
    struct Case {
        const char *what;
        std::string bytes;
        int32_t format;
    };
    // The header entry that a catalog's own tools write first: an empty msgid, then an empty
    // msgstr, then a quoted header line.
    const std::string header = "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n";
    // A catalog must open with an entry at the start of a line, with only comments, blank lines or
    // a byte-order mark before it. msgid needs its quoted string and a msgstr line after it. In
    // UTF-7 a "+ACI-" run counts as a quote even without its closing dash, while "+-" opens no
    // quote.
    const Case cases[] = {
        {"the header entry first", header, kPoCatalog},
        {"translator comments and blank lines before it", "# French messages\n#, fuzzy\n\n" + header, kPoCatalog},
        {"an entry with a context", "msgctxt \"menu\"\nmsgid \"Open\"\nmsgstr \"Ouvrir\"\n", kPoCatalog},
        {"CR line ends", "# x\rmsgid \"\"\rmsgstr \"\"\r", kPoCatalog},
        {"after a UTF-8 byte order mark", "\xEF\xBB\xBF" + header, kPoCatalog},
        {"in UTF-7: quotes as +ACI- runs", "msgid +ACIAIg-\nmsgstr +ACIAIg-\n+ACI-Language: fr+AFw-n+ACI-\n", kPoCatalog},
        {"in UTF-7 without the run's closing dash", "msgid +ACIAIg\nmsgstr +ACIAIg\n", kPoCatalog},
        {"a plus sign that opens no quote", "msgid +-1\nmsgstr +-1\n", kText},
        {"no msgstr line follows", "msgid \"\"\n\"Project-Id-Version: x\\n\"\n", kText},
        {"the keyword inside a line", "  msgid \"\"\nmsgstr \"\"\n", kText},
        {"other text before the first entry", "Messages:\nmsgid \"\"\nmsgstr \"\"\n", kText},
        {"a keyword without its quoted string", "msgid\nmsgstr\n", kText},
        {"only comments", "# msgid \"\"\n# msgstr \"\"\n", kText},
    };
    for (const Case &c : cases) {
        TextScan t(c.bytes);
        ASSERT_TRUE(t.accepted) << c.what;
        EXPECT_EQ(t.scan.rec().nFormat, c.format) << c.what;
    }
}

TEST(TextFile, KindsToldByTheirFirstLines) {
    struct Case {
        const char *what;
        std::string bytes;
        int32_t format;
    };
    const std::string x11 = "#define img_width 3\n#define img_height 2\nstatic unsigned char img_bits[] = {\n"
                            "   0x01, 0x02, 0x05, 0x01, 0x02, 0x05 };\n";
    const std::string x10 = "/* drawn by hand\n */\n#define b_width 16\n#define b_height 2\n#define b_x_hot 0\n"
                            "#define b_y_hot 0\nstatic short b_bits[] = {\n 0x0001,0xfffc};\n";
    // Each kind is recognized from its opening lines. A bitmap needs more than width and height
    // defines. Setup information needs its signature inside the Version section. ASS needs the
    // "v4.00+" script type. HTML is found by its tags or document type, while other roots such as
    // rss or tt stay text.
    const Case cases[] = {
        {"X11 bitmap", x11, 179},
        {"X10 bitmap with a comment and a hot spot", x10, 179},
        {"defines of a C header are not a bitmap", "#define BUF_width 3\n#define BUF_height 2\nint buf[6];\n", kText},
        {"Sun icon", "/* Format_version=1, Width=16, Height=2, Depth=1, Valid_bits_per_item=16\n */\n" +
                         Lines("\t0x0001,0xfffc,0x0007,0xfff0,0x0001,0xfffc,0x0007,0xfff0,", 6), 790},
        {"setup information", ";; driver\n[Version]\nSignature=\"$Windows NT$\"\nClass=Net\n", 455},
        {"setup information in other letter case", "[version]\r\nsignature = $CHICAGO$\r\n", 455},
        {"a signature outside the Version section", "[Strings]\nSignature=\"$Windows NT$\"\n", kText},
        {"an INI file with a Version section", "[Version]\nName=x\n", kText},
        {"ASS subtitles", "[Script Info]\r\nTitle: x\r\nScriptType: v4.00+\r\n\r\n[V4+ Styles]\r\n", 2707},
        {"SubStation Alpha v4.00 is older", "[Script Info]\nScriptType: v4.00\n", kText},
        {"GNU assembler from a compiler", "\t.file\t\"hello.c\"\n\t.text\n\t.globl\tmain\n", 1803},
        {"GNU assembler after a comment", "# start-up code\n.section .text\n", 1803},
        {"troff requests are not directives", ".TH TRUE \"1\"\n.SH NAME\ntrue \\- do nothing\n", kText},
        {"HTML fragment", "<div class=\"x\">\n<style type=\"text/css\">p{}</style>\n<p>Hi</p></div>\n", kHtml},
        {"HTML after a comment, by its document type", "<!-- saved -->\n<!DOCTYPE html>\n<p>x\n", kHtml},
        {"another vocabulary whose root is not HTML", "<rss version=\"2.0\"><channel><title>x</title>\n", kText},
        {"TTML's tt root", "<tt xmlns=\"http://www.w3.org/ns/ttml\"><head>\n", kText},
    };
    for (const Case &c : cases) {
        TextScan t(c.bytes);
        ASSERT_TRUE(t.accepted) << c.what;
        EXPECT_EQ(t.scan.rec().nFormat, c.format) << c.what;
    }
    // A picture in text adds its size to the text's character set and line
    // ends; the verdict is the same without metadata.
    TextScan bitmap(x11);
    // A picture found in text keeps the character set in slot 0 and puts its width and height in
    // slots 2 and 3: 3 and 2 from the X11 defines above.
    EXPECT_EQ(bitmap.Slot(0, NumberFieldKind::CharacterSet), 5);
    EXPECT_EQ(bitmap.Slot(2, NumberFieldKind::XDots), 3);
    EXPECT_EQ(bitmap.Slot(3, NumberFieldKind::YDots), 2);
    // The X10 bitmap without metadata is still named 179, but slot 2 holds no width, so -1 is
    // returned.
    TextScan quiet(x10, kFast, 0);
    EXPECT_EQ(quiet.scan.rec().nFormat, 179);
    EXPECT_EQ(quiet.Slot(2, NumberFieldKind::XDots), -1);
    // A page found in text is read as a page: its title, not its first line.
    TextScan page("<div>\n<title>Resume</title>\n</div>\n");
    EXPECT_EQ(page.scan.rec().nFormat, kHtml);
    EXPECT_EQ(page.scan.rec().nAccuracy, 3);
    EXPECT_EQ(page.scan.Text(K(TextFieldKind::Title)), "Resume");
}

TEST(TextFile, BalancedTagsMakeMarkup) {
    // 22 '<', 22 '>' and 11 "</": markup, classified as XML.
    const std::string balanced = Lines("<a>x</a>", 11);
    TextScan markup(balanced);
    ASSERT_TRUE(markup.accepted);
    EXPECT_EQ(markup.scan.rec().nFormat, kXml);
    // 21, 21 and 10: twice the end tags is not the count of '>'.
    TextScan fewer(Lines("<a>x</a>", 10) + "<br>\n");
    ASSERT_TRUE(fewer.accepted);
    EXPECT_EQ(fewer.scan.rec().nFormat, kText);
    // Balanced tags in the strings of a program that does not open with a
    // tag (a script's search index) leave it text.
    TextScan script("Search.setIndex({\"titles\": [\n" + Lines("\"<a>x</a>\",", 11) + "]});\n");
    ASSERT_TRUE(script.accepted);
    EXPECT_EQ(script.scan.rec().nFormat, kText);
    // Markup refined from text goes through the vocabulary rules.
    TextScan svg("<svg xmlns=\"http://www.w3.org/2000/svg\">\n" + Lines("<g>x</g>", 10) + "</svg>\n");
    ASSERT_TRUE(svg.accepted);
    EXPECT_EQ(svg.scan.rec().nFormat, 1264);
}

TEST(TextFile, TheDistributionStageNamesTheClass) {
    struct Case {
        int32_t variant;
        bool accepted;
        int64_t slot0;
        int64_t slot1Charset;
    };
    // Each row pairs a variant with the character set value it should give: 1→5, 2→6, 4→10 and
    // 5→11, where 5 also puts 8 in slot 1, and 6 refuses. Slots are compared against kind 29
    // directly, without going through TextScan.
    const Case cases[] = {{1, true, 5, -1}, {2, true, 6, -1}, {4, true, 10, -1}, {5, true, 11, 8}, {6, false, -1, -1}};
    for (const Case &c : cases) {
        ScanFixture scan("Line one\nLine two\n");
        scan.rec().dwSearchDepth = kFast;
        scan.work().variant = c.variant;
        // Propose is called on the engine directly rather than through the fixture so that origin,
        // accuracy and work variant can be chosen.
        const bool accepted = zv::engine::Propose(scan.work(), kText, Accuracy::Medium, zv::engine::Origin::Distribution, 12);
        EXPECT_EQ(accepted, c.accepted) << c.variant;
        const auto &n = scan.rec().NumberFields;
        EXPECT_EQ(n[0].nKind == 29 ? n[0].nValue : -1, c.slot0) << c.variant;
        EXPECT_EQ(n[1].nKind == 29 ? n[1].nValue : -1, c.slot1Charset) << c.variant;
        // Control codes text keeps no title.
        EXPECT_EQ(scan.Text(K(TextFieldKind::Title)) == "Line one", c.variant < 5) << c.variant;
    }
    // The class the stage names is where the bytes start: a short binary
    // file whose profile looked like text is still refused by its bytes.
    for (const int32_t variant : {1, 4, 5}) {
        // 0xFF followed by bytes 8 and 1 fails the byte check in every variant, so the variant
        // cannot overrule the bytes.
        ScanFixture scan(Bytes().U8(0xFF).Text("\n").U8(8).U8(1).Text("<dummy data>"));
        scan.rec().dwSearchDepth = kFast;
        scan.work().variant = variant;
        EXPECT_FALSE(zv::engine::Propose(scan.work(), kText, Accuracy::Medium, zv::engine::Origin::Distribution, 12))
            << variant;
    }
}

// ---- UTF-8 text with a byte order mark ----------------------------------------

// Proposed by its mark, the text is checked as UTF-8 and refined as plain
// text is; its markup becomes the UTF-8 markup record. The class of its
// characters stays that of the bytes.
TEST(Utf8Text, TheMarkNamesTextThatIsUtf8AndItsRefinements) {
    const std::string mark = "\xEF\xBB\xBF";
    // A two-byte character that the first read (8 KiB) cuts in two.
    const std::string cut = mark + std::string(8192 - 3 - 1, 'a') + "\xC3\xBC" + Lines("more", 3);
    struct Case {
        const char *what;
        std::string bytes;
        bool accepted;
        int32_t format;
    };
    // Each case needs a mark and valid UTF-8 after it. Latin-1 bytes after the mark form invalid
    // sequences and are refused, while the refinements of narrow text (catalog, page, CSV) still
    // apply.
    const Case cases[] = {
        {"text after the mark", mark + "Gr\xC3\xBC\xC3\x9F" "e\n", true, kUtf8Text},
        {"a character cut by the first read", cut, true, kUtf8Text},
        {"the mark alone", mark, false, 0},
        {"no mark", "Hello\n", false, 0},
        {"Latin-1 after the mark", mark + "Gr\xFC\xDF" "e\n", false, 0},
        {"binary after the mark", mark + Bytes().U8(1).U8(0).U8(0).U8(0xFF).str(), false, 0},
        {"markup", mark + Lines("<a>x</a>", 11), true, 2331},
        {"a catalog", mark + "msgid \"\"\nmsgstr \"\"\n", true, kPoCatalog},
        {"an HTML page", mark + "<html><title>T</title></html>\n", true, kHtml},
        {"comma separated values", mark + Lines("a,b,c", 6), true, kCsv},
    };
    for (const Case &c : cases) {
        ScanFixture scan(c.bytes);
        scan.rec().dwSearchDepth = kFast;
        EXPECT_EQ(scan.Propose(kUtf8Text), c.accepted) << c.what;
        // A refused proposal leaves nFormat unspecified, so only accepted cases are checked for
        // it.
        if (!c.accepted) continue;
        EXPECT_EQ(scan.rec().nFormat, c.format) << c.what;
    }
    // Extended ASCII at medium accuracy, as for any text with bytes above
    // 127, and a title without the mark.
    ScanFixture scan(mark + "Gr\xC3\xBC\xC3\x9F" "e\nzwei\n");
    scan.rec().dwSearchDepth = kFast;
    ASSERT_TRUE(scan.Propose(kUtf8Text));
    EXPECT_EQ(scan.rec().nAccuracy, 2);
    // Slot 0 is read without a kind check; 10 is extended ASCII, as in the narrow cases.
    EXPECT_EQ(scan.rec().NumberFields[0].nValue, 10);
    EXPECT_EQ(scan.Text(K(TextFieldKind::Title)), "Gr\xC3\xBC\xC3\x9F" "e");
}

// ---- Internet messages ---------------------------------------------------------

// A message is named by a header block with its sender and date (or after a
// mailbox's envelope line); a "From: " line in a letter or a note is not one.
TEST(InternetMessage, AHeaderBlockNamesAMessageAndAFromLineDoesNot) {
    constexpr int32_t kMessage = 703;
    struct Case {
        const char *what;
        std::string bytes;
        bool accepted;
    };
    // Accepted cases have a sender with a date, an envelope line before the headers, or a length
    // line before folded fields. Refused cases have a lone From line, a sender and date split by
    // other text, or an envelope-like line with no headers.
    const Case cases[] = {
        {"a message", "Subject: Hi\r\nFrom: a@example.invalid\r\nTo: b@example.invalid\r\n"
                      "Date: Tue, 14 Nov 2023 22:13:20 +0000\r\n\r\nbody\r\n", true},
        {"after a mailbox envelope line, without a date",
         "From MAILER-DAEMON Sat Dec 12 09:28:09 2026\nSubject: S\nFrom: a@x\nMIME-Version: 1.0\n\nbody\n", true},
        {"after a length line, with folded fields", "1795\nReceived: from x\n\tby y; Mon, 6 Sep 2010\n"
                                                    "From: a@x\nDate: Mon, 6 Sep 2010 05:25:34 -0400\n\nbody\n", true},
        {"a letter with a From line", "Dear Bob,\n\nthanks for the notes.\nFrom: Alice\n", false},
        {"a note whose From line has no date", "Minutes\nFrom: Alice\nTo: Bob\nRe: plans\n", false},
        {"sender and date apart", "From: Alice\nsome text\nDate: Monday\nTo: Bob\n", false},
        {"a release note quoting the field", "Fixes\n * mails marked as \"From: \" the committer\n", false},
        {"an envelope line alone", "From here on\nthe text goes on\n", false},
    };
    for (const Case &c : cases) {
        ScanFixture scan(c.bytes);
        EXPECT_EQ(scan.Propose(kMessage), c.accepted) << c.what;
    }
    // Through the whole pipeline a note with a From line stays a text.
    zv::test::TempDir dir;
    // The record is filled the way the corpus tests fill it, with stages 1 and the fast depth. The
    // note is then run through Identify so that every other format also has a chance at it.
    auto rec = std::make_unique<FileIdRecord>();
    std::snprintf(rec->szFile, sizeof rec->szFile, "%s", dir.Write("note", "Hello\nFrom: Alice\nThanks\n").c_str());
    rec->dwStages = 1;
    rec->dwSearchDepth = kFast;
    ASSERT_EQ(zv::engine::Identify(rec.get(), nullptr, nullptr), ZV_OK);
    EXPECT_EQ(rec->nFormat, kText);
}

// Through the whole pipeline: a mailbox by its envelope line and the header
// lines after it, a saved web page by its multipart/related header block
// without a letter's sender, a message by whatever header field opens it;
// texts that only begin with the same words stay texts.
TEST(InternetMessage, MailboxesWebArchivesAndMessagesAreToldFromTexts) {
    constexpr int32_t kMessage = 703, kMailbox = 862, kWebArchive = 1910, kMimeMessage = 1262;
    struct Case {
        const char *what;
        std::string bytes;
        int32_t format;
    };
    // Web archives need a multipart/related header block without a letter's sender; a block with
    // From, To and Date stays a MIME message. A message may open with any header field, such as an
    // X- extension, but "X-Men:" or "Date:" followed by prose stays text.
    const Case cases[] = {
        {"a mailbox", "From MAILER-DAEMON Sat Dec 12 09:28:09 2026\nSubject: S\nFrom: a@x\n\nbody\n", kMailbox},
        {"a sentence that begins with From", "From the XZ Utils README (included in xz-utils):\n\ntext\n", kText},
        {"an envelope line with no header lines after it", "From rms Thu Jul 22 20:37:55 1999\n\nno header\n", kText},
        {"a page a browser saved",
         "From: <Saved by Blink>\nSubject: page\nDate: Mon, 6 Sep 2010 05:25:34 -0400\nMIME-Version: 1.0\n"
         "Content-Type: multipart/related;\n\ttype=\"text/html\";\n\tboundary=\"b\"\n\n--b\n",
         kWebArchive},
        {"a page an office suite saved",
         "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"b\"\r\n\r\nThis document is a Web "
         "archive file.\r\n",
         kWebArchive},
        {"a letter with inline pictures",
         "MIME-Version: 1.0\nFrom: a@x\nTo: b@x\nDate: Mon, 6 Sep 2010 05:25:34 -0400\n"
         "Content-Type: multipart/related; boundary=b\n\n--b\n",
         kMimeMessage},
        {"a message opened by an extension field",
         "x-store-info: abc\nX-Mailer: m\nFrom: a@x\nDate: Mon, 6 Sep 2010\n\nbody\n", kMessage},
        {"a text that opens with X-", "X-Men: a review\nThe film was fine.\n", kText},
        {"meeting notes that open with a date", "Date: 2024-01-01\nNotes for the meeting\n", kText},
    };
    zv::test::TempDir dir;
    int n = 0;
    for (const Case &c : cases) {
        auto rec = std::make_unique<FileIdRecord>();
        // Each case is written to its own file, m0, m1 and so on, so no record reads bytes left
        // behind by an earlier case.
        std::snprintf(rec->szFile, sizeof rec->szFile, "%s", dir.Write("m" + std::to_string(n++), c.bytes).c_str());
        rec->dwStages = 1;
        rec->dwSearchDepth = kFast;
        ASSERT_EQ(zv::engine::Identify(rec.get(), nullptr, nullptr), ZV_OK) << c.what;
        EXPECT_EQ(rec->nFormat, c.format) << c.what;
    }
}

// ---- UTF-16 text -------------------------------------------------------------

constexpr int32_t kUtf16Le = 1242;
constexpr int32_t kUtf16Be = 2345;

// UTF-16 bytes of the given units, with or without a byte-order mark.
std::string Utf16Units(std::u16string_view units, bool bigEndian, bool mark) {
    std::string out;
    // Splits a unit into its high and low byte and writes them in the chosen order. 0xFEFF becomes
    // FF FE little-endian or FE FF big-endian, and characters outside the BMP arrive here already
    // as two surrogate units.
    const auto put = [&](char16_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out.push_back(bigEndian ? hi : lo);
        out.push_back(bigEndian ? lo : hi);
    };
    if (mark) put(0xFEFF);
    for (const char16_t u : units) put(u);
    return out;
}

TEST(Utf16Text, EveryCharacterMustBeTextInEitherByteOrder) {
    struct Case {
        const char *what;
        int32_t format;
        std::string bytes;
        bool accepted;
        int32_t accuracy;
        int64_t lineEnds;
    };
    const std::u16string text = u"Bonjour \u00e9t\u00e9\r\nLigne deux\r\n";
    // A mark gives accuracy 3 and no mark gives 2. The mark of the other order, or big-endian
    // units read as little-endian, is refused. A single NUL unit is tolerated but two are not, and
    // C0 and C1 controls, broken surrogates, U+FFFF and an odd byte count all refuse. The
    // zero-padded binaries guard against long runs of zero bytes passing for text.
    const Case cases[] = {
        {"little-endian with its mark", kUtf16Le, Utf16Units(text, false, true), true, 3, 2},
        {"big-endian with its mark", kUtf16Be, Utf16Units(u"one\ntwo\n", true, true), true, 3, 4},
        {"little-endian without a mark", kUtf16Le, Utf16Units(u"line one\rline two\r", false, false), true, 2, 1},
        {"big-endian without a mark", kUtf16Be, Utf16Units(text, true, false), true, 2, 2},
        {"a surrogate pair", kUtf16Le, Utf16Units(u"emoji \U0001F600 here", false, true), true, 3, -1},
        {"one NUL is tolerated", kUtf16Le, Utf16Units(std::u16string(u"ab\0cd", 5), false, true), true, 3, -1},
        {"the other byte order's mark", kUtf16Le, Utf16Units(text, true, true), false, 0, -1},
        {"big-endian bytes read as little-endian", kUtf16Le, Utf16Units(text, true, false), false, 0, -1},
        {"two NULs", kUtf16Le, Utf16Units(std::u16string(u"a\0b\0c", 5), false, false), false, 0, -1},
        {"a control character", kUtf16Be, Utf16Units(u"ab\u0001cd", true, true), false, 0, -1},
        {"a C1 control", kUtf16Le, Utf16Units(u"ab\u0085cd", false, true), false, 0, -1},
        {"a lone low surrogate", kUtf16Le, Utf16Units(u"ab\xDC00" u"cd", false, true), false, 0, -1},
        {"a high surrogate without its partner", kUtf16Be, Utf16Units(u"ab\xD800" u"cd", true, true), false, 0, -1},
        {"the noncharacter U+FFFF", kUtf16Le, Utf16Units(u"ab\xFFFF" u"cd", false, false), false, 0, -1},
        {"an odd number of bytes", kUtf16Le, Utf16Units(u"abcdef", false, true) + "x", false, 0, -1},
        // Binary files that look like UTF-16 from afar: a signature behind
        // zero bytes, a text record padded with zeros.
        {"zeros and a signature", kUtf16Le, std::string(7, '\0') + "**ACE**", false, 0, -1},
        {"zeros and a signature, big-endian", kUtf16Be, std::string(7, '\0') + "**ACE**", false, 0, -1},
        {"a padded record", kUtf16Le, "Lorem ipsum 1" + std::string(51, '\0'), false, 0, -1},
    };
    for (const Case &c : cases) {
        // Both metadata settings must give the same verdict and accuracy, because the character
        // set and line ends are not metadata.
        for (const uint32_t metadata : {uint32_t{ZV_META_COLLECT}, uint32_t{0}}) {
            ScanFixture scan(c.bytes, metadata);
            scan.rec().dwSearchDepth = kFast;
            EXPECT_EQ(scan.Propose(c.format), c.accepted) << c.what;
            EXPECT_EQ(scan.rec().nAccuracy, c.accuracy) << c.what;
            if (!c.accepted) continue;
            EXPECT_EQ(scan.rec().nFormat, c.format) << c.what;
            // The character set and the line ends are stored with or without metadata.
            EXPECT_EQ(scan.Number(K(NumberFieldKind::CharacterSet)), 9) << c.what;
            EXPECT_EQ(scan.Number(K(NumberFieldKind::LineTermination)), c.lineEnds) << c.what;
        }
    }
}

TEST(Utf16Text, TitleDepthAndCatalogs) {
    // The first line that is not empty, decoded to UTF-8.
    ScanFixture titled(Utf16Units(u"\r\n  \u00c9t\u00e9 \u65e5\u672c\r\nsecond\r\n", true, true));
    titled.rec().dwSearchDepth = kFast;
    ASSERT_TRUE(titled.Propose(kUtf16Be));
    EXPECT_EQ(titled.Text(K(TextFieldKind::Title)), "  \xC3\x89t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC");
    // Search depth 0 disables the check, as for narrow text.
    ScanFixture disabled(Utf16Units(u"text\n", false, true));
    disabled.rec().dwSearchDepth = 0;
    EXPECT_FALSE(disabled.Propose(kUtf16Le));
    // A CR that ends one read keeps the LF that begins the next one.
    for (const uint32_t depth : {kFast, kEntireFile}) {
        // The mark takes 2 bytes and 1022 units take 2044, so the CR unit fills bytes 2046–2047,
        // the last two of a 2048-byte read.
        const std::u16string units = std::u16string(1022, u'x') + u"\r\nmore\r\n";  // the CR in bytes 2046-2047
        ScanFixture chunked(Utf16Units(units, false, true));
        chunked.rec().dwSearchDepth = depth;
        ASSERT_TRUE(chunked.Propose(kUtf16Le)) << depth;
        EXPECT_EQ(chunked.Number(K(NumberFieldKind::LineTermination)), 2) << depth;
    }
    // A binary byte beyond the fast depth is seen only with the entire file.
    const std::string late = Utf16Units(std::u16string(2000, u'y') + u'\u0002', false, true);
    for (const uint32_t depth : {kFast, kEntireFile}) {
        ScanFixture scan(late);
        scan.rec().dwSearchDepth = depth;
        EXPECT_EQ(scan.Propose(kUtf16Le), depth == kFast) << depth;
    }
    // A gettext catalog in UTF-16 is named as one.
    ScanFixture po(Utf16Units(u"msgid \"\"\nmsgstr \"\"\n", false, false));
    po.rec().dwSearchDepth = kFast;
    ASSERT_TRUE(po.Propose(kUtf16Le));
    EXPECT_EQ(po.rec().nFormat, kPoCatalog);
}

TEST(WideAndEbcdicText, CatalogsAreNamedAndOtherTextKeepsItsRecord) {
    constexpr int32_t kEbcdic = 2729;
    constexpr int32_t kUtf32Le = 2733;
    constexpr int32_t kUtf32Be = 2734;
    // Writes the mark and then each byte as one 32-bit unit in the chosen order, so the strings
    // here must be ASCII.
    const auto utf32 = [](std::string_view text, bool big) {
        Bytes b;
        big ? b.BE32(0xFEFF) : b.LE32(0xFEFF);
        for (const char c : text) big ? b.BE32(static_cast<uint8_t>(c)) : b.LE32(static_cast<uint8_t>(c));
        return b.str();
    };
    // msgid "" LF msgstr "" LF, and Hello LF, in EBCDIC code page 037.
    const std::string ebcdicCatalog = "\x94\xA2\x87\x89\x84\x40\x7F\x7F\x25\x94\xA2\x87\xA2\xA3\x99\x40\x7F\x7F\x25";
    const std::string ebcdicText = "\xC8\x85\x93\x93\x96\x25";
    struct Case {
        const char *what;
        std::string bytes;
        int32_t proposed;
        int32_t format;
    };
    // A catalog found in wide or EBCDIC text is renamed to the catalog format, while other text
    // stays under the record it was proposed as.
    const Case cases[] = {
        {"UTF-32LE catalog", utf32("msgid \"\"\nmsgstr \"\"\n", false), kUtf32Le, kPoCatalog},
        {"UTF-32BE catalog", utf32("msgid \"\"\nmsgstr \"\"\n", true), kUtf32Be, kPoCatalog},
        {"UTF-32LE text", utf32("Hello\n", false), kUtf32Le, kUtf32Le},
        {"EBCDIC catalog", ebcdicCatalog, kEbcdic, kPoCatalog},
        {"EBCDIC text", ebcdicText, kEbcdic, kEbcdic},
    };
    for (const Case &c : cases) {
        ScanFixture scan(c.bytes);
        ASSERT_TRUE(scan.Propose(c.proposed)) << c.what;
        EXPECT_EQ(scan.rec().nFormat, c.format) << c.what;
    }
}

TEST(AssemblySource, TheMnemonicPatternNeedsText) {
    constexpr int32_t kAssembly = 1803;
    // Mnemonics of mixed case after a label or a tab, with CR LF and a form feed, are accepted as
    // source.
    ScanFixture source("start:\tmov eax, 1\r\n\tJMP start\r\n\f\n");
    EXPECT_TRUE(source.Propose(kAssembly));
    // The same "JMP " letters among control and upper-half bytes are refused, because the pattern
    // needs the surrounding bytes to be text.
    ScanFixture code(Bytes().U8(0x01).U8(0xA9).Text("JMP ").U8(0x00).U8(0x8D).str());
    EXPECT_FALSE(code.Propose(kAssembly));
}

TEST(GnuInfo, TheFirstSeparatorOpensANodeOrTheIndirectTable) {
    constexpr int32_t kInfo = 2318;
    const std::string preamble = "This is ed.info, produced by makeinfo version 6.8 from ed.texi.\n\n";
    const struct {
        const char *what;
        std::string text;
        bool accepted;
    } cases[] = {
        {"a node after the preamble", preamble + "\x1F\nFile: ed.info,  Node: Top,  Next: Overview\n\nText\n", true},
        {"the dir file", "-*- Text -*-\nThis is the file .../info/dir.\n\x1F\nFile: dir,\tNode: Top\n", true},
        {"the indirect table of a split manual",
         preamble + "\x1F\nIndirect:\nfind.info-1: 1201\nfind.info-2: 301508\n\x1F\nTag Table:\n", true},
        {"a node header without its node", preamble + "\x1F\nFile: ed.info\n", false},
        {"the separator inside a line", preamble + "x\x1F\nFile: ed.info,  Node: Top\n", false},
        {"binary before the separator", Bytes().U8(0x00).U8(0x01).Text("\n\x1F\nFile: a,  Node: Top\n").str(), false},
        {"an indirect table without offsets", preamble + "\x1F\nIndirect:\nfind.info-1\n", false},
    };
    for (const auto &c : cases) {
        ScanFixture scan(c.text);
        EXPECT_EQ(scan.Propose(kInfo), c.accepted) << c.what;
        // Only accepted proposals get an accuracy, and every accepted case here is expected at 3.
        if (c.accepted) {
            EXPECT_EQ(scan.rec().nAccuracy, 3) << c.what;
        }
    }
}

TEST(AssemblySource, TheMnemonicMustBeAWordOutsidePascal) {
    constexpr int32_t kAssembly = 1803;
    const struct {
        const char *what;
        const char *text;
        bool accepted;
    } cases[] = {
        {"jmp after a label", "loop:\tmov ax, 1\n\tcmp ax, 2\n\tjmp loop\n", true},
        {"a C header naming setjmp", "#define setjmp _setjmpex\nint _setjmpex (jmp_buf);\n", false},
        {"a Pascal program with an asm block",
         "program test;\n{$asmmode intel}\nbegin\n  asm\n    jmp @skip\n  @skip:\n  end;\nend.\n", false},
        {"a Pascal include file", "procedure Start; assembler; nostackframe;\nasm\n  jmp main\nend;\n", false},
        {"a unit's heading in any case", "UNIT cpu;\nINTERFACE\nasm\n jmp x\nend;\n", false},
        {"a label that only begins like a heading", "programs:\n\tmov ax, 1\n\tjmp programs\n", true},
    };
    for (const auto &c : cases) {
        ScanFixture scan(c.text);
        EXPECT_EQ(scan.Propose(kAssembly), c.accepted) << c.what;
    }
}

// ---- HTML ---------------------------------------------------------------------

TEST(Html, TitleCharacterSetAndAccuracy) {
    struct Case {
        const char *what;
        std::string bytes;
        bool accepted;
        int32_t accuracy;
        int64_t charset;
        std::string title;
    };
    // The title's line breaks and runs of spaces collapse to single spaces, and leading and
    // trailing space is trimmed, giving "My Page".
    const std::string page = "<html><head><title>\n  My   Page\n</title></head></html>";
    // A title gives accuracy 3 and its absence gives 2. Narrow pages get character set 8 and
    // UTF-16 pages 9. The title is looked for only in the first 1024 bytes: 6 + 1100 bytes put it
    // past that. A UTF-16 text with no tag at all is refused.
    const Case cases[] = {
        {"narrow with a title", page, true, 3, 8, "My Page"},
        {"narrow without a title", "<html><body>x</body></html>", true, 2, 8, "(none)"},
        {"title beyond 1024 bytes", "<html>" + std::string(1100, ' ') + "<title>Late</title>", true, 2, 8, "(none)"},
        {"UTF-16LE", "\xFF\xFE" + Utf16(page, false), true, 3, 9, "My Page"},
        {"UTF-16BE", "\xFE\xFF" + Utf16(page, true), true, 3, 9, "My Page"},
        {"UTF-16LE without a tag", "\xFF\xFE" + Utf16("just some words", false), false, 0, -1, "(none)"},
        {"UTF-16LE with only a body", "\xFF\xFE" + Utf16("<body>hi</body>", false), true, 2, 9, "(none)"},
    };
    for (const Case &c : cases) {
        ScanFixture scan(c.bytes);
        EXPECT_EQ(scan.Propose(kHtml), c.accepted) << c.what;
        EXPECT_EQ(scan.rec().nAccuracy, c.accuracy) << c.what;
        EXPECT_EQ(scan.Number(K(NumberFieldKind::CharacterSet)), c.charset) << c.what;
        EXPECT_EQ(scan.Text(K(TextFieldKind::Title)), c.title) << c.what;
    }
}

TEST(Html, NonAsciiTitlesOfUtf16PagesBecomeUtf8) {
    // After "caf" the byte 0xE9 and a zero byte are appended by hand to form the little-endian
    // unit U+00E9.
    std::string page = "\xFF\xFE" + Utf16("<title>caf", false);
    page += "\xE9";
    page += '\0';
    page += Utf16("</title>", false);
    ScanFixture scan(page);
    ASSERT_TRUE(scan.Propose(kHtml));
    // The unit U+00E9 is re-encoded as the two UTF-8 bytes C3 A9.
    EXPECT_EQ(scan.Text(K(TextFieldKind::Title)), "caf\xC3\xA9");
}

// ---- RTF ----------------------------------------------------------------------

TEST(Rtf, HeaderFieldsAndInformationGroup) {
    // \'e9 is decoded through code page 1252, \{ and \} become literal braces, and the CR LF plus
    // space inside the author collapse to one space. \ldblquote and \rdblquote become curly
    // quotes, and \nofpages gives the page count.
    const std::string doc =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\info{\\title Caf\\'e9 \\{notes\\}}{\\author Jane\r\n Example}"
        "{\\subject Tests}{\\keywords a, b}{\\doccomm A \\ldblquote note\\rdblquote}{\\nofpages3}}"
        "\\paperw12240\\paperh15840 Body}";
    ScanFixture scan(doc);
    ASSERT_TRUE(scan.Propose(kRtf));
    EXPECT_EQ(scan.rec().nAccuracy, 3);
    EXPECT_EQ(scan.Text(K(TextFieldKind::Title)), "Caf\xC3\xA9 {notes}");
    EXPECT_EQ(scan.Text(K(TextFieldKind::AuthorFrom)), "Jane Example");
    EXPECT_EQ(scan.Text(K(TextFieldKind::Subject)), "Tests");
    EXPECT_EQ(scan.Text(K(TextFieldKind::Keywords)), "a, b");
    EXPECT_EQ(scan.Text(K(TextFieldKind::Comments)), "A \xE2\x80\x9Cnote\xE2\x80\x9D");
    // Paper sizes are in twips, 1440 to the inch: 12240/1440 = 8.5 and 15840/1440 = 11, hence
    // "8.5x11 in".
    EXPECT_EQ(scan.Summary(), "8.5x11 in, 3 pages, Format v1.00, ANSI Character Set, Single Byte");
}

TEST(Rtf, CharacterSetControlWords) {
    struct Case {
        const char *header;
        int64_t charset;
    };
    // \ansi gives 1, \mac 2, \pca 3 and \pc 4. A space after \rtf1 is skipped, and \pc must not
    // match the start of \pca.
    const Case cases[] = {{"{\\rtf1\\ansi x}", 1}, {"{\\rtf1\\mac x}", 2}, {"{\\rtf1\\pca x}", 3},
                          {"{\\rtf1 \\pca x}", 3}, {"{\\rtf1\\pc x}", 4}};
    for (const Case &c : cases) {
        ScanFixture scan(c.header);
        ASSERT_TRUE(scan.Propose(kRtf)) << c.header;
        // The character set is expected in number slot 4 of the record.
        EXPECT_EQ(scan.rec().NumberFields[4].nValue, c.charset) << c.header;
    }
}

// "\titlepg" (a section property) is another control word than "\title";
// an empty title group does not take the text after it.
TEST(Rtf, OnlyWholeControlWordsCount) {
    for (const uint32_t metadata : {uint32_t{ZV_META_COLLECT}, uint32_t{0}}) {
        // With no real title the accuracy stays at 2 under both metadata settings.
        ScanFixture pg("{\\rtf1\\ansi\\titlepg\\sect body}", metadata);
        ASSERT_TRUE(pg.Propose(kRtf));
        EXPECT_EQ(pg.rec().nAccuracy, 2) << metadata;
        EXPECT_EQ(pg.Text(K(TextFieldKind::Title)), "(none)");
    }
    ScanFixture both("{\\rtf1\\ansi\\titlepg{\\info{\\title Real}}}");
    ASSERT_TRUE(both.Propose(kRtf));
    EXPECT_EQ(both.Text(K(TextFieldKind::Title)), "Real");
    // The empty title group yields no title, and the author group after it is still read.
    ScanFixture empty("{\\rtf1\\ansi{\\info{\\title}{\\author Ann}}}");
    ASSERT_TRUE(empty.Propose(kRtf));
    EXPECT_EQ(empty.Text(K(TextFieldKind::Title)), "(none)");
    EXPECT_EQ(empty.Text(K(TextFieldKind::AuthorFrom)), "Ann");
}

// \uN holds a signed 16-bit value; a digit run of any length must not
// overflow (found by fuzzing) and keeps its low 16 bits.
TEST(Rtf, UnicodeEscapesOfAnyLength) {
    ScanFixture scan("{\\rtf1\\ansi{\\info{\\title \\u233?\\u-3?\\u99999999999999999999999?}}}");
    ASSERT_TRUE(scan.Propose(kRtf));
    const std::string title = scan.Text(K(TextFieldKind::Title));
    EXPECT_EQ(title.substr(0, 5), "\xC3\xA9\xEF\xBF\xBD");
}

// ---- XML ----------------------------------------------------------------------

struct XmlCase {
    const char *what;
    std::string bytes;
    int32_t format;
    int32_t accuracy;
};

// Each case runs with metadata on and off, so the vocabulary decision must not depend on
// collection. proposed lets UTF-16 records other than plain XML be used.
void ExpectXml(const XmlCase &c, int32_t proposed = kXml) {
    for (const uint32_t metadata : {uint32_t{ZV_META_COLLECT}, uint32_t{0}}) {
        ScanFixture scan(c.bytes, metadata);
        ASSERT_TRUE(scan.Propose(proposed)) << c.what;
        EXPECT_EQ(scan.rec().nFormat, c.format) << c.what;
        EXPECT_EQ(scan.rec().nAccuracy, c.accuracy) << c.what;
    }
}

TEST(Xml, VocabularyRulesInTheirOrder) {
    const std::string decl = "<?xml version=\"1.0\"?>\n";
    // Rules are tried in order. Namespace texts must match exactly (an attribute after the Atom
    // namespace breaks it), and a root wins over a prefix declared elsewhere or over nested RDF. A
    // file with only a declaration, or with no markup at the start, stays XML at accuracy 2. A
    // title alone raises accuracy to 3 without changing the format.
    const XmlCase cases[] = {
        {"declaration only", decl + "<root/>", kXml, 2},
        {"no markup start: left as proposed", "hello <root/>", kXml, 2},
        {"Atom", decl + "<feed xmlns=\"http://www.w3.org/2005/Atom\">", 2440, 3},
        {"Atom namespace with attributes after it is not the rule's text",
         decl + "<feed xmlns=\"http://www.w3.org/2005/Atom\" xml:lang=\"en\">", kXml, 2},
        {"RDF", decl + "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">", 1007, 3},
        {"KML 2.2 of the OGC", decl + "<kml xmlns=\"http://www.opengis.net/kml/2.2\">", 2469, 3},
        {"KML of Google", decl + "<kml xmlns=\"http://earth.google.com/kml/2.1\">", 2469, 3},
        {"XHTML", decl + "<html xmlns=\"http://www.w3.org/1999/xhtml\">", 488, 3},
        {"Office HTML", "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\" xmlns=\"http://www.w3.org/TR/REC-html40\">",
         488, 3},
        {"xhtml prefix declared on another root",
         decl + "<office:document xmlns:xhtml=\"http://www.w3.org/1999/xhtml\">", kXml, 2},
        {"XHTML wins over a stylesheet element",
         decl + "<html xmlns=\"http://www.w3.org/1999/xhtml\"><stylesheet version=\"1.0\">", 488, 3},
        {"stylesheet", decl + "<xsl:stylesheet version=\"1.0\">", 570, 3},
        {"stylesheet of a WML document", decl + "<!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.1//EN\">\n<xsl:x/>", 2730, 3},
        {"property list", decl + "<!DOCTYPE plist PUBLIC>\n<plist><dict><key>A</key>", 3410, 3},
        {"web shortcut", decl + "<!DOCTYPE plist PUBLIC>\n<plist><dict><key>URL</key>", 4592, 3},
        {"workflow", decl + "<!DOCTYPE plist PUBLIC>\n<plist><dict><key>AMWorkflowOptions</key>", 3681, 3},
        {"C++ style sheet needs both texts",
         decl + "<VisualStudioStyleSheet ProjectType=\"Visual C++\">", 2191, 3},
        {"property sheet without the project type", decl + "<VisualStudioPropertySheet Name=\"x\">", 656, 3},
        {"SVG by document type", decl + "<!DOCTYPE svg PUBLIC>", 1264, 3},
        {"SVG by namespace", decl + "<svg width=\"1\" xmlns=\"http://www.w3.org/2000/svg\">", 1264, 3},
        {"GPX", decl + "<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\">", 3777, 3},
        {"schema", decl + "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">", 2132, 3},
        {"DTD", decl + "<!ELEMENT locale (message)+>\n<!ATTLIST locale name CDATA #REQUIRED>", 686, 3},
        {"declarations of an internal subset: an XML document, no DTD",
         decl + "<!DOCTYPE locale [\n<!ELEMENT locale (message)+>\n]>\n<locale/>", kXml, 2},
        {"AbiWord document", decl + "<!DOCTYPE abiword PUBLIC>\n<abiword template=\"false\">", 1516, 3},
        {"AbiWord template", decl + "<!DOCTYPE abiword PUBLIC>\n<abiword template=\"true\">", 4842, 3},
        {"title only: the format stays", decl + "<doc><TITLE>x</TITLE></doc>", kXml, 3},
        {"UOF", decl + "<uof:UOF xmlns:uof=\"http://schemas.uof.org/cn/2003/uof\">", 4858, 3},
        {"SVG with RDF metadata: the svg root names it",
         decl + "<!-- drawn -->\n<svg\n xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"\n"
         " xmlns=\"http://www.w3.org/2000/svg\">",
         1264, 3},
        {"XMP packet: the wrapper names it before the RDF inside",
         "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
         "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">",
         2338, 3},
    };
    for (const XmlCase &c : cases) ExpectXml(c);
}

TEST(Svg, APatternNeedsTheSvgRoot) {
    constexpr int32_t kSvg = 1264;
    const std::string ns = "xmlns=\"http://www.w3.org/2000/svg\"";
    const struct {
        const char *what;
        std::string text;
        bool accepted;
    } cases[] = {
        {"svg root after the declaration, a comment and a document type",
         "<?xml version=\"1.0\"?>\n<!-- a > in a comment -->\n<!DOCTYPE svg [\n<!ENTITY a \"b\">\n]>\n<svg " + ns + ">",
         true},
        {"prefixed svg root", "<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\"/>", true},
        {"svg root in UTF-16", "\xFF\xFE" + Utf16("<svg " + ns + ">", false), true},
        {"a script quoting the namespace", "const n = document.createElementNS(\"http://www.w3.org/2000/svg\", \"tspan\");\n",
         false},
        {"a page with an inline drawing", "<html><body><svg " + ns + "></svg></body></html>", false},
        {"a comment that never ends", "<!-- <svg " + ns + ">", false},
    };
    for (const auto &c : cases) {
        ScanFixture scan(c.text);
        EXPECT_EQ(scan.Propose(kSvg), c.accepted) << c.what;
    }
}

TEST(Xml, OfficeDocumentsByTheirProgId) {
    const std::string decl = "<?xml version=\"1.0\"?>\n";
    // The progid picks the record. An unknown one, or one with no closing quote within 32
    // characters, gives 1247 at accuracy 2. "Word.Document.Something.Very.Long.Indeed" is 40
    // characters, so it falls in that second case.
    const XmlCase cases[] = {
        {"Word", decl + "<?mso-application progid=\"Word.Document\"?>", 1249, 3},
        {"Excel", decl + "<?mso-application progid=\"Excel.Sheet\"?>", 1248, 3},
        {"meta element", "<html ><head><meta name=ProgId content=PowerPoint.Slide>", 718, 3},
        {"unknown application", decl + "<?mso-application progid=\"Visio.Drawing\"?>", 1247, 2},
        {"no terminator within 32 characters",
         decl + "<?mso-application progid=\"Word.Document.Something.Very.Long.Indeed\"?>", 1247, 2},
    };
    for (const XmlCase &c : cases) ExpectXml(c);

    ScanFixture unknown(decl + "<?mso-application progid=\"Visio.Drawing\"?>");
    ASSERT_TRUE(unknown.Propose(kXml));
    // An unknown progid is kept as a text field so the name is not lost.
    EXPECT_EQ(unknown.Text(K(TextFieldKind::UnknownObject)), "Visio.Drawing");
}

TEST(Xml, DocumentPropertiesOfOfficeDocuments) {
    // Only the DocumentProperties block is read: the later Author is ignored. Pages becomes a
    // number field, while Lines, which has no field of its own, goes to Miscellaneous as
    // "Lines=12".
    const std::string doc =
        "<?xml version=\"1.0\"?>\n<?mso-application progid=\"Word.Document\"?>\n<w:wordDocument>"
        "<o:DocumentProperties><o:Title>Report</o:Title><o:Author>Ann</o:Author><o:Pages>4</o:Pages>"
        "<o:Lines>12</o:Lines></o:DocumentProperties><o:Author>Not this</o:Author>";
    ScanFixture scan(doc);
    ASSERT_TRUE(scan.Propose(kXml));
    EXPECT_EQ(scan.rec().nFormat, 1249);
    EXPECT_EQ(scan.Text(K(TextFieldKind::Title)), "Report");
    EXPECT_EQ(scan.Text(K(TextFieldKind::AuthorFrom)), "Ann");
    EXPECT_EQ(scan.Text(K(TextFieldKind::Miscellaneous)), "Lines=12");
    EXPECT_EQ(scan.Number(K(NumberFieldKind::Pages)), 4);
}

TEST(Xml, Utf16Documents) {
    const std::string svg = "<?xml version=\"1.0\"?>\n<!DOCTYPE svg PUBLIC>\n<svg/>";
    for (const bool bigEndian : {false, true}) {
        const std::string bom = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        // With a mark the document is proposed as plain XML and still reaches the SVG rule, with
        // character set 9.
        ScanFixture withBom(bom + Utf16(svg, bigEndian));
        ASSERT_TRUE(withBom.Propose(kXml));
        EXPECT_EQ(withBom.rec().nFormat, 1264) << bigEndian;
        EXPECT_EQ(withBom.Number(K(NumberFieldKind::CharacterSet)), 9) << bigEndian;
        ScanFixture noBom(Utf16(svg, bigEndian));
        // Without a mark the UTF-16 record of the matching order must be proposed, 2329 for
        // big-endian and 2330 for little-endian.
        ASSERT_TRUE(noBom.Propose(bigEndian ? 2329 : 2330));
        EXPECT_EQ(noBom.rec().nFormat, 1264) << bigEndian;
    }
    // A UTF-16LE page without byte-order mark is HTML, and nothing more is tried.
    for (const uint32_t metadata : {uint32_t{ZV_META_COLLECT}, uint32_t{0}}) {
        ScanFixture page(Utf16("<html><title>x</title></html>", false), metadata);
        ASSERT_TRUE(page.Propose(kXml));
        EXPECT_EQ(page.rec().nFormat, kHtml);
        // Kind 29 with value 9 in slot 0 is the same character set the marked UTF-16 documents
        // report.
        EXPECT_EQ(page.rec().NumberFields[0].nKind, 29);
        EXPECT_EQ(page.rec().NumberFields[0].nValue, 9);
    }
}

// ---- real files ---------------------------------------------------------------

std::string CorpusPath(const std::string &relative) { return std::string(VARNIX_CORPUS_DIR) + "/" + relative; }

// Opening the file is the only existence check; files the corpus lacks make the real-file test
// skip.
bool CorpusHas(const std::string &relative) { return std::ifstream(CorpusPath(relative)).good(); }

// Uses EXPECT rather than ASSERT because a function returning a value cannot use gtest's fatal
// assertions. A failed identify still returns the record for the caller's checks.
std::unique_ptr<FileIdRecord> IdentifyCorpusFile(const std::string &relative, uint32_t metadata) {
    auto rec = std::make_unique<FileIdRecord>();
    std::snprintf(rec->szFile, sizeof rec->szFile, "%s", CorpusPath(relative).c_str());
    rec->dwStages = 1;  // every stage
    rec->dwMetadata = metadata;
    rec->dwSummaryLength = 255;
    rec->dwSearchDepth = kFast;
    EXPECT_EQ(zv::engine::Identify(rec.get(), nullptr, nullptr), ZV_OK) << relative;
    return rec;
}

// Skips slots with an empty text and returns the first one of the kind. "(none)" matches the value
// the fixture tests expect for an absent field.
std::string TextOfKind(const FileIdRecord &rec, TextFieldKind kind) {
    for (const auto &f : rec.TextFields)
        if (f.szText[0] != '\0' && f.nKind == K(kind)) return f.szText;
    return "(none)";
}

// summary is compared against szSummary, and kind and text name one text field, only when metadata
// is collected.
struct RealDocument {
    const char *path;
    int32_t format;
    int32_t accuracy;
    const char *summary;
    TextFieldKind kind;  // a text field the file must give
    const char *text;
};

TEST(RealDocuments, AreNamedWithTheirFieldsWhateverTheMetadataRequest) {
    // Expected results for shipped corpus files, including catalogs that are saved with a .txt
    // name and are identified as catalogs.
    const RealDocument files[] = {
        {"made/libreoffice/writer.txt", kUtf8Text, 2, "Extended ASCII Character Set, LF Line Termination",
         TextFieldKind::Title, "Corpus Sample Document"},
        {"made/text/fr_cp1252_crlf.txt", kPoCatalog, 2, "Extended ASCII Character Set, CR+LF Line Termination",
         TextFieldKind::Title, "msgid \"\""},
        {"made/text/fr_macroman_cr.txt", kPoCatalog, 2, "Extended ASCII Character Set, CR Line Termination",
         TextFieldKind::Title, "msgid \"\""},
        {"made/text/ru_cp1251.txt", kPoCatalog, 2, "Extended ASCII Character Set, LF Line Termination",
         TextFieldKind::Title, "msgid \"\""},
        {"fetched/tika/testCSV.csv", kCsv, 3, "ASCII Character Set, LF Line Termination", TextFieldKind::Title,
         "Sample CSV File - Numbers and their Squares,,"},
        {"made/libreoffice/writer.html", kHtml, 3, "Single Byte", TextFieldKind::Title, "Corpus Sample Document"},
        {"made/groff/true.html", kHtml, 3, "Single Byte", TextFieldKind::Title, "TRUE"},
        {"made/libreoffice/writer.rtf", kRtf, 3, "8.26x11.69 in, Format v1.00, ANSI Character Set, Single Byte",
         TextFieldKind::AuthorFrom, "Jane Example"},
        {"fetched/exiftool/RTF.rtf", kRtf, 3, "Format v1.00, ANSI Character Set, Single Byte", TextFieldKind::AuthorFrom,
         "an author {with braces}"},
        {"made/libreoffice/writer.xml", 1249, 3, "Single Byte, 1 page, 38 words, 230 characters",
         TextFieldKind::AuthorFrom, "Jane Example"},
        {"made/libreoffice/calc.xml", 1248, 3, "Single Byte", TextFieldKind::Title, "(none)"},
        {"made/libreoffice/writer.fodt", kXml, 2, "Single Byte", TextFieldKind::Title, "(none)"},
        {"made/libreoffice/writer.uot", 4858, 3, "Single Byte", TextFieldKind::Title, "(none)"},
        {"made/pydata/sample_xml.plist", 3410, 3, "Single Byte", TextFieldKind::Title, "(none)"},
        {"made/libreoffice/draw.svg", 1264, 3, "Single Byte", TextFieldKind::Title, "(none)"},
        {"debian/abiword/abiword.svg", 1264, 3, "Single Byte", TextFieldKind::Title, "(none)"},
        {"fetched/exiftool/Geotag.gpx", 3777, 3, "Single Byte", TextFieldKind::Title, "(none)"},
        {"fetched/tika/testKML.kml", 2469, 3, "Single Byte", TextFieldKind::Title, "(none)"},
        {"fetched/tika/testATOM.atom", 2440, 3, "Single Byte", TextFieldKind::Title, "(none)"},
        {"fetched/tika/testXFDF.xfdf", 3944, 3, "Single Byte", TextFieldKind::Title, "(none)"},
        {"debian/abiword-common/A4.awt", 4842, 3, "Single Byte", TextFieldKind::Title, "(none)"},
        {"made/imagemagick/bw.xbm", 179, 3, "ASCII Character Set, LF Line Termination, 64x48", TextFieldKind::Title,
         "#define bw_width 64"},
        {"made/netpbm/bw.x10bm", 179, 3, "ASCII Character Set, LF Line Termination, 64x48", TextFieldKind::Title,
         "#define bw_width 64"},
        {"made/netpbm/bw.icon", 790, 3, "ASCII Character Set, LF Line Termination, 64x48", TextFieldKind::Title,
         "/* Format_version=1, Width=64, Height=48, Depth=1, Valid_bits_per_item=16"},
        {"made/imagemagick/rose.txt", kText, 3, "ASCII Character Set, LF Line Termination", TextFieldKind::Title,
         "# ImageMagick pixel enumeration: 16,16,255,srgb"},
        {"debian/libwine/wine.inf", 455, 3, "ASCII Character Set, LF Line Termination", TextFieldKind::Title,
         ";; .INF script for the basic Wine configuration"},
        {"fetched/exiftool/XMP2.xmp", 2338, 3, "Single Byte", TextFieldKind::Title, "(none)"},
        {"fetched/tika/resume.html", kHtml, 2, "Single Byte", TextFieldKind::Title, "(none)"},
        {"made/ffmpeg/test.ass", 2707, 3, "ASCII Character Set, CR+LF Line Termination", TextFieldKind::Title,
         "[Script Info]"},
        {"made/exe/hello.s", 1803, 3, "ASCII Character Set, LF Line Termination", TextFieldKind::Title,
         "\t.file\t\"hello.c\""},
    };
    for (const RealDocument &f : files) {
        // GTEST_SKIP ends the whole test, so one missing file leaves every file after it
        // unchecked.
        if (!CorpusHas(f.path)) GTEST_SKIP() << "corpus file missing: " << f.path;
        for (const uint32_t metadata : {uint32_t{ZV_META_COLLECT}, uint32_t{0}}) {
            const auto rec = IdentifyCorpusFile(f.path, metadata);
            EXPECT_EQ(rec->nFormat, f.format) << f.path;
            EXPECT_EQ(rec->nAccuracy, f.accuracy) << f.path;
            // Without metadata only the format and accuracy are compared, since summary and text
            // fields are not collected.
            if (!metadata) continue;
            EXPECT_STREQ(rec->szSummary, f.summary) << f.path;
            EXPECT_EQ(TextOfKind(*rec, f.kind), f.text) << f.path;
        }
    }
}

}  // namespace
