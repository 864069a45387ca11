// Word processor files of the DOS and early Windows era: the WordPerfect
// prefix and its table of kinds, the metadata of Write and Word for DOS, Word
// for Windows files that are no compound documents, and the end marks of
// MultiMate, WordStar, Samna and MASS-11. Real corpus files where they exist,
// headers built from the documented layouts elsewhere.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/pipeline/identify.h"
#include "tests/support/corpus.h"
#include "tests/support/fixture_builder.h"
#include "tests/support/scan_fixture.h"
#include "tests/support/temp_dir.h"

using zv::test::Bytes;
using zv::test::CorpusFile;
using zv::test::ScanFixture;

namespace {

// Metadata field ids passed to ScanFixture::Number and Text to read back one value each.
constexpr int32_t kFormatVersion = 1, kXInches = 16, kYInches = 17;
constexpr int32_t kCharacterSet = 29, kProtection = 33, kProductVersion = 42;
constexpr int32_t kTextKind = 18;

// proposed is the format id offered to the scan; when accepted is false, both format and accuracy
// must read 0.
struct Case {
    const char *what;
    std::string bytes;
    int32_t proposed;
    bool accepted;
    int32_t format;    // after the verdict
    int32_t accuracy;  // after the verdict (proposed at 2)
};

// Each case with and without metadata: the verdict must be the same.
void Check(const std::vector<Case> &cases) {
    for (const Case &c : cases) {
        // An empty byte string means CorpusFile found nothing; such a case is reported as missing,
        // not judged as a file.
        ASSERT_FALSE(c.bytes.empty()) << "corpus file missing: " << c.what;
        // Each case runs twice in fresh fixtures, once with ZV_META_COLLECT and once with no
        // metadata flags.
        for (const uint32_t metadata : {uint32_t{ZV_META_COLLECT}, 0u}) {
            ScanFixture scan(c.bytes, metadata);
            EXPECT_EQ(scan.Propose(c.proposed), c.accepted) << c.what;
            EXPECT_EQ(scan.rec().nFormat, c.accepted ? c.format : 0) << c.what;
            EXPECT_EQ(scan.rec().nAccuracy, c.accepted ? c.accuracy : 0) << c.what;
        }
    }
}

// The WordPerfect prefix: FF "WPC", document offset, product and file type,
// major and minor version, encryption key, then byte 15 (not 0: the type
// word is read big-endian).
std::string Prefix(uint8_t product, uint8_t type, uint8_t byte15 = 2, uint8_t major = 2, uint8_t minor = 1,
                   uint16_t key = 0, uint32_t documentAt = 16) {
    // Offsets: 0xFF at 0, three text bytes at 1, document offset (32-bit little-endian) at 4,
    // product at 8, file type at 9, major at 10, minor at 11, key (big-endian) at 12, zero at 14,
    // byte15 at 15, then zeros to 64 bytes.
    return Bytes().U8(0xFF).Text("WPC").LE32(documentAt).U8(product).U8(type).U8(major).U8(minor)
        .BE16(key).U8(0).U8(byte15).PadTo(64).str();
}

TEST(WordPerfect, KindsByProductAndFileType) {
    // The engine's result for an unknown file type; offered as a proposal, it is replaced by the
    // kind that the prefix names.
    constexpr int32_t kGeneral = 163;
    // The last two cases show that a document offset beyond the file and a prefix cut to 10 bytes
    // still keep the proposed kind instead of being rejected.
    Check({
        {"WordPerfect 6 document", CorpusFile("fetched/format-corpus/office/wordprocessing/WordPerfect6/testWordPerfect_6_61.wpd"),
         157, true, 157, 2},
        {"WordPerfect 5.1 document", CorpusFile("fetched/tika/testWordPerfect_5_1.wp"), 157, true, 157, 2},
        {"WordPerfect graphic", CorpusFile("fetched/exiftool/WPG.wpg"), 160, true, 160, 2},
        {"WordPerfect 4.2 (no prefix) keeps its kind", CorpusFile("fetched/format-corpus/office/wordprocessing/WordPerfect42/testWordPerfect_42.doc"),
         157, true, 157, 2},
        {"document, type word big-endian", Prefix(1, 10), kGeneral, true, 157, 2},
        {"document, byte 15 zero: 2561 names nothing, file type 10 does", Prefix(1, 10, 0), kGeneral, true, 157, 2},
        {"macro", Prefix(1, 1), kGeneral, true, 158, 2},
        {"graphic 2.0 by its 32-bit value", Prefix(1, 22, 2, 2, 0), kGeneral, true, 160, 2},
        {"PlanPerfect worksheet", Prefix(9, 10), kGeneral, true, 3105, 2},
        {"GroupWise message", Prefix(20, 14), kGeneral, true, 3108, 2},
        {"GroupWise admin database", Prefix(31, 20), kGeneral, true, 3109, 2},
        {"Perfect Office mail database by product 11", Prefix(11, 99), kGeneral, true, 3107, 2},
        {"Macintosh document by file type 44", Prefix(3, 44, 0), kGeneral, true, 2259, 2},
        {"unknown file type", Prefix(1, 99), 157, true, kGeneral, 2},
        {"document offset far past the end", Prefix(1, 10, 2, 2, 1, 0, 0xFFFFFFF0), 157, true, 157, 2},
        {"a prefix alone", Prefix(1, 10).substr(0, 10), 157, true, 157, 2},
    });
}

TEST(WordPerfect, Metadata) {
    ScanFixture graphic(CorpusFile("fetched/exiftool/WPG.wpg"));
    ASSERT_TRUE(graphic.Propose(160));
    EXPECT_EQ(graphic.Summary(), "2654x1153, 8 bit color, Format v1.00, Single Byte");

    // A nonzero key (0x1234) makes protection read 2, and version 2.1 is stored as major * 100 +
    // minor = 201.
    ScanFixture encrypted(Prefix(1, 10, 2, 2, 1, 0x1234));
    ASSERT_TRUE(encrypted.Propose(157));
    EXPECT_EQ(encrypted.Number(kProtection), 2);
    EXPECT_EQ(encrypted.Number(kFormatVersion), 201);
    EXPECT_EQ(encrypted.Number(kCharacterSet), 8);

    // Versions below 0.2 (WordPerfect 5.x writes 0.0 and 0.1) are no version.
    ScanFixture five(CorpusFile("fetched/tika/testWordPerfect_5_1.wp"));
    ASSERT_TRUE(five.Propose(157));
    // -1 means that no value was stored for the field.
    EXPECT_EQ(five.Number(kFormatVersion), -1);
    EXPECT_EQ(five.Number(kProtection), -1);
}

TEST(WordForDos, TextAndPageSize) {
    ScanFixture write(CorpusFile("fetched/tika/testMSWriteFile.wri"));
    ASSERT_TRUE(write.Propose(217));
    // Page size in hundredths of an inch: 850 by 1100 is 8.5 by 11 inches, matching the summary.
    EXPECT_EQ(write.Number(kXInches), 850);
    EXPECT_EQ(write.Number(kYInches), 1100);
    EXPECT_EQ(write.Summary(), "8.5x11 in, Single Byte");
    // Only the presence of a text kind is checked, not its value.
    EXPECT_NE(write.Text(kTextKind), "(none)");
}

// Word for Windows without a compound document: the magic word names the
// version; byte 18 marks Word for the Macintosh.
TEST(WordForDos, WordWithoutCompoundDocument) {
    // The magic byte at 0 followed by 0xA5, the encrypted flag at 11, the Macintosh flag at 18,
    // the character set at 21, then zeros to 256 bytes.
    const auto header = [](uint8_t magic, uint8_t encrypted, uint8_t macintosh, uint8_t charset) {
        return Bytes().U8(magic).U8(0xA5).PadTo(11).U8(encrypted).PadTo(18).U8(macintosh).PadTo(21).U8(charset)
            .PadTo(256).str();
    };
    Check({
        {"Word 2.0", header(0xDB, 0, 0, 0), 2738, true, 2738, 2},
        {"Word for the Macintosh", header(0xDB, 0, 1, 1), 2738, true, 216, 2},
    });
    // Encrypted with character set 1: format version 200 and protection 2, and the summary lists
    // both.
    ScanFixture word2(header(0xDB, 1, 0, 1));
    ASSERT_TRUE(word2.Propose(2738));
    EXPECT_EQ(word2.Number(kFormatVersion), 200);
    EXPECT_EQ(word2.Number(kProtection), 2);
    EXPECT_EQ(word2.Summary(), "Format v2.00, encrypted, Mac Character Set, Single Byte");
    // A zero magic byte is still accepted when proposed, but its summary carries neither version
    // nor character set.
    ScanFixture other(header(0x00, 0, 0, 7));
    ASSERT_TRUE(other.Propose(2738));
    EXPECT_EQ(other.Summary(), "Single Byte");
}

// The header row of Word for Windows 2.0 brings such a file to its routine
// through the whole identify call.
TEST(WordForDos, Word2HeaderIsNamed) {
    const zv::test::TempDir dir;
    // Nothing is proposed here: the six header bytes alone must lead Identify to 2738. Byte 21
    // falls in the zero padding, which the summary reports as the ANSI set.
    const std::string path = dir.Write("letter.doc", Bytes().Text("\xDB\xA5\x2D\x00\x00\x00", 6).PadTo(300).str());
    FileIdRecord rec{};
    std::snprintf(rec.szFile, sizeof rec.szFile, "%s", path.c_str());
    rec.dwStages = 1;
    rec.dwMetadata = ZV_META_COLLECT;
    rec.dwSummaryLength = 255;
    ASSERT_EQ(zv::engine::Identify(&rec, nullptr, nullptr), ZV_OK);
    EXPECT_EQ(rec.nFormat, 2738);
    EXPECT_EQ(std::string(rec.szSummary), "Format v2.00, ANSI Character Set, Single Byte");
}

TEST(EarlyWordProcessors, EndMarksAndVersionLines) {
    const std::string text = Bytes().Text("Some text of a document.\r\n").PadTo(200).str();
    // 29 at 0, 125 at 1, two zeros, 0x51 at 4, zeros up to 125, then 125, 0, 29 at 125 to 127,
    // followed by text and the CR LF ^Z end.
    const std::string wordStar5 = Bytes().U8(29).U8(125).Zeros(2).U8(0x51).PadTo(125).U8(125).U8(0).U8(29)
        .Text("text").Text("\r\n\x1A").str();
    std::string wordStarBroken = wordStar5;
    // Byte 127 held the repeated 29; zeroing it breaks the repeat, and the case below expects
    // rejection.
    wordStarBroken[127] = 0;
    // Throughout, accuracy is 3 when the end mark or version line is found and 2 when the proposal
    // is merely kept; the MASS-11 and broken WordStar cases are rejected outright.
    Check({
        {"MultiMate ending FF FF", text + "\xFF\xFF", 122, true, 122, 3},
        {"MultiMate without it", text, 122, true, 122, 2},
        {"Samna ending 02 FE", text + "\x02\xFE", 2766, true, 2766, 3},
        {"WordStar ending CR LF ^Z", text + "\r\n\x1A", 458, true, 458, 3},
        {"WordStar without it", text, 458, true, 458, 2},
        {"WordStar 5 header", wordStar5, 458, true, 458, 3},
        {"WordStar 5 header without its repeat at 125", wordStarBroken, 458, false, 0, 0},
        {"WordStar for Windows version line", Bytes().Zeros(7).Text("2.0\r\n").PadTo(64).str(), 465, true, 465, 3},
        {"WordStar for Windows, no line end", Bytes().Zeros(7).Text("2.0").PadTo(64).str(), 465, true, 465, 2},
        {"MASS-11 export", text + std::string("\x01\x83\x81\x04\x00\x00\x00", 7), 2746, true, 2746, 3},
        {"MASS-11 export, mark alone", text + std::string("\x01\x83\x00\x00\x00\x00\x00", 7), 2746, true, 2746, 2},
        {"MASS-11 export without the mark", text + "\x01\x02\x03\x04\x05\x06\x07", 2746, false, 0, 0},
        {"MASS-11 native", Bytes().PadTo(32).Text("WPT").PadTo(100).Text("\x83\x81\x04\x00\x00\x00\x00", 7).str(),
         2747, true, 2747, 3},
        {"MASS-11 native without WPT", text + std::string("\x83\x81\x04\x00\x00\x00\x00", 7), 2747, false, 0, 0},
        {"a file shorter than the end marks", std::string("\x83\x81", 2), 2746, false, 0, 0},
    });
    ScanFixture wordStar(wordStar5);
    ASSERT_TRUE(wordStar.Propose(458));
    // The product version is major * 65536 + minor: 5.1 gives 327,681.
    EXPECT_EQ(wordStar.Number(kProductVersion), 5 * 65536 + 1);
    ScanFixture windows(Bytes().Zeros(7).Text("2.10\r\n").PadTo(64).str());
    ASSERT_TRUE(windows.Propose(465));
    // The digits after the dot are read as a whole number, so "2.10" gives 2 * 65536 + 10 =
    // 131,082, not a fraction.
    EXPECT_EQ(windows.Number(kProductVersion), 2 * 65536 + 10);
    ScanFixture ami(CorpusFile("fetched/format-corpus/office/wordprocessing/AmiPro30/testAmiPro30.sam"));
    ASSERT_TRUE(ami.Propose(1027));
    EXPECT_EQ(ami.Summary(), "Format v4.00");
}

}  // namespace
