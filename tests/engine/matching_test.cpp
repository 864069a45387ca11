// The matching stages: the pattern pass (indexed against a plain pass), the
// placements and their bad input, the text search, the byte value
// distribution, the fuzzy, extension and floating-header stages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/text_search.h"
#include "engine/knowledge/byte_distribution.h"
#include "engine/knowledge/envelopes.h"
#include "engine/knowledge/extension_stage.h"
#include "engine/knowledge/format_table.h"
#include "engine/knowledge/pattern_match.h"
#include "engine/pipeline/identify.h"
#include "engine/pipeline/stages.h"
#include "platform/utf.h"
#include "tests/support/corpus.h"
#include "tests/support/temp_dir.h"

namespace zvk = zv::knowledge;
using zv::engine::ScanWork;
using zv::test::CorpusFiles;

namespace {

// The three content stages together; ScanFile and ScanBytes use them unless a test passes its own
// mask, and several tests add ST4 or other stages on top.
constexpr uint32_t kContentStages = ZV_STAGE_ST1 | ZV_STAGE_ST2 | ZV_STAGE_ST3;

// The identify call's state after its first read, over a file or an image.
struct Scan {
    // Zero-initialised; dwStages is set in the constructor before work is built from it, and
    // zvSeek and the text search take this record as the one to report into.
    FileIdRecord rec{};
    // work->image points into this string, so a Scan is only handed out behind a unique_ptr and
    // the string never moves after the pointer is taken.
    std::string bytes;  // the image, when there is one
    std::unique_ptr<ScanWork> work;

    // The stage mask goes into rec first and only then is the ScanWork made from rec, so the work
    // is built over a record whose stages are already set.
    explicit Scan(uint32_t stages) {
        rec.dwStages = stages;
        work = std::make_unique<ScanWork>(rec);
    }
    // Must run after the reader is opened over a file or an image: it takes the size from the
    // reader, reads the header, rewinds and then makes the header bytes the reader's cache.
    void FirstRead() {
        ScanWork &w = *work;
        w.fileSize = w.reader.fileSize;
        // The budget starts as the whole file; the distribution test lowers it afterwards to
        // compare counting under a cut budget.
        w.budget = w.fileSize;
        // Asks for the whole header buffer; n is what was actually read, so a 5-byte file gives n
        // = 5 however large the buffer is.
        const std::size_t n = zv::io::zvRead(w.header.data(), 1, w.header.size(), &w.reader);
        // Rewinds to offset 0 so that reads made after this start at the beginning of the file,
        // not behind the header.
        zv::io::zvSeek(w.reader, 0, 0, rec, 0);
        w.headerCount = static_cast<uint32_t>(n);
        // The cache length is the count read, not the buffer size, so the cached bytes of a short
        // file stop at its end.
        w.reader.cache = w.header.data();
        w.reader.cacheLength = w.headerCount;
    }
};

// Returns nullptr when the file does not open; the corpus loops skip such files, while the
// sample-row test asserts on them.
std::unique_ptr<Scan> ScanFile(const std::string &path, uint32_t stages = kContentStages) {
    auto s = std::make_unique<Scan>(stages);
    s->work->reader.path = path;
    if (zv::io::zvOpenFile(s->work->reader, s->rec) != 0) return nullptr;
    s->FirstRead();
    return s;
}

// Takes the bytes by value and moves them into the Scan, so the image the reader is opened over is
// storage the Scan owns for its whole life.
std::unique_ptr<Scan> ScanBytes(std::string bytes, uint32_t stages = kContentStages) {
    auto s = std::make_unique<Scan>(stages);
    s->bytes = std::move(bytes);
    s->work->image = reinterpret_cast<const uint8_t *>(s->bytes.data());
    zv::io::zvOpenImage(s->work->reader, s->work->image, s->bytes.size());
    s->FirstRead();
    return s;
}

// Builds a pattern record for the placement tests. The kind chooses the placement as the cases
// below use it: 0 counts offset from the start, 1 is a distance before the end, 2 and 3 read a
// pointer field at offset. Bytes beyond kPatternBytes are cut; unused bytes stay zero from p{}.
zvk::PatternRecord Record(int kind, int32_t offset, std::string_view bytes, uint32_t mask) {
    zvk::PatternRecord p{};
    // The format is a fixed 3; the placement tests only look at whether a window is placed and
    // matches.
    p.format = 3;
    p.kind = static_cast<uint8_t>(kind);
    p.offset = offset;
    p.mask = mask;
    std::memcpy(p.bytes, bytes.data(), std::min<std::size_t>(bytes.size(), zvk::kPatternBytes));
    return p;
}

// Identifies a file through the engine's own identify call.
FileIdRecord IdentifyPath(const std::string &path, uint32_t stages, uint32_t depth = 0) {
    // Metadata collection is on so the number fields the tests inspect are filled; a failing call
    // is reported with the path, but the record is still returned so the caller's own checks run.
    FileIdRecord rec{};
    zv::plat::CopyCut(rec.szFile, path);
    rec.dwStages = stages;
    rec.dwSearchDepth = depth;
    rec.dwMetadata = ZV_META_COLLECT;
    EXPECT_EQ(zv::engine::Identify(&rec, nullptr, nullptr), ZV_OK) << path;
    return rec;
}

// Returns the first row of the format whose offset is 0 and whose first bytes equal bytes, or -1.
// Only bytes.size() bytes are compared and the mask is ignored, so a short prefix such as "7z"
// picks the first row starting with it.
int RowOf(int format, std::string_view bytes) {
    for (int i = 0; i < zvk::kPatternCount; ++i) {
        const auto &p = zvk::kPatternTable[i];
        if (p.format == format && p.offset == 0 && std::memcmp(p.bytes, bytes.data(), bytes.size()) == 0) return i;
    }
    return -1;
}

// ---- the pattern pass ------------------------------------------------------

TEST(PatternPass, IndexedAndPlainPassesAgreeOverTheCorpus) {
    // More than 1000 corpus files are required so the agreement covers a broad mix of formats.
    const auto files = CorpusFiles();
    ASSERT_GT(files.size(), 1000u);
    std::size_t withMatches = 0;
    for (const auto &path : files) {
        auto s = ScanFile(path);
        // Files under 4 bytes are skipped; the three-byte test below shows the pattern pass does
        // not run on them.
        if (!s || s->work->fileSize < 4) continue;
        // The second argument chooses the indexed pass (true) or the plain pass (false); both
        // return the matching rows, and the two results must be equal element by element.
        const auto indexed = zvk::MatchingPatterns(*s->work, true);
        const auto plain = zvk::MatchingPatterns(*s->work, false);
        ASSERT_EQ(indexed, plain) << path;
        // Counts files with at least one match, for the check at the end.
        withMatches += !plain.empty();
    }
    EXPECT_GT(withMatches, 500u);  // the comparison is not vacuous
}

TEST(PatternPass, IndexedAndPlainPassesAgreeOverRandomInputs) {
    // A fixed seed keeps the 4000 inputs the same on every run, so a failing round number can be
    // reproduced.
    std::mt19937 gen(7);
    std::size_t withMatches = 0;
    for (int round = 0; round < 4000; ++round) {
        // Lengths from 0 to 699 bytes, filled with random bytes first.
        std::string bytes(gen() % 700, '\0');
        for (auto &c : bytes) c = static_cast<char>(gen());
        // Most inputs start with (a damaged copy of) some pattern's bytes.
        if (round % 4 != 0 && !bytes.empty()) {
            // In three rounds of four the start is overwritten with a random row's masked bytes,
            // each byte kept with probability 15/16, so most copies are whole and some damaged;
            // unmasked bytes stay random.
            const auto &p = zvk::kPatternTable[gen() % zvk::kPatternCount];
            for (int k = 0; k < zvk::kPatternBytes && k < static_cast<int>(bytes.size()); ++k)
                if ((p.mask >> k & 1u) && gen() % 16 != 0) bytes[k] = static_cast<char>(p.bytes[k]);
        }
        // Every fifth round runs only ST1, other rounds divisible by 7 only ST2, the rest all
        // content stages: round 35 gives ST1, round 14 ST2, round 3 all three, so the passes are
        // compared under each stage filter.
        const uint32_t stages = round % 5 == 0 ? ZV_STAGE_ST1 : round % 7 == 0 ? ZV_STAGE_ST2 : kContentStages;
        auto s = ScanBytes(bytes, stages);
        const auto indexed = zvk::MatchingPatterns(*s->work, true);
        // The round number identifies the failing input, since the seed fixes every round.
        ASSERT_EQ(indexed, zvk::MatchingPatterns(*s->work, false)) << "round " << round;
        withMatches += !indexed.empty();
    }
    // At least a quarter of the 4000 rounds must have produced a match.
    EXPECT_GT(withMatches, 1000u);
}

// Calls each(row index, corpus path) for every "TAG:PATH" that a row of the
// pattern table names in its source column; returns the number of rows.
template <typename Each>
int ForEachNamedFile(std::string_view tag, Each each) {
    // Reads the table's source file, not the compiled table, so row indexes here only line up with
    // kPatternTable if each data line is one row; the sample test checks the count.
    std::ifstream in(std::string(VARNIX_SOURCE_DIR) + "/engine/knowledge/data/patterns.tsv");
    EXPECT_TRUE(in);
    std::string line;
    int index = -1;
    bool header = true;
    while (std::getline(in, line)) {
        // Blank lines and lines starting with '#' are not rows and do not advance the index.
        if (line.empty() || line[0] == '#') continue;
        // The first other line is the column header and is skipped, so index 0 is the first data
        // row.
        if (header) {
            header = false;
            continue;
        }
        ++index;
        // A row may name several files; every occurrence of the tag is visited, each search
        // resuming just past the previous tag.
        for (auto at = line.find(tag); at != std::string::npos; at = line.find(tag, at + tag.size())) {
            std::string rel = line.substr(at + tag.size());
            // The path runs from just after the tag to the first ';', space or tab, or to the end
            // of the line.
            each(index, rel.substr(0, rel.find_first_of("; \t")));
        }
    }
    // index ends as the last row's index, so index + 1 is the row count, 0 for a file without
    // rows.
    return index + 1;
}

// Every row that names a corpus sample matches it.
TEST(PatternTable, RowsMatchTheSamplesTheyName) {
    int checked = 0;
    const int rows = ForEachNamedFile("sample:", [&](int index, const std::string &rel) {
        auto s = ScanFile(std::string(VARNIX_CORPUS_DIR) + "/" + rel);
        // ASSERT inside the lambda only returns from the lambda, so a missing sample fails the
        // test while the remaining rows are still checked.
        ASSERT_TRUE(s) << rel;
        EXPECT_TRUE(zvk::PatternMatches(*s->work, index)) << "row " << index << " and " << rel;
        ++checked;
    });
    // Ties the source file to the compiled table: a different count would mean the indexes above
    // point at the wrong rows.
    EXPECT_EQ(rows, zvk::kPatternCount);
    EXPECT_GT(checked, 40);
}

// Every floating-header row that names a carrier (a corpus file of another
// format holding the row's text) is found there by the floating-header stage.
TEST(PatternTable, FloatingRowsAreFoundInTheCarriersTheyName) {
    int checked = 0;
    ForEachNamedFile("carrier:", [&](int index, const std::string &rel) {
        const auto &p = zvk::kPatternTable[index];
        // Only rows of the floating variant may name a carrier.
        ASSERT_EQ(p.variant, zvk::kFloatingVariant) << "row " << index << " names a carrier";
        // Every content stage and the floating headers at the fast depth, as
        // the lister runs with /ST8.
        const FileIdRecord rec = IdentifyPath(std::string(VARNIX_CORPUS_DIR) + "/" + rel, 512, 1);
        // The carrier itself must be identified, and as another format than the row's, so the find
        // can only come from the floating-header stage.
        ASSERT_NE(rec.nFormat, 0) << rel;
        EXPECT_NE(rec.nFormat, p.format) << rel << " is no carrier of its own format";
        bool recorded = false;
        // Floating-header finds are number fields of kind 48 whose value is the found format, as
        // the PDF tests below also expect.
        for (const auto &f : rec.NumberFields) recorded |= f.nKind == 48 && f.nValue == p.format;
        EXPECT_TRUE(recorded) << "row " << index << " (format " << p.format << ") in " << rel
                              << ", identified as " << rec.nFormat;
        ++checked;
    });
    EXPECT_GT(checked, 5);
}

TEST(PatternPass, TheMatchLeavesTheRowIndexPlusOneAndTheOriginAsHiddenMarks) {
    zv::test::TempDir dir;
    // The length argument is needed because the bytes hold zeros: the eight signature bytes, a
    // four-byte length field, "IHDR", then 40 bytes of 1.
    const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(40, '\1');
    const FileIdRecord rec = IdentifyPath(dir.Write("x.bin", png), ZV_STAGE_ST1 | ZV_STAGE_ST2);
    EXPECT_EQ(rec.nFormat, 965);
    EXPECT_EQ(rec.nAccuracy, 2);
    // The first offset-0 row of format 965 starting with the four signature bytes.
    const int row = RowOf(965, std::string("\x89PNG", 4));
    ASSERT_GE(row, 0);
    // 0xF00F sets bits 0 to 3 and 12 to 15, so the row checks bytes 0-3 and 12-15, which here are
    // the signature start and "IHDR".
    EXPECT_EQ(zvk::kPatternTable[row].mask, 0xF00Fu);  // the first PNG row, with IHDR
    // The stage mark is the row index plus one, so a match on row 0 would still leave 1 rather
    // than 0.
    EXPECT_EQ(rec.NumberFields[zv::engine::kStageMarkSlot].nValue, row + 1);
    EXPECT_EQ(rec.NumberFields[zv::engine::kStageMarkSlot].nKind, 0);
    // The pattern pass leaves origin 1, as in the tar test; the fuzzy and extension tests below
    // expect 6 and 3.
    EXPECT_EQ(rec.NumberFields[zv::engine::kOriginMarkSlot].nValue, 1);
}

TEST(PatternPass, ThreeByteFilesRunNoPatternPassFourByteFilesDo) {
    zv::test::TempDir dir;
    // Three bytes: no pattern pass runs, nothing is found.
    EXPECT_EQ(IdentifyPath(dir.Write("a", "GIF"), ZV_STAGE_ST1).nFormat, 0);
    // Four bytes begin the 7z row, but that row checks six, so the pass runs and still finds
    // nothing.
    EXPECT_EQ(IdentifyPath(dir.Write("b", "7z\xBC\xAF"), ZV_STAGE_ST1).nFormat, 0);  // 6 bytes needed
    // Four bytes suffice for a row that checks four.
    EXPECT_EQ(IdentifyPath(dir.Write("c", "fLaC"), ZV_STAGE_ST1).nFormat, 1246);
}

TEST(PatternPass, TarArchivesWithoutTheUstarMagicAreFoundByTheirZeroTrailer) {
    for (const char *rel : {"made/archive/pkg_v7.tar", "fetched/tika/testTAR_no_magic.tar"}) {
        const std::string path = std::string(VARNIX_CORPUS_DIR) + "/" + rel;
        // GTEST_SKIP ends the whole test, so a missing first file also leaves the second
        // unchecked.
        if (!std::filesystem::exists(path)) GTEST_SKIP() << rel << " is not in the corpus";
        const FileIdRecord rec = IdentifyPath(path, kContentStages | ZV_STAGE_ST4);
        EXPECT_EQ(rec.nFormat, 1087) << rel;
        EXPECT_EQ(rec.NumberFields[zv::engine::kOriginMarkSlot].nValue, 1) << rel;
    }
}

// ---- placements and bad input ----------------------------------------------

TEST(Placement, TheZeroFillCountsUpToTheEndOfTheFileAndNoFurther) {
    // The mask covers byte 5, which expects 0: a 5-byte file matches (its
    // sixth byte is the zero fill), a 4-byte file does not.
    const auto p = Record(0, 0, std::string("ABCD\0\0", 6), 0x2F);
    // The true file size is passed each time. Mask 0x2F covers bytes 0-3 and 5; byte 4 is not
    // checked, so 'E' passes.
    auto five = ScanBytes("ABCDE");
    EXPECT_TRUE(zvk::WindowMatches(p, five->work->header.data(), 0, 5));
    auto four = ScanBytes("ABCD");
    EXPECT_FALSE(zvk::WindowMatches(p, four->work->header.data(), 0, 4));
    // With six bytes, byte 5 comes from the file, and 0x01 is not the expected 0.
    auto six = ScanBytes("ABCDE\x01");
    EXPECT_FALSE(zvk::WindowMatches(p, six->work->header.data(), 0, 6));
}

TEST(Placement, WindowsBeforeTheEndBehindPointersAndAtOffsetsStayInsideTheFile) {
    struct Case {
        const char *what;
        int kind;
        int32_t offset;
        std::string pattern;
        uint32_t mask;
        std::string file;
        bool matches;
    };
    // A 200-byte image with "MZ" at 0 and 128 at byte 60, which read as a little-endian 32-bit
    // pointer leads to "NE" at 128.
    std::string exe(200, '\0');
    exe[0] = 'M', exe[1] = 'Z', exe[60] = static_cast<char>(128), exe[128] = 'N', exe[129] = 'E';
    std::string outside = exe;
    // The pointer becomes F0 FF FF 7F, little-endian 0x7FFFFFF0, far beyond the 200 bytes.
    outside[60] = '\xF0', outside[61] = '\xFF', outside[62] = '\xFF', outside[63] = '\x7F';
    // Fifty filler bytes then the 11-byte printer text; mask 0x7FF covers all 11 and distance 11
    // puts the window on the last 11 bytes. One extra byte shifts the window by one and the match
    // fails.
    std::string pjl = std::string(50, 'x') + "\x1b" "E\x1b%-12345X";
    // 42 bytes whose last 32 are zero, so a 32-byte window at distance 32 fits exactly; a 31-byte
    // file cannot hold it.
    std::string tail32 = std::string(10, 'a') + std::string(32, '\0');
    // exe.substr(0, 62) keeps only two bytes of the pointer field; the big-endian case reads 80 00
    // 00 00 as 0x80000000; a window starting exactly at the end is refused even though its one
    // byte expects zero, unlike the zero fill of a window that starts inside the file.
    const Case cases[] = {
        {"printer job ending", 1, 11, "\x1b" "E\x1b%-12345X", 0x7FF, pjl, true},
        {"printer job, one byte more", 1, 11, "\x1b" "E\x1b%-12345X", 0x7FF, pjl + "\n", false},
        {"32-byte window at the very end", 1, 32, std::string(32, '\0'), 0xFFFFFFFF, tail32, true},
        {"the same window on a 31-byte file", 1, 32, std::string(32, '\0'), 0xFFFFFFFF, std::string(31, '\0'), false},
        {"distance past the start", 1, 0x7FFFFFFF, "x", 1, std::string(40, 'x'), false},
        {"pointer to NE", 2, 60, "NE", 3, exe, true},
        {"pointer outside the file", 2, 60, "NE", 3, outside, false},
        {"pointer field past the end", 2, 60, "MZ", 3, exe.substr(0, 62), true},  // short pointer reads 0
        {"pointer field outside the file", 2, 1000, "MZ", 3, exe, false},
        {"big-endian pointer outside", 3, 60, "NE", 3, exe, false},
        {"huge offset", 0, 0x7FFFFFFF, "x", 1, std::string(40, 'x'), false},
        {"negative offset", 0, -5, "x", 1, std::string(40, 'x'), false},
        {"offset equal to the size", 0, 40, std::string(1, '\0'), 1, std::string(40, 'x'), false},
    };
    for (const auto &c : cases) {
        auto s = ScanBytes(c.file);
        const auto p = Record(c.kind, c.offset, c.pattern, c.mask);
        // A case counts as matching only when placing succeeds and WindowMatches then accepts the
        // window at the returned position against the file size.
        uint8_t window[zvk::kPatternBytes];
        uint64_t position = 0;
        const bool placed = zvk::ReadPlacedWindow(*s->work, p, window, position);
        EXPECT_EQ(placed && zvk::WindowMatches(p, window, position, s->work->fileSize), c.matches) << c.what;
    }
}

TEST(Placement, EveryStageCopesWithFilesOfZeroToFortyBytes) {
    std::mt19937 gen(3);
    // Sizes 0 to 40, each filled with zeros, with 0xFF and with random bytes, so every stage meets
    // the smallest files.
    for (int n = 0; n <= 40; ++n) {
        for (const char fill : {'\0', '\xFF', 'r'}) {
            std::string bytes(n, fill);
            if (fill == 'r')
                for (auto &c : bytes) c = static_cast<char>(gen());
            // Files of two bytes or more start with "MZ" so the rows that read a pointer field are
            // reached.
            if (n >= 2) bytes[0] = 'M', bytes[1] = 'Z';  // reaches the pointer rows
            // ST9 and ST8 join the content stages so the fuzzy and floating-header stages run too.
            auto s = ScanBytes(bytes, kContentStages | ZV_STAGE_ST9 | ZV_STAGE_ST8);
            s->work->fileSize = n;
            // The two passes must agree even at these sizes; the stage calls below are checked
            // only by running to their end.
            EXPECT_EQ(zvk::MatchingPatterns(*s->work, true), zvk::MatchingPatterns(*s->work, false));
            // The distribution and fuzzy stages run only while nothing is identified, the floating
            // headers only once something is.
            zv::engine::PatternPass(*s->work);
            if (!s->work->identified) zv::engine::ByteValueDistribution(*s->work);
            if (!s->work->identified) zv::engine::FuzzyPatterns(*s->work);
            else zv::engine::FloatingHeaders(*s->work);
        }
    }
}

// ---- text search -----------------------------------------------------------

TEST(TextSearch, NarrowWideCaseAndZeroBytes) {
    std::string wide;
    // Each character is followed by a zero byte; "..Hello " is 8 characters, so "<HTML>" starts at
    // byte 16, the offset the wide cases expect.
    for (const char c : std::string("..Hello <HTML> world")) wide += c, wide += '\0';
    // A zero byte in the file matches a space of the text, a tab does not. The file "abcdefgh jmp
    // " is 13 bytes with "jmp " at 9, so a length of 12 cuts off its space and finds nothing while
    // 13 finds it.
    const struct {
        const char *what;
        std::string file;
        std::string text;
        uint64_t length, start;
        bool caseSensitive, wideMode;
        int64_t found;
    } cases[] = {
        {"plain", "abc jmp x", "jmp ", 100, 0, true, false, 4},
        {"any case", "abc JMP x", "jmp ", 100, 0, false, false, 4},
        {"zero byte for the space", std::string("abcJmp\0x", 8), "jmp ", 100, 0, false, false, 3},
        {"tab is no space", "abc jmp\tx", "jmp ", 100, 0, false, false, -1},
        {"case-sensitive miss", "abc JMP x", "jmp ", 100, 0, true, false, -1},
        {"outside the length", "abcdefgh jmp ", "jmp ", 12, 0, true, false, -1},
        {"just inside the length", "abcdefgh jmp ", "jmp ", 13, 0, true, false, 9},
        {"from a start", "jmp jmp ", "jmp ", 100, 1, true, false, 4},
        {"start outside", "jmp ", "jmp ", 100, 10, true, false, -1},
        {"wide", wide, "<html>", 1000, 0, false, true, 16},
        {"wide from the narrow-looking text", wide, std::string("<\0H\0T\0M\0L\0>\0", 12), 1000, 0, true, false, 16},
        {"wide lane from an odd start finds nothing", wide, "<HTML>", 1000, 1, true, true, -1},
        {"empty text", "abc", "", 100, 0, true, false, -1},
    };
    for (const auto &c : cases) {
        auto s = ScanBytes(c.file);
        // -1 means nothing was found, which is also the result for an empty text and a start
        // beyond the file.
        EXPECT_EQ(zv::io::FindTextInFile(s->work->reader, c.text, c.length, c.start, c.caseSensitive, c.wideMode,
                                         s->rec),
                  c.found)
            << c.what;
    }
}

TEST(TextSearch, FindsTextsThatStraddleReadChunksInFilesAndImages) {
    zv::test::TempDir dir;
    // Offsets just before, at and after 16384 and 32768, and one far past them, place the six-byte
    // needle across those boundaries and deep into the file.
    for (const std::size_t at : {1020u, 16380u, 16383u, 16384u, 32766u, 100000u}) {
        std::string bytes(at + 200, 'x');
        std::memcpy(&bytes[at], "NEEDLE", 6);
        auto img = ScanBytes(bytes);
        // The image, searched without case rules, must find the upper-case needle at its offset.
        EXPECT_EQ(zv::io::FindTextInFile(img->work->reader, "needle", bytes.size(), 0, false, false, img->rec),
                  static_cast<int64_t>(at));
        auto file = ScanFile(dir.Write("f" + std::to_string(at), bytes));
        // The same bytes written to a file and searched case-sensitively.
        EXPECT_EQ(zv::io::FindTextInFile(file->work->reader, "NEEDLE", bytes.size(), 0, true, false, file->rec),
                  static_cast<int64_t>(at));
        // wide: each byte followed by a zero
        std::string wide;
        for (const char c : bytes) wide += c, wide += '\0';
        auto w = ScanBytes(wide);
        // Every byte is doubled into two in the wide copy, so the needle sits at twice its narrow
        // offset.
        EXPECT_EQ(zv::io::FindTextInFile(w->work->reader, "NEEDLE", wide.size(), 0, true, true, w->rec),
                  static_cast<int64_t>(2 * at));
    }
}

// ---- byte value distribution -----------------------------------------------

TEST(Distribution, ProfilesFollowTheLogarithmicRule) {
    zvk::ByteCounts eight{};
    // Eight values, each counted once.
    for (int v = 10; v < 18; ++v) eight[v] = 1;
    const auto p = zvk::MakeProfile(eight);
    // With all counts equal, each counted value maps to 1 and every other value to 0.
    for (int v = 0; v < 256; ++v) EXPECT_EQ(p.value[v], (v >= 10 && v < 18) ? 1 : 0);
    // The gap is 65536 minus the eight counted values.
    EXPECT_EQ(p.gap, 65536 - 8);

    zvk::ByteCounts c{};
    c[0] = 1000, c[1] = 10, c[2] = 1;
    const auto q = zvk::MakeProfile(c);
    // The largest count maps to 255.
    EXPECT_EQ(q.value[0], 255);
    EXPECT_EQ(q.value[1], 85);  // floor(255 * ln 10 / ln 1000)
    EXPECT_EQ(q.value[2], 1);   // ln 1 = 0, raised to 1
}

TEST(Distribution, BlockCountingEqualsByteByByteCounting) {
    const auto files = CorpusFiles();
    std::mt19937 gen(11);
    // Every ninth corpus file keeps the run short while still spanning the corpus.
    for (std::size_t i = 0; i < files.size(); i += 9) {
        auto s = ScanFile(files[i]);
        if (!s) continue;
        // One file in three gets a random budget below 70000 bytes, never above its size; the rest
        // count the whole file, so block and byte counting are compared with budgets that stop
        // mid-file.
        s->work->budget = gen() % 3 == 0 ? std::min<uint64_t>(s->work->fileSize, gen() % 70000) : s->work->fileSize;
        EXPECT_EQ(zvk::CountBytes(*s->work, true), zvk::CountBytes(*s->work, false)) << files[i];
    }
}

TEST(Distribution, TheTelltaleFilesOfTheEnvelopesAndClasses) {
    zv::test::TempDir dir;
    std::mt19937 gen(5);
    // One MiB of seeded random bytes.
    std::string random(1 << 20, '\0');
    for (auto &c : random) c = static_cast<char>(gen());
    // A bullet (U+2022) first: a text whose first characters all lie below
    // U+0100 is found by the zero bytes of its header already.
    std::string utf16 = "\x22\x20";
    for (const char c : std::string(" Plain words in UTF-16, little-endian.\r\nA second line.\r\n"))
        utf16 += c, utf16 += '\0';
    const struct {
        const char *name;
        std::string bytes;
        int32_t format, accuracy, origin;
    } cases[] = {
        {"zeros", std::string(300, '\0'), 4103, 3, 2},
        {"random", random, 4015, 2, 5},
        {"ascii", "Just some plain text.\nWith two lines.\n", 3, 3, 2},
        {"utf16", utf16, 1242, 3, 2},
    };
    // With the interpreters and the fast search depth, as the programs run:
    // the interpreters refuse what a pattern only happens to match (zero
    // bytes end a file as they end a tar archive).
    for (const auto &c : cases) {
        // The format, accuracy and origin must be as listed for each written file.
        const FileIdRecord rec = IdentifyPath(dir.Write(c.name, c.bytes), kContentStages | ZV_STAGE_ST4, 1);
        EXPECT_EQ(rec.nFormat, c.format) << c.name;
        EXPECT_EQ(rec.nAccuracy, c.accuracy) << c.name;
        EXPECT_EQ(rec.NumberFields[zv::engine::kOriginMarkSlot].nValue, c.origin) << c.name;
    }
}

TEST(Distribution, NoEnvelopeFitsRandomBytesAndUnsampledRecordsNeverMatch) {
    std::mt19937 gen(9);
    for (const std::size_t n : {4096u, 65536u, 262144u, 1048576u}) {
        zvk::ByteCounts c{};
        // Counts of n random bytes; -1 means no envelope fits the profile.
        for (std::size_t i = 0; i < n; ++i) ++c[gen() & 0xFF];
        EXPECT_EQ(zvk::FirstFittingEnvelope(zvk::MakeProfile(c)), -1) << n;
    }
    // Entries 1, 2 and 4 carry format 0.
    for (const int k : {1, 2, 4}) EXPECT_EQ(zvk::kEnvelopeTable[k].format, 0);
    // Entries 0 and 12 hold the formats the zero-byte and UTF-16 files are expected to get above.
    EXPECT_EQ(zvk::kEnvelopeTable[0].format, 4103);
    EXPECT_EQ(zvk::kEnvelopeTable[12].format, 1242);
}

// ---- fuzzy, extension and floating headers -----------------------------------

TEST(Fuzzy, FourAgreeingSignatureBytesGiveALowAccuracyGuess) {
    zv::test::TempDir dir;
    // The six 7z signature bytes then 60 filler bytes, with only ST1, ST2 and ST9 enabled.
    const std::string seven = std::string("7z\xBC\xAF\x27\x1D", 6) + std::string(60, 'q');
    const FileIdRecord rec = IdentifyPath(dir.Write("x", seven), ZV_STAGE_ST1 | ZV_STAGE_ST2 | ZV_STAGE_ST9);
    EXPECT_EQ(rec.nFormat, 1519);
    // Accuracy 1 and origin 6 here, against accuracy 2 and origin 1 for the PNG file the pattern
    // pass matched.
    EXPECT_EQ(rec.nAccuracy, 1);
    EXPECT_EQ(rec.NumberFields[zv::engine::kOriginMarkSlot].nValue, 6);
    // The stage mark is the fuzzy row's index plus one, as for the pattern pass.
    EXPECT_EQ(rec.NumberFields[zv::engine::kStageMarkSlot].nValue, RowOf(1519, "7z") + 1);
    // a pattern starting 00 00 repeats its first masked byte: never fuzzy
    const FileIdRecord ico = IdentifyPath(dir.Write("y", std::string("\0\0\1\7\0", 5) + std::string(60, 'q')),
                                          ZV_STAGE_ST1 | ZV_STAGE_ST2 | ZV_STAGE_ST9);
    EXPECT_NE(ico.nFormat, 114);
}

TEST(Extension, PrimaryFallbackAndWildcard) {
    // Without a wildcard the case of the letters is ignored.
    EXPECT_TRUE(zvk::ExtensionEntryMatches("DOC", "doc"));
    // With '?' the letters must match in case and '?' stands for exactly one character, so a
    // lower-case or longer name fails.
    EXPECT_TRUE(zvk::ExtensionEntryMatches("TD?", "TDA"));
    EXPECT_FALSE(zvk::ExtensionEntryMatches("TD?", "tda"));
    EXPECT_FALSE(zvk::ExtensionEntryMatches("TD?", "TDAX"));
    // "*" matches nothing, and an empty entry never matches, not even an empty extension.
    EXPECT_FALSE(zvk::ExtensionEntryMatches("*", "X"));
    EXPECT_FALSE(zvk::ExtensionEntryMatches("", ""));

    zv::test::TempDir dir;
    // Content none of the stages names, with only the extension stage enabled, so the extension
    // DOC decides.
    const FileIdRecord doc = IdentifyPath(dir.Write("report.DOC", "\x01\x02\x03\x04 unknown"), ZV_STAGE_ST6);
    EXPECT_EQ(doc.nFormat, 229);  // the lowest-numbered format with DOC as primary
    EXPECT_EQ(doc.nAccuracy, 1);
    EXPECT_EQ(doc.NumberFields[zv::engine::kOriginMarkSlot].nValue, 3);
    // The extension stage leaves the format number itself as the stage mark, not a row index plus
    // one.
    EXPECT_EQ(doc.NumberFields[zv::engine::kStageMarkSlot].nValue, 229);
    // Without an extension the stage finds nothing.
    EXPECT_EQ(IdentifyPath(dir.Write("noext", "\x01\x02\x03\x04"), ZV_STAGE_ST6).nFormat, 0);
}

TEST(FloatingHeaders, AnEmbeddedTextIsRecordedOnce) {
    zv::test::TempDir dir;
    // A PDF 1.4 header, then "<HTML>" and "<html>" as narrow text; a wide "<html>" follows.
    std::string body = "%PDF-1.4\r%\xE2\xE3\xCF\xD3\r\n stream <HTML> and again <html>";
    for (const char c : std::string("<html>")) body += c, body += '\0';
    const FileIdRecord rec =
        IdentifyPath(dir.Write("x.pdf", body), ZV_STAGE_ST1 | ZV_STAGE_ST2 | ZV_STAGE_ST8 | ZV_STAGE_ST4);
    ASSERT_EQ(rec.nFormat, 4679);  // PDF 1.4
    // Three occurrences, upper-case, lower-case and wide, must give a single kind-48 field holding
    // 315.
    int found = 0;
    for (const auto &f : rec.NumberFields)
        if (f.nKind == 48) {
            EXPECT_EQ(f.nValue, 315);
            ++found;
        }
    EXPECT_EQ(found, 1);
}

// Texts of mail, calendar, web and page formats inside an identified carrier,
// narrow or wide and in the case rules of their formats, each recorded once
// per format; ordinary prose about the same things records nothing.
TEST(FloatingHeaders, EmbeddedMailWebAndPageTextsAndOrdinaryProse) {
    const std::string pdf = "%PDF-1.4\r%\xE2\xE3\xCF\xD3\r\n";
    constexpr int kPdf14 = 4679;  // the carrier, a PDF named by its version 1.4
    // Follows each character with a zero byte.
    auto wide = [](std::string_view s) {
        std::string w;
        for (const char c : s) w += c, w += '\0';
        return w;
    };
    struct Case {
        const char *what;
        std::string body;
        int carrier;
        std::vector<int32_t> found;  // sorted
    };
    const Case cases[] = {
        {"saved web page in a message", pdf + "Received: from mx.example by relay\r\n"
            "Content-Type: multipart/related; boundary=b\r\n", kPdf14, {703, 1910}},
        {"MIME fields in another case", pdf + "content-type: Multipart/Alternative; b=1\r\n"
            "CONTENT-TYPE: MULTIPART/MIXED\r\n", kPdf14, {1262}},
        {"card and invitation", pdf + "begin:vcard\r\nFN:A\r\nEND:VCARD\r\nBEGIN:VCALENDAR\r\n", kPdf14,
            {421, 2072}},
        {"style sheets and a wide script of a page", pdf + wide("<script type=\"text/javascript\">f()</script>") +
            "<STYLE type=\"text/css\">p{}</STYLE><style>q{}</style> @import url(a.css);", kPdf14, {401, 415}},
        {"inline SVG, feed, transform", pdf + "<p><svg width=\"1\"></svg> <feed xmlns=\"http://www.w3.org/2005/Atom\">"
            " xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"", kPdf14, {570, 1264, 2440}},
        {"PDF and PostScript carried by a calendar, not its own format", "BEGIN:VCALENDAR\r\nATTACH:%PDF-1.7 "
            "%!PS-Adobe-3.0\r\n", 2072, {258, 301}},
        {"ordinary prose", pdf + "Received from the lab: a content type of multipart mixed, a plain style, "
            "mails marked as \"From: \" the sender, "
            "<svg:desc> and <Style> names, begin: vcard, 100%PDF and PS-Adobe, @import duties, "
            "the xslt and atom feeds.", kPdf14, {}},
    };
    zv::test::TempDir dir;
    for (const auto &c : cases) {
        // ST8 runs with ST4 as in the PDF test; the found formats are sorted before comparing, so
        // their order in the record is not checked.
        const FileIdRecord rec =
            IdentifyPath(dir.Write("x", c.body), ZV_STAGE_ST1 | ZV_STAGE_ST2 | ZV_STAGE_ST4 | ZV_STAGE_ST8);
        EXPECT_EQ(rec.nFormat, c.carrier) << c.what;
        std::vector<int32_t> found;
        for (const auto &f : rec.NumberFields)
            if (f.nKind == 48) found.push_back(f.nValue);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.found) << c.what;
    }
    // The page texts stay out of the pattern pass: a page fragment that opens
    // with a style element is no style sheet.
    const FileIdRecord page = IdentifyPath(dir.Write("y", "<style type=\"text/css\">p{}</style><p>x</p>"),
                                           ZV_STAGE_ST1 | ZV_STAGE_ST2 | ZV_STAGE_ST4);
    EXPECT_NE(page.nFormat, 415);
}

}  // namespace
