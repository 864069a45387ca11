// The finder's start arguments, engine options, date rules, criteria and
// text search, without a window.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "gui/zvfind/criteria.h"
#include "gui/zvfind/startup.h"
#include "platform/registry.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace zv::find;
using zv::plat::Hive;
using zv::plat::PathKind;

TEST(FinderStart, CommandLineForms) {
    const auto probe = [](const std::string &path) {
        if (path == "/data" || path == "/data/docs" || path == "/" || path == "/home/u") return PathKind::Folder;
        if (path == "/data/report.pdf" || path == "/cwd/notes.txt") return PathKind::File;
        return PathKind::Missing;
    };
    ::setenv("HOME", "/home/u", 1);
    // Each case gives the arguments and the expected folder, name pattern, auto start and quiet
    // flags. A folder alone only fills in the folder, a trailing slash is dropped, a file or
    // wildcard is split into folder and name and starts at once, and relative forms are joined to
    // /cwd, as in "sub/dir/" giving /cwd/sub/dir. "~" expands to the HOME set just above.
    const struct {
        std::vector<std::string> args;
        const char *look_in, *named;
        bool auto_start, quiet;
    } cases[] = {
        {{}, "/cwd", "", false, false},
        {{"/data/docs/"}, "/data/docs", "", false, false},
        {{"/"}, "/", "", false, false},
        {{"/data/*.pdf"}, "/data", "*.pdf", true, false},
        {{"/data/docs/a?c"}, "/data/docs", "a?c", true, false},
        {{"/data/report.pdf"}, "/data", "report.pdf", true, false},
        {{"notes.txt"}, "/cwd", "notes.txt", true, false},
        {{"sub/dir/"}, "/cwd/sub/dir", "", false, false},
        {{"*.doc"}, "/cwd", "*.doc", true, false},
        {{"~/Documents/*.pdf"}, "/home/u/Documents", "*.pdf", true, false},
        {{"/data", "/Q"}, "/data", "", false, true},
        {{"-q", "/data"}, "/cwd", "", false, true},  // /Q ends the command line
        {{"/data/x.pdf", "/data/y.pdf"}, "/data", "*.pdf", true, false},  // a pattern the shell expanded
        {{"/data/x.pdf", "/data/y.txt"}, "/data", "*", true, false},
    };
    for (const auto &c : cases) {
        const StartRequest r = ParseStartArguments(c.args, "/cwd", probe);
        // Failures are labelled with the first argument.
        const std::string shown = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(r.look_in, c.look_in) << shown;
        EXPECT_EQ(r.named, c.named) << shown;
        EXPECT_EQ(r.auto_start, c.auto_start) << shown;
        EXPECT_EQ(r.quiet, c.quiet) << shown;
    }
}

TEST(FinderStart, EngineOptionsInHiveOrder) {
    // Points the settings hive at a fresh file so the values written here stay out of the shared
    // one.
    zv::test::TempDir dir;
    ::setenv("VARNIX_REGISTRY", (dir / "hive.reg").c_str(), 1);
    const char *key = kEngineKey;
    struct Case {
        const char *what;
        std::vector<std::pair<const char *, std::uint32_t>> values;
        std::uint32_t access, metadata, stages, summary;
        bool unicode;
    };
    // The expected columns are access, metadata, stages, summary and unicode. A "Summary Length"
    // of 100000 still yields 255, and "Use Extension" ends up in dwStages.
    const Case cases[] = {
        {"defaults", {}, 26, 1, 62, 255, false},
        // "Auto Learn" after "Read Only Mode" keeps read-only mode on.
        {"read only, then auto learn", {{"Read Only Mode", 1}, {"Auto Learn", 2}}, 0x82, 1, 62, 255, false},
        {"auto learn, then read only", {{"Auto Learn", 0x83}, {"Read Only Mode", 0}}, 0x03, 1, 62, 255, false},
        // An owner without "Metadata": metadata stays on, as when it is missing.
        {"owner only", {{"NTFS Owner", 1}}, 26, 17, 62, 255, false},
        {"metadata off", {{"NTFS Owner", 1}, {"Metadata", 0}}, 26, 0, 62, 255, false},
        {"unicode", {{"Display Unicode Metadata", 1}, {"NTFS ADS Names", 1}}, 26, 13, 62, 255, true},
        {"stages and summary", {{"Use Extension", 1150}, {"Summary Length", 100000}}, 26, 1, 1150, 255, false},
    };
    for (const auto &c : cases) {
        // The key is deleted first so no case inherits values from the one before; defaults are
        // then set and the hive values are read over them.
        zv::plat::DeleteKey(Hive::CurrentUser, key);
        for (const auto &[name, value] : c.values) zv::plat::SetDword(Hive::CurrentUser, key, name, value);
        FileIdRecord rec{};
        SetRecordDefaults(rec);
        bool unicode = false;
        ReadEngineOptions(rec, unicode);
        EXPECT_EQ(rec.dwAccess, c.access) << c.what;
        EXPECT_EQ(rec.dwMetadata, c.metadata) << c.what;
        EXPECT_EQ(rec.dwStages, c.stages) << c.what;
        EXPECT_EQ(rec.dwSummaryLength, c.summary) << c.what;
        EXPECT_EQ(unicode, c.unicode) << c.what;
    }
    // A value of the wrong type is passed over.
    zv::plat::DeleteKey(Hive::CurrentUser, key);
    // Stored as a string instead of a number, so dwStages is expected to stay at 62, the same as
    // in the defaults case.
    zv::plat::SetString(Hive::CurrentUser, key, "Use Extension", "1150");
    FileIdRecord rec{};
    bool unicode = false;
    ReadEngineOptions(rec, unicode);
    EXPECT_EQ(rec.dwStages, 62u);
}

TEST(FinderStart, InstallFolderIsTakenFromTheProgramWhenUnset) {
    zv::test::TempDir dir;
    ::setenv("VARNIX_REGISTRY", (dir / "hive.reg").c_str(), 1);
    ::setenv("VARNIX_SYSTEM_REGISTRY", (dir / "none.reg").c_str(), 1);
    // A folder without libzvengine.so gives an empty result.
    EXPECT_EQ(InstallFolder(dir.path().string() + "/"), "");  // no engine there: the startup error
    // An empty file with the library's name is enough for the folder to be accepted.
    dir.Write("libzvengine.so", "");
    const std::string own = dir.path().string() + "/";
    EXPECT_EQ(InstallFolder(own), own);
    // Accepting the program's own folder also records it under kPathKey.
    EXPECT_EQ(zv::plat::GetString(Hive::CurrentUser, kPathKey, ""), own);
    zv::plat::SetString(Hive::CurrentUser, kPathKey, "", "/opt/varnix/");
    // Once a folder is on record, it wins over the program's folder.
    EXPECT_EQ(InstallFolder(own), "/opt/varnix/");
    // 0x03260000 reads as 3 and 0x26 = 38, and its zero low half is left out; 0x03260105 adds
    // ".01.05".
    EXPECT_EQ(PackedVersionText(0x03260000), "3.38");
    EXPECT_EQ(PackedVersionText(0x03260105), "3.38.01.05");
}

TEST(FinderCriteria, DayNumbersAndDateTexts) {
    // Month comes first, and "/" or "-" separate the parts. Two-digit years 24 and 95 become 2024
    // and 1995.
    EXPECT_EQ(ParseDateText("1/31/2020"), DayNumber(1, 31, 2020));
    EXPECT_EQ(ParseDateText("12-5-1999"), DayNumber(12, 5, 1999));
    EXPECT_EQ(ParseDateText("3/5/24"), DayNumber(3, 5, 2024));
    EXPECT_EQ(ParseDateText("3/5/95"), DayNumber(3, 5, 1995));
    // 0 marks a rejected text: out-of-range months or days, missing parts, letters, or trailing
    // characters.
    for (const char *bad : {"", "13/1/2020", "0/1/2020", "1/32/2020", "1/2", "a/b/c", "1/2/2020x", "1//2020"})
        EXPECT_EQ(ParseDateText(bad), 0) << bad;
    // Day numbers order dates, with a gap between months.
    EXPECT_LT(DayNumber(1, 31, 2020), DayNumber(2, 1, 2020));
    // The order also holds across a year end.
    EXPECT_LT(DayNumber(12, 31, 2019), DayNumber(1, 1, 2020));
}

// Noon keeps the date on the same day under any UTC offset; tm_isdst = -1 lets mktime choose
// summer time itself.
time_t LocalNoon(int year, int month, int day) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

TEST(FinderCriteria, DateSizeAndAttributeRules) {
    ::setenv("TZ", "UTC", 1);
    tzset();
    FileIdRecord rec{};
    EntryFacts facts;
    const TextSearchContext context{};
    SearchCriteria c;
    // "Between" includes both ends, 1/31 and 2/1.
    c.date_rule = DateRule::Between;
    c.start_day = ParseDateText("1/31/2020");
    c.end_day = ParseDateText("2/1/2020");
    // With today at 3/5, one previous month admits 2/5 to 3/5 and rejects 2/4 and 3/6.
    const int today = DayNumber(3, 5, 2020);
    const struct {
        int y, m, d;
        bool between, month;
    } days[] = {
        {2020, 1, 30, false, false}, {2020, 1, 31, true, false}, {2020, 2, 1, true, false},
        {2020, 2, 2, false, false},  {2020, 2, 4, false, false}, {2020, 2, 5, false, true},
        {2020, 3, 5, false, true},   {2020, 3, 6, false, false},
    };
    for (const auto &day : days) {
        facts.modified = LocalNoon(day.y, day.m, day.d);
        c.date_rule = DateRule::Between;
        EXPECT_EQ(PassesCriteria(c, rec, nullptr, facts, today, context), day.between) << day.m << "/" << day.d;
        c.date_rule = DateRule::PreviousMonths;
        c.count = 1;
        EXPECT_EQ(PassesCriteria(c, rec, nullptr, facts, today, context), day.month) << day.m << "/" << day.d;
    }
    SearchCriteria s;
    s.size_rule = SizeRule::AtLeast;
    // 4ull << 20 KiB is 4 GiB, so a size of one byte less fails "at least" and 5 GiB passes.
    s.kilobytes = 4ull << 20;  // 4 GiB
    facts.size = (4ull << 30) - 1;
    EXPECT_FALSE(PassesCriteria(s, rec, nullptr, facts, today, context));
    facts.size = 5ull << 30;
    EXPECT_TRUE(PassesCriteria(s, rec, nullptr, facts, today, context));
    s.size_rule = SizeRule::AtMost;
    // 0x7FFFFFFF KiB is far above 5 GiB, so "at most" admits it.
    s.kilobytes = 0x7FFFFFFF;
    EXPECT_TRUE(PassesCriteria(s, rec, nullptr, facts, today, context));

    SearchCriteria a;
    // Six three-way entries: -1 ignores an attribute, 1 requires it, 0 forbids it.
    a.attributes = {-1, 1, -1, 0, -1, -1};  // hidden, not a folder
    rec.dwAttributes = 0x02;
    EXPECT_TRUE(PassesCriteria(a, rec, nullptr, facts, today, context));
    rec.dwAttributes = 0x12;
    // 0x12 adds a bit to the passing 0x02 and fails; 0 lacks the required bit and fails.
    EXPECT_FALSE(PassesCriteria(a, rec, nullptr, facts, today, context));
    rec.dwAttributes = 0;
    EXPECT_FALSE(PassesCriteria(a, rec, nullptr, facts, today, context));
}

TEST(FinderCriteria, TypeMasksAccuracyAndWrongExtension) {
    FileIdRecord rec{};
    FormatDescription d{};
    EntryFacts facts;
    const TextSearchContext context{};
    rec.nFormat = 100;
    rec.nAccuracy = 2;
    std::strcpy(rec.szExt, "txt");
    // nParent is stored as 50 << 1, and the test expects parent type 50 to match it.
    d.nParent = 50 << 1;
    d.nPlatforms = 0b100;
    std::strcpy(d.Extensions[0].szExt, "jpg");
    const auto passes = [&](const SearchCriteria &c, const FormatDescription *desc) {
        return PassesCriteria(c, rec, desc, facts, 0, context);
    };
    SearchCriteria c;
    EXPECT_TRUE(passes(c, &d));
    c.type = 100;
    EXPECT_TRUE(passes(c, &d));
    c.use_parent_type = true;
    // With use_parent_type, type 100 is checked against the parent and no longer matches.
    EXPECT_FALSE(passes(c, &d));
    c.type = 50;
    EXPECT_TRUE(passes(c, &d));
    c = {};
    c.platform = 3;
    // Platform 3 passes against mask 0b100, so entry n tests bit n - 1.
    EXPECT_TRUE(passes(c, &d));
    c.platform = 0;  // entry 0: the mask must be empty
    EXPECT_FALSE(passes(c, &d));
    c = {};
    c.accuracy = 3;
    // A record of accuracy 2 fails a criterion of 3.
    EXPECT_FALSE(passes(c, &d));
    c = {};
    c.wrong_extension = true;
    EXPECT_TRUE(passes(c, &d));  // a .txt of a format that wants .jpg
    std::strcpy(rec.szExt, "JPG");
    // Extensions compare without case, so "JPG" is not a wrong extension for "jpg".
    EXPECT_FALSE(passes(c, &d));
    FormatDescription none{};  // a format without valid extensions never has a wrong one
    EXPECT_FALSE(passes(c, &none));
}

TEST(FinderCriteria, TextSearchTable) {
    // 1020 filler bytes followed by the word; the UTF-16LE variant uses 1017 bytes and then 14
    // bytes of word.
    std::string across(1020, 'x');
    across += "invoice";  // straddles the first block boundary
    std::string utf16_across(1017, 'y');
    for (char ch : std::string("invoice")) utf16_across += std::string{ch, '\0'};
    const struct {
        const char *what;
        std::string bytes, text;
        bool case_sensitive, found;
    } cases[] = {
        {"plain", "an invoice here", "invoice", false, true},
        {"case folded", "an INVOICE here", "Invoice", false, true},
        {"case kept", "an INVOICE here", "invoice", true, false},
        {"UTF-16LE", std::string("a\0b\0c\0", 6), "abc", false, true},
        {"across blocks", across, "invoice", false, true},
        {"UTF-16LE across blocks", utf16_across, "invoice", false, true},
        {"control bytes read as spaces", "in\x01voice", "in voice", false, true},
        {"accented word", "caf\xC3\xA9 au lait", "caf\xC3\xA9", false, false},
        {"absent", std::string(5000, 'z'), "invoice", false, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TextSearch(c.text, c.case_sensitive).InBuffer(c.bytes, nullptr), c.found) << c.what;
    // A stop flag that is already set makes InBuffer return false even though the word is present.
    std::atomic<bool> stop{true};
    EXPECT_FALSE(TextSearch("invoice", false).InBuffer(across, &stop));
}

TEST(FinderCriteria, FileSearchKeepsTheAccessTimeAndNeverReadsSpecialFiles) {
    zv::test::TempDir dir;
    const std::string file = dir.Write("a.txt", std::string(3000, 'q') + "invoice");
    // atime 1000000 and mtime 2000000, both checked again after the read.
    const struct timespec old_times[2] = {{1000000, 0}, {2000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), old_times, 0), 0);
    const TextSearch search("invoice", false);
    EXPECT_TRUE(FileContainsText(file, search, {}));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_atim.tv_sec, 1000000);
    EXPECT_EQ(st.st_mtim.tv_sec, 2000000);

    // A FIFO with no writer would block a reader: it is not read at all.
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(FileContainsText(fifo, search, {}));
    FileIdRecord rec{};
    EntryFacts facts;
    facts.path = fifo;
    facts.regular = false;
    SearchCriteria c;
    c.text = "invoice";
    // A text criterion on an entry that is not a regular file fails without reading it.
    EXPECT_FALSE(PassesCriteria(c, rec, nullptr, facts, 0, {}));
    // A stream row is searched in its value.
    facts.is_stream = true;
    facts.stream_value = "my invoice";
    EXPECT_TRUE(PassesCriteria(c, rec, nullptr, facts, 0, {}));
}

}  // namespace
