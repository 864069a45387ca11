// The parts of the converter on their own: lines with either line end,
// quoted fields, recognition of the forms, platform bits and product texts,
// companions found ignoring case, options, and the external sort.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tools/zvhash/database_output.h"
#include "tools/zvhash/external_sort.h"
#include "tools/zvhash/forms.h"
#include "tools/zvhash/options.h"
#include "tools/zvhash/products.h"
#include "tools/zvhash/readers.h"
#include "tools/zvhash/text_input.h"

namespace {

using namespace zv::zvhash;
using zv::hashdb::HashDbEntry;
using zv::test::TempDir;

// Writes the content to a file in the folder, then takes results from LineReader until End. Each
// Line is copied into the returned vector. A TooLong result is noted in bad as "too long at N", N
// being reader.lineNumber(), and is skipped. Any other result fails the test.
std::vector<std::string> Lines(const TempDir &dir, std::string_view content, std::vector<std::string> *bad = nullptr) {
    const std::string path = dir.Write("lines.txt", content);
    const UniqueFd fd = OpenRegularFile(path);
    LineReader reader(fd.get());
    std::vector<std::string> lines;
    std::string_view line;
    for (;;) {
        const auto r = reader.Next(line);
        if (r == LineReader::Result::End) break;
        // When bad is null, overlong lines are dropped without a note, so the caller sees only the
        // lines that fit.
        if (r == LineReader::Result::TooLong) {
            if (bad) bad->push_back("too long at " + std::to_string(reader.lineNumber()));
            continue;
        }
        EXPECT_EQ(r, LineReader::Result::Line);
        lines.emplace_back(line);
    }
    return lines;
}

TEST(ZvhashLines, EitherLineEndAndALastLineWithoutOne) {
    TempDir dir;
    struct Case {
        std::string content;
        std::vector<std::string> lines;
    };
    // Each case pairs file content with the lines LineReader must return: LF and CRLF both end a
    // line, a final line without an end still counts, an empty line between two ends is kept as
    // "", an empty file yields no lines and a lone CRLF yields one empty line.
    const Case cases[] = {
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\n\nb\r\n", {"a", "", "b"}},
        {"a\rb\n", {"a\rb"}},  // a lone CR is no line end
        {"", {}},
        {"\r\n", {""}},
    };
    // The streamed content names the failing case in the message.
    for (const auto &c : cases) EXPECT_EQ(Lines(dir, c.content), c.lines) << c.content;
}

TEST(ZvhashLines, OverlongLinesAreSkippedWholeAndNumbered) {
    TempDir dir;
    std::vector<std::string> bad;
    const std::string huge(LineReader::kMaxLine * 300, 'x');  // spans several reads
    const auto lines = Lines(dir, "first\r\n" + huge + "\r\nthird\n" + huge, &bad);
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "third"}));
    EXPECT_EQ(bad, (std::vector<std::string>{"too long at 2", "too long at 4"}));
}

TEST(ZvhashFields, QuotedFieldsMayHoldCommasAndCutLinesAreRefused) {
    std::vector<Field> f;
    // Five fields: a quoted "A", a quoted name holding a comma, the bare number 12, an empty bare
    // field and an empty quoted one. Only the quoted flag tells the last two apart.
    ASSERT_TRUE(SplitFields(R"("A","a,b.txt",12,,"")", f));
    ASSERT_EQ(f.size(), 5u);
    EXPECT_EQ(f[1].text, "a,b.txt");
    EXPECT_TRUE(f[1].quoted);
    EXPECT_EQ(f[2].text, "12");
    EXPECT_FALSE(f[2].quoted);
    EXPECT_EQ(f[3].text, "");
    EXPECT_EQ(f[4].text, "");
    EXPECT_TRUE(f[4].quoted);
    // SplitFields returns false when the line ends while a quote is still open; what f holds
    // afterwards is not checked.
    EXPECT_FALSE(SplitFields(R"("A","a.t)", f));  // cut inside a quoted name
    // Quotes inside the field stay in its text; only the outer pair is removed.
    ASSERT_TRUE(SplitFields(R"("say "hi".txt",1)", f));  // a quote inside a name
    EXPECT_EQ(f[0].text, R"(say "hi".txt)");
}

TEST(ZvhashFields, DigestsAndNumbers) {
    uint8_t md5[16];
    // ParseHex fills all 16 bytes from exactly 32 digits, in upper or lower case; the digits "39"
    // become the first byte 0x39.
    EXPECT_TRUE(ParseHex("392126E756571EBF112CB1C1CDEDF926", md5));
    EXPECT_EQ(md5[0], 0x39);
    EXPECT_TRUE(ParseHex("392126e756571ebf112cb1c1cdedf926", md5));
    EXPECT_FALSE(ParseHex("392126E756571EBF112CB1C1CDEDF92", md5));    // short
    EXPECT_FALSE(ParseHex("392126E756571EBF112CB1C1CDEDF9266", md5));  // long
    EXPECT_FALSE(ParseHex("392126E756571EBF112CB1C1CDEDF92G", md5));   // not hex
    // Empty text, a sign, a trailing letter and a 20-digit value larger than 64 bits can hold all
    // give no number.
    EXPECT_EQ(ParseDecimal("98865"), 98865u);
    EXPECT_FALSE(ParseDecimal(""));
    EXPECT_FALSE(ParseDecimal("-1"));
    EXPECT_FALSE(ParseDecimal("12a"));
    EXPECT_FALSE(ParseDecimal("99999999999999999999"));
}

TEST(ZvhashForms, RecognisedByFirstLineWithEitherLineEnd) {
    // RecognizeForm takes the bytes as a pointer and a length, so each text is viewed as uint8_t
    // without copying.
    auto form = [](std::string_view text) {
        return RecognizeForm({reinterpret_cast<const uint8_t *>(text.data()), text.size()});
    };
    // Every text header is tried with both line ends. The NSRL header is followed by more data
    // ("x"), so only the first line decides.
    for (const char *end : {"\n", "\r\n"}) {
        EXPECT_EQ(form(std::string(kNsrlColumns) + end + "x"), InputForm::NsrlFileList);
        EXPECT_EQ(form(std::string("HASH") + end), InputForm::Md5List);
        EXPECT_EQ(form(std::string(kHashKeeperHashColumns) + end), InputForm::HashKeeperHash);
        EXPECT_EQ(form(std::string(kHashKeeperDescriptionColumns) + end), InputForm::HashKeeperDescription);
    }
    EXPECT_EQ(form(std::string(kNsrlColumns)), InputForm::NsrlFileList);  // header only, no line end
    // The SQLite magic is followed by two more bytes, so the check looks at the start of the data,
    // not at the whole of it.
    EXPECT_EQ(form(std::string(kSqliteMagic) + "\x10\x00"), InputForm::NsrlSqlite);
    EXPECT_EQ(form(""), InputForm::Empty);
    // The first line must match exactly: a longer word or a leading space makes the form Unknown.
    EXPECT_EQ(form("HASHES\n"), InputForm::Unknown);
    EXPECT_EQ(form(" HASH\n"), InputForm::Unknown);
    // Real description files carry the misspelt column name; the correct
    // spelling is some other file.
    std::string fixed(kHashKeeperDescriptionColumns);
    fixed.replace(fixed.find("authenicated"), 12, "authenticated");
    EXPECT_EQ(form(fixed + "\n"), InputForm::Unknown);
}

TEST(ZvhashProducts, PlatformBitsTakeTheFirstRuleThatHolds) {
    // The table pins down overlapping codes. PocketPC gets 0x800 rather than PC's 0x4. AmigaOS
    // gets no bits although Amiga gets 0x1. An empty code gets 0. The mixed-case "Win35" gets
    // WIN3X's bits.
    const std::pair<const char *, uint32_t> cases[] = {
        {"WIN", 0x24},       {"WIN95", 0x24},   {"WIN3X", 0x14},     {"Win35", 0x14},  // "Win3" comes first
        {"PocketPC", 0x800}, {"PC", 0x4},       {"MSDOS", 0x44},     {"Solaris", 0x180},
        {"Linux", 0x4000},   {"Mac OS X", 0x8}, {"AS/400", 0x100},   {"Amiga", 0x1},
        {"AmigaOS", 0},      {"OS/2 Warp", 0x2}, {"Windows 10", 0x24}, {"", 0},
    };
    // Each code is streamed into the message, so a failure names it.
    for (const auto &[code, bits] : cases) EXPECT_EQ(PlatformBits(code), bits) << code;
}

TEST(ZvhashProducts, ProductTextFromMakerNameAndVersion) {
    // ShortMaker turns "Microsoft Corporation" into "MS" and "Sun Microsystems" into "Sun".
    // ProductText then joins maker, name and version with single spaces.
    EXPECT_EQ(ProductText(ShortMaker("Microsoft Corporation"), "Office", "2000"), "MS Office 2000");
    EXPECT_EQ(ProductText(ShortMaker("Sun Microsystems"), "StarOffice", "5.2"), "Sun StarOffice 5.2");
    EXPECT_EQ(ProductText("Adobe", "Adobe Reader", "9"), "Adobe Reader 9");  // name holds the maker
    // Here the maker is left out even though the name does not start with it. On the next line the
    // version is dropped as well. The texts kept are the longest shown, 28 and 31 characters.
    EXPECT_EQ(ProductText("Symantec", "Norton AntiVirus Corporate", "7"), "Norton AntiVirus Corporate 7");
    EXPECT_EQ(ProductText("Maker", "A Very Long Product Name Beyond", "1"), "A Very Long Product Name Beyond");
    // An empty maker and an empty version leave just the name, with no stray spaces.
    EXPECT_EQ(ProductText("", "Tool", ""), "Tool");
}

TEST(ZvhashProducts, StoreMergesRowsOfOneCodeAndForgetsNothing) {
    TempDir dir;
    // The folder is given with its trailing slash. Create can fail and give an empty result, hence
    // the ASSERT.
    auto store = ProductStore::Create(dir.path().string() + "/");
    ASSERT_TRUE(store);
    // Each Add takes a product code and then the row's name, version, platform code, maker and
    // application type, in that order, as the expectations below show.
    ASSERT_TRUE(store->Add(7, {"Office", "2000", "WIN", "Microsoft", "Office Suite"}));
    ASSERT_TRUE(store->Add(9, {"Other", "1", "Linux", "X", "Utility"}));
    // Find(7) keeps the first row's text and type but ORs in the platform bits of both rows: 0x24
    // from WIN and 0x8 from MacOS.
    ASSERT_TRUE(store->Add(7, {"Ignored", "9", "MacOS", "Nobody", "Ignored"}));  // not adjacent
    // A code above 2^31 checks that large unsigned codes are stored and found, and that its
    // neighbour 4000000001 is not mistaken for it.
    ASSERT_TRUE(store->Add(4000000000u, {"Far", "1", "SunOS", "Y", "Hacker Tool"}));
    const auto office = store->Find(7);
    ASSERT_TRUE(office);
    EXPECT_EQ(office->text, "MS Office 2000");
    EXPECT_EQ(office->applicationType, "Office Suite");
    EXPECT_EQ(office->platforms, 0x24u | 0x8u);
    EXPECT_EQ(store->Find(4000000000u)->platforms, 0x100u);  // "Sun" alone
    // Codes never added are not found: 8, which lies between 7 and 9, and 4000000001.
    EXPECT_FALSE(store->Find(8));
    EXPECT_FALSE(store->Find(4000000001u));
    // The store's file has no name: nothing is left in the folder.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(ZvhashCompanions, FoundIgnoringCase) {
    TempDir dir;
    // The files differ from the names asked for only in letter case.
    dir.Write("nsrlprod.TXT", "x");
    dir.Write("Set.HKE", "x");
    const std::string folder = dir.path().string() + "/";
    // The returned path carries the name as it is on disk. A name with no match gives an empty
    // result.
    EXPECT_EQ(FindIgnoringCase(folder, "NSRLProd.txt"), folder + "nsrlprod.TXT");
    EXPECT_FALSE(FindIgnoringCase(folder, "NSRLFile.txt"));
    bool found = false;
    // HashKeeperCompanion swaps the "hsh" extension for "hke", looks the result up ignoring case,
    // and sets found to tell whether it exists.
    EXPECT_EQ(HashKeeperCompanion(folder + "Set.hsh", "hsh", "hke", found), folder + "Set.HKE");
    EXPECT_TRUE(found);
    // For an absent companion only found is checked, not the returned path.
    HashKeeperCompanion(folder + "Other.hsh", "hsh", "hke", found);
    EXPECT_FALSE(found);
}

TEST(ZvhashOptions, TheSharedTokenizerWithValuesThatKeepTheirSlashes) {
    // ParseOptions asks this function what kind of thing each path is. Only /sets/NSRLFile.txt is
    // a file, so that argument is taken as the input and not as an option, even though it starts
    // with a slash.
    auto none = [](const std::string &path) {
        return path == "/sets/NSRLFile.txt" ? zv::plat::PathKind::File : zv::plat::PathKind::Missing;
    };
    std::string error;
    // The /O and /T values keep the slashes inside them, and /C turns pause off.
    const std::vector<std::string> args = {"/sets/NSRLFile.txt", "/O=/srv/out/set.zvh", "/C", "/TNSRL 2.x/Win"};
    const auto o = ParseOptions(args, error, none);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->input, "/sets/NSRLFile.txt");
    EXPECT_EQ(o->output, "/srv/out/set.zvh");
    EXPECT_FALSE(o->pause);
    EXPECT_EQ(o->title, "NSRL 2.x/Win");

    // Options may also start with a dash and be in lower case. Quotes around the /O value are
    // removed, and a bare -T sets an empty title.
    const std::vector<std::string> dash = {"list.hash", "-c", "-O=\"out.zvh\"", "-T"};
    const auto d = ParseOptions(dash, error, none);
    ASSERT_TRUE(d) << error;
    EXPECT_EQ(d->output, "out.zvh");
    EXPECT_FALSE(d->pause);
    EXPECT_EQ(d->title, "");

    // Neither no arguments nor --help is an error: both return options with usage set.
    EXPECT_TRUE(ParseOptions(std::vector<std::string>{}, error, none)->usage);
    EXPECT_TRUE(ParseOptions(std::vector<std::string>{"--help"}, error, none)->usage);

    // Refused in turn: an unknown option, a second input, /O= with no path, and an option with no
    // input at all.
    const std::vector<std::vector<std::string>> refused = {
        {"a.txt", "/X"}, {"a.txt", "b.txt"}, {"a.txt", "/O="}, {"/C"}};
    for (const auto &r : refused) {
        // Clearing error first means the prefix check sees only the message of this case.
        error.clear();
        EXPECT_FALSE(ParseOptions(r, error, none)) << r.back();
        EXPECT_TRUE(error.starts_with("ERROR: ")) << error;
    }
}

TEST(ZvhashOptions, OutputPaths) {
    TempDir dir;
    Options o;
    // Without /O the output sits beside the input with its extension replaced by .zvh; the dot in
    // "sets.v2" is not taken for an extension.
    o.input = "sets.v2/NSRLFile.txt";
    EXPECT_EQ(OutputPath(o), "sets.v2/NSRLFile.zvh");  // a dot in the folder is not the extension
    // An input without an extension gets .zvh added.
    o.input = "sets.v2/list";
    EXPECT_EQ(OutputPath(o), "sets.v2/list.zvh");
    o.input = "a/set.2024.hsh";
    // When /O names an existing folder, the file goes inside it, named by the input's name up to
    // its first dot: set.2024.hsh gives set.zvh.
    o.output = dir.path().string();  // an existing folder
    EXPECT_EQ(OutputPath(o), dir.path().string() + "/set.zvh");
    // A trailing slash marks a folder even when that folder does not exist.
    o.output = "out/";
    EXPECT_EQ(OutputPath(o), "out/set.zvh");
    // PartPath leaves part 1 as given. Later parts get "-N" before the extension, or at the end
    // when there is none; a dot in the folder again does not count.
    EXPECT_EQ(PartPath("out/set.zvh", 1), "out/set.zvh");
    EXPECT_EQ(PartPath("out/set.zvh", 2), "out/set-2.zvh");
    EXPECT_EQ(PartPath("out.d/set", 3), "out.d/set-3");
}

// ---- the external sort ---------------------------------------------------------

std::vector<HashDbEntry> RandomEntries(std::size_t n, unsigned seed) {
    // The seed fixes the entries. Each field takes only a few values, so many entries compare
    // equal under EntryLess and the order of ties becomes visible.
    std::mt19937 gen(seed);
    std::vector<HashDbEntry> entries(n);
    for (std::size_t i = 0; i < n; ++i) {
        auto &e = entries[i];
        e.dwPresence = (gen() % 4 == 0) ? 2 : 7;  // some MD5-only entries sort after the rest
        e.abSHA1[0] = static_cast<uint8_t>(gen() % 8);  // many equal prefixes
        for (std::size_t b = 1; b < 20; ++b) e.abSHA1[b] = static_cast<uint8_t>(gen() % 3);
        e.abMD5[15] = static_cast<uint8_t>(gen() % 2);
        e.dwSize = gen() % 3;
        e.nFormat = static_cast<int32_t>(i);  // remembers the input order
    }
    return entries;
}

std::vector<HashDbEntry> SortedByExternalSort(const TempDir &dir, const std::vector<HashDbEntry> &in,
                                              std::size_t budget, std::size_t *runs = nullptr) {
    // The sorter keeps its runs in the given folder and stays within budget bytes of memory. Add
    // can fail, leaving a message in error.
    ExternalSorter sorter(dir.path().string() + "/", budget);
    std::string error;
    for (const auto &e : in) EXPECT_TRUE(sorter.Add(e, error)) << error;
    std::vector<HashDbEntry> out;
    // Drain hands every entry over in order to the callback; returning true asks for the next one.
    EXPECT_TRUE(sorter.Drain([&](const HashDbEntry &e) {
        out.push_back(e);
        return true;
    }, error)) << error;
    // runsWritten is read after Drain, once every run has been written and merged.
    if (runs) *runs = sorter.runsWritten();
    return out;
}

TEST(ZvhashSort, SameOrderAsAStableSortWhateverTheBudget) {
    TempDir dir;
    const auto in = RandomEntries(20000, 3);
    auto expected = in;
    // A stable sort is the reference, so equal entries must leave the external sort in the order
    // they came in. nFormat, the input index, shows that order.
    std::stable_sort(expected.begin(), expected.end(), zv::hashdb::EntryLess);
    // In memory; a few runs in one merge; hundreds of runs merged in passes.
    for (const std::size_t budget : {std::size_t{64} << 20, std::size_t{1} << 20, std::size_t{16} << 10}) {
        std::size_t runs = 0;
        const auto out = SortedByExternalSort(dir, in, budget, &runs);
        ASSERT_EQ(out.size(), expected.size());
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i].nFormat, expected[i].nFormat) << "budget " << budget << " at " << i;
        if (budget == (std::size_t{16} << 10)) {
            EXPECT_GT(runs, 64u);  // needed more than one merge pass
        }
        if (budget == (std::size_t{64} << 20)) {
            // With 64 MiB all 20000 entries stay in memory and no run is written at all.
            EXPECT_EQ(runs, 0u);
        }
        // Runs are anonymous files: none is ever seen in the folder.
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
}

}  // namespace
