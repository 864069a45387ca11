// GIF and BMP verification and metadata: real files of several producers
// from the shared corpus, and synthesised headers for the cases that decide
// a verdict.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <iterator>
#include <sstream>
#include <string>

#include "engine/interpreters/field_kinds.h"
#include "engine/pipeline/identify.h"
#include "tests/support/corpus.h"
#include "tests/support/fixture_builder.h"
#include "tests/support/scan_fixture.h"

using zv::engine::Accuracy;
using zv::interp::NumberFieldKind;
using zv::interp::TextFieldKind;
using zv::test::Bytes;
using zv::test::CorpusFile;
using zv::test::ScanFixture;

namespace {

// These are the format numbers passed to Propose and compared with nFormat. The OS/2 number is
// never proposed here; it is only reached when the BMP routine refines a proposal.
constexpr int32_t kGif = 4;
constexpr int32_t kBmp = 5;
constexpr int32_t kOs2Bitmap = 287;

int K(NumberFieldKind kind) { return static_cast<int>(kind); }

// One corpus file: the format it is proposed as, the format and accuracy expected once the
// interpreter has run, and the summary it must render.
struct RealImage {
    const char *path;
    int32_t proposed;
    int32_t format;    // after verification
    int32_t accuracy;
    const char *summary;
};

class RealImages : public ::testing::TestWithParam<RealImage> {};

TEST_P(RealImages, AreVerifiedWithTheirSizeAndColours) {
    const RealImage &c = GetParam();
    const std::string bytes = CorpusFile(c.path);
    // A missing corpus file skips the case instead of failing it, so the suite still runs without
    // the shared corpus.
    if (bytes.empty()) GTEST_SKIP() << "corpus file missing: " << c.path;
    ScanFixture scan(bytes);
    ASSERT_TRUE(scan.Propose(c.proposed));
    EXPECT_EQ(scan.rec().nFormat, c.format);
    EXPECT_EQ(scan.rec().nAccuracy, c.accuracy);
    EXPECT_EQ(scan.Summary(), c.summary);
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, RealImages,
    ::testing::Values(
        // ImageMagick, netpbm, plotutils and hand-made minimal GIFs.
        RealImage{"made/imagemagick/rose.gif", kGif, kGif, 3, "70x46, 8 bit color, LZW"},
        RealImage{"made/imagemagick/anim.gif", kGif, kGif, 3, "32x32, 8 bit color, LZW"},
        RealImage{"made/netpbm/rose.gif", kGif, kGif, 3, "70x46, 8 bit color, LZW"},
        RealImage{"made/vector/plot.gif", kGif, kGif, 3, "570x570, 2 bit color, LZW"},
        RealImage{"fetched/corkami/mini/gif87.gif", kGif, kGif, 3, "25x7, 1 bit color, LZW"},
        // Windows bitmaps of three header sizes, RLE and bit fields.
        RealImage{"made/imagemagick/rose_bmp3.bmp", kBmp, kBmp, 3, "70x46, 24 bit color, Format v3.00, uncompressed"},
        RealImage{"made/imagemagick/rose.bmp", kBmp, kBmp, 3, "70x46, 24 bit color, Format v3.00, uncompressed"},
        RealImage{"made/imagemagick/bw.bmp", kBmp, kBmp, 3, "64x48, 1 bit color, Format v3.00, uncompressed"},
        RealImage{"made/imagemagick/rose16_rle.bmp", kBmp, kBmp, 3, "70x46, 8 bit color, Format v3.00, 8bit RLE"},
        RealImage{"fetched/corkami/mini/bmp.bmp", kBmp, kBmp, 3, "13x7, 16 bit color, Format v3.00, uncompressed"},
        RealImage{"made/ghostscript/true_gs.bmp", kBmp, kBmp, 3, "248x351, 8 bit color, Format v3.00, uncompressed"},
        // OS/2 1.x bitmaps become the OS/2 format, with their real bit count.
        RealImage{"made/imagemagick/rose_bmp2.bmp", kBmp, kOs2Bitmap, 3, "70x46, 24 bit color, Format v1.00, uncompressed"},
        RealImage{"fetched/small/bmp.bmp", kBmp, kOs2Bitmap, 3, "1x1, 24 bit color, Format v1.00, uncompressed"}),
    [](const auto &info) { return zv::test::CorpusTestName(info.param.path); });

// The whole identify call on the real files: the pattern stage proposes, the
// interpreter verifies, the summary is rendered; the verdict is the same with
// metadata off.
TEST(RealImagesEndToEnd, AreIdentifiedWithHighAccuracyAndASummary) {
    // The last file is named .bmp but is expected as GIF, so the verdict has to come from its
    // content.
    const RealImage files[] = {
        {"made/imagemagick/rose.gif", kGif, kGif, 3, "70x46, 8 bit color, LZW"},
        {"made/imagemagick/rose_bmp3.bmp", kBmp, kBmp, 3, "70x46, 24 bit color, Format v3.00, uncompressed"},
        {"made/imagemagick/rose_bmp2.bmp", kBmp, kOs2Bitmap, 3, "70x46, 24 bit color, Format v1.00, uncompressed"},
        {"made/tricky/gif_named.bmp", kGif, kGif, 3, "70x46, 8 bit color, LZW"},
    };
    for (const RealImage &f : files) {
        const std::string path = std::string(VARNIX_CORPUS_DIR) + "/" + f.path;
        // CorpusFile only detects a missing file here; Identify opens the file itself by the path
        // built above.
        if (CorpusFile(f.path).empty()) GTEST_SKIP() << "corpus file missing: " << f.path;
        // Each file is identified twice, once collecting metadata and once with none, and the
        // format and accuracy must come out the same both times.
        for (const uint32_t metadata : {uint32_t{ZV_META_COLLECT}, uint32_t{0}}) {
            // make_unique value-initialises the record, so every field not set below starts at
            // zero.
            auto rec = std::make_unique<FileIdRecord>();
            std::snprintf(rec->szFile, sizeof rec->szFile, "%s", path.c_str());
            rec->dwStages = 1;  // every stage
            rec->dwMetadata = metadata;
            rec->dwSummaryLength = 255;
            ASSERT_EQ(zv::engine::Identify(rec.get(), nullptr, nullptr), ZV_OK) << f.path;
            EXPECT_EQ(rec->nFormat, f.format) << f.path;
            EXPECT_EQ(rec->nAccuracy, f.accuracy) << f.path;
            // With metadata off no summary is rendered, so the empty string is expected.
            EXPECT_STREQ(rec->szSummary, metadata ? f.summary : "") << f.path;
        }
    }
}

TEST(Gif, StoresItsVersionAsText) {
    // 0xF7 sets the global-table flag with 7 in the low size bits, which gives a 2^(7+1) =
    // 256-entry table and the 8 bits in the summary. Only the part after "GIF" is kept as the
    // version.
    ScanFixture scan(Bytes().Text("GIF87a").LE16(640).LE16(480).U8(0xF7).Zeros(20).Text("\0;", 2));
    ASSERT_TRUE(scan.Propose(kGif));
    EXPECT_EQ(scan.Text(static_cast<int>(TextFieldKind::FileVersion)), "87a");
    EXPECT_EQ(scan.Summary(), "640x480, 8 bit color, LZW");
}

TEST(Gif, VerdictsFollowTheHeaderAndTrailer) {
    struct Case {
        const char *what;
        std::string bytes;
        bool accepted;
        int32_t accuracy;
    };
    // A file that ends inside a correct signature is accepted at the proposed accuracy 2, and so
    // is a full header without a trailer. Only the zero block terminator followed by ";" raises it
    // to 3, while a zero width or height or an unknown version refuses it.
    const Case cases[] = {
        {"the signature alone: a GIF cut short", "GIF89a", true, 2},
        {"four bytes of the signature", "GIF8", true, 2},
        {"a cut signature that goes wrong", "GIF8x", false, 0},
        {"zero width", Bytes().Text("GIF89a").LE16(0).LE16(1).Zeros(8).Text("\0;", 2), false, 0},
        {"unknown version", Bytes().Text("GIF88a").LE16(1).LE16(1).Zeros(8).Text("\0;", 2), false, 0},
        {"zero height", Bytes().Text("GIF89a").LE16(1).LE16(0).Zeros(8).Text("\0;", 2), false, 0},
        {"no trailer: the proposed accuracy stands", Bytes().Text("GIF89a").LE16(1).LE16(1).Zeros(8), true, 2},
        {"trailer without the block terminator", Bytes().Text("GIF89a").LE16(1).LE16(1).Fill(8, 1).Text(";"), true, 2},
        {"complete", Bytes().Text("GIF89a").LE16(1).LE16(1).Zeros(8).Text("\0;", 2), true, 3},
    };
    // Every case is proposed as GIF; refused cases expect accuracy 0.
    for (const Case &c : cases) {
        ScanFixture scan(c.bytes);
        EXPECT_EQ(scan.Propose(kGif), c.accepted) << c.what;
        EXPECT_EQ(scan.rec().nAccuracy, c.accuracy) << c.what;
    }
}

TEST(Gif, ColourBitsComeFromTheTableSizeNotTheSortFlag) {
    // 0xFF: global table, 8-bit resolution, sorted, 256 entries: 8 bits.
    ScanFixture sorted(Bytes().Text("GIF89a").LE16(2).LE16(2).U8(0xFF).Zeros(10));
    ASSERT_TRUE(sorted.Propose(kGif));
    // 0xFF has 7 in its low bits, so 2^(7+1) = 256 entries and 8 bits; its sort flag 0x08 changes
    // nothing.
    EXPECT_EQ(sorted.Number(K(NumberFieldKind::ColorBits)), 8);
    // No global table: the colour resolution (bits 4-6) tells the depth.
    ScanFixture local(Bytes().Text("GIF89a").LE16(2).LE16(2).U8(0x30).Zeros(10));
    ASSERT_TRUE(local.Propose(kGif));
    EXPECT_EQ(local.Number(K(NumberFieldKind::ColorBits)), 4);
}

// A Windows bitmap header: file header, 40-byte info header, no palette.
Bytes WindowsBitmap(int32_t width, int32_t height, uint16_t bits, uint32_t compression, std::size_t pixels = 16) {
    Bytes b;
    // The stored file size is the 14-byte file header plus the 40-byte info header plus the pixel
    // bytes. The data offset is 54 because no palette follows.
    b.Text("BM").LE32(static_cast<uint32_t>(54 + pixels)).LE32(0).LE32(54);
    // Width and height are written as unsigned, so a negative height goes in as two's complement,
    // which marks rows stored top-down.
    b.LE32(40).LE32(static_cast<uint32_t>(width)).LE32(static_cast<uint32_t>(height)).LE16(1).LE16(bits);
    // Then come the compression code, the pixel byte count, two resolution values and two zero
    // palette counts.
    b.LE32(compression).LE32(static_cast<uint32_t>(pixels)).LE32(2835).LE32(2835).LE32(0).LE32(0);
    return b.Zeros(pixels);
}

TEST(Bmp, VerdictsAndLayouts) {
    struct Case {
        const char *what;
        std::string bytes;
        bool accepted;
        int32_t format;
        int32_t accuracy;
        const char *summary;
    };
    Bytes wrongSize = WindowsBitmap(4, 4, 8, 0);
    // Offset 2 holds the stored file size. A zero there no longer matches the real length, and the
    // routine then accepts only at medium accuracy.
    wrongSize.PutLE32At(2, 0);  // writers that leave the size out
    // A 12-byte info header is the OS/2 1.x layout, with 16-bit width 2, height 3, planes and bit
    // count 4. Its 14 + 12 + 6 = 32 bytes match the stored size.
    Bytes os2v1 = Bytes().Text("BM").LE32(32).LE32(0).LE32(26).LE32(12).LE16(2).LE16(3).LE16(1).LE16(4).Zeros(6);
    // Two 3-byte palette entries move the data from offset 26 to 32, and 14 + 12 + 6 + 24 = 56
    // bytes match the stored size.
    Bytes os2v1Palette = Bytes().Text("BM").LE32(56).LE32(0).LE32(32).LE32(12).LE16(7).LE16(5).LE16(1).LE16(1)
                             .Zeros(6).Zeros(24);  // 1-bit: the pixel data starts at 32
    // A 64-byte info header is the OS/2 2.x layout. There, compression value 3 is read as CCITT,
    // whereas the Windows layout below reads 3 as bit fields.
    Bytes os2v2 = Bytes().Text("BM").LE32(94).LE32(0).LE32(78).LE32(64).LE32(9).LE32(8).LE16(1).LE16(24)
                      .LE32(3).PadTo(94);  // one-dimensional CCITT
    // The headerless cases have no "BM": width 32 sits at offset 2, height 16 at 4 and a bit count
    // at 9. They are accepted only at accuracy 2 and refused when the bit count is zero.
    const Case cases[] = {
        {"Windows layout", WindowsBitmap(640, 480, 8, 0), true, kBmp, 3, "640x480, 8 bit color, Format v3.00, uncompressed"},
        {"top-down rows: the height's magnitude", WindowsBitmap(10, -20, 24, 0), true, kBmp, 3,
         "10x20, 24 bit color, Format v3.00, uncompressed"},
        {"bit fields are uncompressed pixels", WindowsBitmap(4, 4, 16, 3), true, kBmp, 3,
         "4x4, 16 bit color, Format v3.00, uncompressed"},
        {"stored size disagrees: medium", wrongSize, true, kBmp, 2, "4x4, 8 bit color, Format v3.00, uncompressed"},
        {"zero width", WindowsBitmap(0, 4, 8, 0), false, 0, 0, ""},
        {"zero bit count", WindowsBitmap(4, 4, 0, 0), false, 0, 0, ""},
        {"OS/2 1.x", os2v1, true, kOs2Bitmap, 3, "2x3, 4 bit color, Format v1.00, uncompressed"},
        {"OS/2 1.x with a 2-entry palette", os2v1Palette, true, kOs2Bitmap, 3, "7x5, 1 bit color, Format v1.00, uncompressed"},
        {"OS/2 2.x", os2v2, true, kOs2Bitmap, 3, "9x8, 24 bit color, Format v2.00, CCITT/3 1-D"},
        {"headerless", Bytes().Zeros(2).LE16(32).LE16(16).Zeros(3).U8(4).Zeros(22), true, kBmp, 2,
         "32x16, 4 bit color, Format v1.00, uncompressed"},
        {"headerless without a bit count", Bytes().Zeros(2).LE16(32).LE16(16).Zeros(26), false, 0, 0, ""},
        {"neither", Bytes().Text("XY").Zeros(40), false, 0, 0, ""},
    };
    // Each case is proposed as BMP; a refused one expects format 0, accuracy 0 and no summary.
    for (const Case &c : cases) {
        ScanFixture scan(c.bytes);
        EXPECT_EQ(scan.Propose(kBmp), c.accepted) << c.what;
        EXPECT_EQ(scan.rec().nFormat, c.format) << c.what;
        EXPECT_EQ(scan.rec().nAccuracy, c.accuracy) << c.what;
        EXPECT_EQ(scan.Summary(), c.summary) << c.what;
    }
}

TEST(Bmp, NeverLowersTheAccuracyOfTheProposingStage) {
    Bytes noSize = WindowsBitmap(4, 4, 8, 0);
    noSize.PutLE32At(2, 0);
    ScanFixture hashMatch(noSize);
    // The stored-size mismatch that leaves a medium proposal at 2 does not pull this high proposal
    // down from 3.
    ASSERT_TRUE(hashMatch.Propose(kBmp, Accuracy::High));
    EXPECT_EQ(hashMatch.rec().nAccuracy, 3);
}

}  // namespace
