// The parts behind /O, the filters, /EF /NM /NT and the report, on records
// built here: the sort against its full column comparison, the swap file,
// every filter, the text search, the names a rename builds and the rename
// that never replaces, and the report's counters.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <random>
#include <thread>

#include "platform/utf.h"
#include "tests/support/temp_dir.h"
#include "tools/zvwdir/evidence_read.h"
#include "tools/zvwdir/filters.h"
#include "tools/zvwdir/options.h"
#include "tools/zvwdir/renaming.h"
#include "tools/zvwdir/report.h"
#include "tools/zvwdir/sorting.h"

using namespace zv::wdir;
namespace fs = std::filesystem;

namespace {

// Makes a record whose every byte starts at zero, padding included. The swap file test compares
// whole records with memcmp, so no byte may be left undefined.
std::unique_ptr<FileIdRecord> Record(std::string_view name, std::string_view ext, std::uint32_t size = 0,
                                     std::uint32_t attrs = 0) {
    auto rec = std::make_unique<FileIdRecord>();
    std::memset(rec.get(), 0, sizeof *rec);
    zv::plat::CopyCut(rec->szName, name);
    zv::plat::CopyCut(rec->szExt, ext);
    rec->dwFileSize = size;
    rec->dwAttributes = attrs;
    return rec;
}

// Each given extension fills the next slot, starting at slot 0. The other slots, the platform mask
// and every other field stay zero from the memset.
FormatDescription Description(std::initializer_list<const char *> extensions, std::string_view name = "Format") {
    FormatDescription d;
    std::memset(&d, 0, sizeof d);
    zv::plat::CopyCut(d.szName, name);
    std::size_t i = 0;
    for (const char *e : extensions) zv::plat::CopyCut(d.Extensions[i++].szExt, e);
    return d;
}

// Every sorting test here uses these same columns, so the expected orders depend only on the order
// key and the group.
SortColumns PlainColumns() { return SortColumns({}, {}, {}); }

// The names in the order a sorter prints them.
std::vector<std::string> SortedNames(const SortOrder &order, const std::vector<std::unique_ptr<FileIdRecord>> &records) {
    // Each call gets its own swap file, so the cases in a table never share sorter state. Add
    // receives dwFileSize as the whole size, and any error reported by Emit becomes a test
    // failure.
    const SortColumns columns = PlainColumns();
    std::string error;
    auto swap = SwapFile::Create(SwapFolder(), error);
    EXPECT_TRUE(swap) << error;
    FolderSorter sorter(order, columns, std::move(*swap));
    for (const auto &rec : records) EXPECT_TRUE(sorter.Add(*rec, rec->dwFileSize, error)) << error;
    std::vector<std::string> names;
    sorter.Emit([&](const FileIdRecord &rec, std::uint64_t) { names.emplace_back(zv::plat::FixedText(rec.szName)); },
                [](const std::string &e) { ADD_FAILURE() << e; });
    return names;
}

}  // namespace

// The records are added in the order beta, Alpha, dir2, gamma, dir1. Both folders have size 0, and
// Alpha and gamma share size 10, so the size keys have ties that the name must settle.
TEST(Sorting, LettersGroupsAndTies) {
    std::vector<std::unique_ptr<FileIdRecord>> records;
    records.push_back(Record("beta", "txt", 30));
    records.push_back(Record("Alpha", "txt", 10));
    records.push_back(Record("dir2", "", 0, ZV_ATTR_DIRECTORY));
    records.push_back(Record("gamma", "txt", 10));
    records.push_back(Record("dir1", "", 0, ZV_ATTR_DIRECTORY));
    using Names = std::vector<std::string>;
    // In each SortOrder the first value is the key and the second is the group. A negative key
    // reverses the key, and a negative group puts folders last.
    const struct {
        SortOrder order;
        Names expected;
    } cases[] = {
        {{3, 0}, {"Alpha", "beta", "dir1", "dir2", "gamma"}},   // /ON ignores case
        {{-3, 0}, {"gamma", "dir2", "dir1", "beta", "Alpha"}},  // /O-N
        // /OS: equal sizes go by the name ascending, also under /O-S.
        {{6, 0}, {"dir1", "dir2", "Alpha", "gamma", "beta"}},
        {{-6, 0}, {"beta", "Alpha", "gamma", "dir1", "dir2"}},
        // /OG alone: folders first, each group in the reverse of finding.
        {{0, 1}, {"dir1", "dir2", "gamma", "Alpha", "beta"}},
        {{0, -1}, {"gamma", "Alpha", "beta", "dir1", "dir2"}},
        {{3, -1}, {"Alpha", "beta", "gamma", "dir1", "dir2"}},
    };
    // With /OS the sizes are 0, 0, 10, 10 and 30. The ties are settled by name, so dir1 comes
    // before dir2 and Alpha before gamma, and under /O-S only the size order turns around. With
    // /OG alone, the folders were found as dir2 then dir1, so they print as dir1, dir2.
    for (const auto &c : cases)
        EXPECT_EQ(SortedNames(c.order, records), c.expected) << c.order.key << "/" << c.order.group;
}

TEST(Sorting, ColumnValuesCompareByTheirKind) {
    const SortColumns columns = PlainColumns();
    auto a = Record("a", "txt"), b = Record("b", "txt");
    // Signed times: a time before 1970 (negative) sorts first.
    a->dwModified = 0xFFFFFF00u;
    // Read as a signed 32-bit number, 0xFFFFFF00 is -256, which comes before 5. Read as unsigned
    // it would be the largest value and sort last.
    b->dwModified = 5;
    // Column 8 reads dwModified, so a negative time must compare below a positive one.
    EXPECT_LT(CompareSortValues(columns.Value(8, *a), columns.Value(8, *b)), 0);
    // Attributes: the directory bit outweighs all the others.
    a->dwAttributes = ZV_ATTR_ARCHIVE | ZV_ATTR_HIDDEN | ZV_ATTR_READONLY | ZV_ATTR_SYSTEM;
    b->dwAttributes = ZV_ATTR_DIRECTORY;
    // The four other attribute bits together still rank below the directory bit alone.
    EXPECT_LT(CompareSortValues(columns.Value(10, *a), columns.Value(10, *b)), 0);
    // Digests as unsigned bytes: 0x80 after 0x7F.
    a->abSHA1[0] = 0x80;
    b->abSHA1[0] = 0x7F;
    // Read as a signed char, 0x80 would be -128 and sort first. The expectation only holds if the
    // bytes compare as unsigned.
    EXPECT_GT(CompareSortValues(columns.Value(104, *a), columns.Value(104, *b)), 0);
    // Number metadata: the first slot of the kind, 0 when absent.
    a->NumberFields[3] = {8, 44100};
    EXPECT_GT(CompareSortValues(columns.Value(33, *a), columns.Value(33, *b)), 0);
    // Column 25 never differs.
    EXPECT_EQ(CompareSortValues(columns.Value(25, *a), columns.Value(25, *b)), 0);
}

// The fixed seed 7 makes the 400 records the same on every run. The check only uses the full
// comparison, so any order consistent with it passes.
TEST(Sorting, TheCompactIndexOrdersExactlyAsTheWholeRecords) {
    // Long names and descriptions sharing long prefixes, equal keys and
    // names that differ in case only: every case where the prefixes kept in
    // memory cannot decide and the records must be read back.
    std::mt19937 random(7);
    // The first two stems share 60 identical characters. "short" and "Short" differ only in case,
    // and the empty stem leaves names that are nothing but a digit.
    const std::string stems[] = {std::string(60, 'x'), std::string(60, 'x') + "y", "short", "Short", ""};
    std::vector<std::unique_ptr<FileIdRecord>> records;
    for (int i = 0; i < 400; ++i) {
        // A name is a stem plus a digit from 0 to 6. The size is 0 to 3, and one record in five is
        // a folder, so equal keys are frequent.
        auto rec = Record(stems[random() % 5] + std::to_string(random() % 7), random() % 2 ? "TXT" : "txt",
                          random() % 4, random() % 5 == 0 ? ZV_ATTR_DIRECTORY : 0);
        // The description is cut to 39 characters, while the summary joins two stems and can reach
        // 121 characters.
        zv::plat::CopyCut(rec->szDescription, stems[random() % 5].substr(0, 39));
        zv::plat::CopyCut(rec->szSummary, stems[random() % 5] + stems[random() % 5]);
        rec->nFormat = static_cast<std::int32_t>(random() % 3);
        records.push_back(std::move(rec));
    }
    const SortColumns columns = PlainColumns();
    // These orders mix plain and reversed keys, with folders first, last or ungrouped, across
    // several columns.
    for (const SortOrder order : {SortOrder{1, 0}, SortOrder{3, 1}, SortOrder{-6, 0}, SortOrder{11, 0},
                                  SortOrder{-12, -1}, SortOrder{20, 0}}) {
        std::string error;
        auto swap = SwapFile::Create(SwapFolder(), error);
        ASSERT_TRUE(swap) << error;
        FolderSorter sorter(order, columns, std::move(*swap));
        for (const auto &rec : records) ASSERT_TRUE(sorter.Add(*rec, rec->dwFileSize, error));
        std::vector<const FileIdRecord *> printed;
        std::vector<std::unique_ptr<FileIdRecord>> copies;
        // Each emitted record is copied, so the check does not rely on the reference passed to the
        // callback still being valid after the callback returns.
        sorter.Emit([&](const FileIdRecord &rec, std::uint64_t) {
            copies.push_back(std::make_unique<FileIdRecord>(rec));
            printed.push_back(copies.back().get());
        }, [](const std::string &e) { ADD_FAILURE() << e; });
        // Every added record must come out exactly once in count before the order is checked.
        ASSERT_EQ(printed.size(), records.size());
        for (std::size_t i = 1; i < printed.size(); ++i)
            EXPECT_LE(columns.Compare(order, *printed[i - 1], *printed[i]), 0) << "key " << order.key << " at " << i;
    }
}

// The swap file must leave no name in its folder while it is open. A record written to a slot must
// read back byte for byte.
TEST(SwapFile, HoldsWholeRecordsAndLeavesNoNameBehind) {
    zv::test::TempDir folder;
    std::string error;
    {
        auto swap = SwapFile::Create(folder.path().string(), error);
        ASSERT_TRUE(swap) << error;
        // The folder is already empty right after Create, while the swap object is still open.
        EXPECT_TRUE(fs::is_empty(folder.path()));  // unlinked at once
        auto rec = Record("name", "ext", 1234);
        // The last text field and the last digest byte sit near the end of the record. A shortened
        // write or read would therefore change them.
        rec->TextFields[23] = {2, "the last slot"};
        rec->abSHA512[63] = 0xAB;
        ASSERT_TRUE(swap->Write(5, *rec, error));
        auto back = Record("", "");
        ASSERT_TRUE(swap->Read(5, *back));
        EXPECT_EQ(std::memcmp(rec.get(), back.get(), sizeof *rec), 0);
        // Slot 6 lies past the highest slot written, which is 5, so Read reports failure.
        EXPECT_FALSE(swap->Read(6, *back));  // beyond the end
    }
    // Create fails on a folder that does not exist, and its error text carries the system's
    // message for that.
    EXPECT_FALSE(SwapFile::Create(folder / "missing", error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

// The record is letter.wp5: 100 bytes, hidden, format 12, accuracy 2, created at 700000000. Each
// case starts from default options and changes one filter.
TEST(Filters, EachTestOnTheRecord) {
    const FormatDescription wp = Description({"WP?", "Xnn", "DOC"});
    auto rec = Record("letter", "wp5", 100, ZV_ATTR_HIDDEN);
    rec->nFormat = 12;
    rec->nAccuracy = 2;
    rec->dwCreated = 700000000;
    // The options are built from a default object that is changed only by the given lambda. Every
    // case therefore tests its own filter alone.
    const auto with = [](auto change) {
        ListerOptions o;
        change(o);
        return o;
    };
    const struct {
        ListerOptions options;
        bool passes;
        const char *what;
    } cases[] = {
        {with([](auto &) {}), true, "no filter"},
        {with([](auto &o) { o.details.format = 12; }), true, "format"},
        {with([](auto &o) { o.details.format = 4; }), false, "another format"},
        {with([](auto &o) { o.details.accuracy = 2; }), true, "accuracy exact"},
        {with([](auto &o) { o.details.accuracy = 3; }), false, "accuracy exact, higher"},
        {with([](auto &o) { o.details.accuracy = 2; o.accuracy_compare = AccuracyCompare::AndHigher; }), true, "2H"},
        {with([](auto &o) { o.details.accuracy = 1; o.accuracy_compare = AccuracyCompare::AndLower; }), false, "1L"},
        {with([](auto &o) { o.invalid_extensions_only = true; }), false, "/I: WP? matches wp5"},
        {with([](auto &o) { o.size_greater = 100; }), false, "/GT100 hides 100 bytes"},
        {with([](auto &o) { o.size_less = 100; }), false, "/LT100 hides 100 bytes"},
        {with([](auto &o) { o.size_greater = 99; o.size_less = 101; }), true, "between"},
        {with([](auto &o) { o.attributes.hidden = Tri::Must; }), true, "hidden"},
        {with([](auto &o) { o.attributes.hidden = Tri::MustNot; }), false, "not hidden"},
        {with([](auto &o) { o.attributes.directory = Tri::MustNot; }), true, "no folders"},
        {with([](auto &o) { o.dates.created_after = 699999999; }), true, "created after"},
        {with([](auto &o) { o.dates.created_after = 700000000; }), false, "created at the bound"},
        {with([](auto &o) { o.dates.created_before = 700000000; }), false, "before is strict too"},
        {with([](auto &o) { o.details.platform = 0; }), true, "a format naming no platform"},
        {with([](auto &o) { o.details.platform = 1; }), false, "platform 1"},
    };
    // The third argument, 100, is the size the size filters compare. The description supplies the
    // extension list and the platforms.
    for (const auto &c : cases) EXPECT_EQ(PassesRecordFilters(c.options, *rec, 100, &wp), c.passes) << c.what;

    // /I: an extension the format does not list, and "n" for a digit.
    ListerOptions invalid_only;
    invalid_only.invalid_extensions_only = true;
    // txt is not among WP?, Xnn and DOC, so its extension is invalid and it passes /I.
    EXPECT_TRUE(PassesRecordFilters(invalid_only, *Record("a", "txt"), 0, &wp));
    // x07 matches Xnn, where each n stands for a digit. The extension is therefore valid and /I
    // hides the file.
    EXPECT_FALSE(PassesRecordFilters(invalid_only, *Record("a", "x07"), 0, &wp));
    // A format the engine cannot describe passes every test that needs it.
    EXPECT_TRUE(PassesRecordFilters(invalid_only, *Record("a", "x07"), 0, nullptr));
    // Sizes above 4 GiB are compared whole.
    ListerOptions big;
    big.size_greater = 100;
    // The size passed is 5 << 32, which is 21474836480, while dwFileSize holds only 5. Passing
    // /GT100 shows that the whole 64-bit argument is compared.
    EXPECT_TRUE(PassesRecordFilters(big, *Record("a", "iso", 5), 5ull << 32, &wp));
}

// The search must find the text in single-byte and UTF-16LE form, across a block boundary, and
// leave the file's access time unchanged.
TEST(Filters, TextIsFoundInEitherFormAcrossBlocksAndAccessTimesStay) {
    zv::test::TempDir dir;
    // Each of the nine characters is followed by a zero byte, giving 18 bytes in all.
    const std::string wide_speech("M\0y\0 \0S\0p\0e\0e\0c\0h\0", 18);
    const struct {
        std::string content;
        const char *text;
        bool case_sensitive;
        bool found;
        const char *what;
    } cases[] = {
        {"a My Speech b", "My Speech", false, true, "as it stands"},
        {"a my speech b", "My Speech", false, true, "ignoring case"},
        {"a my speech b", "My Speech", true, false, "/CS"},
        {"xx" + wide_speech, "my speech", false, true, "UTF-16LE"},
        {std::string(1020, '.') + "My Speech", "My Speech", false, true, "across the first block boundary"},
        {std::string(1017, '.') + wide_speech, "My Speech", false, true, "UTF-16 across the boundary"},
        {std::string(5000, '.') + "My Speech", "My Speech", false, true, "in a later block"},
        {"a M y   S p e e c h ", "My Speech", false, false, "blanks are not the zeros of UTF-16"},
        {"", "x", false, false, "empty file"},
    };
    for (const auto &c : cases) {
        // Every case rewrites the same file "f" with its own content.
        const std::string path = dir.Write("f", c.content);
        struct stat before {};
        ::stat(path.c_str(), &before);
        // The first timespec sets the access time to 1000000. UTIME_OMIT leaves the modification
        // time as it is.
        const timespec old_times[2] = {{1000000, 0}, {UTIME_OMIT, UTIME_OMIT}};
        ::utimensat(AT_FDCWD, path.c_str(), old_times, 0);
        // The expectation on access time below only holds if the search reads the file without
        // moving its access time.
        EXPECT_EQ(FileHoldsText(path, false, c.text, c.case_sensitive, false), c.found) << c.what;
        struct stat after {};
        ::stat(path.c_str(), &after);
        // If the search had changed the access time, it would no longer be 1000000.
        EXPECT_EQ(after.st_atim.tv_sec, 1000000) << c.what;
    }
    // A missing file is reported as not holding the text.
    EXPECT_FALSE(FileHoldsText(dir / "missing", false, "x", false, false));
}

TEST(Filters, FifosAreNeverOpened) {
    // A writer waits in open() until a reader comes: neither the text search
    // nor the header read may be that reader.
    zv::test::TempDir dir;
    // The pipe is created in the test's own temporary folder.
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> released{false};
    // The writer blocks in open until some reader opens the FIFO, and only then sets released.
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        released = true;
        if (fd >= 0) ::close(fd);
    });
    // This wait gives the writer time to reach its blocking open before the two reads are tried.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(FileHoldsText(fifo, false, "x", false, false));
    // The header read must also refuse the FIFO and return an empty result.
    EXPECT_FALSE(ReadFileStart(fifo, 64, false));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The second wait gives a woken writer time to set the flag. The flag is still false, so
    // neither call opened the pipe for reading.
    EXPECT_FALSE(released);
    // This non-blocking reader releases the writer. Opening it before join keeps join from waiting
    // forever.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    ::close(reader);
}

TEST(Renaming, ExtensionsBuiltFromTheFirstEntry) {
    const struct {
        const char *entry, *old_ext, *built;
    } cases[] = {
        {"WP?", "doc", "wpc"}, {"WP?", "", "wp0"}, {"Xnn", "abc", "x00"}, {"?Q?", "abc", "aqc"}, {"TXT", "xyz", "txt"},
    };
    // A ? keeps the old extension's character at that spot, as "doc" under WP? gives wpc. Where
    // the old extension has no character, ? gives 0, so WP? with an empty extension gives wp0.
    // Each n becomes 0, and letters come out in lower case.
    for (const auto &c : cases) EXPECT_EQ(BuiltExtension(c.entry, c.old_ext), c.built) << c.entry << " " << c.old_ext;

    const FormatDescription text = Description({"TXT", "DOC", "*"});
    // Txt matches TXT, so the comparison ignores case.
    EXPECT_TRUE(ExtensionValidForFixing(text, "Txt"));
    EXPECT_FALSE(ExtensionValidForFixing(text, "xyz"));  // "*" never matches here
    EXPECT_TRUE(ExtensionValidForFixing(Description({"Xnn"}), "x07"));
    // A description with no extensions accepts an empty extension.
    EXPECT_TRUE(ExtensionValidForFixing(Description({}), ""));
}

TEST(Renaming, NamesFromMetadataAreSafeAndBounded) {
    auto rec = Record("old", "pdf");
    zv::plat::CopyCut(rec->szDescription, "Portable Document");
    rec->TextFields[0] = {1, "A: title"};
    rec->TextFields[2] = {2, "B.c"};
    zv::plat::CopyCut(rec->szSummary, "S/1");
    // Colons, dots and slashes each become _, so "A: title", "B.c" and "S/1" become "A_ title",
    // "B_c" and "S_1". TypeFirst puts the description in front, while MetadataFirst puts it at the
    // end.
    EXPECT_EQ(MetadataName(*rec, RenameMode::TypeFirst, 200), "Portable Document A_ title B_c S_1");
    EXPECT_EQ(MetadataName(*rec, RenameMode::MetadataFirst, 200), "A_ title B_c S_1 Portable Document");
    // Nothing but the format: its name.
    auto bare = Record("x", "mp3");
    zv::plat::CopyCut(bare->szDescription, "MPEG Music File (+ID3v1 Tags)");
    // Parentheses and + stay as they are. Only the description is present, so it becomes the whole
    // name.
    EXPECT_EQ(MetadataName(*bare, RenameMode::MetadataFirst, 200), "MPEG Music File (+ID3v1 Tags)");
    // Cut to the budget, the appended format name too, without blanks at the end.
    EXPECT_EQ(MetadataName(*rec, RenameMode::MetadataFirst, 9), "A_ title");
    // Nothing at all: no name.
    EXPECT_EQ(MetadataName(*Record("x", ""), RenameMode::MetadataFirst, 200), "");

    EXPECT_EQ(SafeNameText("a\x01<b>|c?*\"\\d"), "a__b__c____d");
    // The two bytes C3 B3 form one character and give one _. The lone byte FF also gives one _.
    EXPECT_EQ(SafeNameText("Sigur R\xC3\xB3s \xFF"), "Sigur R_s _");  // one "_" per character
    // A name that fits 8.3 is returned in upper case. A blank, parentheses or a base longer than 8
    // characters gives an empty result.
    EXPECT_EQ(ShortNameFor("report.pdf"), "REPORT.PDF");
    EXPECT_EQ(ShortNameFor("Report (1).pdf"), "");
    EXPECT_EQ(ShortNameFor("toolongname.txt"), "");
}

TEST(Renaming, NeverReplacesAndCountsPastTakenNames) {
    zv::test::TempDir dir;
    const FormatDescription pdf = Description({"PDF"}, "Adobe PDF");
    ListerOptions fix;
    fix.fix_extensions = true;
    // Report.pdf and Report (1).pdf exist; Report.txt becomes Report (2).pdf.
    dir.Write("Report.pdf", "first");
    dir.Write("Report (1).pdf", "second");
    dir.Write("Report.txt", "third");
    auto rec = Record("Report", "txt");
    // The final true applies the rename. Report.pdf and Report (1).pdf are taken, so counting goes
    // on to (2).
    RenameOutcome out = RenameFromRecord(dir / "Report.txt", *rec, &pdf, fix, true);
    EXPECT_EQ(out.kind, RenameOutcome::Kind::Renamed);
    EXPECT_EQ(out.to, "Report (2).pdf");
    // The record is updated to the new name, extension and full path, so later output shows the
    // file as renamed.
    EXPECT_EQ(zv::plat::FixedText(rec->szName), "Report (2)");
    EXPECT_EQ(zv::plat::FixedText(rec->szExt), "pdf");
    EXPECT_EQ(zv::plat::FixedText(rec->szFile), dir / "Report (2).pdf");
    std::ifstream first(dir / "Report.pdf");
    std::string content;
    first >> content;
    // The existing Report.pdf still holds its own content, so it was not replaced.
    EXPECT_EQ(content, "first");

    // A valid extension, wildcards and case included, is left alone.
    dir.Write("ok.PDF", "");
    // Matching PDF against ok.PDF ignores case, so nothing changes.
    EXPECT_EQ(RenameFromRecord(dir / "ok.PDF", *Record("ok", "PDF"), &pdf, fix, true).kind,
              RenameOutcome::Kind::Unchanged);
    // Without applying, the outcome names the target and the disk stays.
    dir.Write("plan.txt", "");
    // With apply set to false, the target is worked out but the file stays where it is.
    out = RenameFromRecord(dir / "plan.txt", *Record("plan", "txt"), &pdf, fix, false);
    EXPECT_EQ(out.kind, RenameOutcome::Kind::WouldRename);
    EXPECT_EQ(out.to, "plan.pdf");
    EXPECT_TRUE(fs::exists(dir / "plan.txt"));
    // A dry run counts its own plans: two files that want one name get the
    // counters a real run gives them, and a name given up is free again.
    RenamePlan plan;
    ListerOptions named;
    named.rename = RenameMode::MetadataFirst;
    const struct {
        const char *name, *title, *to;
    } planned[] = {{"a", "Same Title", "Same Title.txt"}, {"b", "Same Title", "Same Title (1).txt"},
                   {"c", "b", "b.txt"}};
    for (const auto &p : planned) {
        const std::string file = std::string(p.name) + ".txt";
        dir.Write(file, "");
        auto r = Record(p.name, "txt");
        r->TextFields[0] = {1, ""};
        zv::plat::CopyCut(r->TextFields[0].szText, p.title);
        // A null format keeps the file's own txt extension, and the name comes from the title.
        out = RenameFromRecord(dir / file, *r, nullptr, named, false, &plan);
        EXPECT_EQ(out.kind, RenameOutcome::Kind::WouldRename) << p.name;
        EXPECT_EQ(out.to, p.to) << p.name;
    }
    // plan.pdf has not been handed out in the plan, so it stays free.
    out = RenameFromRecord(dir / "plan.txt", *Record("plan", "txt"), &pdf, fix, false, &plan);
    EXPECT_EQ(out.to, "plan.pdf");
    // After all the dry runs the disk is unchanged: a.txt and plan.txt are still there and
    // plan.pdf does not exist.
    EXPECT_TRUE(fs::exists(dir / "a.txt") && fs::exists(dir / "plan.txt") && !fs::exists(dir / "plan.pdf"));
    // A format that names no extension keeps the file's own.
    out = RenameFromRecord(dir / "plan.txt", *Record("plan", "txt"), &*std::make_unique<FormatDescription>(Description({})),
                           fix, true);
    // The description lists no extension, so the file is left as it is.
    EXPECT_EQ(out.kind, RenameOutcome::Kind::NotRenamed);
    EXPECT_TRUE(fs::exists(dir / "plan.txt"));
    // A target folder that is gone is the file system's refusal.
    EXPECT_EQ(RenameNoReplace(dir / "plan.txt", dir / "gone/plan.pdf"), ENOENT);
    EXPECT_EQ(RenameNoReplace(dir / "plan.txt", dir / "ok.PDF"), EEXIST);
    EXPECT_TRUE(fs::exists(dir / "plan.txt"));
}

TEST(Report, CountersAndScanTime) {
    SummaryCounters counters;
    FormatDescription d = Description({"TXT"});
    // Bits 0 and 2 are set, and the counts appear at platforms[1] and platforms[3]. Bit k is
    // therefore counted at index k + 1.
    d.nPlatforms = 0b101;
    auto rec = Record("a", "txt", 1023);
    rec->nFormat = 3;
    rec->nAccuracy = 3;
    rec->dwCreated = 100;  // before 1980: takes no part
    rec->dwModified = 400000000;
    rec->dwElapsed = 1;
    // The third argument picks the bank, true for included and false for filtered. The size comes
    // next: 1023 bytes counts as 0 kilobytes, and 1048576 as 1024.
    counters.Count(*rec, &d, true, 1023, true);
    counters.Count(*rec, &d, false, 1048576, false);
    const SummaryBank &in = counters.included, &out = counters.filtered;
    EXPECT_EQ(in.files, 1u);
    EXPECT_EQ(in.kilobytes, 0u);
    EXPECT_EQ(out.kilobytes, 1024u);
    EXPECT_EQ(out.wrong_extension, 1u);
    // A creation time of 100 takes no part, so oldest[0] keeps its start value. oldest[1] takes
    // the modified time 400000000.
    EXPECT_EQ(in.oldest[0], kOldestStart);
    EXPECT_EQ(in.oldest[1], 400000000);
    EXPECT_EQ(in.platforms[1], 1u);
    EXPECT_EQ(in.platforms[3], 1u);
    EXPECT_EQ(in.formats[3], 1u);
    SummaryBank bank;
    // Milliseconds are rounded up to whole seconds, so 1 gives 1, 1000 gives 1 and 1001 gives 2.
    for (const auto &[ms, seconds] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 0}, {1, 1}, {1000, 1}, {1001, 2}}) {
        bank.scan_milliseconds = ms;
        EXPECT_EQ(bank.ScanSeconds(), seconds) << ms;
    }
    // 3661 seconds is one hour, one minute and one second, which prints as 1:01:01.
    const std::string text = SummaryText(counters, 0, 3661, {});
    // The Files row shows one included, one filtered, and 2 for the two banks together.
    EXPECT_NE(text.find("Files" + std::string(67, ' ') + "         1          1          2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Total Time" + std::string(84, ' ') + "   1:01:01\n"), std::string::npos) << text;
    // With no usable creation time the date cells are blank.
    EXPECT_NE(text.find("  Oldest" + std::string(63, ' ') + std::string(22, ' ') + "\n"), std::string::npos) << text;
}

TEST(DateBounds, DatesThatDoNotExistStopTheRun) {
    // Each option holds a date that does not exist, letters instead of digits, no value at all, or
    // too many digits.
    for (const char *bad : {"/CA19920230", "/MB19921301", "/EA1992020525", "/CBabc", "/MA", "/CA199202051200001"}) {
        ListerOptions o;
        std::vector<std::string> messages;
        std::string fatal;
        // ApplyOption takes the option without its leading slash.
        ApplyOption(std::string_view(bad).substr(1), o, messages, fatal);
        // rfind at position 0 returning 0 means the fatal message starts with "ERROR: ".
        EXPECT_EQ(fatal.rfind("ERROR: ", 0), 0u) << bad;
    }
    ListerOptions o;
    std::vector<std::string> messages;
    std::string fatal;
    // Twenty nines exceed the largest 64-bit unsigned value, which is about 1.8e19, so the size is
    // out of range.
    ApplyOption("GT99999999999999999999", o, messages, fatal);
    EXPECT_EQ(fatal, "ERROR: The size of /GT is out of range: 99999999999999999999");
}
