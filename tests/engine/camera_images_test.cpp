// JPEG and TIFF files tagged the way cameras tag them: ImageMagick writes
// JFIF, progressive and arithmetic-coded JPEGs and TIFFs in both byte
// orders, ExifTool writes the camera tags into them, and the whole identify
// call must show the size and each tag. Fixtures cover what a file may get
// wrong: an Exif directory that runs past its segment, and a Macintosh TIFF
// behind its MacBinary header.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/pipeline/identify.h"
#include "tests/support/fixture_builder.h"
#include "tests/support/scan_fixture.h"
#include "tests/support/temp_dir.h"

using zv::test::Bytes;
using zv::test::ScanFixture;

namespace {

constexpr int32_t kJpeg = 185;
constexpr int32_t kTiffIntel = 321;
constexpr int32_t kTiffMotorola = 146;
constexpr int32_t kTiffMacBinary = 298;

// Every stored text in slot order as "kind:text", joined by "|".
std::string Texts(const FileIdRecord &rec) {
    std::string all;
    for (const auto &f : rec.TextFields) {
        if (f.szText[0] == '\0') continue;
        if (!all.empty()) all += '|';
        all += std::to_string(f.nKind) + ":" + f.szText;
    }
    return all;
}

std::unique_ptr<FileIdRecord> IdentifyFile(const std::string &path) {
    auto rec = std::make_unique<FileIdRecord>();
    std::snprintf(rec->szFile, sizeof rec->szFile, "%s", path.c_str());
    rec->dwStages = 1;
    rec->dwMetadata = ZV_META_COLLECT;
    rec->dwSummaryLength = 255;
    EXPECT_EQ(zv::engine::Identify(rec.get(), nullptr, nullptr), ZV_OK) << path;
    return rec;
}

bool RunIn(const zv::test::TempDir &dir, const std::string &command) {
    return std::system(("cd '" + dir.path().string() + "' && " + command + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(CameraImages, TagsWrittenByExifToolAreShown) {
    if (std::system("command -v convert >/dev/null 2>&1 && command -v exiftool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick or ExifTool is not installed";
    const zv::test::TempDir dir;
    ASSERT_TRUE(RunIn(dir, "convert -size 40x30 gradient:red-blue -depth 8 rose.ppm"));
    const std::string tags =
        " -Make=Canon '-Model=Canon EOS 5D' '-DateTimeOriginal=2024:05:06 07:08:09' '-Artist=Jane Doe'"
        " '-Copyright=(c) 2024 Jane Doe' '-ImageDescription=A rose'";
    const std::string camera = "13:A rose|0:Image Make: Canon|0:Image Model: Canon EOS 5D|15:Jane Doe|"
                               "14:(c) 2024 Jane Doe|0:Date Time Original: 2024:05:06 07:08:09";
    struct Case {
        const char *make;  // the producer's command, the file then tagged by ExifTool
        const char *file;
        int32_t format;
        int32_t accuracy;
        const char *summary;
        std::string texts;
    };
    const Case cases[] = {
        {"convert rose.ppm -density 72 -units PixelsPerInch cam.jpg", "cam.jpg", kJpeg, 3,
         "40x30, 24 bit color, 72x72 dpi, Format v1.01, Single Byte", "6:JFIF|6:Exif|" + camera},
        {"convert rose.ppm -interlace JPEG prog.jpg", "prog.jpg", kJpeg, 3, "40x30, 24 bit color, Format v1.01, Single Byte",
         "6:JFIF|6:Exif|" + camera},
        {"convert rose.ppm -define jpeg:arithmetic-coding=true arith.jpg", "arith.jpg", kJpeg, 3,
         "40x30, 24 bit color, Format v1.01, Single Byte", "6:JFIF|6:Exif|" + camera},
        {"convert rose.ppm -define tiff:endian=lsb intel.tif", "intel.tif", kTiffIntel, 2,
         "40x30, 24 bit color, Single Byte", ""},
        {"convert rose.ppm -define tiff:endian=msb -compress lzw motorola.tif", "motorola.tif", kTiffMotorola, 2,
         "40x30, 24 bit color, LZW, Single Byte", ""},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(RunIn(dir, std::string(c.make) + " && exiftool -q -overwrite_original" + tags + " " + c.file)) << c.file;
        const auto rec = IdentifyFile(dir / c.file);
        EXPECT_EQ(rec->nFormat, c.format) << c.file;
        EXPECT_EQ(rec->nAccuracy, c.accuracy) << c.file;
        EXPECT_EQ(std::string(rec->szSummary), c.summary) << c.file;
        const std::string texts = Texts(*rec);
        if (c.format == kJpeg) {
            EXPECT_EQ(texts, c.texts) << c.file;
        } else {
            // ImageMagick adds its own software and date tags to a TIFF.
            for (const char *part : {"13:A rose", "0:Image Make: Canon", "0:Image Model: Canon EOS 5D", "15:Jane Doe",
                                     "14:(c) 2024 Jane Doe", "0:Date Time Original: 2024:05:06 07:08:09"})
                EXPECT_NE(texts.find(part), std::string::npos) << c.file << ": " << part << " in " << texts;
        }
    }
}

std::string Segment(uint16_t marker, const std::string &payload) {
    return Bytes().BE16(marker).BE16(static_cast<uint16_t>(payload.size() + 2)).Text(payload);
}

// The Exif segment ends where its length says; a directory whose entries
// or values lie beyond it (in the next segment) is not read from there.
TEST(CameraImages, ExifDirectoriesStayInsideTheirSegment) {
    // The directory claims three entries; the segment holds only the first.
    const Bytes tiff = Bytes().Text("II").LE16(42).LE32(8).LE16(3).LE16(271).LE16(2).LE32(4).Text("Cam\0", 4);
    const std::string exif = Bytes().Text("Exif\0\0", 6).Text(tiff.str());
    // What follows (a comment) would read as two more entries: a model and
    // an artist pointing back into the segment.
    const std::string next = Segment(0xFFFE, Bytes().LE16(272).LE16(2).LE32(4).Text("Bad\0", 4).LE16(315).LE16(2)
                                                 .LE32(8).LE32(0).str());
    const std::string jpeg = Bytes().BE16(0xFFD8).Text(Segment(0xFFE1, exif)).Text(next).BE16(0xFFD9);
    ScanFixture scan(jpeg);
    ASSERT_TRUE(scan.Propose(kJpeg));
    EXPECT_EQ(Texts(scan.rec()).find("Image Model"), std::string::npos) << Texts(scan.rec());
    EXPECT_NE(Texts(scan.rec()).find("0:Image Make: Cam"), std::string::npos) << Texts(scan.rec());

    // A value offset that points past the segment into the comment.
    const Bytes outside = Bytes().Text("II").LE16(42).LE32(8).LE16(1).LE16(271).LE16(2).LE32(8).LE32(40).LE32(0);
    const std::string jpeg2 = Bytes().BE16(0xFFD8).Text(Segment(0xFFE1, Bytes().Text("Exif\0\0", 6).Text(outside.str())))
                                  .Text(Segment(0xFFFE, "Canon EOS")).BE16(0xFFD9);
    ScanFixture scan2(jpeg2);
    ASSERT_TRUE(scan2.Propose(kJpeg));
    EXPECT_EQ(Texts(scan2.rec()), "6:Exif|4:Canon EOS");
}

// A Macintosh TIFF behind a 128-byte MacBinary header: the header's names,
// then the TIFF's own directory, whose offsets count from the TIFF header.
TEST(CameraImages, MacBinaryTiffCountsOffsetsFromItsOwnHeader) {
    Bytes mb = Bytes().U8(0).U8(8).Text("Scan.tif").PadTo(65).Text("TIFF8BIM").PadTo(128);
    // Big-endian TIFF: one directory at 8 with width, height and a make at 38.
    mb.Text("MM").BE16(42).BE32(8).BE16(3);
    mb.BE16(256).BE16(3).BE32(1).BE16(640).BE16(0);
    mb.BE16(257).BE16(3).BE32(1).BE16(480).BE16(0);
    mb.BE16(271).BE16(2).BE32(6).BE32(50).BE32(0);
    mb.PadTo(128 + 50).Text("Kodak\0", 6);
    ScanFixture scan(mb);
    ASSERT_TRUE(scan.Propose(kTiffMacBinary));
    EXPECT_EQ(scan.rec().nFormat, kTiffMacBinary);
    EXPECT_EQ(scan.Summary(), "640x480, Single Byte");
    EXPECT_EQ(Texts(scan.rec()), "5:Scan.tif|12:TIFF|21:8BIM|0:Image Make: Kodak");
    // Cut after the TIFF header: the names alone.
    ScanFixture cut(mb.str().substr(0, 136));
    ASSERT_TRUE(cut.Propose(kTiffMacBinary));
    EXPECT_EQ(Texts(cut.rec()), "5:Scan.tif|12:TIFF|21:8BIM");
    // No TIFF behind the header, or no MacBinary header in front: refused.
    ScanFixture bare(mb.str().substr(0, 130));
    EXPECT_FALSE(bare.Propose(kTiffMacBinary));
    ScanFixture version(Bytes(mb).PutU8At(0, 1).str());
    EXPECT_FALSE(version.Propose(kTiffMacBinary));

    // Through the whole identify call, the header's file type names it.
    const zv::test::TempDir dir;
    const auto rec = IdentifyFile(dir.Write("scan.bin", mb.str()));
    EXPECT_EQ(rec->nFormat, kTiffMacBinary);
    EXPECT_EQ(std::string(rec->szSummary), "640x480, Single Byte");
}

}  // namespace
