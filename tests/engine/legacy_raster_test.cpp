// Bilevel and early rasters whose headers are little more than sizes, and
// binary CGM: the corpus files of their producers are kept, and small
// fixtures built from the documented layouts show that a file which breaks
// the layout by a byte (size, marker, row) is refused, as are the corpus
// files that share the leading zeros.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/corpus.h"
#include "tests/support/fixture_builder.h"
#include "tests/support/scan_fixture.h"

using zv::test::Bytes;
using zv::test::CorpusFile;
using zv::test::ScanFixture;

namespace {

// Runs the recognisers for early bilevel rasters and binary CGM through ScanFixture, on producer
// corpus files and on fixtures built byte by byte. Each Case names the format to propose and the
// accuracy expected, where 0 means refused. Check proposes each case twice: once with a default
// fixture and once with a fixture built with the extra argument 0. Both must agree before
// acceptance, and then nAccuracy, are compared. Corpus cases whose bytes come back empty are
// skipped, so only the built fixtures run every time.
constexpr int32_t kFirstPublisherArt = 129;
constexpr int32_t kBinaryCgm = 351;
constexpr int32_t kFaxGroup3 = 714;
constexpr int32_t kWirelessBitmap = 525;
constexpr int32_t kNeoChrome = 893;
constexpr int32_t kMacPaint = 966;
constexpr int32_t kPrintronix = 981;
constexpr int32_t kJbig = 1657;
constexpr int32_t kCmuBitmap = 1549;

struct Case {
    const char *what;
    std::string bytes;
    int32_t format;
    // 0 means the proposal must be refused, and any other value is the accuracy an accepted
    // proposal must report.
    int32_t accuracy;  // 0: refused
};

void Check(const Case &c) {
    ScanFixture scan(c.bytes);
    const bool accepted = scan.Propose(c.format);
    ScanFixture quiet(c.bytes, 0);
    // Both fixtures must reach the same decision on the same bytes.
    EXPECT_EQ(quiet.Propose(c.format), accepted) << c.what;
    EXPECT_EQ(accepted, c.accuracy != 0) << c.what;
    if (accepted) {
        EXPECT_EQ(scan.rec().nAccuracy, c.accuracy) << c.what;
    }
}

TEST(LegacyRasters, CorpusFilesOfTheirProducersAreKept) {
    const Case cases[] = {
        {"ImageMagick WBMP", CorpusFile("made/imagemagick/bw.wbmp"), kWirelessBitmap, 2},
        {"ImageMagick ART", CorpusFile("made/imagemagick/rose.art"), kFirstPublisherArt, 2},
        {"ImageMagick JBIG", CorpusFile("made/imagemagick/rose.jbg"), kJbig, 2},
        {"netpbm NEOchrome", CorpusFile("made/netpbm/rose.neo"), kNeoChrome, 2},
        {"netpbm MacPaint", CorpusFile("made/netpbm/bw.mac"), kMacPaint, 3},
        {"plotutils binary CGM", CorpusFile("made/vector/plot.cgm"), kBinaryCgm, 3},
        {"netpbm Printronix graphics", CorpusFile("made/netpbm/bw.ptx"), kPrintronix, 2},
        {"netpbm CMU window manager bitmap", CorpusFile("made/netpbm/bw.cmuwm"), kCmuBitmap, 3},
        // Lookalikes: a resource fork leads with 00 00 01 00 like a JBIG
        // header, DEGAS pictures with a zero resolution word, a clear-text CGM
        // with letters, the WBMP with zeros.
        {"a Mac resource fork", CorpusFile("made/fonts/sample.dfont"), kJbig, 0},
        {"a DEGAS picture", CorpusFile("made/netpbm/rose.pi1"), kNeoChrome, 0},
        {"a clear-text CGM", CorpusFile("made/vector/fig.cgm"), kBinaryCgm, 0},
        {"a WBMP", CorpusFile("made/imagemagick/bw.wbmp"), kFirstPublisherArt, 0},
        {"an ART picture", CorpusFile("made/imagemagick/rose.art"), kWirelessBitmap, 0},
    };
    // An empty corpus file is skipped rather than checked as a refusal.
    for (const Case &c : cases)
        if (!c.bytes.empty()) Check(c);
}

// WBMP: 00 00, width and height as multi-byte integers, rows of whole bytes.
TEST(LegacyRasters, WbmpAndArtRowsFillTheFile) {
    // 0x81 0x00 is a multi-byte integer, 1 times 128 plus 0, so the width is 128 and the height 2.
    // That makes 16 bytes a row and 32 after the header.
    const Bytes wbmp = Bytes().U8(0).U8(0).U8(0x81).U8(0x00).U8(2);  // 128 x 2
    // Width 12 needs 2 bytes a row, and 3 rows make 6 bytes.
    const Bytes art = Bytes().LE16(0).LE16(12).LE16(0).LE16(3);       // 12 x 3: 2 bytes a row
    const Case cases[] = {
        {"WBMP 128x2", Bytes(wbmp).Zeros(32), kWirelessBitmap, 2},
        {"WBMP a byte short", Bytes(wbmp).Zeros(31), kWirelessBitmap, 0},
        {"WBMP a byte over", Bytes(wbmp).Zeros(33), kWirelessBitmap, 0},
        {"WBMP zero height", Bytes().U8(0).U8(0).U8(8).U8(0).Zeros(8), kWirelessBitmap, 0},
        {"WBMP with extension headers", Bytes().U8(0).U8(0x80).U8(8).U8(1).Zeros(1), kWirelessBitmap, 0},
        {"WBMP width padded with 0x80", Bytes().U8(0).U8(0).U8(0x80).U8(8).U8(1).Zeros(1), kWirelessBitmap, 0},
        {"ART 12x3", Bytes(art).Zeros(6), kFirstPublisherArt, 2},
        {"ART 20x3 pads its 3-byte rows to 4", Bytes(art).PutLE16At(2, 20).Zeros(12), kFirstPublisherArt, 2},
        {"ART 20x3 unpadded", Bytes(art).PutLE16At(2, 20).Zeros(9), kFirstPublisherArt, 0},
        {"ART a non-zero word", Bytes(art).PutLE16At(4, 1).Zeros(6), kFirstPublisherArt, 0},
    };
    for (const Case &c : cases) Check(c);
}

// CMU window manager bitmaps: magic, width, height, depth 1, byte rows.
TEST(LegacyRasters, CmuBitmapRowsFillTheFile) {
    // The header is 14 bytes, with width at 4, height at 8 and depth at 12; width 12 gives 2 bytes
    // a row, so 3 rows take 6 bytes.
    const Bytes cmu = Bytes().BE32(0xF10040BB).BE32(12).BE32(3).BE16(1);  // 2 bytes a row
    const Case cases[] = {
        {"CMU 12x3", Bytes(cmu).Zeros(6), kCmuBitmap, 3},
        {"CMU a byte short", Bytes(cmu).Zeros(5), kCmuBitmap, 0},
        {"CMU depth 8", Bytes(cmu).PutBE16At(12, 8).Zeros(6), kCmuBitmap, 0},
        {"CMU zero width", Bytes(cmu).PutBE32At(4, 0), kCmuBitmap, 0},
    };
    for (const Case &c : cases) Check(c);
}

// JBIG: a 20-byte header, then stripes each ended by FF 02 (or FF 03).
Bytes JbigHeader(uint32_t height, uint32_t stripe) {
    // A 20-byte header: height at byte 8, lines per stripe at byte 12, and the option byte at 19.
    return Bytes().U8(0).U8(0).U8(1).U8(0).BE32(64).BE32(height).BE32(stripe).U8(8).U8(0).U8(3).U8(0x1C);
}

TEST(LegacyRasters, JbigStripesEndTheFile) {
    // One stripe ends with FF 02 at its last two bytes.
    const std::string stripe = Bytes().U8(0x12).U8(0xFF).U8(0x00).U8(0x34).U8(0xFF).U8(0x02).str();
    // Height 4 with 2 lines a stripe needs exactly two stripes and nothing after them.
    const Case cases[] = {
        {"two stripes of two lines", JbigHeader(4, 2).Text(stripe + stripe), kJbig, 2},
        {"one stripe missing", JbigHeader(4, 2).Text(stripe), kJbig, 0},
        {"bytes after the last stripe", JbigHeader(4, 2).Text(stripe + stripe).U8(0x55), kJbig, 0},
        {"an undefined marker", JbigHeader(2, 2).Text(stripe).PutU8At(20 + 5, 0x09), kJbig, 0},
        {"a comment after the stripe", JbigHeader(2, 2).Text(stripe).U8(0xFF).U8(0x07).BE32(2).Text("ok"), kJbig, 2},
        {"NEWLEN shortens the image", JbigHeader(6, 2).Text(stripe).U8(0xFF).U8(0x05).BE32(2), kJbig, 2},
        {"a reserved option bit", JbigHeader(2, 2).PutU8At(19, 0x80).Text(stripe), kJbig, 0},
        {"a zero stripe height", JbigHeader(2, 0).Text(stripe), kJbig, 0},
    };
    for (const Case &c : cases) Check(c);
}

TEST(LegacyRasters, NeoChromeAndMacPaintKeepTheirFixedLayout) {
    // The file is a fixed 32128 bytes, with the resolution word at 2 and the palette from 4.
    const Bytes neo = Bytes().BE16(0).BE16(0).BE16(0x0777).PadTo(32128);
    Bytes rows;  // 720 rows of one repeat run of 72 bytes: 0xB9 = 257 - 72
    // Each row is two bytes: the run count and the byte repeated 72 times.
    for (int i = 0; i < 720; ++i) rows.U8(0xB9).U8(0xFF);
    // A zero first word (the version) and 508 more zero bytes form the 512-byte header.
    const std::string header(512, '\0');
    const Case cases[] = {
        {"NEOchrome low resolution", neo.str(), kNeoChrome, 2},
        {"NEOchrome a byte longer", Bytes(neo).Zeros(1), kNeoChrome, 0},
        {"NEOchrome resolution 3", Bytes(neo).PutBE16At(2, 3), kNeoChrome, 0},
        {"NEOchrome palette word over 12 bits", Bytes(neo).PutBE16At(4, 0x1000), kNeoChrome, 0},
        {"MacPaint 720 rows", header + rows.str(), kMacPaint, 3},
        {"MacPaint with padding", header + Bytes(rows).Zeros(100).str(), kMacPaint, 3},
        {"MacPaint a row short", header + rows.str().substr(2), kMacPaint, 0},
        {"MacPaint a run across rows", header + Bytes(rows).PutU8At(0, 0xB8).str(), kMacPaint, 0},
        {"MacPaint version 1", Bytes().BE32(1).Text(header.substr(4) + rows.str()), kMacPaint, 0},
        {"zeros decode as one-byte literals, too few rows", std::string(512 + 720 * 73, '\0'), kMacPaint, 0},
    };
    for (const Case &c : cases) Check(c);
}

// Printronix: lines of six-dot bytes (40 to 7F), each closed by 05 and LF.
TEST(LegacyRasters, PrintronixLinesMakeUpTheWholeFile) {
    // One line: six dot bytes in the 40 to 7F range, then 05 and LF.
    const std::string line = "@@x\x7F\x7F@\x05\n";
    const Case cases[] = {
        {"three lines", line + line + line, kPrintronix, 2},
        {"one line", line, kPrintronix, 0},
        {"text after the last line", line + line + "end", kPrintronix, 0},
        {"a control byte among the dots", line + "@\x01@\x05\n", kPrintronix, 0},
        {"an empty line", line + "\x05\n" + line, kPrintronix, 0},
        {"a line without its plot command", line + "@@@\n" + line, kPrintronix, 0},
    };
    for (const Case &c : cases) Check(c);
}

// Group 3 fax: bits written most significant first, zero-padded to a byte.
std::string Bits(const std::string &bits) {
    // Bits are packed most significant first and the last byte is padded with zeros, so "1000"
    // becomes 0x80.
    std::string out((bits.size() + 7) / 8, '\0');
    for (std::size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1') out[i / 8] = static_cast<char>(out[i / 8] | 0x80 >> i % 8);
    return out;
}

TEST(LegacyRasters, FaxGroup3LinesDecodeToOneWidth) {
    // Eleven zeros and a one.
    const std::string eol = "000000000001";
    const std::string line = "1000" "11" "1000";  // white 3, black 2, white 3: 8 dots
    std::string page = eol;
    // The page starts with an EOL and follows each of its eight lines with another.
    for (int i = 0; i < 8; ++i) page += line + eol;
    const std::string rtc = eol + eol + eol + eol + eol;  // with the last line's EOL: six
    // A 64-byte header: a zero byte, then the producer's text, then zero padding.
    const std::string digiFax = Bytes().U8(0).Text("PC Research, Inc").PadTo(64).str();
    const Case cases[] = {
        {"ImageMagick G3", CorpusFile("made/imagemagick/bw.g3"), kFaxGroup3, 2},
        {"ghostscript faxg3", CorpusFile("made/ghostscript/true_g3.fax"), kFaxGroup3, 2},
        {"ghostscript DigiFAX", CorpusFile("made/ghostscript/true.dfx"), kFaxGroup3, 3},
        {"a WBMP", CorpusFile("made/imagemagick/bw.wbmp"), kFaxGroup3, 0},
        {"eight lines and RTC", Bits(page + rtc), kFaxGroup3, 2},
        {"eight lines, the last without EOL", Bits(page.substr(0, page.size() - eol.size())), kFaxGroup3, 2},
        {"fill zeros before an EOL", Bits(eol + line + "0000" + eol + page.substr(eol.size()) + rtc), kFaxGroup3, 2},
        {"seven lines", Bits(page.substr(0, page.size() - line.size() - eol.size()) + rtc), kFaxGroup3, 0},
        {"a line of another width", Bits(page + "10100" + eol + rtc), kFaxGroup3, 0},
        {"no EOL first", Bits(page.substr(eol.size()) + rtc), kFaxGroup3, 0},
        {"a code of no table (eight zeros and a one)", Bits(page + "000000001" + line + eol + rtc), kFaxGroup3, 0},
        {"a make-up code without its terminating code", Bits(page + "11011" + eol + rtc), kFaxGroup3, 0},
        {"DigiFAX with its lines", digiFax + Bits(page + rtc), kFaxGroup3, 3},
        {"DigiFAX header alone vouches for it", digiFax + "junk", kFaxGroup3, 2},
    };
    for (const Case &c : cases)
        if (!c.bytes.empty()) Check(c);
}

// Binary CGM: BEGIN METAFILE (0x0020 | length) with a counted name, then
// METAFILE VERSION (0x1022) and its version.
TEST(LegacyRasters, BinaryCgmOpensWithBeginMetafileAndVersion) {
    const Case cases[] = {
        {"short form", Bytes().BE16(0x0025).U8(4).Text("plot").U8(0).BE16(0x1022).BE16(1).str(), kBinaryCgm, 3},
        {"long form", Bytes().BE16(0x003F).BE16(4).U8(3).Text("abc").BE16(0x1022).BE16(3).str(), kBinaryCgm, 3},
        {"no version element", Bytes().BE16(0x0025).U8(4).Text("plot").U8(0).BE16(0x1042).BE16(1).str(), kBinaryCgm, 0},
        {"version 0", Bytes().BE16(0x0025).U8(4).Text("plot").U8(0).BE16(0x1022).BE16(0).str(), kBinaryCgm, 0},
        {"name longer than the element", Bytes().BE16(0x0025).U8(9).Text("plot").U8(0).BE16(0x1022).BE16(1).str(),
         kBinaryCgm, 0},
        {"another class 0 element", Bytes().BE16(0x0045).U8(4).Text("plot").U8(0).BE16(0x1022).BE16(1).str(),
         kBinaryCgm, 0},
    };
    for (const Case &c : cases) Check(c);
}

}  // namespace
