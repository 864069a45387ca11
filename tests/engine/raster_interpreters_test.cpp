// Raster image verification and metadata: icons and cursors, on real files of
// several producers from the shared corpus and on small fixtures built from
// the documented layouts for the cases that decide a verdict. Every verdict is
// checked with metadata on and off.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/pipeline/identify.h"
#include "tests/support/corpus.h"
#include "tests/support/fixture_builder.h"
#include "tests/support/scan_fixture.h"

using zv::test::Bytes;
using zv::test::CorpusFile;
using zv::test::ScanFixture;

namespace {

// Checks the engine's verdicts and summaries for icons, cursors, PNG, PCX, Targa and Sun raster
// data. Inputs are corpus files, skipped when absent, and byte fixtures from Bytes, IconBitmap,
// IconFile and Png, often with one field overwritten at a known offset. Most checks go through
// ProposeBothWays, which proposes one format to two ScanFixtures, one with metadata on and one
// with it off, and requires the same verdict, format and accuracy from both. One test runs the
// full Identify call instead. Refused cases skip the format, accuracy and summary comparisons.
constexpr int32_t kIcon = 114;
constexpr int32_t kCursor = 302;
constexpr int32_t kPerformanceLog = 2206;

// Format and accuracy are read from the record after the proposal, so they may differ from the
// proposed format.
struct Outcome {
    bool accepted;
    int32_t format;
    int32_t accuracy;
};

// Proposes the candidate with metadata on and off; the verdict, format and
// accuracy must agree, the summary is that of the metadata run.
Outcome ProposeBothWays(const std::string &bytes, int32_t format, std::string *summary = nullptr) {
    // The first fixture keeps its default metadata flags and the second gets 0. Only the first may
    // produce a summary.
    ScanFixture on(bytes);
    const bool acceptedOn = on.Propose(format);
    ScanFixture off(bytes, 0);
    const bool acceptedOff = off.Propose(format);
    EXPECT_EQ(acceptedOn, acceptedOff);
    EXPECT_EQ(on.rec().nFormat, off.rec().nFormat);
    EXPECT_EQ(on.rec().nAccuracy, off.rec().nAccuracy);
    EXPECT_EQ(off.Summary(), "");
    if (summary) *summary = on.Summary();
    return {acceptedOn, on.rec().nFormat, on.rec().nAccuracy};
}

// ---- icons and cursors ------------------------------------------------------

// A 40-byte bitmap info header of an icon image (height doubled for the mask).
Bytes IconBitmap(uint32_t side, uint16_t bits) {
    // Header size, width, doubled height, planes and bit count fill 16 bytes. The 24 zero bytes
    // complete the 40, leaving compression, sizes and colour counts at 0.
    return Bytes().LE32(40).LE32(side).LE32(side * 2).LE16(1).LE16(bits).Zeros(24);
}

// A directory of one image whose data (image) follows the directory.
Bytes IconFile(uint16_t type, uint8_t width, uint8_t height, const Bytes &image, uint16_t count = 1) {
    Bytes b;
    // The header holds reserved 0, the type and the entry count. The cases below use type 1 for
    // icons and type 2 for cursors.
    b.LE16(0).LE16(type).LE16(count);
    // Image data follows the 6-byte header and the 16-byte entries: offset 22 for one entry, 6 for
    // none.
    const uint32_t offset = 6 + 16u * count;
    // Every entry points to the same image and has bit count 8. The cursor case still expects a
    // 1-bit summary, so the summary's depth comes from the image, not from the entry.
    for (uint16_t i = 0; i < count; ++i)
        b.U8(width).U8(height).U8(0).U8(0).LE16(1).LE16(8).LE32(static_cast<uint32_t>(image.str().size())).LE32(offset);
    return b.Text(image.str());
}

TEST(IconsAndCursors, RealFilesAreVerified) {
    struct Case {
        const char *path;
        const char *summary;
    };
    // All eight files are proposed as icons, the .cur and .wico files included, and each must
    // reach accuracy 3 with the listed summary.
    const Case cases[] = {
        {"made/imagemagick/rose.ico", "16x16, 8 bit color, 3 icons"},
        {"made/imagemagick/rose.cur", "32x32, 32 bit color, 1 icon"},  // ImageMagick writes type 1
        {"made/netpbm/rose.wico", "32x32, 32 bit color, 1 icon"},
        {"debian/nsis-common/arrow-install.ico", "16x16, 4 bit color, 4 icons"},
        {"debian/nsis-common/arrow-uninstall.ico", "16x16, 4 bit color, 4 icons"},
        {"fetched/corkami/mini/ico.ico", "13x7, 1 bit color, 1 icon"},  // a PNG image inside
        {"fetched/exiftool/ICO.ico", "1x1, 1 bit color, 1 icon"},
        {"fetched/small/ico.ico", "1x1, 24 bit color, 1 icon"},
    };
    for (const Case &c : cases) {
        const std::string bytes = CorpusFile(c.path);
        // A corpus file missing from the checkout reads as empty and is skipped rather than
        // failed.
        if (bytes.empty()) continue;
        std::string summary;
        const Outcome o = ProposeBothWays(bytes, kIcon, &summary);
        EXPECT_TRUE(o.accepted) << c.path;
        EXPECT_EQ(o.format, kIcon) << c.path;
        EXPECT_EQ(o.accuracy, 3) << c.path;
        EXPECT_EQ(summary, c.summary) << c.path;
    }
}

// Files whose first bytes the icon and cursor patterns take: Targa images
// (no identification field, no colour map, type 2), resource-fork fonts,
// JBIG streams and raw data.
TEST(IconsAndCursors, LookalikesOfTheCorpusAreRefused) {
    // Each file must be refused both as an icon and as a cursor, in both metadata modes.
    const char *const paths[] = {
        "fetched/small/targa.tga",    "made/imagemagick/rose.tga", "made/imagemagick/rose_unc.tga",
        "fetched/exiftool/Font.dfont", "made/fonts/sample.dfont",  "fetched/small/dolphin.dol",
        "made/imagemagick/rose.jbg",
    };
    for (const char *path : paths) {
        const std::string bytes = CorpusFile(path);
        if (bytes.empty()) continue;
        for (const int32_t format : {kIcon, kCursor})
            EXPECT_FALSE(ProposeBothWays(bytes, format).accepted) << path << " as " << format;
    }
}

TEST(IconsAndCursors, VerdictsFollowTheDirectory) {
    // The fixture is the signature, IHDR length 13, 4x4, depth 8, colour type 6, and seven zero
    // bytes for the remaining fields and the CRC. Four 8-bit channels give the 32-bit summary.
    const Bytes png = Bytes().U8(0x89).Text("PNG\r\n\x1A\n").BE32(13).Text("IHDR").BE32(4).BE32(4).U8(8).U8(6).Zeros(7);
    Bytes sizeOutside = IconFile(1, 16, 16, IconBitmap(16, 8));
    // Byte 14 is the first entry's size field, after 6 header bytes and 8 bytes of width, height,
    // colour count, reserved, planes and bit count.
    sizeOutside.PutLE32At(14, 1000);
    Bytes offsetInDirectory = IconFile(1, 16, 16, IconBitmap(16, 8));
    // Byte 18 is the offset field. Offset 6 points into the directory, which spans bytes 6 to 21.
    offsetInDirectory.PutLE32At(18, 6);
    Bytes emptyImage = IconFile(1, 16, 16, IconBitmap(16, 8));
    emptyImage.PutLE32At(14, 0);
    Bytes reserved = IconFile(1, 16, 16, IconBitmap(16, 8));
    reserved.PutLE16At(0, 1);
    struct Case {
        const char *what;
        std::string bytes;
        int32_t proposed;
        bool accepted;
        int32_t format;
        const char *summary;
    };
    // A zero width beside height 16 is refused, so 0 means 256 only when both are 0. A count of
    // 200 needs 6 + 16 * 200 = 3206 bytes, far more than the 6-byte file holds. The six-byte case
    // declares one entry but contains none.
    const Case cases[] = {
        {"icon with a bitmap", IconFile(1, 16, 16, IconBitmap(16, 8)), kIcon, true, kIcon, "16x16, 8 bit color, 1 icon"},
        {"icon with a PNG image", IconFile(1, 4, 4, png), kIcon, true, kIcon, "4x4, 32 bit color, 1 icon"},
        {"width and height 0 stand for 256", IconFile(1, 0, 0, IconBitmap(256, 32)), kIcon, true, kIcon,
         "256x256, 32 bit color, 1 icon"},
        {"cursor", IconFile(2, 32, 32, IconBitmap(32, 1)), kCursor, true, kCursor, "32x32, 1 bit color, 1 frame"},
        {"cursor directory proposed as an icon", IconFile(2, 32, 32, IconBitmap(32, 1)), kIcon, false, 0, ""},
        {"icon directory proposed as a cursor", IconFile(1, 16, 16, IconBitmap(16, 8)), kCursor, false, 0, ""},
        {"width 0 with height 16", IconFile(1, 0, 16, IconBitmap(16, 8)), kIcon, false, 0, ""},
        {"no images", IconFile(1, 16, 16, IconBitmap(16, 8), 0), kIcon, false, 0, ""},
        {"directory longer than the file", IconFile(1, 16, 16, Bytes(), 0).PutLE16At(4, 200), kIcon, false, 0, ""},
        {"image reaching past the end", sizeOutside, kIcon, false, 0, ""},
        {"image inside the directory", offsetInDirectory, kIcon, false, 0, ""},
        {"image of no bytes", emptyImage, kIcon, false, 0, ""},
        {"reserved field not 0", reserved, kIcon, false, 0, ""},
        {"image neither bitmap nor PNG", IconFile(1, 16, 16, Bytes().Text("GIF89a").Zeros(40)), kIcon, false, 0, ""},
        {"bitmap header of an odd bit count", IconFile(1, 16, 16, IconBitmap(16, 7)), kIcon, false, 0, ""},
        {"PNG signature without IHDR", IconFile(1, 4, 4, Bytes().U8(0x89).Text("PNG\r\n\x1A\n").Zeros(30)), kIcon,
         false, 0, ""},
        {"six bytes only", Bytes().LE16(0).LE16(1).LE16(1), kIcon, false, 0, ""},
    };
    for (const Case &c : cases) {
        std::string summary;
        const Outcome o = ProposeBothWays(c.bytes, c.proposed, &summary);
        EXPECT_EQ(o.accepted, c.accepted) << c.what;
        // Refused cases stop at the verdict, and their listed format and summary are not compared.
        // Cursor summaries count frames, while icon summaries count icons.
        if (!c.accepted) continue;
        EXPECT_EQ(o.format, c.format) << c.what;
        EXPECT_EQ(o.accuracy, 3) << c.what;
        EXPECT_EQ(summary, c.summary) << c.what;
    }
}

// The performance log shares the icon's first bytes and has 32 bytes of 0xFF
// at 560; an icon whose mask is all 0xFF there stays an icon.
TEST(IconsAndCursors, PerformanceLogOnlyWhereTheDirectoryFails) {
    // Type 1 with an entry count of 0 fails the icon directory. The 32 bytes of 0xFF from 560
    // match the log, so the icon proposal is accepted as the log.
    const Bytes log = Bytes().LE16(0).LE16(1).LE16(0).PadTo(560).Fill(32, 0xFF).Zeros(64);
    Outcome o = ProposeBothWays(log, kIcon);
    EXPECT_TRUE(o.accepted);
    EXPECT_EQ(o.format, kPerformanceLog);
    EXPECT_TRUE(ProposeBothWays(log, kPerformanceLog).accepted);

    // Here the 0xFF run starts at 580 and holds 12 bytes, so nothing matches and the proposal is
    // refused.
    const Bytes shortLog = Bytes().LE16(0).LE16(1).LE16(0).PadTo(580).Fill(12, 0xFF);
    EXPECT_FALSE(ProposeBothWays(shortLog, kIcon).accepted);

    // The file has a valid one-entry directory with a 1-bit bitmap padded to 600 bytes, followed
    // by 200 bytes of 0xFF. Because the directory passes, it stays an icon and a log proposal is
    // refused.
    const Bytes icon = IconFile(1, 32, 32, Bytes().Text(IconBitmap(32, 1).str()).PadTo(600).Fill(200, 0xFF));
    o = ProposeBothWays(icon, kIcon);
    EXPECT_TRUE(o.accepted);
    EXPECT_EQ(o.format, kIcon);
    EXPECT_FALSE(ProposeBothWays(icon, kPerformanceLog).accepted);
}

// The whole identify call: real icons come out as icons, the lookalikes as
// anything but an icon or a cursor.
TEST(IconsAndCursors, IdentifyCallsAgreeWithAndWithoutMetadata) {
    struct Case {
        const char *path;
        bool icon;
    };
    const Case cases[] = {
        {"made/imagemagick/rose.ico", true},  {"fetched/corkami/mini/ico.ico", true},
        {"fetched/small/targa.tga", false},   {"made/imagemagick/rose.tga", false},
        {"fetched/exiftool/Font.dfont", false}, {"made/fonts/sample.dfont", false},
        {"fetched/small/dolphin.dol", false}, {"made/imagemagick/rose.jbg", false},
    };
    for (const Case &c : cases) {
        if (CorpusFile(c.path).empty()) continue;
        // Identify opens a path, so the corpus directory is joined to the relative name.
        // CorpusFile serves only to skip absent files.
        const std::string path = std::string(VARNIX_CORPUS_DIR) + "/" + c.path;
        int32_t formats[2] = {};
        int32_t accuracies[2] = {};
        for (int i = 0; i < 2; ++i) {
            auto rec = std::make_unique<FileIdRecord>();
            std::snprintf(rec->szFile, sizeof rec->szFile, "%s", path.c_str());
            rec->dwStages = 1;
            rec->dwMetadata = i == 0 ? ZV_META_COLLECT : 0;
            rec->dwSummaryLength = 255;
            ASSERT_EQ(zv::engine::Identify(rec.get(), nullptr, nullptr), ZV_OK) << c.path;
            formats[i] = rec->nFormat;
            accuracies[i] = rec->nAccuracy;
        }
        EXPECT_EQ(formats[0], formats[1]) << c.path;
        EXPECT_EQ(accuracies[0], accuracies[1]) << c.path;
        if (c.icon) {
            EXPECT_EQ(formats[0], kIcon) << c.path;
            EXPECT_EQ(accuracies[0], 3) << c.path;
        } else {
            // Lookalikes may come out as any format except icon or cursor.
            EXPECT_NE(formats[0], kIcon) << c.path;
            EXPECT_NE(formats[0], kCursor) << c.path;
        }
    }
}

// ---- PNG, PCX, Targa and Sun raster --------------------------------------------

constexpr int32_t kPcx = 11;
constexpr int32_t kTarga = 19;
constexpr int32_t kSunRaster = 206;
constexpr int32_t kPng = 965;

TEST(RasterImages, RealFilesAreVerified) {
    struct Case {
        const char *path;
        int32_t format;
        int32_t accuracy;
        const char *summary;
    };
    // Accuracy 0 marks a proposal that must be refused, and a null summary skips that check. The
    // two Targa files expect different accuracies: 2 for ImageMagick's and 3 for the one whose
    // summary names format v2.00.
    const Case cases[] = {
        {"debian/abiword/abiword.png", kPng, 3, nullptr},
        {"fetched/exiftool/PNG.png", kPng, 3, nullptr},
        {"fetched/corkami/mini/ico.ico", kPng, 0, nullptr},  // an icon is no PNG
        {"made/imagemagick/rose.pcx", kPcx, 3, "70x46, 24 bit color, Format v3.00, 8bit RLE"},
        {"made/imagemagick/rose16.pcx", kPcx, 3, "70x46, 8 bit color, Format v3.00, 8bit RLE"},
        {"fetched/tika/testPCX.pcx", kPcx, 3, "100x75, 24 bit color, Format v3.00, 8bit RLE"},
        {"made/ghostscript/true_gs.pcx", kPcx, 3, "248x351, 8 bit color, Format v3.00, 8bit RLE"},
        {"fetched/exiftool/PCX.pcx", kPcx, 3, "8x8, 24 bit color, Format v3.00, 8bit RLE"},
        {"made/imagemagick/rose.tga", kTarga, 2, "70x46, 24 bit color, Format v1.00"},
        {"fetched/small/targa.tga", kTarga, 3, "1x1, 24 bit color, Format v2.00"},
        {"made/imagemagick/rose.ras", kSunRaster, 3, "70x46, 24 bit color, uncompressed"},
        {"made/imagemagick/rose.sun", kSunRaster, 3, "70x46, 5 bit color, uncompressed"},
    };
    for (const Case &c : cases) {
        const std::string bytes = CorpusFile(c.path);
        if (bytes.empty()) continue;
        std::string summary;
        const Outcome o = ProposeBothWays(bytes, c.format, &summary);
        EXPECT_EQ(o.accepted, c.accuracy != 0) << c.path;
        if (c.accuracy == 0) continue;
        EXPECT_EQ(o.format, c.format) << c.path;
        EXPECT_EQ(o.accuracy, c.accuracy) << c.path;
        if (c.summary) {
            EXPECT_EQ(summary, c.summary) << c.path;
        }
    }
}

// A PNG of one IHDR (CRC over type and data) and an IEND chunk.
Bytes Png(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType, bool iend = true) {
    // The chunk type plus 13 data bytes: width, height, depth, colour type, and zero compression,
    // filter and interlace.
    Bytes ihdr = Bytes().Text("IHDR").BE32(width).BE32(height).U8(depth).U8(colourType).U8(0).U8(0).U8(0);
    // Computes a bitwise CRC-32 with the reflected polynomial 0xEDB88320, starting from all ones
    // and complemented when written. 0u - (crc & 1u) is all ones only when the low bit is set, so
    // the polynomial is XORed in just then.
    uint32_t crc = 0xFFFFFFFF;
    for (const char ch : ihdr.str()) {
        crc ^= static_cast<uint8_t>(ch);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // The layout is signature at 0-7, length at 8, type at 12, data at 16-28 and CRC at 29-32, so
    // the IDAT length that follows sits at byte 33. The IDAT's own CRC is written as 0, not
    // computed.
    Bytes b = Bytes().U8(0x89).Text("PNG\r\n\x1A\n").BE32(13).Text(ihdr.str()).BE32(~crc);
    b.BE32(2).Text("IDAT").Zeros(2).BE32(0);
    // Leaving IEND out builds the case that stays at the proposed accuracy.
    if (iend) b.BE32(0).Text("IEND").BE32(0xAE426082);
    return b;
}

TEST(RasterImages, ATargaNamedByItsHeaderAloneFillsTheFile) {
    // The header row without a footer takes many zero-led files; only an
    // uncompressed image whose pixels fill the file exactly is kept.
    constexpr int32_t kHeaderOnly = 1;
    // The 18 header bytes are no ID, no colour map, type 2, nine zero bytes of map spec and
    // origin, 2x2 at 24 bits and descriptor 0. The pixels need 2 * 2 * 3 = 12 bytes, so only a
    // 30-byte file matches.
    const Bytes header = Bytes().U8(0).U8(0).U8(2).Zeros(9).LE16(2).LE16(2).U8(24).U8(0);
    struct Case {
        const char *what;
        std::string bytes;
        bool accepted;
    };
    // Type 10 at byte 2 is run-length coded, so the header-only rule cannot check the size. With
    // the 18-byte footer, 20 spare bytes still pass.
    const Case cases[] = {
        {"2x2 at 24 bits, 12 pixel bytes", Bytes(header).Zeros(12), true},
        {"one byte over", Bytes(header).Zeros(13), false},
        {"one byte short", Bytes(header).Zeros(11), false},
        {"run lengths cannot be measured", Bytes(header).PutU8At(2, 10).Zeros(12), false},
        {"a footer confirms it at any size", Bytes(header).Zeros(20).Text("TRUEVISION-XFILE.\0", 18), true},
        {"a MySQL table definition", CorpusFile("fetched/tika/testMYSQL.frm"), false},
        {"ImageMagick's uncompressed Targa", CorpusFile("made/imagemagick/rose.tga"), true},
    };
    for (const Case &c : cases) {
        if (c.bytes.empty()) continue;
        ScanFixture scan(c.bytes);
        EXPECT_EQ(scan.Propose(kTarga, zv::engine::Accuracy::Medium, kHeaderOnly), c.accepted) << c.what;
    }
}

TEST(RasterImages, DamagedHeadersDecideTheVerdict) {
    // A bad CRC, width 0, or a depth the colour type forbids keeps the PNG at 2 with no fields. A
    // missing IEND or an overlong chunk lowers only the accuracy. Width 70000 checks values past
    // 16 bits.
    Bytes badCrc = Png(4, 4, 8, 2);
    // Byte 29 is the first byte of the IHDR CRC. In the next fixture, byte 33 is the IDAT length,
    // set far past the end of the file.
    badCrc.PutU8At(29, 0);
    Bytes chunkPastTheEnd = Png(4, 4, 8, 2);
    chunkPastTheEnd.PutBE32At(33, 5000);
    // The header is manufacturer 10, version 5, encoding 1, 8 bits per plane and a window of 0,0
    // to 9,4, which is 10x5. At byte 65 come three planes and 10 bytes per line, and the header is
    // padded to 128 bytes. Three 8-bit planes give the 24-bit summary.
    const Bytes pcx = Bytes().U8(10).U8(5).U8(1).U8(8).LE16(0).LE16(0).LE16(9).LE16(4).PadTo(65).U8(3).LE16(10)
                          .PadTo(128);
    // Type 10, 3x2 at 32 bits and descriptor 8, plus 10 bytes. Byte 1 is the map type, 5-6 the map
    // length, 7 the map entry size, 14 the height and 16 the depth.
    const Bytes targa = Bytes().U8(0).U8(0).U8(10).Zeros(9).LE16(3).LE16(2).U8(32).U8(8).Zeros(10);
    // The fields are magic, width 2, height 2, depth 8, length 4, type 2, map type 1 and map
    // length 6, each big-endian 32-bit. So byte 12 is the depth, 16 the length, 20 the type and 28
    // the map length.
    const Bytes sun = Bytes().BE32(0x59A66A95).BE32(2).BE32(2).BE32(8).BE32(4).BE32(2).BE32(1).BE32(6).Zeros(10);
    struct Case {
        const char *what;
        std::string bytes;
        int32_t format;
        int32_t accuracy;  // 0: refused
        const char *summary;
    };
    // PCX is refused for an Xmin of 20 above Xmax 9, for 4 bytes per line against a 10-pixel row,
    // and for a header cut at 70 of its 128 bytes. Xmax 0 means one pixel wide. A Targa map of 900
    // 24-bit entries needs 2700 bytes in a 28-byte file.
    const Case cases[] = {
        {"PNG", Png(4, 4, 8, 6), kPng, 3, "4x4, 32 bit color"},
        {"PNG 70000 wide", Png(70000, 4, 16, 0), kPng, 3, "70000x4, 16 bit color"},
        {"PNG without IEND: proposed accuracy", Png(4, 4, 8, 2, false), kPng, 2, "4x4, 24 bit color"},
        {"PNG with a bad IHDR CRC: kept, no fields", badCrc, kPng, 2, ""},
        {"PNG depth its colour type forbids", Png(4, 4, 4, 2), kPng, 2, ""},
        {"PNG width 0", Png(0, 4, 8, 2), kPng, 2, ""},
        {"PNG chunk past the end", chunkPastTheEnd, kPng, 2, "4x4, 24 bit color"},
        // The eight-byte signature alone still makes a PNG (a chunk before
        // IHDR, as in corkami's commentFirst.png); its fields are not read.
        {"PNG signature without IHDR", Bytes().U8(0x89).Text("PNG\r\n\x1A\n").Zeros(40), kPng, 2, ""},
        {"PNG trailer only (a JNG)", Bytes().U8(0x8B).Text("JNG\r\n\x1A\n").Zeros(40), kPng, 0, ""},
        {"PCX", pcx, kPcx, 3, "10x5, 24 bit color, Format v3.00, 8bit RLE"},
        {"PCX one pixel wide", Bytes(pcx).PutLE16At(8, 0), kPcx, 3, "1x5, 24 bit color, Format v3.00, 8bit RLE"},
        {"PCX version 1", Bytes(pcx).PutU8At(1, 1), kPcx, 0, ""},
        {"PCX version 4 names Windows", Bytes(pcx).PutU8At(1, 4), kPcx, 3, "10x5, 24 bit color, 8bit RLE"},
        {"PCX encoding 2", Bytes(pcx).PutU8At(2, 2), kPcx, 0, ""},
        {"PCX Xmax below Xmin", Bytes(pcx).PutLE16At(4, 20), kPcx, 0, ""},
        {"PCX lines shorter than the row", Bytes(pcx).PutLE16At(66, 4), kPcx, 0, ""},
        {"PCX cut inside the header", pcx.str().substr(0, 70), kPcx, 0, ""},
        {"Targa run lengths", targa, kTarga, 2, "3x2, 32 bit color, 8bit RLE, Format v1.00"},
        {"Targa with footer", Bytes(targa).Zeros(8).Text("TRUEVISION-XFILE.\0", 18), kTarga, 3,
         "3x2, 32 bit color, 8bit RLE, Format v2.00"},
        {"Targa type 2 with the cursor's first bytes", Bytes(targa).PutU8At(2, 2), kTarga, 2,
         "3x2, 32 bit color, Format v1.00"},
        {"Targa image type 4", Bytes(targa).PutU8At(2, 4), kTarga, 0, ""},
        {"Targa depth 12", Bytes(targa).PutU8At(16, 12), kTarga, 0, ""},
        {"Targa colour map fields without a map", Bytes(targa).PutU8At(5, 1), kTarga, 0, ""},
        {"Targa colour map past the end", Bytes(targa).PutU8At(1, 1).PutLE16At(5, 900).PutU8At(7, 24), kTarga, 0, ""},
        {"Targa zero height", Bytes(targa).PutLE16At(14, 0), kTarga, 0, ""},
        {"Sun raster", sun, kSunRaster, 3, "2x2, 1 bit color, 8bit RLE"},
        {"Sun raster length disagrees", Bytes(sun).PutBE32At(16, 9), kSunRaster, 2, "2x2, 1 bit color, 8bit RLE"},
        {"Sun raster depth 7", Bytes(sun).PutBE32At(12, 7), kSunRaster, 0, ""},
        {"Sun raster map past the end", Bytes(sun).PutBE32At(28, 900), kSunRaster, 0, ""},
        {"Sun raster type 9", Bytes(sun).PutBE32At(20, 9), kSunRaster, 0, ""},
    };
    // Unlike the corpus test, this one always compares the summary, which is empty where no fields
    // are kept.
    for (const Case &c : cases) {
        std::string summary;
        const Outcome o = ProposeBothWays(c.bytes, c.format, &summary);
        EXPECT_EQ(o.accepted, c.accuracy != 0) << c.what;
        if (c.accuracy == 0) continue;
        EXPECT_EQ(o.format, c.format) << c.what;
        EXPECT_EQ(o.accuracy, c.accuracy) << c.what;
        EXPECT_EQ(summary, c.summary) << c.what;
    }
}

}  // namespace
