// The converter program run as a user runs it: every input form with either
// line end, companions found ignoring case, the report, bad input, the
// questions on a terminal, interruption and an RDSv3 SQLite set.
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hashing/hash_database.h"
#include "tests/support/temp_dir.h"
#include "tests/zvhash/zvhash_run.h"
#include "tools/zvhash/converter.h"

namespace {

using namespace zv::hashdb;
using zv::test::Names;
using zv::test::ReadEntries;
using zv::test::RunZvhash;
using zv::test::TempDir;

// The first lines of an NSRL file list, an NSRL product list and the two HashKeeper files. The
// description header keeps the spelling "authenicated_flag", the one the converter recognises.
constexpr const char *kNsrlColumns =
    R"("SHA-1","MD5","CRC32","FileName","FileSize","ProductCode","OpSystemCode","SpecialCode")";
constexpr const char *kProductColumns =
    R"("ProductCode","ProductName","ProductVersion","OpSystemCode","MfgCode","Language","ApplicationType")";
constexpr const char *kHkHashColumns =
    R"("file_id","hashset_id","file_name","directory","hash","file_size","date_modified","time_modified","time_zone","comments","date_accessed","time_accessed")";
constexpr const char *kHkDescriptionColumns =
    R"("hashset_id","name","vendor","package","version","authenicated_flag","notable_flag","initials","num_of_files","description","date_loaded")";

// A digest of n bytes as hexadecimal text, made from a seed.
std::string Hex(std::size_t bytes, unsigned seed) {
    // Equal seeds give equal digits, which is how SampleRows makes two rows with the same digests.
    // The digits are upper case.
    std::mt19937 gen(seed);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < bytes * 2; ++i) s += kDigits[gen() % 16];
    return s;
}

// Every line, the last one included, gets the line end, so each file written ends with one.
std::string Joined(const std::vector<std::string> &lines, std::string_view end) {
    std::string text;
    for (const auto &l : lines) text.append(l).append(end);
    return text;
}

struct NsrlRow {
    std::string sha1, md5, crc, name;
    // os defaults to "WIN", so most rows need only six values.
    std::string size, product, os = "WIN";
};

// Eight columns: the text columns quoted, FileSize and ProductCode bare, and an empty quoted
// SpecialCode. A comma in the name stays inside its quotes.
std::string NsrlLine(const NsrlRow &r) {
    return "\"" + r.sha1 + "\",\"" + r.md5 + "\",\"" + r.crc + "\",\"" + r.name + "\"," + r.size + "," + r.product +
           ",\"" + r.os + "\",\"\"";
}

// A small NSRL set: products 1 (an office suite) and 2 (a hacker tool);
// the rows out of order, one duplicate with another extension, a name with
// a comma.
std::vector<NsrlRow> SampleRows() {
    // The two WORD rows share seed 1, so they have the same SHA-1, MD5, CRC, size and product and
    // differ only in extension. WORD.EXE comes first and is the one kept. "crack,exe" belongs to
    // product 2 on Linux.
    return {
        {Hex(20, 5), Hex(16, 5), "0000000A", "Z.DLL", "5000", "1"},
        {Hex(20, 1), Hex(16, 1), "1234ABCD", "WORD.EXE", "98865", "1"},
        {Hex(20, 2), Hex(16, 2), "00000002", "crack,exe", "10", "2", "Linux"},
        {Hex(20, 1), Hex(16, 1), "1234ABCD", "WORD.COM", "98865", "1"},
    };
}

std::vector<std::string> SampleProducts() {
    // Product 1 is made by Microsoft on WIN with type "Office Suite"; product 2 by "Bad Guys" on
    // Linux with type "hacker tool".
    return {kProductColumns, R"(1,"Office","2000","WIN","Microsoft","English","Office Suite")",
            R"(2,"Cracker","1.0","Linux","Bad Guys","English","hacker tool")"};
}

void WriteNsrlSet(const TempDir &dir, std::string_view end, const std::vector<NsrlRow> &rows,
                  const std::string &productFile = "NSRLProd.txt") {
    // The file list and the product list get the same line end. The product list's name can vary,
    // to test the lookup that ignores case.
    std::vector<std::string> lines = {kNsrlColumns};
    for (const auto &r : rows) lines.push_back(NsrlLine(r));
    dir.Write("NSRLFile.txt", Joined(lines, end));
    dir.Write(productFile, Joined(SampleProducts(), end));
}

// Each entry must compare strictly less than the next, so two equal entries also fail.
bool SortedStrictly(const std::vector<HashDbEntry> &entries) {
    for (std::size_t i = 1; i < entries.size(); ++i)
        if (CompareEntries(entries[i - 1], entries[i]) >= 0) return false;
    return true;
}

// Compares the encoded form of each entry, so two conversions must agree byte for byte, not just
// in chosen fields.
bool SameBytes(const std::vector<HashDbEntry> &a, const std::vector<HashDbEntry> &b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (EncodeEntry(a[i]) != EncodeEntry(b[i])) return false;
    return true;
}

// The extension must match exactly, case included: "EXE" and "exe" are different entries here.
const HashDbEntry *WithExtension(const std::vector<HashDbEntry> &entries, std::string_view ext) {
    for (const auto &e : entries)
        if (GetText(e.szExt) == ext) return &e;
    return nullptr;
}

TEST(ZvhashNsrl, TextSetWithEitherLineEndAndItsProductListFoundIgnoringCase) {
    std::vector<std::vector<HashDbEntry>> results;
    // One run per line end, each in a fresh folder; the entries of both runs are compared at the
    // end.
    for (const char *end : {"\r\n", "\n"}) {
        TempDir dir;
        // The product list is written as "nsrlprod.TXT", while the converter looks for
        // NSRLProd.txt.
        WriteNsrlSet(dir, end, SampleRows(), "nsrlprod.TXT");
        const auto r = RunZvhash({"NSRLFile.txt", "/TKnown Files", "/C"}, dir.path().string());
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("Database Title: Known Files\n"), std::string::npos);
        // Four rows go in. WORD.COM repeats WORD.EXE's hashes, so one duplicate is dropped. Since
        // its extension differs, it counts both as an extension mismatch and as a details
        // mismatch, leaving 3 entries.
        EXPECT_NE(r.out.find("Input DB Entries:                  4\n"
                             "Duplicate Hash Values:             1\n"
                             "Extension Mismatches:              1 (Different file ext. on identical files)\n"
                             "Details Mismatches:                1 (Ext, Platform, Prod or AppType mismatch)\n"
                             "Converted to ZVEngine:             3\n\n"
                             "Completed Successfully!\n"),
                  std::string::npos)
            << r.out;
        const std::string db = dir / "NSRLFile.zvh";
        const auto header = zv::test::ReadHeader(db);
        EXPECT_EQ(std::string(header.szTitle), "Known Files");
        EXPECT_EQ(header.dwCount, 3u);
        // Presence is 7 here, against 2 for the MD5-only lists further down.
        EXPECT_EQ(header.dwPresence, 7u);
        const auto entries = ReadEntries(db);
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_TRUE(SortedStrictly(entries));  // the input was not in order

        // The first of the duplicates is kept.
        const HashDbEntry *word = WithExtension(entries, "EXE");
        ASSERT_NE(word, nullptr);
        EXPECT_EQ(WithExtension(entries, "COM"), nullptr);
        // The office suite becomes a good match; the hacker tool below becomes a bad one.
        EXPECT_EQ(word->nFormat, kFormatGoodMatch);
        EXPECT_EQ(word->dwPresence, 7u);
        EXPECT_EQ(word->dwSize, 98865u);
        // The CRC text 1234ABCD is stored byte by byte in text order: 0x12 first, 0xCD last.
        EXPECT_EQ(word->abCRC32[0], 0x12);
        EXPECT_EQ(word->abCRC32[3], 0xCD);
        EXPECT_EQ(word->dwPlatforms, 0x24u);
        EXPECT_EQ(GetText(word->szProduct), "MS Office 2000");
        EXPECT_EQ(GetText(word->szType), "Office Suite");

        const HashDbEntry *crack = WithExtension(entries, "exe");  // "crack,exe"
        ASSERT_NE(crack, nullptr);
        EXPECT_EQ(crack->nFormat, kFormatBadMatch);
        EXPECT_EQ(crack->dwPlatforms, 0x4000u);
        // The "Bad Guys" maker is not shortened and leads the product text.
        EXPECT_EQ(GetText(crack->szProduct), "Bad Guys Cracker 1.0");
        results.push_back(entries);
    }
    // The two line ends must give byte-identical entries.
    EXPECT_TRUE(SameBytes(results[0], results[1]));
}

// With no /T, no /C and no terminal, the run asks for no title and waits for no key. The default
// title begins with a fixed text and ends with the input file's name.
TEST(ZvhashNsrl, DefaultTitleWhenNoTerminalAsks) {
    TempDir dir;
    WriteNsrlSet(dir, "\r\n", SampleRows());
    const auto r = RunZvhash({"NSRLFile.txt"}, dir.path().string());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.find("New database title:"), std::string::npos);
    EXPECT_EQ(r.out.find("Press any key"), std::string::npos);
    const std::string title = zv::test::ReadHeader(dir / "NSRLFile.zvh").szTitle;
    EXPECT_TRUE(title.starts_with("NIST NSRL Hash Database ")) << title;
    EXPECT_TRUE(title.ends_with(": NSRLFile.txt")) << title;
}

// ---- MD5 lists --------------------------------------------------------------------

std::string Md5List(const std::vector<std::pair<std::string, std::pair<int, int>>> &entries, std::string_view title) {
    // The list is binary. A 1152-byte header begins "HASH\r\n", holds the entry count low byte
    // first at offset 16 and the title at offset 1028. It is followed by one 18-byte record per
    // entry: the 16 MD5 bytes, then the two classification bytes.
    std::string bytes(1152, '\0');
    bytes.replace(0, 6, "HASH\r\n");
    const uint32_t n = static_cast<uint32_t>(entries.size());
    for (int i = 0; i < 4; ++i) bytes[16 + i] = static_cast<char>(n >> (8 * i));
    bytes.replace(1028, title.size(), title);
    for (const auto &[md5, cls] : entries) {
        uint8_t raw[16];
        // Each pair of hex digits becomes one byte.
        for (int i = 0; i < 16; ++i) raw[i] = static_cast<uint8_t>(std::stoi(md5.substr(2 * i, 2), nullptr, 16));
        bytes.append(reinterpret_cast<const char *>(raw), 16);
        bytes += static_cast<char>(cls.first);
        bytes += static_cast<char>(cls.second);
    }
    return bytes;
}

TEST(ZvhashMd5List, ConvertedInOrderAndABadClassificationStaysBad) {
    TempDir dir;
    // The first digest bytes FF, 80 and 01 make the sorted output the reverse of the input order.
    const std::string a = "FF" + Hex(15, 1), b = "80" + Hex(15, 2), c = "01" + Hex(15, 3);
    dir.Write("known.hash", Md5List({{a, {0, 0}}, {b, {1, 0}}, {c, {0, 0}}}, "Old MD5 Set"));
    // "/TIgnored" loses to the title stored in the list's header.
    const auto r = RunZvhash({"known.hash", "/C", "/TIgnored"}, dir.path().string());
    ASSERT_EQ(r.code, 0) << r.err;
    // The pair {1, 0} is reported as an unknown classification, yet the entry is still converted.
    EXPECT_NE(r.out.find("\nUnknown classification: 1, 0\n"), std::string::npos);
    EXPECT_EQ(std::string(zv::test::ReadHeader(dir / "known.zvh").szTitle), "Old MD5 Set");
    EXPECT_EQ(zv::test::ReadHeader(dir / "known.zvh").dwPresence, 2u);
    const auto entries = ReadEntries(dir / "known.zvh");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].abMD5[0], 0x01);
    EXPECT_EQ(entries[1].abMD5[0], 0x80);
    EXPECT_EQ(entries[2].abMD5[0], 0xFF);
    // As the engine reads the list itself: bad where it is marked so.
    EXPECT_EQ(entries[0].nFormat, kFormatGoodMatch);
    EXPECT_EQ(entries[1].nFormat, kFormatBadMatch);
    EXPECT_EQ(entries[2].nFormat, kFormatGoodMatch);
    for (const auto &e : entries) EXPECT_EQ(e.dwPresence, 2u);
}

// ---- HashKeeper ----------------------------------------------------------------------

std::string HkHashFile(std::string_view end) {
    // Three rows of hashset 7: tool.exe with comment "keylogger" and size 5000; readme.txt with an
    // empty comment; and lib.dll, whose hash is quoted and whose size is empty. The hash column is
    // bare in the first two rows.
    return Joined({kHkHashColumns,
                   R"(1,7,"tool.exe","\bin\",)" + Hex(16, 9) + R"(,5000,01/02/2003,10:00:00,"EST","keylogger",,)",
                   R"(2,7,"readme.txt","\doc\",)" + Hex(16, 8) + R"(,12,01/02/2003,10:00:00,"EST","",,)",
                   R"(3,7,"lib.dll","\bin\",")" + Hex(16, 7) + R"(",,01/02/2003,10:00:00,"EST",,,)"},
                  end);
}

// Hashset 7 is named "Spy Kit"; notable fills the notable_flag column.
std::string HkDescription(std::string_view end, int notable) {
    return Joined({kHkDescriptionColumns, "7,\"Spy Kit\",\"Vendor\",\"Pkg\",\"1\",0," + std::to_string(notable) +
                                              ",\"JD\",3,\"A set\",\"01/02/2003\""},
                  end);
}

TEST(ZvhashHashKeeper, HashFileOrItsDescriptionGiveTheSameNotableSet) {
    std::vector<std::vector<HashDbEntry>> results;
    for (const char *end : {"\r\n", "\n"}) {
        // Either file is given as the input, and the other is found by its extension ignoring
        // case, since the description is named SPY.HKE.
        for (const char *input : {"spy.hsh", "SPY.HKE"}) {
            TempDir dir;
            dir.Write("spy.hsh", HkHashFile(end));
            dir.Write("SPY.HKE", HkDescription(end, 1));
            // "/TNot this" is overridden by the name from the description.
            const auto r = RunZvhash({input, "/C", "/TNot this"}, dir.path().string());
            ASSERT_EQ(r.code, 0) << input << r.out << r.err;
            // The output takes the input's stem, so it is spy.zvh or SPY.zvh.
            const std::string db = dir / (std::string(input).substr(0, 3) + ".zvh");
            EXPECT_EQ(std::string(zv::test::ReadHeader(db).szTitle), "Spy Kit");
            const auto entries = ReadEntries(db);
            ASSERT_EQ(entries.size(), 3u) << input;
            EXPECT_TRUE(SortedStrictly(entries));
            for (const auto &e : entries) {
                EXPECT_EQ(e.nFormat, kFormatBadMatch) << input;  // notable_flag 1
                EXPECT_EQ(e.dwPresence, 2u);
            }
            const HashDbEntry *tool = WithExtension(entries, "exe");
            ASSERT_NE(tool, nullptr);
            // The comments column becomes the entry's type text.
            EXPECT_EQ(GetText(tool->szType), "keylogger");
            EXPECT_EQ(tool->dwSize, 5000u);
            // An empty file_size gives size 0.
            EXPECT_EQ(WithExtension(entries, "dll")->dwSize, 0u);
            results.push_back(entries);
        }
    }
    // All four runs, two line ends times two inputs, must give identical bytes.
    for (const auto &r : results) EXPECT_TRUE(SameBytes(r, results[0]));
}

TEST(ZvhashHashKeeper, WithoutDescriptionTheSetIsGoodAndTheTitleGiven) {
    TempDir dir;
    dir.Write("spy.hsh", HkHashFile("\r\n"));
    // With no .hke present, the run warns, keeps the /T title and marks every entry good.
    const auto r = RunZvhash({"spy.hsh", "/C", "/TMy Title"}, dir.path().string());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("WARNING: Unable to open "), std::string::npos);
    EXPECT_EQ(std::string(zv::test::ReadHeader(dir / "spy.zvh").szTitle), "My Title");
    for (const auto &e : ReadEntries(dir / "spy.zvh")) EXPECT_EQ(e.nFormat, kFormatGoodMatch);
}

// ---- bad input ----------------------------------------------------------------------

struct BadCase {
    // Labels the case in failure messages; files maps names, which may include a folder, to their
    // contents, and args is the command line.
    std::string what;
    std::map<std::string, std::string> files;
    std::vector<std::string> args;
    std::vector<std::string> told;  // texts the error output holds
};

std::vector<BadCase> BadCases() {
    // Pieces the cases are built from: the NSRL header, a valid product list and one valid row,
    // all with CRLF ends.
    const std::string header = std::string(kNsrlColumns) + "\r\n";
    const std::string products = Joined(SampleProducts(), "\r\n");
    const std::string good = NsrlLine(SampleRows()[0]) + "\r\n";
    const std::string sha = Hex(20, 1), md5 = Hex(16, 1);
    return {
        {"empty file", {{"NSRLFile.txt", ""}, {"NSRLProd.txt", products}}, {"NSRLFile.txt"},
         {"NSRLFile.txt is empty"}},
        {"header only", {{"NSRLFile.txt", header}, {"NSRLProd.txt", products}}, {"NSRLFile.txt"},
         {"NSRLFile.txt holds no entries"}},
        {"cut last line",
         {{"NSRLFile.txt", header + good + "\"" + sha + "\",\"" + md5 + "\",\"0000"}, {"NSRLProd.txt", products}},
         {"NSRLFile.txt"},
         {"NSRLFile.txt, line 3:", "1 bad lines in NSRLFile.txt"}},
        {"wrong column count",
         {{"NSRLFile.txt", header + "\"" + sha + "\",\"" + md5 + "\",\"00000000\",\"a.b\",1\r\n" + good},
          {"NSRLProd.txt", products}},
         {"NSRLFile.txt"},
         {"NSRLFile.txt, line 2: expected 8 columns, found 5"}},
        {"non-hex SHA-1",
         {{"NSRLFile.txt", header + good + "\"" + sha.substr(0, 39) + "G\",\"" + md5 + "\",\"\",\"a.b\",1,1,\"\",\"\"\r\n"},
          {"NSRLProd.txt", products}},
         {"NSRLFile.txt"},
         {"NSRLFile.txt, line 3: SHA-1 is not 40 hexadecimal digits"}},
        {"short MD5",
         {{"NSRLFile.txt", header + "\"\",\"" + md5.substr(2) + "\",\"\",\"a.b\",1,1,\"\",\"\"\r\n"},
          {"NSRLProd.txt", products}},
         {"NSRLFile.txt"},
         {"line 2: MD5 is not 32 hexadecimal digits"}},
        {"size not a number",
         {{"NSRLFile.txt", header + "\"" + sha + "\",\"\",\"\",\"a.b\",12x,1,\"\",\"\"\r\n"}, {"NSRLProd.txt", products}},
         {"NSRLFile.txt"},
         {"line 2: FileSize is not a number"}},
        {"product list missing", {{"NSRLFile.txt", header + good}}, {"NSRLFile.txt"},
         {"Unable to open ", "NSRLProd.txt for reading!"}},
        {"bad product line",
         {{"NSRLFile.txt", header + good}, {"NSRLProd.txt", products + "x3,\"P\",\"1\",\"WIN\",\"M\",\"E\",\"T\"\r\n"}},
         {"NSRLFile.txt"},
         {"NSRLProd.txt, line 4: ProductCode is not a number"}},
        {"unknown first line", {{"list.csv", "sha1,md5\n"}}, {"list.csv"},
         {"list.csv is not a supported hash database file format!"}},
        {"HashKeeper line without hash",
         {{"a.hsh", std::string(kHkHashColumns) + "\n1,1,\"x.exe\",\"\\\",,5,,,,,,\n"}},
         {"a.hsh", "/TT"},
         {"a.hsh, line 2: no digest"}},
        {"HashKeeper description without its hash file", {{"a.hke", HkDescription("\n", 0)}}, {"a.hke"},
         {"Unable to open a.hsh for reading!"}},
        {"MD5 list cut short", {{"x.hash", Md5List({{Hex(16, 1), {0, 0}}, {Hex(16, 2), {0, 0}}}, "T").substr(0, 1160)}},
         {"x.hash"},
         {"x.hash is cut short: its header counts 2 entries, the file holds 0"}},
        {"missing input", {}, {"nothing.txt"}, {"Unable to open nothing.txt for reading!"}},
        {"folder as input", {{"sub/x", ""}}, {"sub"}, {"Unable to open sub for reading!"}},
        {"output folder missing", {{"NSRLFile.txt", header + good}, {"NSRLProd.txt", products}},
         {"NSRLFile.txt", "/O=missing/out.zvh", "/TT"},
         {"Unable to create missing/.zvhash-products-XXXXXX for reading & writing!"}},
        {"output is the input", {{"set.zvh", Md5List({{Hex(16, 1), {0, 0}}}, "T")}}, {"set.zvh"},
         {"The output set.zvh is the input file itself!"}},
        {"unknown option", {{"NSRLFile.txt", header + good}}, {"NSRLFile.txt", "/X"}, {"Unknown option /X"}},
    };
}

TEST(ZvhashBadInput, ClearErrorNamingFileAndLineNonZeroExitAndNothingWritten) {
    // Each case gets a fresh folder. create_directories runs first so that a name such as "sub/x"
    // brings its folder with it.
    for (const auto &c : BadCases()) {
        TempDir dir;
        for (const auto &[name, content] : c.files) {
            std::filesystem::create_directories((dir.path() / name).parent_path());
            dir.Write(name, content);
        }
        // The names before the run must equal those after it, so a failed run neither adds nor
        // removes a file.
        const auto before = Names(dir.path());
        const auto r = RunZvhash(c.args, dir.path().string());
        // Every case must exit with 1, print "ERROR: " and each expected text on the error stream,
        // and never report success.
        EXPECT_EQ(r.code, 1) << c.what;
        EXPECT_TRUE(r.err.find("ERROR: ") != std::string::npos) << c.what << ": " << r.err;
        for (const auto &text : c.told) EXPECT_NE(r.err.find(text), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(r.out.find("Completed Successfully!"), std::string::npos) << c.what;
        // No database and no temporary file is left behind.
        EXPECT_EQ(Names(dir.path()), before) << c.what;
    }
}

TEST(ZvhashBadInput, EveryBadLineIsReportedWithItsNumber) {
    TempDir dir;
    std::vector<std::string> lines = {kNsrlColumns};
    // Even i gives a one-column "junk" line and odd i a valid row with empty MD5 and CRC. Row i
    // sits on file line i + 2, so the junk lines are 2, 4, ..., 60, 30 in all.
    for (int i = 0; i < 60; ++i) lines.push_back(i % 2 ? NsrlLine({Hex(20, i), "", "", "a.b", "1", "1"}) : "junk");
    dir.Write("NSRLFile.txt", Joined(lines, "\n"));
    dir.Write("NSRLProd.txt", Joined(SampleProducts(), "\n"));
    const auto r = RunZvhash({"NSRLFile.txt", "/TT"}, dir.path().string());
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("NSRLFile.txt, line 2: expected 8 columns, found 1"), std::string::npos);
    EXPECT_NE(r.err.find("NSRLFile.txt, line 60:"), std::string::npos);
    EXPECT_NE(r.err.find("ERROR: 30 bad lines in NSRLFile.txt; no database was written."), std::string::npos);
}

// Without a terminal the overwrite question is printed but answered no: the run exits with 1 and
// the existing file keeps its bytes.
TEST(ZvhashOverwrite, AnExistingOutputIsKeptWithoutATerminalToAsk) {
    TempDir dir;
    WriteNsrlSet(dir, "\n", SampleRows());
    dir.Write("NSRLFile.zvh", "precious");
    const auto r = RunZvhash({"NSRLFile.txt", "/TT"}, dir.path().string());
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("WARNING: The file (NSRLFile.zvh) already exists!  Overwrite it? (y/N) "), std::string::npos);
    EXPECT_EQ(zv::test::ReadWhole(dir / "NSRLFile.zvh"), "precious");
}

// ---- on a terminal ----------------------------------------------------------------

TEST(ZvhashTerminal, TitlePromptOverwriteQuestionAndTheFinalKey) {
    // Each pair given to RunZvhashOnTerminal is a prompt to wait for and the text to type. The
    // title answer ends with a newline; the overwrite answers are single characters.
    TempDir dir;
    WriteNsrlSet(dir, "\r\n", SampleRows());
    dir.Write("NSRLFile.zvh", "precious");
    // "n" keeps the file.
    auto r = zv::test::RunZvhashOnTerminal({"NSRLFile.txt"}, dir.path().string(),
                                           {{"New database title:", "Typed Title\n"}, {"(y/N) ", "n"}});
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_EQ(zv::test::ReadWhole(dir / "NSRLFile.zvh"), "precious");
    // "y" replaces it, and the program waits for a key before it closes.
    r = zv::test::RunZvhashOnTerminal({"NSRLFile.txt"}, dir.path().string(),
                                      {{"New database title:", "Typed Title\n"},
                                       {"(y/N) ", "y"},
                                       {"Press any key to close.", "x"}});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Completed Successfully!"), std::string::npos);
    // The typed title reaches the header, and the 3 entries have replaced "precious".
    EXPECT_EQ(std::string(zv::test::ReadHeader(dir / "NSRLFile.zvh").szTitle), "Typed Title");
    EXPECT_EQ(ReadEntries(dir / "NSRLFile.zvh").size(), 3u);
}

TEST(ZvhashTerminal, BadInputAfterYesLeavesTheExistingOutputAlone) {
    TempDir dir;
    auto rows = SampleRows();
    rows[2].md5 = "not hex";
    WriteNsrlSet(dir, "\r\n", rows);
    dir.Write("NSRLFile.zvh", "precious");
    // Answering y only permits the replacement. The bad line stops the run first, so the old file
    // stays and no other file is left.
    const auto r = zv::test::RunZvhashOnTerminal({"NSRLFile.txt", "/TT"}, dir.path().string(), {{"(y/N) ", "y"}});
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("NSRLFile.txt, line 4: MD5 is not 32 hexadecimal digits"), std::string::npos) << r.out;
    EXPECT_EQ(zv::test::ReadWhole(dir / "NSRLFile.zvh"), "precious");
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"NSRLFile.txt", "NSRLFile.zvh", "NSRLProd.txt"}));
}

TEST(ZvhashUsage, NoArgumentsShowTheUsageText) {
    TempDir dir;
    // With no arguments the usage text goes to standard output, the exit code is 0 and no key is
    // awaited.
    const auto r = RunZvhash({}, dir.path().string());
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("\nVarnix Hash Processor    version 3.33\n"), std::string::npos);
    EXPECT_NE(r.out.find("           /T<title> A database title to be stored in the output file [63 char]\n"),
              std::string::npos);
    EXPECT_EQ(r.out.find("Press any key"), std::string::npos);
}

// ---- interruption ------------------------------------------------------------------

TEST(ZvhashInterrupted, NeverLeavesADatabaseThatLooksComplete) {
    TempDir dir;
    std::string text = std::string(kNsrlColumns) + "\r\n";
    std::mt19937 gen(11);
    auto r = [&gen] { return static_cast<unsigned>(gen()); };
    // 400000 rows make the run long enough to be caught part way through.
    for (int i = 0; i < 400000; ++i) {
        char line[160];
        // Each row has 40 SHA-1 digits from five %08X, 32 MD5 digits from four, 8 CRC digits, a
        // name f<i>.dll and size i; 160 bytes hold such a line.
        std::snprintf(line, sizeof line, "\"%08X%08X%08X%08X%08X\",\"%08X%08X%08X%08X\",\"%08X\",\"f%d.dll\",%d,1,\"WIN\",\"\"\r\n",
                      r(), r(), r(), r(), r(), r(), r(), r(), r(), r(), i, i);
        text += line;
    }
    dir.Write("NSRLFile.txt", text);
    dir.Write("NSRLProd.txt", Joined(SampleProducts(), "\r\n"));
    // SIGTERM gives the run a chance to remove its files. SIGKILL cannot be caught, so after it
    // only the names the run chose can keep its leftovers from looking like a database.
    for (const int sig : {SIGTERM, SIGKILL}) {
        const pid_t pid = ::fork();
        // The child sends all three standard streams to /dev/null and runs the converter with
        // ZVHASH_MEMORY_MB=1 in its environment.
        if (pid == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            zv::test::ExecZvhash({"NSRLFile.txt", "/TT"}, dir.path().string(), {"ZVHASH_MEMORY_MB=1"});
        }
        // Wait for the database under its temporary name, then end the run.
        bool started = false;
        // Up to 2000 polls 2 ms apart, about four seconds, for a name starting ".NSRLFile.zvh.";
        // the 50 ms pause afterwards lets the run get further before the signal.
        for (int i = 0; i < 2000 && !started; ++i) {
            for (const auto &name : Names(dir.path())) started |= name.starts_with(".NSRLFile.zvh.");
            if (!started) ::usleep(2000);
        }
        ::usleep(50000);
        ::kill(pid, sig);
        // The child is reaped before started is checked, so even a failed assertion leaves no
        // zombie behind.
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(started);
        // If the run had finished first, it would have exited normally and WIFSIGNALED would be
        // false.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it could be interrupted";
        const auto names = Names(dir.path());
        EXPECT_FALSE(std::filesystem::exists(dir / "NSRLFile.zvh"));
        if (sig == SIGTERM) {
            // After SIGTERM only the two inputs remain.
            EXPECT_EQ(names, (std::vector<std::string>{"NSRLFile.txt", "NSRLProd.txt"}));
        } else {
            // What a killed run leaves is hidden and not named as a database.
            for (const auto &name : names) {
                if (name == "NSRLFile.txt" || name == "NSRLProd.txt") continue;
                EXPECT_TRUE(name.starts_with(".") && !name.ends_with(".zvh")) << name;
                // Leftovers are removed so the folder holds only the inputs again.
                std::filesystem::remove(dir / name);
            }
        }
    }
}

// ---- NSRL RDS version 3 ----------------------------------------------------------

void Exec(sqlite3 *db, const std::string &sql) {
    // Runs the SQL; on failure the assertion prints SQLite's message, or nothing when there is
    // none.
    char *message = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
}

// An RDSv3-shaped database holding the rows of the sample text set.
void WriteRds3(const std::string &path, const std::vector<NsrlRow> &rows) {
    // Builds MFG, OS, PKG and FILE tables. PKG rows 1 and 2 carry SampleProducts' names, versions
    // and types, and, through the OS and MFG ids, its platforms and makers; they are inserted in
    // reverse code order.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    Exec(db,
         "CREATE TABLE MFG (manufacturer_id INTEGER NOT NULL, name VARCHAR NOT NULL);"
         "CREATE TABLE OS (operating_system_id INTEGER NOT NULL, name VARCHAR NOT NULL, version VARCHAR NOT NULL,"
         " manufacturer_id INTEGER NOT NULL);"
         "CREATE TABLE PKG (package_id INTEGER NOT NULL, name VARCHAR NOT NULL, version VARCHAR NOT NULL,"
         " operating_system_id INTEGER NOT NULL, manufacturer_id INTEGER NOT NULL, language VARCHAR NOT NULL,"
         " application_type VARCHAR NOT NULL);"
         "CREATE TABLE FILE (sha256 VARCHAR NOT NULL, sha1 VARCHAR NOT NULL, md5 VARCHAR NOT NULL,"
         " crc32 VARCHAR NOT NULL, file_name VARCHAR NOT NULL, file_size INTEGER NOT NULL,"
         " package_id INTEGER NOT NULL);"
         "INSERT INTO MFG VALUES (10, 'Microsoft'), (11, 'Bad Guys');"
         "INSERT INTO OS VALUES (20, 'WIN', '', 10), (21, 'Linux', '', 11);"
         "INSERT INTO PKG VALUES (2, 'Cracker', '1.0', 21, 11, 'English', 'hacker tool'),"
         " (1, 'Office', '2000', 20, 10, 'English', 'Office Suite');");
    // Every row gets the same sha256 text from seed 1. The other columns come from the NsrlRow,
    // quoted for text and bare for size and package.
    for (const auto &r : rows)
        Exec(db, "INSERT INTO FILE VALUES ('" + Hex(32, 1) + "', '" + r.sha1 + "', '" + r.md5 + "', '" + r.crc +
                     "', '" + r.name + "', " + r.size + ", " + r.product + ");");
    sqlite3_close(db);
}

TEST(ZvhashRds3, SqliteSetGivesTheSameEntriesAsTheTextSet) {
    TempDir text, sql;
    WriteNsrlSet(text, "\r\n", SampleRows());
    ASSERT_EQ(RunZvhash({"NSRLFile.txt", "/TT"}, text.path().string()).code, 0);
    WriteRds3(sql / "RDS_2024.03.1_modern_minimal.db", SampleRows());
    // Only the final extension of the input is replaced, so the output keeps the dots before it.
    const auto r = RunZvhash({"RDS_2024.03.1_modern_minimal.db", "/TT"}, sql.path().string());
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // The WORD pair counts as a duplicate here, just as in the text set.
    EXPECT_NE(r.out.find("Duplicate Hash Values:             1\n"), std::string::npos);
    const auto fromText = ReadEntries(text / "NSRLFile.zvh");
    const auto fromSql = ReadEntries(sql / "RDS_2024.03.1_modern_minimal.zvh");
    ASSERT_EQ(fromText.size(), 3u);
    // The SQLite set must give exactly the text set's bytes.
    EXPECT_TRUE(SameBytes(fromText, fromSql));
    EXPECT_EQ(zv::test::ReadHeader(sql / "RDS_2024.03.1_modern_minimal.zvh").dwPresence, 7u);
    // Read without leaving anything beside the set (no journal, no lock file).
    EXPECT_EQ(Names(sql.path()), (std::vector<std::string>{"RDS_2024.03.1_modern_minimal.db",
                                                           "RDS_2024.03.1_modern_minimal.zvh"}));
}

TEST(ZvhashRds3, BadRowsAndForeignDatabases) {
    TempDir dir;
    auto rows = SampleRows();
    // rows[1] becomes FILE row 2, rows being numbered from 1 in insertion order; its CRC is not 8
    // hex digits.
    rows[1].crc = "XYZ";
    WriteRds3(dir / "rds.db", rows);
    auto r = RunZvhash({"rds.db", "/TT"}, dir.path().string());
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("rds.db, FILE row 2: crc32 is not 8 hexadecimal digits"), std::string::npos) << r.err;
    // The bad row stops the run, so no database is written.
    EXPECT_FALSE(std::filesystem::exists(dir / "rds.zvh"));

    // A SQLite file holding only an unrelated table is a valid SQLite database, yet it is refused
    // as unsupported.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "other.db").c_str(), &db), SQLITE_OK);
    Exec(db, "CREATE TABLE t (x INTEGER);");
    sqlite3_close(db);
    r = RunZvhash({"other.db", "/TT"}, dir.path().string());
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("ERROR: other.db is not a supported hash database file format!"), std::string::npos);
}

// ---- more than one database ------------------------------------------------------

// A console that answers every question with "y" when interactive.
class Console : public zv::zvhash::Prompts {
public:
    explicit Console(bool interactive) : interactive_(interactive) {}
    bool interactive() const override { return interactive_; }
    // ReadLine gives empty text, so a title prompt would get an empty answer.
    std::string ReadLine() override { return {}; }
    // Without interactivity no key is read and ReadKey gives nothing, so every question falls back
    // to its default.
    std::optional<int> ReadKey() override { return interactive_ ? std::optional<int>('y') : std::nullopt; }

private:
    bool interactive_;
};

// Converts a HashKeeper set of `rows` distinct hashes (and one duplicate)
// into parts of 1000 entries; the exit code and what the run printed.
std::pair<int, std::string> ConvertInParts(const TempDir &dir, int rows, bool interactive) {
    // Row i gets hashset 1, name f.txt, size 1 and an MD5 from seed i + 100. lines[5] is row 4; it
    // is added again at the end, so the duplicate lies far from its twin.
    std::vector<std::string> lines = {kHkHashColumns};
    for (int i = 0; i < rows; ++i)
        lines.push_back(std::to_string(i) + R"(,1,"f.txt","\",)" + Hex(16, static_cast<unsigned>(i) + 100) + ",1,,,,,,");
    lines.push_back(lines[5]);  // a duplicate across the whole set
    dir.Write("big.hsh", Joined(lines, "\n"));
    Console prompts(interactive);
    zv::zvhash::RunEnvironment env;
    // Both streams go to temporary files; the sort gets 64 KiB, and each part holds at most 1000
    // entries.
    env.out = std::tmpfile();
    env.err = std::tmpfile();
    env.prompts = &prompts;
    env.sortBudget = 64 << 10;
    env.entriesPerPart = 1000;
    // The input is given by its full path, so the parts are written beside it.
    const std::vector<std::string> args = {dir / "big.hsh", "/TBig", "/C"};
    const int code = zv::zvhash::RunConverter(args, env);
    std::rewind(env.out);
    // Up to 64 KiB of standard output is read back; the error stream is closed unread.
    std::string out(1 << 16, '\0');
    out.resize(std::fread(out.data(), 1, out.size(), env.out));
    std::fclose(env.out);
    std::fclose(env.err);
    return {code, out};
}

TEST(ZvhashSplit, ALargeSetIsWrittenAsSeveralCompleteDatabases) {
    TempDir dir;
    // 2500 distinct rows plus the duplicate give 2500 entries, split 1000, 1000 and 500.
    const auto [code, out] = ConvertInParts(dir, 2500, false);
    ASSERT_EQ(code, 0) << out;
    EXPECT_NE(out.find("the set is written as 3 databases"), std::string::npos) << out;
    std::vector<HashDbEntry> all;
    const std::pair<const char *, std::size_t> parts[] = {{"big.zvh", 1000}, {"big-2.zvh", 1000}, {"big-3.zvh", 500}};
    for (const auto &[name, count] : parts) {
        const auto entries = ReadEntries(dir / name);
        EXPECT_EQ(entries.size(), count) << name;
        EXPECT_EQ(std::string(zv::test::ReadHeader(dir / name).szTitle), "Big");
        all.insert(all.end(), entries.begin(), entries.end());
    }
    // Joined in part order the entries are still strictly sorted, so no entry appears in two
    // parts.
    EXPECT_TRUE(SortedStrictly(all));  // each part sorted, the parts in order

    // A later part alone counts as an existing output.
    std::filesystem::rename(dir / "big.zvh", dir / "first.zvh");
    const auto kept = ConvertInParts(dir, 2500, false);
    EXPECT_EQ(kept.first, 1);
    EXPECT_NE(kept.second.find("big-2.zvh) already exists!"), std::string::npos) << kept.second;
    std::filesystem::rename(dir / "first.zvh", dir / "big.zvh");

    // Replaced by a smaller set: the third part of the old set goes, or the
    // engine would go on finding its entries; a file that is no database
    // keeps its name.
    dir.Write("big-4.zvh", "not a database");
    // 1500 rows need only two parts; answering y lets them replace big.zvh and big-2.zvh.
    const auto replaced = ConvertInParts(dir, 1500, true);
    ASSERT_EQ(replaced.first, 0) << replaced.second;
    EXPECT_NE(replaced.second.find("Removed " + (dir / "big-3.zvh") + ", a part of the set that was replaced."),
              std::string::npos)
        << replaced.second;
    EXPECT_EQ(ReadEntries(dir / "big.zvh").size() + ReadEntries(dir / "big-2.zvh").size(), 1500u);
    EXPECT_FALSE(std::filesystem::exists(dir / "big-3.zvh"));
    EXPECT_EQ(zv::test::ReadWhole(dir / "big-4.zvh"), "not a database");
}

}  // namespace
