// Compound documents through the interpreter stage: real Office, Outlook,
// installer and other files of the shared corpus named as their own formats
// with their properties, and generated containers for what real files rarely
// show: 4,096-byte sectors, big property sets, an Outlook message, encrypted
// packages, and damaged tables that must be refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/interpreters/field_kinds.h"
#include "platform/compound_file.h"
#include "platform/property_set.h"
#include "tests/support/compound_builder.h"
#include "tests/support/corpus.h"
#include "tests/support/fixture_builder.h"
#include "tests/support/scan_fixture.h"

using zv::interp::NumberFieldKind;
using zv::interp::TextFieldKind;
using zv::test::Bytes;
using zv::test::CorpusFile;
using zv::test::CompoundBuilder;
using zv::test::PropertySetBuilder;
using zv::test::ScanFixture;
namespace props = zv::plat::props;

namespace {

// kGeneral is the format every test here proposes; it is also the verdict a compound file keeps
// when nothing in it names a narrower format, as the "nothing known" case and the truncated corpus
// file show.
constexpr int32_t kGeneral = 274;
// These are the narrower formats the interpreter moves a kGeneral proposal to; each test compares
// nFormat after Propose against one of them.
constexpr int32_t kWord = 229;
constexpr int32_t kExcel = 111;
constexpr int32_t kPowerPoint = 164;
constexpr int32_t kInstaller = 1211;
constexpr int32_t kOutlook = 148;

// T and N turn the field-kind enums into the plain int kinds that ScanFixture::Text and Number
// take and that ZvTextField::nKind holds, so the loops below can compare kinds directly.
int T(TextFieldKind kind) { return static_cast<int>(kind); }
int N(NumberFieldKind kind) { return static_cast<int>(kind); }

// Dates are shown in local time: the tests pin it to UTC.
class CompoundDocuments : public ::testing::Test {
protected:
    // Setting TZ alone is not enough: tzset makes the C library reread it, so the expected date
    // strings do not depend on the zone of the machine running the tests.
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

// The three results compared between metadata settings are whether Propose accepted the file, and
// the format and accuracy left in the record.
struct Verdict {
    bool accepted;
    int32_t format;
    int32_t accuracy;
};

// Each call builds a fresh ScanFixture, so nothing carries over from one metadata setting to the
// next. The extension is copied into szExt before Propose because some verdicts depend on it, such
// as the encrypted packages. The extension must fit szExt for strcpy.
Verdict Run(const std::string &bytes, uint32_t metadata, const char *extension = "") {
    ScanFixture scan(bytes, metadata);
    std::strcpy(scan.rec().szExt, extension);
    const bool accepted = scan.Propose(kGeneral);
    return {accepted, scan.rec().nFormat, scan.rec().nAccuracy};
}

// The verdict is the same with metadata, without it, and without property sets.
void ExpectSameVerdictWhateverIsAsked(const std::string &bytes, const char *extension = "") {
    // The run with collection and Unicode is the reference. The loop then tries no metadata at
    // all, collection without property sets, and property-set suppression alone, and prints the
    // flags with any mismatch.
    const Verdict full = Run(bytes, ZV_META_COLLECT | ZV_META_UNICODE, extension);
    for (const uint32_t metadata : {0u, ZV_META_COLLECT | ZV_META_NO_OLEPROPS, ZV_META_NO_OLEPROPS}) {
        const Verdict other = Run(bytes, metadata, extension);
        EXPECT_EQ(other.accepted, full.accepted) << metadata;
        EXPECT_EQ(other.format, full.format) << metadata;
        EXPECT_EQ(other.accuracy, full.accuracy) << metadata;
    }
}

// One corpus file and what it must yield. "(none)" is the text expected for a field the file does
// not fill, as the rows without dates use it.
struct RealDocument {
    const char *path;
    const char *extension;
    int32_t format;
    int32_t accuracy;
    const char *title;
    const char *author;
    const char *created;
};

// Deriving from CompoundDocuments gives each parameter row the UTC setup as well.
class RealDocuments : public CompoundDocuments, public ::testing::WithParamInterface<RealDocument> {};

TEST_P(RealDocuments, AreNamedWithTheirProperties) {
    const RealDocument &d = GetParam();
    const std::string bytes = CorpusFile(d.path);
    // An empty read counts as a missing file and skips only that row. ASSERT on Propose stops a
    // refused row before the field checks.
    if (bytes.empty()) GTEST_SKIP() << "corpus file missing: " << d.path;
    ScanFixture scan(bytes);
    std::strcpy(scan.rec().szExt, d.extension);
    ASSERT_TRUE(scan.Propose(kGeneral));
    EXPECT_EQ(scan.rec().nFormat, d.format);
    EXPECT_EQ(scan.rec().nAccuracy, d.accuracy);
    EXPECT_EQ(scan.Text(T(TextFieldKind::Title)), d.title);
    EXPECT_EQ(scan.Text(T(TextFieldKind::AuthorFrom)), d.author);
    EXPECT_EQ(scan.Text(T(TextFieldKind::DateCreatedSent)), d.created);
    // Besides the fields, the row's verdict must not change when metadata or property sets are
    // turned off.
    ExpectSameVerdictWhateverIsAsked(bytes, d.extension);
}

// Rows name their tests through CorpusTestName on the path. The installer database saved under a
// DOC name keeps kInstaller, so content outweighs the extension. The file cut after 1,024 bytes
// falls back to kGeneral at accuracy 2.
INSTANTIATE_TEST_SUITE_P(
    Corpus, RealDocuments,
    ::testing::Values(
        // LibreOffice's Office 97-2003 documents and templates (no dates set).
        RealDocument{"made/libreoffice/writer.doc", "DOC", kWord, 3, "Corpus Sample Document", "Jane Example", "(none)"},
        RealDocument{"made/libreoffice/writer.dot", "DOT", kWord, 3, "Corpus Sample Document", "Jane Example", "(none)"},
        RealDocument{"made/libreoffice/calc.xls", "XLS", kExcel, 3, "Corpus Sample Spreadsheet", "Jane Example", "(none)"},
        RealDocument{"made/libreoffice/calc.xlt", "XLT", kExcel, 3, "Corpus Sample Spreadsheet", "Jane Example", "(none)"},
        RealDocument{"made/libreoffice/impress.ppt", "PPT", kPowerPoint, 3, "Corpus Sample Presentation", "Jane Example", "(none)"},
        RealDocument{"made/libreoffice/impress.pot", "POT", kPowerPoint, 3, "Corpus Sample Presentation", "Jane Example", "(none)"},
        // Office's own files, with dates (as file(1) reads them too).
        RealDocument{"fetched/tika/testEXCEL.xls", "XLS", kExcel, 3, "Simple Excel document", "Keith Bennett", "10/01/2007 04:13:56 pm"},
        RealDocument{"fetched/tika/testEXCEL_template.xlt", "XLT", kExcel, 3, "(none)", "Allison, Timothy B.", "06/04/2019 03:24:53 pm"},
        RealDocument{"fetched/tika/test.doc", "DOC", kWord, 3, "(none)", "Maxim Valyanskiy", "06/11/2009 01:53:04 pm"},
        RealDocument{"fetched/tika/testPPT.ppt", "PPT", kPowerPoint, 3, "Sample Powerpoint Slide", "Keith Bennett", "09/14/2007 05:33:12 pm"},
        // An installer database made by msitools, also under a wrong name.
        RealDocument{"made/exe/corpus.msi", "MSI", kInstaller, 3, "Installation Database", "Example Corpus Makers", "12/12/2026 09:27:59 am"},
        RealDocument{"made/tricky/ole_msi_named.doc", "DOC", kInstaller, 3, "Installation Database", "Example Corpus Makers", "12/12/2026 09:27:59 am"},
        // An Outlook message: its header lines.
        RealDocument{"fetched/tika/testMSG.msg", "MSG", kOutlook, 3, "(none)", "Jukka Zitting <jukka.zitting@gmail.com>", "Thu, 29 Jan 2009 20:16:40 +0100"},
        // Project, Visio and Publisher files by class and name.
        RealDocument{"fetched/tika/testPROJECT2003.mpp", "MPP", 348, 3, "The quick brown fox jumps over the lazy dog", "Nevin Nollop", "11/24/2011 10:58:00 am"},
        RealDocument{"fetched/tika/testVISIO.vsd", "VSD", 1130, 3, "(none)", "Hogwarts", "(none)"},
        // An encrypted Office Open XML package: by its extension, medium.
        RealDocument{"fetched/tika/protect.xlsx", "XLSX", 2209, 2, "(none)", "(none)", "(none)"},
        // Cut after 1,024 bytes: still a compound file, nothing more.
        RealDocument{"made/tricky/trunc_writer.doc", "DOC", kGeneral, 2, "(none)", "(none)", "(none)"}),
    [](const auto &info) { return zv::test::CorpusTestName(info.param.path); });

// ---- generated containers ---------------------------------------------------

constexpr uint64_t kTicksPerSecond = 10'000'000;
// kUnixEpoch is the count of 100-nanosecond ticks from the FILETIME origin to the Unix epoch. For
// example, FileTime(1577925000) = 116,444,736,000,000,000 + 1,577,925,000 × 10,000,000 =
// 132,223,986,000,000,000.
constexpr uint64_t kUnixEpoch = 116'444'736'000'000'000ull;
uint64_t FileTime(std::time_t unixSeconds) { return kUnixEpoch + static_cast<uint64_t>(unixSeconds) * kTicksPerSecond; }

// Summary only serialises a builder, so the call site reads as "the summary stream's bytes".
std::string Summary(const PropertySetBuilder &set) { return set.str(); }

TEST_F(CompoundDocuments, FourKilobyteSectorsAndTheSummaryFields) {
    // 12 is the sector shift the test's name relies on: 1 << 12 = 4,096 bytes per sector. The
    // 5,000-byte WordDocument stream therefore needs two sectors.
    CompoundBuilder cf(12);
    cf.Stream("WordDocument", std::string(5000, 'w'))
        .Stream("\x05SummaryInformation",
                Summary(PropertySetBuilder(props::kSummaryInformation)
                            .Text(2, "Big Sectors")
                            .Text(4, "Ann Author")
                            .FileTime(10, 90ull * 60 * kTicksPerSecond)      // edit time: 90 minutes
                            .FileTime(11, 0)                                 // never printed
                            .FileTime(12, FileTime(1577925000))              // 2020-01-02 00:30:00
                            .FileTime(13, FileTime(1577970300))              // 2020-01-02 13:05:00
                            .Int32(14, 3)
                            .Int32(19, 8)));
    // Property 10 is given as a raw tick count, 90 × 60 × 10,000,000 = 54,000,000,000, and not as
    // a date. That is why it reads back as 01:30:00 and not as a day in 1601.
    ScanFixture scan(cf.Build());
    ASSERT_TRUE(scan.Propose(kGeneral));
    EXPECT_EQ(scan.rec().nFormat, kWord);
    EXPECT_EQ(scan.rec().nAccuracy, 3);
    EXPECT_EQ(scan.Text(T(TextFieldKind::Title)), "Big Sectors");
    EXPECT_EQ(scan.Text(T(TextFieldKind::AuthorFrom)), "Ann Author");
    // The duration from the raw count; the 12-hour clock shows 12, not 0.
    EXPECT_EQ(scan.Text(T(TextFieldKind::EditTime)), "01:30:00");
    EXPECT_EQ(scan.Text(T(TextFieldKind::DateCreatedSent)), "01/02/2020 12:30:00 am");
    EXPECT_EQ(scan.Text(T(TextFieldKind::DateSaved)), "01/02/2020 01:05:00 pm");
    // The zero FILETIME of property 11 gives "(none)" rather than the FILETIME origin as a date.
    EXPECT_EQ(scan.Text(T(TextFieldKind::LastDatePrinted)), "(none)");
    // The "3 pages" part of the summary comes from the value 3 of property 14.
    EXPECT_EQ(scan.Summary(), "Double Byte, 3 pages, passworded (no editing)");
}

TEST_F(CompoundDocuments, BigPropertySetsFillTheSlotsWithoutHarm) {
    std::vector<std::pair<uint32_t, std::string>> names;
    PropertySetBuilder custom(props::kUserDefinedProperties);
    // Ids 2 to 399 give 398 properties. Each value is 200 copies of 'a' + id % 26; id 2 gives 'c',
    // which is why the expected Miscellaneous value is 200 'c' characters.
    for (uint32_t id = 2; id < 400; ++id) {
        names.emplace_back(id, "Custom property with a long name number " + std::to_string(id));
        custom.Text(id, std::string(200, static_cast<char>('a' + id % 26)));
    }
    // Every dictionary name is longer than 31 characters, so the truncation is exercised on each
    // one.
    custom.Names(names);
    CompoundBuilder cf;
    // The literal is split after "\x05" because D is a hex digit: "\x05D..." would read as one
    // escape and change the stream name. "\x01" "CompObj" below is split for the same reason.
    cf.Stream("Workbook", std::string(100, 'x')).Stream("\x05" "DocumentSummaryInformation", custom.str());
    ScanFixture scan(cf.Build());
    ASSERT_TRUE(scan.Propose(kGeneral));
    EXPECT_EQ(scan.rec().nFormat, kExcel);
    // The first custom property, its name cut to 31 characters.
    EXPECT_EQ(scan.Text(T(TextFieldKind::Miscellaneous)),
              "Custom property with a long nam=" + std::string(200, 'c'));
    // memchr over the whole buffer must find a NUL in every slot. This shows that no long value
    // filled its fixed-size szText without a terminator, even with 398 values competing for the
    // slots.
    for (const ZvTextField &field : scan.rec().TextFields)
        EXPECT_NE(std::memchr(field.szText, '\0', sizeof field.szText), nullptr);
}

TEST_F(CompoundDocuments, AnOutlookMessageGivesItsHeaderLines) {
    CompoundBuilder cf;
    // The streams end in 001E for the 8-bit header text and 001F for the UTF-16LE subject,
    // matching the two bodies built here.
    cf.Storage("__nameid_version1.0")
        .Stream("__substg1.0_007D001E",
                "Received: by x\r\nFrom: Ann <ann@example.org>\r\n"
                "To: Bob <bob@example.org>, \"Doe, Jane\" <jane@example.org>\r\n"
                "Cc: carl@example.org\r\nSubject: Quarterly\r\n numbers\r\nMessage-ID: <1@example.org>\r\n\r\n")
        .Stream("__substg1.0_0037001F", Bytes().Utf16LE("Quarterly numbers").str());
    ScanFixture scan(cf.Build());
    ASSERT_TRUE(scan.Propose(kGeneral));
    EXPECT_EQ(scan.rec().nFormat, kOutlook);
    std::vector<std::string> to;
    for (const ZvTextField &f : scan.rec().TextFields)
        if (f.szText[0] != '\0' && f.nKind == T(TextFieldKind::NameTo)) to.emplace_back(f.szText);
    // The To line is split at commas outside quotes only, so "Doe, Jane" stays one recipient with
    // its quotes kept.
    EXPECT_EQ(to, (std::vector<std::string>{"Bob <bob@example.org>", "\"Doe, Jane\" <jane@example.org>"}));
    EXPECT_EQ(scan.Text(T(TextFieldKind::AuthorFrom)), "Ann <ann@example.org>");
    // The folded subject line once, though the subject stream says it again.
    int subjects = 0;
    for (const ZvTextField &f : scan.rec().TextFields)
        subjects += f.szText[0] != '\0' && f.nKind == T(TextFieldKind::Subject);
    EXPECT_EQ(subjects, 1);
    // The folded header line "Quarterly\r\n numbers" is unfolded to one space, which matches the
    // subject stream's text; only one Subject slot is kept.
    EXPECT_EQ(scan.Text(T(TextFieldKind::Subject)), "Quarterly numbers");
    // A header with no field kind of its own is kept as name=value in Miscellaneous.
    EXPECT_EQ(scan.Text(T(TextFieldKind::Miscellaneous)), "Cc=carl@example.org");
}

TEST_F(CompoundDocuments, NamesAndUserTypesRefineTheGeneralFormat) {
    // A CompObj body is 28 zero bytes, a 32-bit length that counts the terminating NUL, then the
    // user type and the NUL. For example, "Word 2003 Document" has 18 characters, so the length is
    // 19.
    const auto compObj = [](std::string_view userType) {
        return Bytes().Zeros(28).LE32(static_cast<uint32_t>(userType.size() + 1)).Text(userType).U8(0).str();
    };
    // Each case holds a label, the container, the expected format, and the expected ProgramVersion
    // number, -1 in cases that expect none.
    struct Case {
        const char *what;
        CompoundBuilder file;
        int32_t format;
        int64_t programVersion;
        int32_t accuracy = 3;  // a property set's word alone leaves the pattern's
    };
    std::vector<Case> cases;
    cases.push_back({"user type names Word 2003", CompoundBuilder().Stream("\x01" "CompObj", compObj("Word 2003 Document")), kWord, 700});
    cases.push_back({"PowerPoint stream", CompoundBuilder().Stream("PowerPoint Document", "p"), kPowerPoint, 700});
    cases.push_back({"workbook only at the end", CompoundBuilder().Stream("Workbook", "w"), kExcel, -1});
    // A container with no known stream, class or property stays kGeneral, and its accuracy drops
    // to 2.
    cases.push_back({"nothing known", CompoundBuilder().Stream("Data", "d"), kGeneral, -1, 2});
    cases.push_back({"Hangul word processor 5 by its summary stream",
                     CompoundBuilder().Stream("FileHeader", "HWP Document File").Stream("\x05HwpSummaryInformation", "s"), 2756, -1});
    cases.push_back({"program name of the summary",
                     CompoundBuilder().Stream("\x05SummaryInformation",
                                              PropertySetBuilder(props::kSummaryInformation).Text(18, "Microsoft Excel").str()),
                     kExcel, -1, 2});
    cases.push_back({"installer by its title",
                     CompoundBuilder().Stream("\x05SummaryInformation",
                                              PropertySetBuilder(props::kSummaryInformation).Text(2, "Windows Installer Database").str()),
                     kInstaller, -1, 2});
    // The installer class identifier 000C1084-0000-0000-C000-000000000046.
    cases.push_back({"class identifier",
                     CompoundBuilder().RootClassId({0x84, 0x10, 0x0C, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46}),
                     kInstaller, -1});
    // Each case is built once. Its bytes go through a kGeneral proposal and then through the
    // metadata-independence check.
    for (Case &c : cases) {
        const std::string bytes = c.file.Build();
        ScanFixture scan(bytes);
        ASSERT_TRUE(scan.Propose(kGeneral)) << c.what;
        EXPECT_EQ(scan.rec().nFormat, c.format) << c.what;
        EXPECT_EQ(scan.rec().nAccuracy, c.accuracy) << c.what;
        EXPECT_EQ(scan.Number(N(NumberFieldKind::ProgramVersion)), c.programVersion) << c.what;
        ExpectSameVerdictWhateverIsAsked(bytes);
    }
}

TEST_F(CompoundDocuments, UnknownClassAndUserTypeAreKeptAsText) {
    CompoundBuilder cf;
    // The unknown class id is printed as its 16 bytes in stored order, "0102…10". The installer
    // class id in the test above is written in GUID layout, where the first three groups appear
    // byte-reversed (84 10 0C 00 shows as 000C1084).
    cf.RootClassId({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})
        .Stream("\x01" "CompObj", Bytes().Zeros(28).LE32(9).Text("Gadget 1").U8(0).str());
    ScanFixture scan(cf.Build());
    ASSERT_TRUE(scan.Propose(kGeneral));
    EXPECT_EQ(scan.rec().nFormat, kGeneral);
    EXPECT_EQ(scan.Text(T(TextFieldKind::UnknownObject)), "CLSID=0102030405060708090A0B0C0D0E0F10");
    // Slot 0 holds the class id and slot 1 holds the CompObj user type, so the order in which
    // fields are filled is part of what is checked.
    EXPECT_EQ(std::string(scan.rec().TextFields[1].szText), "CompObj=Gadget 1");
}

TEST_F(CompoundDocuments, MacroProjectsAndEncryptedPackages) {
    {
        CompoundBuilder cf;
        // The macro storage is added after WordDocument, and the next builder puts _VBA_PROJECT
        // first. Both orders must give kWord and the same value 4096 in number field 49.
        cf.Stream("WordDocument", "w").Storage("Macros").Stream("_VBA_PROJECT", "v");
        // WordDocument settles the format; the macro project after it still counts.
        ScanFixture late(cf.Build());
        ASSERT_TRUE(late.Propose(kGeneral));
        EXPECT_EQ(late.rec().nFormat, kWord);
        EXPECT_EQ(late.Number(49), 4096);
        CompoundBuilder first;
        first.Stream("_VBA_PROJECT", "v").Stream("WordDocument", "w");
        ScanFixture early(first.Build());
        ASSERT_TRUE(early.Propose(kGeneral));
        EXPECT_EQ(early.rec().nFormat, kWord);
        EXPECT_EQ(early.Number(49), 4096);
    }
    // One encrypted container serves every extension below. Only szExt differs, so the extension
    // alone picks the format and accuracy.
    const std::string encrypted = CompoundBuilder().Stream("EncryptedInfo", "i").Stream("EncryptedPackage", "p").Build();
    struct Case {
        const char *extension;
        int32_t format;
        int32_t accuracy;
    };
    // "docx" in lower case is named like the upper-case rows, and the BIN extension gives accuracy
    // 3 instead of 2. FileProtection reads 2 in every case.
    for (const Case c : {Case{"XLSM", 4219, 2}, Case{"docx", 2208, 2}, Case{"BIN", 3642, 3}}) {
        ScanFixture scan(encrypted);
        std::strcpy(scan.rec().szExt, c.extension);
        ASSERT_TRUE(scan.Propose(kGeneral));
        EXPECT_EQ(scan.rec().nFormat, c.format) << c.extension;
        EXPECT_EQ(scan.rec().nAccuracy, c.accuracy) << c.extension;
        EXPECT_EQ(scan.Number(N(NumberFieldKind::FileProtection)), 2);
    }
}

TEST_F(CompoundDocuments, UnsoundContainersAreRefused) {
    CompoundBuilder cf;
    // The 200-byte CompObj is small enough to sit in mini sectors, while the 6,000-byte
    // WordDocument sits in regular ones. This lets the cases below damage both kinds of chain.
    cf.Stream("\x01" "CompObj", std::string(200, 'c')).Stream("WordDocument", std::string(6000, 'w'));
    const std::string good = cf.Build();
    // The edits use the builder's layout queries, so the cases hit the right FAT bytes even if the
    // layout changes.
    const uint32_t dir = cf.DirectorySector();
    struct Case {
        const char *what;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"directory chain in a circle", Bytes().Text(good).PutLE32At(cf.FatEntryOffset(dir), dir).str()},
        {"sector shift 10", Bytes().Text(good).PutLE16At(30, 10).str()},
        {"sector shift 15", Bytes().Text(good).PutLE16At(30, 15).str()},
        {"mini sector shift 7", Bytes().Text(good).PutLE16At(32, 7).str()},
        {"CompObj chain in a circle",
         Bytes().Text(good).PutLE32At((cf.MiniFatSector() + 1) * 512 + 8, 1).str()},
        {"no signature", Bytes().Text("\xD0\xCF\x11\xE0", 4).PadTo(1024).str()},
    };
    for (const Case &c : cases) {
        ScanFixture scan(c.bytes);
        EXPECT_FALSE(scan.Propose(kGeneral)) << c.what;
        // A refusal must leave nFormat at 0, not at a partly recognised format.
        EXPECT_EQ(scan.rec().nFormat, 0) << c.what;
        // Refusal must not depend on metadata, so each damaged file is also proposed with metadata
        // 0.
        ScanFixture quiet(c.bytes, 0);
        EXPECT_FALSE(quiet.Propose(kGeneral)) << c.what;
    }
    // The untouched file is accepted, so each refusal above comes from its edit alone.
    ScanFixture sound(good);
    EXPECT_TRUE(sound.Propose(kGeneral));
}

// Found by fuzzing: a circle in a stream that only metadata reads (the
// document summary) once refused the file with metadata and kept it without.
TEST_F(CompoundDocuments, ACircleInAStreamReadForMetadataAloneKeepsTheVerdict) {
    CompoundBuilder cf;
    cf.Stream("WordDocument", "w").Stream("\x05" "DocumentSummaryInformation", std::string(5000, 'd'));
    const std::string good = cf.Build();
    // The built bytes are opened with the platform reader only to find where the summary stream
    // starts.
    zv::plat::cfb::MemorySource source(std::span(reinterpret_cast<const uint8_t *>(good.data()), good.size()));
    auto file = zv::plat::cfb::CompoundFile::Open(source);
    ASSERT_TRUE(file);
    // Entry 2 is taken to be the summary stream: root first, then the streams in the order they
    // were added.
    const uint32_t start = file->Entries()[2].start;
    // 5,000 bytes take ten 512-byte sectors. With the stream's sectors laid out one after another
    // from start, the FAT entry of its fourth sector now points back to start, making a loop that
    // only a metadata read walks.
    const std::string bad = Bytes().Text(good).PutLE32At(cf.FatEntryOffset(start + 3), start).str();
    ExpectSameVerdictWhateverIsAsked(bad);
    ScanFixture scan(bad);
    ASSERT_TRUE(scan.Propose(kGeneral));
    // The loop only touches metadata, so the file is still accepted as kWord.
    EXPECT_EQ(scan.rec().nFormat, kWord);
}

}  // namespace
