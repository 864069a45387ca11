// The finder's column texts, extension rule and column settings.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "gui/columns/column_catalogue.h"
#include "gui/columns/column_settings.h"
#include "gui/columns/column_texts.h"
#include "platform/registry.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace zv::columns;

// Checks the finder's column layer through its free functions: the catalogue table, SizeText and
// InchText, ColumnText for each column number, ExtensionMatches, and the show and width settings
// read from the registry. Fixture holds a zero-initialised file record and format description that
// each test fills field by field, then asks ColumnText for one column, passing the description or
// a null pointer. Its string table returns "t<table>e<index>", so an expected text shows which
// table and entry a column looked up. The settings test points VARNIX_REGISTRY at a file in a
// temporary folder before its first registry call.
struct Fixture {
    FileIdRecord rec{};
    FormatDescription desc{};
    StringTable strings = [](int table, int index) { return "t" + std::to_string(table) + "e" + std::to_string(index); };
    std::string Text(int column, std::uint64_t size = 0, bool with_description = true) {
        // With with_description false the description pointer is null, which the record test uses
        // to show what columns give when no format description exists.
        const ColumnInput in{rec, with_description ? &desc : nullptr, size, strings};
        return ColumnText(column, in);
    }
    void Number(int slot, int kind, std::int32_t value) {
        rec.NumberFields[slot].nKind = kind;
        rec.NumberFields[slot].nValue = value;
    }
    // strncpy copies at most size - 1 bytes, and because rec was zero-initialised the last byte
    // stays zero, so even a cut text ends in a terminator.
    void TextField(int slot, int kind, const char *text) {
        rec.TextFields[slot].nKind = kind;
        std::strncpy(rec.TextFields[slot].szText, text, sizeof rec.TextFields[slot].szText - 1);
    }
};

TEST(FinderColumns, CatalogueHasTheDesignedShape) {
    EXPECT_EQ(kCatalogue[0].name, "Filename+Ext");
    // The same name on two entries means names cannot serve as unique keys into the catalogue.
    EXPECT_EQ(kCatalogue[59].name, kCatalogue[92].name);  // number and text field share a name
    // Columns 12 and 19 start with a width of zero.
    EXPECT_EQ(kCatalogue[12].default_width, 0);
    EXPECT_EQ(kCatalogue[19].default_width, 0);
    for (int right : {5, 19, 23, 25, 40, 63}) EXPECT_EQ(kCatalogue[right].list_align, Align::Right) << right;
    for (int left : {0, 4, 24, 64, 115}) EXPECT_EQ(kCatalogue[left].list_align, Align::Left) << left;
    EXPECT_EQ(kCatalogue[109].name, "SHA-256");
    EXPECT_EQ(kCatalogue[109].field_width, 270);
}

// Bytes are rounded up to whole kilobytes: 1025 / 1024 is just over 1, so it shows 2, and
// 1,023,999 bytes rounds up to 1000, shown without a separator, while 1,024,000 is exactly 1,000
// and gets one. 5 << 30 is 5,368,709,120 bytes, or 5,242,880 KB, a count that needs more than 32
// bits.
TEST(FinderColumns, SizeTakesEveryPartFromTheKilobyteCount) {
    const std::pair<std::uint64_t, const char *> cases[] = {
        {0, "  0 KB"},
        {1, "  1 KB"},
        {1024, "  1 KB"},
        {1025, "  2 KB"},
        {1023999, "1000 KB"},
        {1024000, "  1,000 KB"},
        {1024000000, "  1,000,000 KB"},
        {2047999999, "  2,000,000 KB"},  // not 1,999,000: one rounding only
        {5ull << 30, "  5,242,880 KB"},  // beyond 32 bits
    };
    for (const auto &[bytes, text] : cases) EXPECT_EQ(SizeText(bytes), text) << bytes;
}

TEST(FinderColumns, NumberFieldForms) {
    Fixture f;
    // Kinds 16 and 17 in neighbouring slots form one pair: 325 and 1100 hundredths become 3.25 and
    // 11, joined by x with " in" after.
    f.Number(0, 16, 325);
    f.Number(1, 17, 1100);
    EXPECT_EQ(f.Text(37), "3.25x11 in");
    // 349 hundredths shows as 3.5: a value one hundredth below a half is lifted to it, as the
    // InchText cases at the end also show.
    f.Number(0, 16, 349);
    f.Number(1, 1, 5);
    EXPECT_EQ(f.Text(37), "3.5");  // no pair: the next slot holds another kind
    // Column 25 reads slot 1's value 5 as hundredths, giving 0.05.
    EXPECT_EQ(f.Text(25), "0.05");
    f.Number(2, 14, 640);
    f.Number(3, 15, 480);
    EXPECT_EQ(f.Text(36), "640x480");
    f.Number(4, 7, 2);
    EXPECT_EQ(f.Text(31), "stereo");
    f.Number(5, 12, 366101);  // hundredths of a second
    // 366101 hundredths is 3661 seconds and one hundredth: 1 hour, 1 minute, 1 second and .01.
    EXPECT_EQ(f.Text(34), "1:01:01.01");
    f.Number(6, 25, 18);
    EXPECT_EQ(f.Text(43), "ITU G.729A");
    // A value without a name in column 43's list falls back to a text with the raw number in
    // parentheses.
    f.Number(6, 25, 120);
    EXPECT_EQ(f.Text(43), "Sound Compression (120)");
    f.Number(7, 33, 3);
    EXPECT_EQ(f.Text(51), "encryption (3)");
    // Each of the two slots packs two 16-bit parts, high then low: (5 << 16) | 1 gives 5.1 and (2
    // << 16) | 600 gives 2.600, joined as 5.1.2.600.
    f.Number(8, 40, (5 << 16) | 1);
    f.Number(9, 41, (2 << 16) | 600);
    EXPECT_EQ(f.Text(58), "5.1.2.600");
    f.Number(10, 29, 9);
    EXPECT_EQ(f.Text(47), "Unknown Character Set");
    EXPECT_EQ(f.Text(64), "");  // no such field
    // Values one hundredth below .25, .5 or a whole number are lifted to it (24, 49, 99), others
    // such as 213 stay, and trailing zeros are dropped, so 50 is 0.5 and 100 is 1.
    const std::pair<std::uint32_t, const char *> inches[] = {
        {24, "0.25"}, {25, "0.25"}, {49, "0.5"}, {50, "0.5"}, {99, "1"}, {100, "1"}, {213, "2.13"}};
    for (const auto &[hundredths, text] : inches) EXPECT_EQ(InchText(hundredths), text) << hundredths;
}

TEST(FinderColumns, NextPairNeverReadsPastTheLastSlot) {
    Fixture f;
    // Kind 14 in the last slot is the half of column 36's pair that looks for kind 15 in the next
    // slot.
    f.Number(ZV_NUMBER_SLOTS - 1, 14, 800);
    // The bytes right after the slots belong to the text fields: make them
    // look like a pair.
    f.rec.TextFields[0].nKind = 15;
    EXPECT_EQ(f.Text(36), "800");
}

TEST(FinderColumns, RecordAndDescriptionColumns) {
    Fixture f;
    std::strcpy(f.rec.szName, "photo");
    std::strcpy(f.rec.szExt, "txt");
    std::strcpy(f.rec.szPath, "/tmp/x");
    std::strcpy(f.desc.szName, "JPEG Image");
    std::strcpy(f.desc.Extensions[0].szExt, "jpg");
    std::strcpy(f.desc.Extensions[1].szExt, "jpeg");
    std::strcpy(f.desc.MimeTypes[0].szMime, "image/jpeg");
    // Column 13 stops at the first empty MIME entry, so the entry after the gap never shows.
    std::strcpy(f.desc.MimeTypes[2].szMime, "after/a-gap");
    f.desc.nPlatforms = 0;
    // Bits 0 and 2 are set; column 18 lists string table 1 entries 1 and 3, one past each bit
    // position.
    f.desc.nContent = 0b101;
    // Column 112 shows 42: the value shifted right by one, dropping the low bit.
    f.desc.nParent = 42 << 1 | 1;
    f.rec.nFormat = 7;
    f.rec.nAccuracy = 3;
    f.rec.dwAttributes = 0x1 | 0x10 | 0x100;
    f.rec.dwChecksum = 0xBEEF;
    // Column 23 shows this count in thousandths, 1005 as 1.005.
    f.rec.dwElapsed = 1005;
    // Column 20 keeps bytes from 0x80 up as they are and shows 0x00 and 0x7F as dots; column 21
    // writes every byte as two upper-case hex digits.
    const unsigned char header[] = {'A', 0x00, 0x80, 0x91, 0xA0, 0xFF, 0x7F};
    std::memcpy(f.rec.abHeader, header, sizeof header);
    f.rec.dwHeaderBytes = sizeof header;
    // Column 109 writes all 32 digest bytes as upper-case hex after 0x, 64 digits, so one set byte
    // is followed by 62 zeros.
    f.rec.abSHA256[0] = 0xAB;
    const std::pair<int, std::string> cases[] = {
        {0, "photo.txt"}, {2, "photo"}, {3, "txt"}, {4, "/tmp/x"}, {9, "RDN"}, {10, "JPEG Image"},
        {12, "jpg, jpeg"}, {13, "image/jpeg"}, {14, "HIGH"}, {16, "t3e0"}, {18, "t1e1, t1e3"},
        {19, "7"}, {20, "A.\x80\x91\xA0\xFF."}, {21, "41 00 80 91 A0 FF 7F"}, {22, "0x0000BEEF"},
        {23, "1.005"}, {24, "N"}, {112, "42"},
        {109, "0xAB" + std::string(62, '0')},
    };
    for (const auto &[column, text] : cases) EXPECT_EQ(f.Text(column), text) << column;
    EXPECT_EQ(f.Text(24, 0, false), "?");
    EXPECT_EQ(f.Text(10, 0, false), "");
    // With the extension emptied, column 0 gives the name alone, without a trailing dot.
    std::memset(f.rec.szExt, 0, sizeof f.rec.szExt);
    EXPECT_EQ(f.Text(0), "photo");
}

TEST(FinderColumns, TextFieldsAndTheTextSummary) {
    Fixture f;
    f.TextField(0, 1, "My Title");
    f.TextField(1, 2, "\xC3\x89mile");  // begins with a byte above 0x7F
    f.TextField(2, 1, "Second");
    // Column 66 joins the kind-1 fields with "; " and leaves the kind-2 field out.
    EXPECT_EQ(f.Text(66), "My Title; Second");
    // The summary labels each field with table 4's entry for its kind, separates entries with a
    // semicolon and two spaces, and shows a field whose first byte is above 0x7F as (unicode).
    EXPECT_EQ(f.Text(15), "t4e1: My Title;  t4e2: (unicode);  t4e1: Second");
    // An entry that would make the text reach 1,024 characters is left out.
    Fixture g;
    const std::string long_text(250, 'x');
    for (int i = 0; i < 5; ++i) g.TextField(i, 1, long_text.c_str());
    const std::string summary = g.Text(15);
    EXPECT_LT(summary.size(), 1024u);
    // Each entry is a 6-character label plus 250 x's, 256 characters; three entries and two
    // 3-character separators make 774, a fourth would bring it to 1,033, so the fourth and fifth
    // are left out.
    EXPECT_EQ(summary.size(), 3 * (6 + 250) + 2 * 3);
}

TEST(FinderColumns, ExtensionRule) {
    // The cases show matching ignores case, * takes any extension, n takes one digit, ? takes one
    // character or none, and an empty pattern matches nothing.
    const struct {
        const char *valid, *ext;
        bool matches;
    } cases[] = {
        {"jpg", "JPG", true}, {"jpg", "jpeg", false}, {"*", "anything", true}, {"00n", "001", true},
        {"00n", "00a", false}, {"R0n?", "R01", true}, {"R0n?", "R01X", true}, {"R0n?", "R0", false},
        {"???", "ab", true}, {"", "", false}, {"txt", "", false},
    };
    for (const auto &c : cases) EXPECT_EQ(ExtensionMatches(c.valid, c.ext), c.matches) << c.valid << " " << c.ext;
}

TEST(FinderColumns, ShowAndWidthSettingsIgnoreWhatIsNoColumn) {
    zv::test::TempDir dir;
    ::setenv("VARNIX_REGISTRY", (dir / "hive.reg").c_str(), 1);
    using zv::plat::Hive;
    // With no Show key written yet, the list is kDefaultShow.
    EXPECT_EQ(ShowingColumns(), std::vector<int>(kDefaultShow.begin(), kDefaultShow.end()));
    // 116, -1 and x are not taken as column numbers (the catalogue's last index checked above is
    // 115), the second 9 is dropped as a repeat, 007 reads as 7, and the remaining order is the
    // order of first writing.
    for (const char *name : {"9", "116", "-1", "x", "0", "9", "4", "007"})
        zv::plat::SetDword(Hive::CurrentUser, kShowKey, name, 1);
    EXPECT_EQ(ShowingColumns(), (std::vector<int>{9, 0, 4, 7}));
    // A stored zero is kept as zero, while -1 and a value stored as a string both fall back to
    // 105.
    zv::plat::SetDword(Hive::CurrentUser, kWidthKey, "5", 0);
    zv::plat::SetDword(Hive::CurrentUser, kWidthKey, "6", 0xFFFFFFFF);  // -1
    zv::plat::SetString(Hive::CurrentUser, kWidthKey, "7", "200");
    zv::plat::SetDword(Hive::CurrentUser, kWidthKey, "8", 77);
    const auto widths = ColumnWidths();
    EXPECT_EQ(widths[5], 0);
    EXPECT_EQ(widths[6], 105);
    EXPECT_EQ(widths[7], 105);
    EXPECT_EQ(widths[8], 77);
    // Each pair is written as a DWORD under kWidthKey, named by the column number.
    ASSERT_TRUE(SaveColumnWidths({{0, 300}}));
    EXPECT_EQ(zv::plat::GetDword(Hive::CurrentUser, kWidthKey, "0"), 300u);
}

}  // namespace
