// The format table, the string tables and the description look-ups.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/knowledge/background.h"
#include "engine/knowledge/describe.h"
#include "engine/knowledge/format_table.h"
#include "engine/knowledge/string_tables.h"

namespace zvk = zv::knowledge;

namespace {

// Checks the built-in knowledge. This covers the fixed format table (its count, verbatim names,
// per-record bounds and decoded notation), the three DescribeFormat forms that copy a record into
// structures of different sizes, MIME shortening, the numbered string tables served by
// LookUpString, and background records read from a file. Name and Str wrap the look-ups so tests
// can compare std::string values. Str prefills its buffer with 0x7f, so an untouched buffer can be
// told apart from a written one. The Background fixture writes a temporary file whose header holds
// a record count; Source pairs that path with the count ReadBackgroundCount reads back, and both
// FetchBackground and the background string tables consume it.
std::string Name(int n) { return zvk::FormatRecord(n).szName; }

int32_t Str(int32_t table, int32_t index, std::string &text, int32_t length = 512) {
    // At least one byte is allocated so data() is usable even when length is zero or negative; the
    // length itself is still passed unchanged.
    std::vector<char> buf(length > 0 ? length : 1, '\x7f');
    int32_t rc = zvk::LookUpString(table, index, buf.data(), length, zvk::BackgroundSource{});
    // strnlen is bounded by the buffer because an untouched buffer has no terminator. Such a
    // buffer reads back as length copies of 0x7f.
    text.assign(buf.data(), strnlen(buf.data(), buf.size()));
    return rc;
}

// ---- the table ------------------------------------------------------------

TEST(FormatTable, CountsFixedRecordsAndDeletedNames) {
    // Format numbers are indexes into this table, so the count and the pinned names fix its
    // layout.
    EXPECT_EQ(zvk::kFormatCount, 4877);
    EXPECT_EQ(Name(0), "Unidentified");
    EXPECT_EQ(Name(1), "Disk Directory");
    EXPECT_EQ(Name(2), "Disk Volume Label");
    EXPECT_EQ(Name(3), "Text File");
    EXPECT_EQ(Name(316), "Empty File");
    EXPECT_EQ(Name(4876), "Adobe InDesign Document (MacBinary)");

    // Deleted records keep their slot and are marked only by the "[Deleted]" prefix.
    int deleted = 0;
    for (int n = 0; n < zvk::kFormatCount; ++n)
        if (Name(n).rfind("[Deleted]", 0) == 0) ++deleted;
    EXPECT_EQ(deleted, 67);
}

TEST(FormatTable, NamesAreKeptVerbatim) {
    const struct {
        int n;
        const char *name;
    } cases[] = {
        {337, "ICC Profile "},  // the trailing space is part of the name
        {3215, "Aster*x v1 Words Document"},
        {1242, "Text File: Unicode/DoubleByte/UTF-16LE"},
        {554, "MS C#.NET Project"},
        {397, "USA 98: Streets & Destination Map File"},
        {2558, "Object Oriented Graphics Library: Multiple 4x4 Transformations"},  // 62
        {548, "[Deleted]MS Access Menu File"},
        // duplicate names stay distinct records
        {16, "Amiga SoundTracker Music"},
        {1602, "Amiga SoundTracker Music"},
    };
    // Each name must come back byte for byte, trailing space and punctuation included.
    for (const auto &c : cases) EXPECT_EQ(Name(c.n), c.name) << c.n;
    EXPECT_FALSE(Name(4774).empty());
}

TEST(FormatTable, EveryRecordIsWellFormed) {
    for (int n = 0; n < zvk::kFormatCount; ++n) {
        SCOPED_TRACE(n);
        const FormatDescription &d = zvk::FormatRecord(n);
        // strnlen is capped at the array size, so an unterminated name reads as the full size and
        // fails the 62-character limit.
        const size_t len = strnlen(d.szName, sizeof d.szName);
        EXPECT_GT(len, 0u);
        EXPECT_LE(len, 62u);
        for (const auto &e : d.Extensions) {
            EXPECT_LT(strnlen(e.szExt, sizeof e.szExt), sizeof e.szExt);
            EXPECT_TRUE(e.nPrimary == 0 || e.nPrimary == 1);
            // An empty extension slot must never be flagged primary.
            if (e.szExt[0] == '\0') {
                EXPECT_EQ(e.nPrimary, 0);
            }
        }
        for (const auto &m : d.MimeTypes) EXPECT_LT(strnlen(m.szMime, sizeof m.szMime), sizeof m.szMime);
        // mask bit i stands for entry i + 1, so the top bit is count - 2
        auto bits = [](int32_t mask) { return uint64_t{static_cast<uint32_t>(mask)}; };
        // Shifting by count - 1 must leave zero, so no bit beyond the last defined entry is set.
        EXPECT_EQ(bits(d.nPlatforms) >> (zvk::kPlatformCount - 1), 0u);
        EXPECT_EQ(bits(d.nStorage) >> (zvk::kStorageMethodCount - 1), 0u);
        EXPECT_EQ(bits(d.nContent) >> (zvk::kContentTypeCount - 1), 0u);
        // A parent must itself be a valid record index.
        EXPECT_LT(zvk::ParentFormat(d), zvk::kFormatCount);
        EXPECT_GE(d.nBestAccuracy, 0);
        EXPECT_LE(d.nBestAccuracy, 3);
    }
}

TEST(FormatTable, FilledRecordsDecodeFromTheirNotation) {
    const FormatDescription &gif = zvk::FormatRecord(4);
    EXPECT_STREQ(gif.Extensions[0].szExt, "GIF");
    EXPECT_EQ(gif.Extensions[0].nPrimary, 1);
    EXPECT_STREQ(gif.MimeTypes[0].szMime, "image/gif");
    EXPECT_EQ(gif.MimeTypes[0].nFlag, 1);
    // platforms 3;4;6;9;15, storage 3 (Bitmap/Raster), content 7 (Graphic Image)
    EXPECT_EQ(gif.nPlatforms, (1 << 2) | (1 << 3) | (1 << 5) | (1 << 8) | (1 << 14));
    EXPECT_EQ(gif.nStorage, 1 << 2);
    EXPECT_EQ(gif.nContent, 1 << 6);

    const FormatDescription &jpeg = zvk::FormatRecord(185);
    // The third extension is an alternative, so it is not primary.
    EXPECT_STREQ(jpeg.Extensions[2].szExt, "JPE");
    EXPECT_EQ(jpeg.Extensions[2].nPrimary, 0);

    EXPECT_EQ(zvk::ParentFormat(zvk::FormatRecord(229)), 274);  // Word 97 in a compound document
    EXPECT_EQ(zvk::FormatRecord(316).nBestAccuracy, 3);
    EXPECT_EQ(zvk::FormatRecord(1).nBestAccuracy, 3);
}

// ---- descriptions ---------------------------------------------------------

TEST(DescribeFormat, CopiesRecordsAndRejectsOutOfRange) {
    FormatDescription d;
    // Filling with 0xAB makes any field the call fails to write show as garbage.
    std::memset(&d, 0xAB, sizeof d);
    EXPECT_EQ(zvk::DescribeFormat(d, 0, 1), ZV_OK);
    EXPECT_STREQ(d.szName, "Unidentified");
    EXPECT_EQ(d.nBestAccuracy, 0);  // record 0 keeps its stored value even with the flag

    EXPECT_EQ(zvk::DescribeFormat(d, 965, 0), ZV_OK);
    // With the flag at 0, the result is byte for byte the table record.
    EXPECT_EQ(std::memcmp(&d, &zvk::FormatRecord(965), sizeof d), 0);

    const FormatDescription zero{};
    // Too large or negative indexes, INT32_MIN included, all report ZV_OUT_OF_RANGE and leave an
    // all-zero structure.
    for (int32_t n : {4877, 100000, -1, INT32_MIN}) {
        std::memset(&d, 0xAB, sizeof d);
        EXPECT_EQ(zvk::DescribeFormat(d, n, 1), ZV_OUT_OF_RANGE) << n;
        EXPECT_EQ(std::memcmp(&d, &zero, sizeof d), 0) << n;
    }
}

// A format whose only hint is a primary extension: no pattern names it and
// its record states no best accuracy. Found in the table, since patterns
// keep being added.
int ExtensionOnlyFormat() {
    // The search starts at 1 to skip the Unidentified record; -1 means no such format exists, and
    // the test's assertion catches that.
    for (int n = 1; n < zvk::kFormatCount; ++n) {
        const auto &d = zvk::FormatRecord(n);
        if (d.nBestAccuracy == 0 && d.Extensions[0].nPrimary && !zvk::AnyPatternNames(n)) return n;
    }
    return -1;
}

// Inference happens only with flag 1 and a stated accuracy of 0. A primary extension alone gives
// 1, and a format named by patterns gives 2. Stated values such as GIF's 3 stay as they are, and
// record 0 stays 0. The oldest form follows the same rules.
TEST(DescribeFormat, InfersBestAccuracyOnlyWhenAskedAndUnstated) {
    // ext: a primary extension only; 965 PNG the same with patterns; 4 GIF
    // states 3; 274 the compound document has patterns but no extension.
    const int ext = ExtensionOnlyFormat();
    ASSERT_GT(ext, 0);
    // These preconditions make the PNG rows prove inference rather than a stored value.
    ASSERT_EQ(zvk::FormatRecord(965).nBestAccuracy, 0);
    ASSERT_TRUE(zvk::AnyPatternNames(965));
    const struct {
        int n, flag, best, best_v1;
    } cases[] = {
        {ext, 0, 0, 0}, {ext, 1, 1, 1}, {965, 0, 0, 0}, {965, 1, 2, 2},
        {4, 0, 3, 3},  {4, 1, 3, 3},  {274, 1, 2, 2}, {0, 1, 0, 0},
    };
    for (const auto &c : cases) {
        FormatDescription d;
        FormatDescriptionV1 v1;
        zvk::DescribeFormat(d, c.n, c.flag);
        zvk::DescribeFormatV1(v1, c.n, c.flag);
        EXPECT_EQ(d.nBestAccuracy, c.best) << c.n << " flag " << c.flag;
        EXPECT_EQ(v1.bBestAccuracy, c.best_v1) << c.n << " flag " << c.flag;
    }
}

TEST(DescribeFormat, ShortensMimeTypes) {
    const std::string t31(31, 'a');
    // A 32-character type is one over the 31 the output holds.
    const std::string t32 = "x/" + std::string(30, 'b');
    const std::string t63 = "application/" + std::string(50, 'c') + "z";
    const struct {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"image/gif", "image/gif"},
        {t31, t31},
        {t32, ".." + t32.substr(3)},
        {t63, ".." + t63.substr(63 - 29)},
    };
    for (const auto &c : cases) {
        char out[32];
        // Prefilling with 'Z' makes a missing terminator show up in the string comparison.
        std::memset(out, 'Z', sizeof out);
        zvk::ShortenMimeType(c.in.c_str(), out);
        EXPECT_EQ(std::string(out), c.out) << c.in;
        EXPECT_LE(std::strlen(out), 31u);
    }
}

TEST(DescribeFormat, ExtendedFormCutsNameAndCarriesFields) {
    FormatDescriptionEX ex;
    EXPECT_EQ(zvk::DescribeFormatEX(ex, 2558, 0), ZV_OK);
    // The extended form keeps only the first 39 characters of the name.
    EXPECT_EQ(std::string(ex.szName), Name(2558).substr(0, 39));

    EXPECT_EQ(zvk::DescribeFormatEX(ex, 185, 1), ZV_OK);
    EXPECT_STREQ(ex.szName, "JPEG File Interchange Format Image");
    EXPECT_STREQ(ex.Extensions[1].szExt, "JPEG");
    EXPECT_STREQ(ex.MimeTypes[0].szMime, "image/jpeg");
    EXPECT_EQ(ex.nPlatforms, zvk::FormatRecord(185).nPlatforms);
    EXPECT_EQ(ex.nBestAccuracy, 2);  // inferred: patterns name JPEG
    EXPECT_EQ(ex.dwParentFlag, 0u);

    std::memset(&ex, 0xAB, sizeof ex);
    // Out of range clears the name and the accuracy, even though the structure was filled with
    // 0xAB.
    EXPECT_EQ(zvk::DescribeFormatEX(ex, 4877, 1), ZV_OUT_OF_RANGE);
    EXPECT_EQ(ex.szName[0], '\0');
    EXPECT_EQ(ex.nBestAccuracy, 0);
}

TEST(DescribeFormat, OldestFormCutsAndClears) {
    FormatDescriptionV1 v1;
    EXPECT_EQ(zvk::DescribeFormatV1(v1, 2558, 0), ZV_OK);
    // The oldest form cuts names to 32 characters and also records the format number.
    EXPECT_EQ(std::string(v1.szName), Name(2558).substr(0, 32));
    EXPECT_EQ(v1.nFormat, 2558);

    EXPECT_EQ(zvk::DescribeFormatV1(v1, 185, 0), ZV_OK);
    EXPECT_STREQ(v1.Extensions[0].szExt, "JPG");
    EXPECT_EQ(v1.Extensions[0].bPrimary, 1);
    EXPECT_STREQ(v1.Extensions[4].szExt, "JFI");
    EXPECT_EQ(v1.nFormat, 185);
    EXPECT_EQ(v1.ZeroFields[0].nValue, 0);

    const FormatDescriptionV1 zero{};
    std::memset(&v1, 0xAB, sizeof v1);
    // Unlike the other forms, this one reports ZV_OK for 4877 but still leaves an all-zero
    // structure.
    EXPECT_EQ(zvk::DescribeFormatV1(v1, 4877, 1), ZV_OK);
    EXPECT_EQ(std::memcmp(&v1, &zero, sizeof v1), 0);
}

// ---- string tables --------------------------------------------------------

TEST(StringTables, EntriesAndEdges) {
    // A null text means the buffer must still hold only the 0x7f fill afterwards.
    const struct {
        int32_t table, index, length, rc;
        const char *text;  // nullptr: the buffer must stay untouched
    } cases[] = {
        {1, 0, 32, ZV_OK, "N/A"},
        {1, 32, 32, ZV_OK, "Encryption Key"},
        {1, 33, 32, ZV_OUT_OF_RANGE, nullptr},
        {1, -1, 32, ZV_OUT_OF_RANGE, nullptr},
        {2, 5, 4, ZV_OK, "Mus"},
        {2, 11, 32, ZV_OK, "Encrypted"},
        {2, 12, 32, ZV_OUT_OF_RANGE, nullptr},
        {3, 17, 32, ZV_OK, "iOS"},
        {3, 18, 32, ZV_OUT_OF_RANGE, nullptr},
        {4, 0, 32, ZV_OK, "Miscellaneous"},
        {4, 42, 32, ZV_OK, "Last Modified By"},
        {4, 43, 32, ZV_OUT_OF_RANGE, nullptr},
        {6, 0, 32, 1, nullptr},
        {13, 0, 32, ZV_OK, "Miscellaneous 0"},
        {13, -7, 32, ZV_OK, "Miscellaneous -7"},
        {13, 1, 32, ZV_OK, "Format Version (major)"},
        {13, 12, 32, ZV_OK, "Time Length (1/100 of a second)"},
        {13, 48, 32, ZV_OK, "Secondary ID"},
        {13, 48, 7, ZV_OK, "Second"},
        {13, 49, 32, ZV_OUT_OF_RANGE, nullptr},
        {14, 1, 400, ZV_OK, "<n/100>.<n%100>"},
        {14, 12, 400, ZV_OK, "<n/360000>:<N/6000%60>:<n/100%60>.<N%100>"},
        {14, 46, 400, ZV_OK,
         "<n/100>=User bits, <n%100/10>=Group bits, <n%10>=Other/All bits; Bits: 1=Execute, 2=Write, 4=Read"},
        {14, 3, 400, ZV_OK, "<n>"},
        {14, 0, 400, ZV_OK, "<n>"},
        {14, -3, 400, ZV_OK, "<n>"},
        {14, 7, 8, ZV_OK, "<n>; 1="},
        {14, 49, 400, ZV_OUT_OF_RANGE, nullptr},
        {0, 0, 32, ZV_OK, nullptr},
        {15, 0, 32, ZV_OK, nullptr},
        {-1, 0, 32, ZV_OK, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "table " << c.table << " index " << c.index);
        std::string text;
        EXPECT_EQ(Str(c.table, c.index, text, c.length), c.rc);
        if (c.text)
            EXPECT_EQ(text, c.text);
        else
            EXPECT_EQ(text, std::string(c.length, '\x7f'));
    }
}

TEST(StringTables, LongLegendsArriveWhole) {
    std::string text;
    // Legends longer than the usual 32 bytes arrive whole when the buffer is large enough.
    ASSERT_EQ(Str(14, 25, text, 400), ZV_OK);
    EXPECT_EQ(text.rfind("<n>; 1=PCM, 2=ADPCM", 0), 0u);
    EXPECT_NE(text.find("23=MPEG 2.5 layer 2"), std::string::npos);
    ASSERT_EQ(Str(14, 31, text, 400), ZV_OK);
    EXPECT_NE(text.find("14=IR50"), std::string::npos);
}

// ---- background file --------------------------------------------------------

class Background : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's with a fresh name, giving each test its own directory.
        char tmpl[] = "/tmp/zvknowXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        path_ = dir_ + "/zvengine.zvb";
    }
    void TearDown() override {
        // The file is removed first because rmdir only removes an empty directory; a test that
        // wrote no file leaves nothing for remove to delete.
        std::remove(path_.c_str());
        rmdir(dir_.c_str());
    }

    // Writes a file whose header counts `count` records but holds
    // `whole` whole records and `partial` bytes of one more. Record i has
    // texts "<field>-<i>", except that record 1 fills every field to the
    // brim without a terminator.
    void Write(uint32_t count, int whole, size_t partial = 0) {
        std::FILE *f = std::fopen(path_.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        unsigned char header[64] = {};
        // The record count is stored little-endian in header bytes 56 to 59.
        for (int i = 0; i < 4; ++i) header[56 + i] = static_cast<unsigned char>(count >> (8 * i));
        std::fwrite(header, 1, sizeof header, f);
        // The loop runs whole + 1 times; the last pass writes only partial bytes, which is none by
        // default.
        for (int i = 0; i <= whole; ++i) {
            FormatBackground b{};
            if (i == 1) {
                // Record 1 fills every byte with 'W', so none of its fields has a terminator.
                std::memset(&b, 'W', sizeof b);
            } else {
                std::snprintf(b.szOriginator, sizeof b.szOriginator, "orig-%d", i);
                std::snprintf(b.szNotes, sizeof b.szNotes, "notes-%d", i);
                std::snprintf(b.szViewSoftware, sizeof b.szViewSoftware, "view-%d", i);
                std::snprintf(b.szEditSoftware, sizeof b.szEditSoftware, "edit-%d", i);
                std::snprintf(b.szConvertSoftware, sizeof b.szConvertSoftware, "convert-%d", i);
                std::snprintf(b.szReferences, sizeof b.szReferences, "refs-%d", i);
            }
            std::fwrite(&b, 1, i < whole ? sizeof b : partial, f);
        }
        std::fclose(f);
    }

    // The count is read from the file on each call, so the source matches whatever Write produced
    // last.
    zvk::BackgroundSource Source() const { return {path_, zvk::ReadBackgroundCount(path_)}; }

    std::string dir_, path_;
};

TEST_F(Background, MissingFile) {
    EXPECT_EQ(zvk::ReadBackgroundCount(path_), 0u);
    FormatBackground b;
    std::memset(&b, 'x', sizeof b);
    // Even when it fails, FetchBackground clears every text field of the record.
    EXPECT_EQ(zvk::FetchBackground(Source(), 4, b), ZV_NO_BACKGROUND);
    for (const char *field : {b.szOriginator, b.szNotes, b.szViewSoftware, b.szEditSoftware,
                              b.szConvertSoftware, b.szReferences})
        EXPECT_EQ(field[0], '\0');
    char buf[64] = "untouched";
    // The background tables (5 and 7 to 12) fail with ZV_NO_BACKGROUND and leave the buffer as it
    // was.
    for (int table : {5, 7, 8, 9, 10, 11, 12}) {
        EXPECT_EQ(zvk::LookUpString(table, 4, buf, sizeof buf, Source()), ZV_NO_BACKGROUND) << table;
        EXPECT_STREQ(buf, "untouched");
    }
}

TEST_F(Background, RecordsFieldsAndRanges) {
    Write(10, 10);
    const zvk::BackgroundSource src = Source();
    ASSERT_EQ(src.count, 10u);

    FormatBackground b;
    EXPECT_EQ(zvk::FetchBackground(src, 4, b), ZV_OK);
    EXPECT_STREQ(b.szOriginator, "orig-4");
    EXPECT_STREQ(b.szReferences, "refs-4");
    // Index 10 is one past the 10 records, and FetchBackground reports it as ZV_NO_BACKGROUND.
    EXPECT_EQ(zvk::FetchBackground(src, 10, b), ZV_NO_BACKGROUND);
    EXPECT_EQ(zvk::FetchBackground(src, -1, b), ZV_NO_BACKGROUND);

    const struct {
        int table;
        const char *text;
    } fields[] = {{7, "orig-9"}, {8, "notes-9"}, {9, "view-9"}, {10, "edit-9"}, {11, "convert-9"}, {12, "refs-9"}};
    for (const auto &f : fields) {
        char buf[600] = {};
        EXPECT_EQ(zvk::LookUpString(f.table, 9, buf, sizeof buf, src), ZV_OK);
        EXPECT_STREQ(buf, f.text);
    }

    char buf[2048] = "untouched";
    // The same index through LookUpString reports ZV_OUT_OF_RANGE instead, and the buffer stays
    // untouched.
    EXPECT_EQ(zvk::LookUpString(7, 10, buf, sizeof buf, src), ZV_OUT_OF_RANGE);
    EXPECT_EQ(zvk::LookUpString(7, -1, buf, sizeof buf, src), ZV_OUT_OF_RANGE);
    EXPECT_STREQ(buf, "untouched");

    EXPECT_EQ(zvk::LookUpString(5, 2, buf, sizeof buf, src), ZV_OK);
    // Table 5 joins all six fields, each behind a label and a tab, with CRLF between them and a
    // blank line after some.
    EXPECT_STREQ(buf,
                 "Originator:\torig-2\r\n\r\nNotes:\tnotes-2\r\n\r\nView Software:\tview-2\r\n"
                 "Edit Software:\tedit-2\r\nConvert Software:\tconvert-2\r\n\r\nReference(s):\trefs-2");
}

TEST_F(Background, UnterminatedFieldsStayWithinTheirSize) {
    Write(3, 3);
    FormatBackground b;
    ASSERT_EQ(zvk::FetchBackground(Source(), 1, b), ZV_OK);
    // Unterminated fields are clipped to their size minus one and terminated.
    EXPECT_EQ(std::strlen(b.szOriginator), sizeof b.szOriginator - 1);
    EXPECT_EQ(std::strlen(b.szReferences), sizeof b.szReferences - 1);
    std::vector<char> buf(2048);
    ASSERT_EQ(zvk::LookUpString(5, 1, buf.data(), 2048, Source()), ZV_OK);
    const std::string text = buf.data();
    // The combined text ends with the references field: a tab and its 511 'W' characters.
    EXPECT_EQ(text.substr(text.size() - 512), "\t" + std::string(511, 'W'));
    ASSERT_EQ(zvk::LookUpString(5, 1, buf.data(), 1000, Source()), ZV_OK);
    // Length 1000 gives 999 characters plus the terminator.
    EXPECT_EQ(std::strlen(buf.data()), 999u);  // cut to the caller's length
}

TEST_F(Background, RecordCutShort) {
    // The header counts 5 records, but the file holds 4 whole ones and 1000 bytes of the fifth.
    Write(5, 4, 1000);
    FormatBackground b;
    EXPECT_EQ(zvk::FetchBackground(Source(), 3, b), ZV_OK);
    std::memset(&b, 'x', sizeof b);
    // The cut-short record is refused, and its fields are still cleared.
    EXPECT_EQ(zvk::FetchBackground(Source(), 4, b), ZV_OUT_OF_RANGE);
    EXPECT_EQ(b.szNotes[0], '\0');
    char buf[32] = "untouched";
    EXPECT_EQ(zvk::LookUpString(7, 4, buf, sizeof buf, Source()), ZV_OUT_OF_RANGE);
    EXPECT_STREQ(buf, "untouched");
}

// Whatever the table, index and length, nothing lands at or past buffer[length],
// and what is written is terminated within the length.
TEST_F(Background, GetStringNeverWritesPastTheLength) {
    // 18 tables, 16 indexes and 7 lengths are tried in every combination against a 64-byte buffer
    // filled with 0xA5.
    Write(3, 3);
    const zvk::BackgroundSource src = Source();
    const int32_t tables[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1000};
    const int32_t indexes[] = {INT32_MIN, -1, 0, 1, 2, 3, 17, 25, 32, 33, 42, 43, 48, 49, 4876, 4877};
    const int32_t lengths[] = {-5, 0, 1, 2, 31, 32, 33};
    constexpr unsigned char kGuard = 0xA5;
    for (int32_t table : tables)
        for (int32_t index : indexes)
            for (int32_t length : lengths) {
                SCOPED_TRACE(testing::Message() << "table " << table << " index " << index << " length " << length);
                std::vector<unsigned char> buf(64, kGuard);
                const int32_t rc = zvk::LookUpString(table, index, reinterpret_cast<char *>(buf.data()), length, src);
                const size_t limit = length > 0 ? static_cast<size_t>(length) : 0;
                // Every byte from the length onwards must keep the guard value, and a length of
                // zero or less allows no write at all.
                for (size_t i = limit; i < buf.size(); ++i) ASSERT_EQ(buf[i], kGuard) << "byte " << i;
                // A changed first byte counts as written; a written buffer must hold a terminator
                // within the length.
                const bool written = limit > 0 && buf[0] != kGuard;
                if (written) {
                    EXPECT_NE(std::memchr(buf.data(), 0, limit), nullptr);
                }
                // A failing call must not write anything.
                if (rc != ZV_OK) {
                    EXPECT_FALSE(written) << "rc " << rc;
                }
            }
}

}  // namespace
