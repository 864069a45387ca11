// Databases of the DOS era, the small data files of the Windows desktop,
// configuration texts and program sources: headers built from their
// documented layouts, tables written by ogr2ogr (and counted by ogrinfo),
// and real texts from the corpus and from Debian's own trees.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/interpreters/field_kinds.h"
#include "engine/pipeline/identify.h"
#include "tests/support/fixture_builder.h"
#include "tests/support/scan_fixture.h"
#include "tests/support/temp_dir.h"

using zv::interp::NumberFieldKind;
using zv::interp::TextFieldKind;
using zv::test::Bytes;
using zv::test::ScanFixture;

namespace {

// Casts either enum kind to a plain int so it fits Case's int fields, where -1 stands for "no
// field to check".
int K(NumberFieldKind kind) { return static_cast<int>(kind); }
int K(TextFieldKind kind) { return static_cast<int>(kind); }

// One input and its expected verdict: `proposed` is the format number handed to Propose,
// `accepted` its expected answer, and `format` and `accuracy` what the record must hold
// afterwards.
struct Case {
    const char *what;
    std::string bytes;
    int32_t proposed;
    bool accepted;
    int32_t format;    // after the verdict (0 when refused)
    int32_t accuracy;
    int numberKind = -1;  // a number field to check, or -1
    int64_t number = 0;
    int textKind = -1;    // a text field to check, or -1
    std::string text{};
    // Copied with strcpy into szExt before proposing, so any extension given here must fit that
    // buffer.
    const char *extension = "";
};

// Every case with and without metadata: the verdict is the same.
void Check(const Case &c) {
    // Two passes over the same bytes, first collecting metadata and then not; the format and
    // accuracy checks run on both, so they must not depend on metadata.
    for (const uint32_t metadata : {uint32_t{ZV_META_COLLECT}, 0u}) {
        ScanFixture scan(c.bytes, metadata);
        // The extension goes in before Propose because some verdicts use it: the server-page cases
        // below differ only in "JSP" versus "HTM".
        std::strcpy(scan.rec().szExt, c.extension);
        EXPECT_EQ(scan.Propose(c.proposed), c.accepted) << c.what << " metadata " << metadata;
        EXPECT_EQ(scan.rec().nFormat, c.format) << c.what << " metadata " << metadata;
        EXPECT_EQ(scan.rec().nAccuracy, c.accuracy) << c.what << " metadata " << metadata;
        // Field values are read only on the collecting pass; with metadata 0 the loop moves on
        // after the verdict.
        if (metadata == 0) continue;
        if (c.numberKind >= 0) {
            EXPECT_EQ(scan.Number(c.numberKind), c.number) << c.what;
        }
        if (c.textKind >= 0) {
            EXPECT_EQ(scan.Text(c.textKind), c.text) << c.what;
        }
    }
}

// ---- dBASE --------------------------------------------------------------------

constexpr int32_t kDbase = 58;

// A dBASE III table: version, date (year since 1900, month, day), the
// record count, a header of `fields` 32-byte descriptors closed by 0D,
// the record length, `data` bytes of records and an optional end mark.
std::string Table(uint8_t version, uint8_t year, uint32_t records, int fields, uint16_t recordLength, std::size_t data,
                  std::string_view after = "\x1A") {
    // The 32-byte file header, 32 bytes per descriptor and the one-byte 0D terminator; for
    // example, 2 fields give 32 + 64 + 1 = 97, and 255 fields give 8193, which still fits 16 bits.
    const uint16_t header = static_cast<uint16_t>(32 + 32 * fields + 1);
    Bytes b;
    // Version at 0, year at 1, month 7 and day 6 at 2 and 3 (hence every "7/6/..." date below),
    // record count at 4, header length at 8, record length at 10, then zeros up to the terminator
    // at header - 1.
    b.U8(version).U8(year).U8(7).U8(6).LE32(records).LE16(header).LE16(recordLength).PadTo(header - 1u).U8(0x0D);
    // The default `after` appends the 1A end mark; passing "" leaves the records as the last
    // bytes.
    return b.Zeros(data).str() + std::string(after);
}

TEST(Databases, DbaseTables) {
    // A Visual FoxPro table: its 263-byte database link after the descriptors.
    Bytes vfp;
    // Version 0x30, 2 records of 20 bytes, and a header length of 32 + 64 + 1 + 263 = 360 that
    // covers two descriptors and the link; the final 40 zero bytes are exactly the two records,
    // with no end mark.
    vfp.U8(0x30).U8(124).U8(1).U8(2).LE32(2).LE16(32 + 64 + 1 + 263).LE16(20).PadTo(32 + 64).U8(0x0D).Zeros(263).Zeros(40);
    // dBASE II: records at 1, date at 3, record length at 6, a 520-byte header.
    const auto dbase2 = [](uint16_t records, uint16_t length, std::size_t extra) {
        // For example, dbase2(4, 30, 1) gives 520 + 4 * 30 + 1 = 641 bytes, and the date bytes 12,
        // 31, 99 produce "12/31/1999".
        return Bytes().U8(2).LE16(records).U8(12).U8(31).U8(99).LE16(length).PadTo(520).Zeros(records * length + extra).str();
    };
    const int records = K(NumberFieldKind::Records);
    const int date = K(TextFieldKind::EditTime);
    // The first case: header 97, 3 records of 26 bytes = 78 data bytes, then the end mark, 176
    // bytes in all; year byte 124 is read as 1900 + 124 = 2024.
    const std::vector<Case> cases = {
        {"records end one byte before the end (the end mark)", Table(3, 124, 3, 2, 26, 78), kDbase, true, kDbase, 3,
         records, 3, date, "7/6/2024"},
        {"the year byte 99", Table(3, 99, 1, 1, 20, 20), kDbase, true, kDbase, 3, -1, 0, date, "7/6/1999"},
        {"the year byte 5", Table(0x83, 5, 1, 1, 20, 20), kDbase, true, kDbase, 3, -1, 0, date, "7/6/2005"},
        {"more after the end mark", Table(3, 124, 2, 1, 20, 40, std::string("\x1A") + std::string(30, 'x')), kDbase,
         true, kDbase, 3, records, 2},
        {"ten bytes after the records, no end mark", Table(3, 124, 2, 1, 20, 40, std::string(10, 'x')), kDbase, false,
         0, 0},
        {"a version byte outside the family", Table(7, 124, 1, 1, 20, 20), kDbase, false, 0, 0},
        // 131072 records of 32768 bytes: 2^32 bytes, which a 32-bit product
        // makes 0, so that the header alone would seem a complete table. It
        // is a table cut short.
        {"records times length beyond 32 bits", Table(3, 124, 131072, 1, 32768, 0, ""), kDbase, true, kDbase, 2,
         records, 131072},
        {"zero-length records", Table(3, 124, 5, 1, 0, 0), kDbase, false, 0, 0},
        {"255 fields of length 0", Table(3, 124, 1, 255, 1, 1), kDbase, false, 0, 0},
        {"Visual FoxPro with its database link", vfp.str(), 2762, true, 2762, 3, records, 2},
        {"dBASE II", dbase2(4, 30, 1), kDbase, true, 3157, 3, records, 4, date, "12/31/1999"},
        {"dBASE II with records of 8 bytes", dbase2(4, 8, 1), kDbase, false, 0, 0},
    };
    // Each case runs through both metadata passes in Check.
    for (const Case &c : cases) Check(c);
}

// Forms, indexes, Paradox and Framework files, VisiCalc sheets.
TEST(Databases, FormsIndexesAndSheets) {
    // Five leading bytes, 100 zeros and a closing 16-bit word 2, 107 bytes in all; the refused
    // case swaps that word for a single 03 byte.
    const std::string form = Bytes().U8(0).U8(0).U8(1).U8(0).U8(5).Zeros(100).LE16(2).str();
    // The text is 17 bytes, padded with zeros to exactly 128; the extra "x" makes 129, which is
    // refused.
    const std::string sheet = std::string("/X1\r\n>A1:'hello\r\n") + std::string(128 - 17, '\0');
    // Two 512-byte pages: a 32-bit 1 plus 508 zeros, then 510 zeros and CR LF; dropping one byte
    // gives 1023 and a refusal.
    const std::string index = Bytes().LE32(1).Zeros(508).Zeros(510).Text("\r\n").str();
    // The version byte sits at offset 57 of a 128-byte file; cutting to 57 bytes removes it
    // entirely.
    const auto paradox = [](uint8_t version) { return Bytes().Zeros(57).U8(version).Zeros(70).str(); };
    // The 16-bit word at offset 12 decides: 236 and 120 are both accepted but the verdict swaps
    // the proposed format between 746 and 747, while 119 is refused.
    const auto framework = [](uint16_t word) { return Bytes().Zeros(12).LE16(word).Zeros(50).str(); };
    const std::vector<Case> cases = {
        {"a form ending in the word 2", form, 60, true, 60, 2},
        {"a form ending otherwise", form.substr(0, form.size() - 2) + "\x03", 60, false, 0, 0},
        {"a VisiCalc sheet padded with zeros", sheet, 566, true, 566, 3},
        {"a VisiCalc sheet of another size", sheet + "x", 566, false, 0, 0},
        {"128-byte blocks that end otherwise", std::string(128, 'a'), 566, true, 566, 2},
        {"an index of 512-byte pages", index, 549, true, 549, 3},
        {"an index of another size", index.substr(1), 549, false, 0, 0},
        {"Paradox 7", paradox(12), 3002, true, 3002, 2},
        {"Paradox version 5", paradox(5), 3002, false, 0, 0},
        {"Paradox cut before its version", paradox(3).substr(0, 57), 556, false, 0, 0},
        {"Framework III", framework(236), 746, true, 747, 2},
        {"Framework II", framework(120), 747, true, 746, 2},
        {"Framework below 120", framework(119), 746, false, 0, 0},
    };
    // Each case runs through both metadata passes in Check.
    for (const Case &c : cases) Check(c);
}

// ---- the Windows desktop --------------------------------------------------------

TEST(DesktopFiles, GroupsProgramInformationCardsAndCalendars) {
    // A Program Manager group: "PMCC", the name's offset at 22, 3 item slots at 32.
    const std::string group = Bytes().Text("PMCC").Zeros(18).LE16(40).Zeros(8).LE16(3).Zeros(6).Text("Accessories").U8(0).str();
    // The title starts at offset 2 and PadTo(32) leaves it 30 bytes, so the blank title of 30
    // spaces fills the slot exactly.
    const auto pif = [](uint8_t first, std::string_view title) {
        return Bytes().U8(first).U8(0x5A).Text(title).PadTo(32).Zeros(100).str();
    };
    // In the group, the name offset 40 (stored at 22) points just past the 6 zero bytes after the
    // item count at 32, right at "Accessories"; the card file keeps its count at offset 3, the
    // calendar at offset 8.
    const std::vector<Case> cases = {
        {"a program group", group, 113, true, 113, 2, K(NumberFieldKind::Programs), 3, K(TextFieldKind::NameTo),
         "Accessories"},
        {"a PIF with its title", pif(0, "EDIT"), 116, true, 116, 3, K(NumberFieldKind::CharacterSet), 8,
         K(TextFieldKind::Title), "EDIT"},
        {"a PIF with an empty title", pif(0, "                              "), 116, true, 116, 2},
        {"a PIF whose first byte is set", pif(1, "EDIT"), 116, true, 116, 2},
        {"a card file of 4 cards", Bytes().Text("MGC").LE16(4).Zeros(40).str(), 117, true, 117, 2,
         K(NumberFieldKind::Records), 4},
        {"a card file of no cards", Bytes().Text("MGC").LE16(0).Zeros(40).str(), 117, false, 0, 0},
        {"a calendar of 9 days", Bytes().Zeros(8).LE16(9).Zeros(40).str(), 165, true, 165, 2,
         K(NumberFieldKind::Records), 9},
        {"a calendar of no days", Bytes().Zeros(50).str(), 165, false, 0, 0},
    };
    for (const Case &c : cases) Check(c);
}

// ---- configuration texts ----------------------------------------------------------

std::string Wide(std::string_view text) {
    // The two bytes FF FE, then each character followed by a zero byte, which is UTF-16
    // little-endian for the ASCII texts used here.
    std::string out = "\xFF\xFE";
    for (const char c : text) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

TEST(ConfigurationTexts, SectionsCharacterSetsAndNames) {
    constexpr int32_t kIni = 456, kRegistry = 313, kSetup = 455;
    const int charset = K(NumberFieldKind::CharacterSet);
    // Plain texts are expected to report character set 8 and the UTF-16 texts 9; "[boot] " alone
    // is refused, yet the same lines after a leading comment line are accepted.
    const std::vector<Case> cases = {
        {"a section closed by CR LF", "[boot]\r\nshell=progman.exe\r\n", kIni, true, kIni, 2, charset, 8},
        {"a section closed by LF", "[Desktop]\nWallpaper=none\n", kIni, true, kIni, 2, charset, 8},
        {"a section followed by a space", "[boot] \r\nshell=x\r\n", kIni, false, 0, 0},
        {"the same with the file's name", "; win.ini\r\n[boot] \r\nshell=x\r\n", kIni, true, kIni, 2},
        {"a section header later in the file", std::string(40, ';') + "\n[a] x\n", kIni, true, kIni, 2},
        {"no section at all", "key=value\nother=1\n", kIni, false, 0, 0},
        {"a bracket never closed", "[" + std::string(60, 'a') + "]\n", kIni, false, 0, 0},
        {"an INI file in UTF-16", Wide("[boot]\r\nshell=progman.exe\r\n"), kIni, true, kIni, 2, charset, 9},
        {"an INI file of one 100 KiB line", "[" + std::string(100000, 'a'), kIni, false, 0, 0},
        {"a registry import file in UTF-16", Wide("Windows Registry Editor Version 5.00\r\n"), kRegistry, true,
         kRegistry, 2, charset, 9},
        {"a REGEDIT4 file", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software]\r\n", kRegistry, true, kRegistry, 2, charset,
         8},
        {"setup information", "[Version]\r\nSignature=\"$Windows NT$\"\r\n", kSetup, true, kSetup, 2, charset, 8},
    };
    // Each case runs through both metadata passes in Check.
    for (const Case &c : cases) Check(c);
}

// ---- program sources ----------------------------------------------------------------

TEST(SourceCode, KeywordCounts) {
    constexpr int32_t kAssembly = 1803, kVisualBasic = 1214, kJavaScript = 401, kBasic = 28;
    // Four assembly words give accuracy 3, three give 2 and two are refused, while JavaScript and
    // BASIC with fewer words stay accepted at 2; a line of many words whose only "jmp" is inside
    // "setjmp" is refused.
    const std::vector<Case> cases = {
        {"assembly with four keywords", "start:\tmov ax, 1\n\tcmp ax, 2\n\tjmp start\n", kAssembly, true, kAssembly, 3},
        {"assembly with exactly three", "\tmov bx, 1\n\tcmp bx, 2\n\tjmp done\n", kAssembly, true, kAssembly, 2},
        {"assembly with two", "\tmov bx, 1\n\tjmp done\n", kAssembly, false, 0, 0},
        {"keywords alone, jmp never a word", "cmp equ var mov org ds, ax, ah, setjmp\n", kAssembly, false, 0, 0},
        {"Visual Basic with three", "Attribute VB_Name = \"M\"\nOption Explicit\nDim x As Long\n", kVisualBasic, true,
         kVisualBasic, 3},
        {"Visual Basic with two", "Option Explicit\nDim x\n", kVisualBasic, true, kVisualBasic, 2},
        {"Visual Basic in another case", "option explicit\ndim x as long\n", kVisualBasic, false, 0, 0},
        {"JavaScript with three", "function f() { var x = new Date(); }\n", kJavaScript, true, kJavaScript, 3},
        {"JavaScript with two", "function f() { var x = 1; }\n", kJavaScript, true, kJavaScript, 2},
        {"JavaScript with one stays as proposed", "function f() {}\n", kJavaScript, true, kJavaScript, 2},
        {"BASIC with three", "10 REM hello\n20 CLS \n30 if x then 10\n", kBasic, true, kBasic, 3},
        {"BASIC with two stays as proposed", "10 REM hello\n20 CLS \n", kBasic, true, kBasic, 2},
        {"a page of keywords only", std::string(4000, ' ') + "jmp mov cmp equ", kAssembly, true, kAssembly, 3},
    };
    for (const Case &c : cases) Check(c);
}

TEST(SourceCode, WideJavaScriptServerPagesAndDefinitions) {
    const std::vector<Case> cases = {
        {"UTF-16 script with an array", Wide("var a = new Array(3);\r\n"), 4195, true, 4195, 2},
        {"UTF-16 script without one", Wide("var a = [];\r\n"), 4195, false, 0, 0},
        {"a page naming a script", "<%@ page %><script src=\"a.js\">", 813, true, 813, 2},
        {"a page with the JSP extension", "<%@ page %>", 813, true, 813, 2, -1, 0, -1, "", "JSP"},
        {"a page of another extension", "<%@ page %>", 813, false, 0, 0, -1, 0, -1, "", "HTM"},
        {"a definition file setting linker flags", "NAME x\nLFLAGS=/nologo\n", 355, true, 405, 2},
        {"a module definition file", "LIBRARY x\nEXPORTS\n f @1\n", 355, true, 355, 2},
    };
    // Each case runs through both metadata passes in Check.
    for (const Case &c : cases) Check(c);
}

// Sources from Debian's own trees: the keyword counts, taken by hand with
// grep over the first 1 KiB (4 KiB for assembly), decide. jQuery holds
// four of the assembly words ("var", "org", ...) but no jmp instruction.
TEST(SourceCode, DebianSources) {
    // The same file may appear under several proposed formats; each row is one proposal and its
    // expected answer.
    const struct {
        const char *path;
        int32_t proposed;
        bool accepted;
        int32_t accuracy;
    } files[] = {
        {"/usr/share/javascript/sphinxdoc/1.0/searchtools.js", 401, true, 3},  // function, var, new
        {"/usr/share/javascript/jquery/jquery.js", 401, true, 2},              // function, new
        {"/usr/share/javascript/jquery/jquery.js", 1803, false, 0},
        {"/usr/lib/python3/dist-packages/yaml/__init__.py", 1214, false, 0},
        {"/usr/lib/python3/dist-packages/yaml/__init__.py", 28, true, 2},      // "if " alone
        {"/usr/lib/python3/dist-packages/yaml/__init__.py", 1803, false, 0},
        // What Debian's GCC writes for GNU as: two of the words, no jmp.
        {VARNIX_CORPUS_DIR "/made/exe/hello.s", 1803, false, 0},
    };
    for (const auto &f : files) {
        std::ifstream in(f.path, std::ios::binary);
        // GTEST_SKIP returns from the whole test, so one missing file also skips every later row.
        if (!in) GTEST_SKIP() << f.path << " is not installed";
        // Reads the whole file in binary mode into the fixture, with no metadata mode passed.
        ScanFixture scan(std::string(std::istreambuf_iterator<char>(in), {}));
        EXPECT_EQ(scan.Propose(f.proposed), f.accepted) << f.path << " as " << f.proposed;
        EXPECT_EQ(scan.rec().nAccuracy, f.accuracy) << f.path << " as " << f.proposed;
    }
}

// ---- through the whole identify call ---------------------------------------------------

std::unique_ptr<FileIdRecord> IdentifyFile(const std::string &path) {
    // One search stage, depth 1, metadata collection and a 255-character summary; the path is
    // written with snprintf, so a longer path is cut to szFile.
    auto rec = std::make_unique<FileIdRecord>();
    std::snprintf(rec->szFile, sizeof rec->szFile, "%s", path.c_str());
    rec->dwStages = 1;
    rec->dwSearchDepth = 1;
    rec->dwMetadata = ZV_META_COLLECT;
    rec->dwSummaryLength = 255;
    // EXPECT rather than ASSERT, so the record is still returned for the caller's checks after a
    // failed call.
    EXPECT_EQ(zv::engine::Identify(rec.get(), nullptr, nullptr), ZV_OK) << path;
    return rec;
}

int64_t RecordsOf(const FileIdRecord &rec) {
    // Takes the first number slot of kind Records; -1 means no slot held a record count.
    for (const auto &slot : rec.NumberFields)
        if (slot.nKind == K(NumberFieldKind::Records)) return slot.nValue;
    return -1;
}

// What ogrinfo counts in a table: its "Feature Count".
int64_t OgrinfoCount(const std::string &path) {
    // The path is wrapped in single quotes for the shell and stderr is discarded; -ro, -so and -al
    // ask for read-only access, a summary only and every layer.
    FILE *p = popen(("ogrinfo -ro -so -al '" + path + "' 2>/dev/null").c_str(), "r");
    if (p == nullptr) return -1;
    char line[512];
    int64_t count = -1;
    while (std::fgets(line, sizeof line, p) != nullptr)
        if (std::strncmp(line, "Feature Count: ", 15) == 0) count = std::strtoll(line + 15, nullptr, 10);
    // A failed start or no count line leaves -1.
    pclose(p);
    return count;
}

TEST(Databases, TablesOfOgr2ogrAgreeWithOgrinfo) {
    // Non-zero when either tool is missing from the path, since both checks must succeed.
    if (std::system("command -v ogr2ogr >/dev/null 2>&1 && command -v ogrinfo >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ogr2ogr and ogrinfo (gdal-bin) are not installed";
    zv::test::TempDir dir;
    std::string features;
    // 37 point features at (i, i), each with properties name "n<i>" and id i, joined with commas
    // after the first.
    for (int i = 0; i < 37; ++i)
        features += std::string(i ? "," : "") + "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[" +
                    std::to_string(i) + "," + std::to_string(i) + "]},\"properties\":{\"name\":\"n" +
                    std::to_string(i) + "\",\"id\":" + std::to_string(i) + "}}";
    const std::string source = dir.Write("points.geojson", "{\"type\":\"FeatureCollection\",\"features\":[" + features + "]}");
    const std::string shape = (dir / "points.shp");
    // The shapefile driver writes points.dbf beside points.shp; that attribute table, holding one
    // row per feature, is what gets identified.
    ASSERT_EQ(std::system(("ogr2ogr -f 'ESRI Shapefile' '" + shape + "' '" + source + "' 2>/dev/null").c_str()), 0);
    const std::string table = dir / "points.dbf";
    const auto rec = IdentifyFile(table);
    EXPECT_EQ(rec->nFormat, kDbase);
    EXPECT_EQ(rec->nAccuracy, 3);
    EXPECT_EQ(RecordsOf(*rec), OgrinfoCount(table));
    // Pins the count to 37 directly, so the check holds even without relying on ogrinfo's output.
    EXPECT_EQ(RecordsOf(*rec), 37);
}

TEST(Databases, CorpusTables) {
    for (const char *relative : {"fetched/tika/testDBF.dbf", "fetched/tika/testDBF_gb18030.dbf"}) {
        const std::string path = std::string(VARNIX_CORPUS_DIR) + "/" + relative;
        // A missing file skips the whole test, including the second table.
        if (!std::ifstream(path)) GTEST_SKIP() << "corpus file missing: " << relative;
        const auto rec = IdentifyFile(path);
        EXPECT_EQ(rec->nFormat, kDbase) << relative;
        EXPECT_EQ(rec->nAccuracy, 3) << relative;
        // The ogrinfo comparison is optional here; format and accuracy are checked either way.
        if (std::system("command -v ogrinfo >/dev/null 2>&1") == 0) {
            EXPECT_EQ(RecordsOf(*rec), OgrinfoCount(path)) << relative;
        }
    }
}

// Wine's setup information from the corpus.
TEST(ConfigurationTexts, WineSetupInformation) {
    const std::string path = std::string(VARNIX_CORPUS_DIR) + "/debian/libwine/wine.inf";
    if (!std::ifstream(path)) GTEST_SKIP() << "corpus file missing: wine.inf";
    const auto rec = IdentifyFile(path);
    // 455 is the same setup-information format number as kSetup in the section test.
    EXPECT_EQ(rec->nFormat, 455);
    EXPECT_EQ(rec->nAccuracy, 3);
}

}  // namespace
