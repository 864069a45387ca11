// JPEG, TIFF and MPEG audio verification and metadata: camera and encoder
// files of the shared corpus (values checked with ExifTool), and built
// fixtures for the structures that decide a value or could mislead a reader
// (directories in a circle, offsets outside the file, huge counts, tag sizes
// past the end, unsynchronised and UTF-16 tags).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/interpreters/field_kinds.h"
#include "tests/support/corpus.h"
#include "tests/support/fixture_builder.h"
#include "tests/support/scan_fixture.h"
#include "tests/support/temp_dir.h"

using zv::engine::Accuracy;
using zv::interp::NumberFieldKind;
using zv::interp::TextFieldKind;
using zv::test::Bytes;
using zv::test::CorpusFile;
using zv::test::ScanFixture;

namespace {

constexpr int32_t kTiffMotorola = 146;
constexpr int32_t kJpeg = 185;
constexpr int32_t kTiffIntel = 321;
constexpr int32_t kMp3Id3v1 = 349;
constexpr int32_t kMp3Id3v2 = 1239;

// Casts a field kind to the int that ScanFixture::Number takes.
int K(NumberFieldKind kind) { return static_cast<int>(kind); }

// Every stored text in slot order as "kind:text", joined by "|".
std::string Texts(const FileIdRecord &rec) {
    std::string all;
    for (const auto &f : rec.TextFields) {
        // Empty slots are skipped, so only stored texts appear; the expected strings below follow
        // slot order, not the order the file holds the values.
        if (f.szText[0] == '\0') continue;
        if (!all.empty()) all += '|';
        all += std::to_string(f.nKind) + ":" + f.szText;
    }
    return all;
}

struct Outcome {
    bool accepted;
    int32_t accuracy;
};

// Proposes with metadata on and off; the verdicts and accuracies must agree.
Outcome ProposeBothWays(const std::string &bytes, int32_t format, ScanFixture &on) {
    // The caller's fixture proposes with metadata on; a second fixture over the same bytes, with
    // metadata off, must reach the same verdict and accuracy and store no texts, so collecting
    // metadata cannot change identification. The metadata-on outcome is returned and the caller
    // reads texts and summary from its own fixture.
    ScanFixture off(bytes, 0);
    const Outcome a{on.Propose(format), on.rec().nAccuracy};
    const Outcome b{off.Propose(format), off.rec().nAccuracy};
    EXPECT_EQ(a.accepted, b.accepted);
    EXPECT_EQ(a.accuracy, b.accuracy);
    EXPECT_EQ(Texts(off.rec()), "");
    return a;
}

// ---- real files ---------------------------------------------------------------

struct RealFile {
    const char *path;
    int32_t proposed;
    int32_t accuracy;
    const char *summary;
    const char *texts;  // Texts() of the record
};

// One test per corpus file, each named from its path.
class RealMedia : public ::testing::TestWithParam<RealFile> {};

TEST_P(RealMedia, GiveTheirCameraAndTagValues) {
    const RealFile &c = GetParam();
    const std::string bytes = CorpusFile(c.path);
    // A missing corpus file skips the case rather than failing it.
    if (bytes.empty()) GTEST_SKIP() << "corpus file missing: " << c.path;
    ScanFixture scan(bytes);
    // The file must be accepted, keep the proposed format, and give exactly the listed accuracy,
    // summary and texts.
    const Outcome o = ProposeBothWays(bytes, c.proposed, scan);
    ASSERT_TRUE(o.accepted);
    EXPECT_EQ(scan.rec().nFormat, c.proposed);
    EXPECT_EQ(o.accuracy, c.accuracy);
    EXPECT_EQ(scan.Summary(), c.summary);
    EXPECT_EQ(Texts(scan.rec()), c.texts);
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, RealMedia,
    ::testing::Values(
        // Camera JPEGs: the Exif directory and its Exif sub-directory.
        RealFile{"fetched/exiftool/Canon.jpg", kJpeg, 3, "8x8, 24 bit color, Single Byte",
                 "6:Exif|0:Image Make: Canon|0:Image Model: Canon EOS DIGITAL REBEL|20:2003:12:04 06:46:52|"
                 "0:Date Time Original: 2003:12:04 06:46:52|0:Date Time Digitized: 2003:12:04 06:46:52"},
        RealFile{"fetched/exiftool/Apple.jpg", kJpeg, 3, "8x8, 24 bit color, Single Byte",
                 "6:Exif|0:Image Make: Apple|0:Image Model: iPhone 7|4:10.0.2|20:2016:09:28 18:18:05|"
                 "0:Date Time Original: 2016:09:28 18:18:05|0:Date Time Digitized: 2016:09:28 18:18:05"},
        // JFIF files: version, density in dots per inch, grey and lossless frames.
        RealFile{"fetched/tika/testOCR.jpg", kJpeg, 3, "136x66, 24 bit color, 72x72 dpi, Format v1.01, Single Byte",
                 "6:JFIF|4:This is a test Apache Tika image"},
        RealFile{"made/imagemagick/gray.jpg", kJpeg, 3, "70x46, 8 bit color, Format v1.01, Single Byte", "6:JFIF"},
        RealFile{"fetched/corkami/images/jpg/lossless.jpg", kJpeg, 3, "141x188, 8 bit color, Format v1.01, Single Byte",
                 "6:JFIF"},
        RealFile{"made/ffmpeg/test.mjpeg", kJpeg, 3, "64x48, 24 bit color, Format v1.02, Single Byte",
                 "6:JFIF|4:Lavc59.37.100"},
        // TIFF in both byte orders, compressions, camera raw files.
        RealFile{"made/imagemagick/rose_jpeg.tif", kTiffIntel, 2, "70x46, 24 bit color, JPEG", ""},
        RealFile{"made/imagemagick/bw_g4.tif", kTiffIntel, 2, "64x48, 1 bit color, FAX CCITT Group 4", ""},
        RealFile{"fetched/exiftool/ExifTool.tif", kTiffMotorola, 2, "160x120, 24 bit color, LZW, Single Byte",
                 "13:The picture caption|0:Image Make: Canon|0:Image Model: Canon EOS DIGITAL REBEL|4:GraphicConverter|"
                 "20:2004:02:20 08:07:49"},
        RealFile{"fetched/tika/testNEF.nef", kTiffMotorola, 2, "16x12, 24 bit color, Single Byte",
                 "0:Image Make: NIKON CORPORATION|0:Image Model: NIKON D3000|4:Ver.1.00|20:2010:01:01 12:00:00|"
                 "0:Date Time Original: 2010:01:01 12:00:00"},
        // MP3s: ID3 version 2.2, 2.3 and 2.4 tags, version 1 tags, bare streams.
        RealFile{"fetched/exiftool/MP3.mp3", kMp3Id3v2, 3,
                 "16 bit sound, stereo, 44100 Hz, MPEG 1.0 layer 3, Track #1, Format v2.00, Single Byte",
                 "1:ExifTool Test|15:Phil Harvey|29:Phil's Greatest Hits|31:Testing|2:A Composer|20:2005|7:Comment"},
        RealFile{"fetched/corkami/mini/mp3.mp3", kMp3Id3v2, 3,
                 "16 bit sound, stereo, 44100 Hz, MPEG 1.0 layer 3, Format v3.00, Single Byte",
                 "1:1/10|15:artist|29:ALBUM|31:Rock|20:YEAR"},
        RealFile{"fetched/file/cl8m8ocofedso.testfile", kMp3Id3v2, 3,
                 "16 bit sound, stereo, 44100 Hz, MPEG 1.0 layer 3, Format v4.00, Single Byte, 0:00:01.00",
                 "1:obama96|20:2009|7:www.dvdvideosoft.com|31:Blues"},
        RealFile{"fetched/tika/de-DE__We_Are_At_School_x2_.mp3", kMp3Id3v2, 3,
                 "16 bit sound, mono, 32000 Hz, MPEG 1.0 layer 3, Format v4.00, Single Byte, 0:00:06.37",
                 "1:ENDE004.mp3|15:www.50languages.com"},
        RealFile{"fetched/corkami/mp3/440v1.mp3", kMp3Id3v1, 3,
                 "16 bit sound, stereo, 44100 Hz, MPEG 1.0 layer 3, Track #1, Single Byte",
                 "1:Title|15:Artist|29:Album|20:1999|7:Comment|31:Rock"},
        RealFile{"fetched/corkami/mini/id3v1.mp3", kMp3Id3v1, 3,
                 "16 bit sound, mono, 22050 Hz, MPEG 2.0 layer 3, Single Byte, 0:00:01.20", "1:v1|15:ID3"},
        RealFile{"fetched/small/mp3.mp3", kMp3Id3v1, 2, "16 bit sound, mono, 8000 Hz, MPEG 2.5 layer 3, Single Byte", ""},
        RealFile{"made/sox/tone.mp2", kMp3Id3v1, 2,
                 "16 bit sound, stereo, 44100 Hz, MPEG 1.0 layer 2, Single Byte, 0:00:01.00", ""},
        RealFile{"made/sox/tone.mp3", kMp3Id3v1, 2,
                 "16 bit sound, stereo, 44100 Hz, MPEG 1.0 layer 3, Single Byte, 0:00:01.00", ""}),
    [](const auto &info) { return zv::test::CorpusTestName(info.param.path); });

// ---- JPEG -----------------------------------------------------------------------

std::string Segment(uint16_t marker, const std::string &payload) {
    // The length field counts itself and the payload but not the marker: a 4-byte payload gives 6.
    return Bytes().BE16(marker).BE16(static_cast<uint16_t>(payload.size() + 2)).Text(payload);
}
// JFIF body: "JFIF" and its zero, version 1.02, the density unit, x and y density and a zero-size
// thumbnail. Unit 1 is dots per inch, 2 dots per centimetre, 0 only an aspect ratio, as the cases
// below expect.
std::string Jfif(uint8_t unit, uint16_t x, uint16_t y) {
    return Bytes().Text("JFIF", 4).U8(0).U8(1).U8(2).U8(unit).BE16(x).BE16(y).U8(0).U8(0);
}
// Frame body: 8-bit precision, height before width, the component count and three zero bytes per
// component, so 3 components give 24 bit color and 4 give 32.
std::string Frame(uint16_t width, uint16_t height, uint8_t components) {
    return Bytes().U8(8).BE16(height).BE16(width).U8(components).Zeros(3 * components);
}
// A little-endian TIFF structure whose first directory holds the entries.
struct IfdEntry {
    uint16_t tag, type;
    // One 12-byte entry; value holds the data itself when it fits in four bytes, otherwise an
    // offset from the start of the TIFF structure.
    uint32_t count, value;
};
// "II", 42, first directory at 8, then the count, the entries and the next-directory offset; n
// entries end at 8 + 2 + 12n + 4, so two end at 38.
Bytes LittleTiff(const std::vector<IfdEntry> &entries, uint32_t next = 0) {
    Bytes b = Bytes().Text("II").LE16(42).LE32(8).LE16(static_cast<uint16_t>(entries.size()));
    for (const IfdEntry &e : entries) b.LE16(e.tag).LE16(e.type).LE32(e.count).LE32(e.value);
    return b.LE32(next);
}
// The six-byte "Exif\0\0" prefix and then the TIFF structure, whose offsets count from its own
// start.
std::string ExifPayload(const Bytes &tiff) { return Bytes().Text("Exif\0\0", 6).Text(tiff.str()); }

TEST(Jpeg, SegmentsGiveSizeDensityNamesAndAccuracy) {
    struct Case {
        const char *what;
        std::string bytes;
        int32_t accuracy;
        const char *summary;
        const char *texts;
    };
    // A 640x480 frame with three components, shared by most cases.
    const std::string sof = Segment(0xFFC0, Frame(640, 480, 3));
    const std::string eoi = Bytes().BE16(0xFFD9);
    // Accuracy 3 needs an end marker or a known segment; the case with four trailing zeros and
    // neither gets 2. 118 dots per centimetre become 300 dpi: 118 × 2.54 = 299.72, rounded.
    const Case cases[] = {
        {"end of image only", Bytes().BE16(0xFFD8).Text(sof).Text(eoi), 3, "640x480, 24 bit color, Single Byte", ""},
        {"neither end nor known segment", Bytes().BE16(0xFFD8).Text(sof).Zeros(4), 2, "640x480, 24 bit color, Single Byte", ""},
        {"JFIF 1.02, 72 dpi", Bytes().BE16(0xFFD8).Text(Segment(0xFFE0, Jfif(1, 72, 72))).Text(sof), 3,
         "640x480, 24 bit color, 72x72 dpi, Format v1.02, Single Byte", "6:JFIF"},
        {"dots per centimetre become dpi", Bytes().BE16(0xFFD8).Text(Segment(0xFFE0, Jfif(2, 118, 118))).Text(sof), 3,
         "640x480, 24 bit color, 300x300 dpi, Format v1.02, Single Byte", "6:JFIF"},
        {"an aspect ratio is no density", Bytes().BE16(0xFFD8).Text(Segment(0xFFE0, Jfif(0, 1, 1))).Text(sof), 3,
         "640x480, 24 bit color, Format v1.02, Single Byte", "6:JFIF"},
        {"APP2 and a CMYK progressive frame",
         Bytes().BE16(0xFFD8).Text(Segment(0xFFE2, std::string("ICC_PROFILE\0\1\1", 14))).Text(Segment(0xFFC2, Frame(5, 4, 4))),
         3, "5x4, 32 bit color, Single Byte", "6:ICC_PROFILE (APP2)"},
        {"a copyright comment is cut at its ';'",
         Bytes().BE16(0xFFD8).Text(Segment(0xFFFE, "Copyright 2024 Jane; all rights")).Text(sof), 3,
         "640x480, 24 bit color, Single Byte", "14:Copyright 2024 Jane"},
        {"another comment names the software and ends at the segment",
         Bytes().BE16(0xFFD8).Text(Segment(0xFFFE, "GIMP")).Text("XYZ"), 3, "24 bit color, Single Byte", "4:GIMP"},
        {"fill bytes and restart markers are stepped over",
         Bytes().BE16(0xFFD8).Fill(5, 0xFF).BE16(0xFFD0).Text(sof).Text(eoi), 3, "640x480, 24 bit color, Single Byte", ""},
        {"Photoshop and Ducky segments",
         Bytes().BE16(0xFFD8).Text(Segment(0xFFEC, std::string("Ducky\0\1", 7))).Text(Segment(0xFFED, std::string("Photoshop 3.0\0", 14))),
         3, "24 bit color, Single Byte", "6:Adobe|6:Photoshop 3.0"},
    };
    for (const Case &c : cases) {
        ScanFixture scan(c.bytes);
        const Outcome o = ProposeBothWays(c.bytes, kJpeg, scan);
        EXPECT_TRUE(o.accepted) << c.what;
        EXPECT_EQ(o.accuracy, c.accuracy) << c.what;
        EXPECT_EQ(scan.Summary(), c.summary) << c.what;
        EXPECT_EQ(Texts(scan.rec()), c.texts) << c.what;
    }
}

TEST(Jpeg, ExifDirectoriesThatMisleadAreReadSafely) {
    // Where data behind a two-entry directory starts: 8 + 2 + 24 + 4 = 38.
    const uint32_t entriesEnd = 8 + 2 + 12 * 2 + 4;
    struct Case {
        const char *what;
        Bytes tiff;
        const char *texts;
    };
    // The make is 6 bytes at 38; the user comment is 16 bytes at 44, an 8-byte character-code
    // field followed by eight bytes of little-endian UTF-16.
    Bytes unicode = LittleTiff({{271, 2, 6, entriesEnd}, {37510, 7, 16, entriesEnd + 6}});
    unicode.Text("Canon\0", 6).Text("UNICODE\0", 8).Text("C\0\xe9\0", 4).Text("\x3d\xd8\x00\xde", 4);  // "Cé" and U+1F600
    // Texts of four bytes or fewer sit in the value field itself: 0x00414141 is "AAA" and its zero
    // in little-endian order.
    Bytes looped = LittleTiff({{271, 2, 4, 0x00414141}, {34665, 4, 1, 8}});  // the Exif directory is the first one
    // The model is the three inline bytes 5A 42 00, the text "ZB"; the Exif pointer and the entry
    // of the directory appended at 38 both give offset 26.
    Bytes selfExif = LittleTiff({{34665, 4, 1, 26}, {272, 2, 3, 0x00425a}}, 0);
    selfExif.LE16(1).LE16(34665).LE16(4).LE32(1).LE32(26);  // an Exif directory pointing at itself
    // The huge-count case claims 60000 entries with one present; the outside-offset case drops the
    // 200-byte make but keeps the inline model "B"; a description and artist of spaces only are
    // not stored.
    const Case cases[] = {
        {"make inline and a UTF-16 user comment", unicode, "6:Exif|0:Image Make: Canon|0:User Comment: Cé😀"},
        {"a directory that points back at itself", looped, "6:Exif|0:Image Make: AAA"},
        {"an Exif directory that points at itself", selfExif, "6:Exif|0:Image Model: ZB"},
        {"a directory outside the file", Bytes().Text("II").LE16(42).LE32(0x7FFFFFF0), "6:Exif"},
        {"a huge entry count is not read", Bytes().Text("II").LE16(42).LE32(8).LE16(60000).LE16(271).LE16(2).LE32(3).LE32(0x4141),
         "6:Exif"},
        {"a text offset outside the file", LittleTiff({{271, 2, 200, 0xFFFFFF00}, {272, 2, 2, 0x42}}),
         "6:Exif|0:Image Model: B"},
        {"a blank artist and a placeholder description", LittleTiff({{270, 2, 4, 0x20202020}, {315, 2, 3, 0x00202020}}), "6:Exif"},
    };
    for (const Case &c : cases) {
        // Each TIFF goes into an APP1 segment between the start and end markers; the Exif text is
        // stored whatever the directory holds, and accuracy stays 3.
        const std::string bytes = Bytes().BE16(0xFFD8).Text(Segment(0xFFE1, ExifPayload(c.tiff))).BE16(0xFFD9);
        ScanFixture scan(bytes);
        const Outcome o = ProposeBothWays(bytes, kJpeg, scan);
        EXPECT_TRUE(o.accepted) << c.what;
        EXPECT_EQ(o.accuracy, 3) << c.what;
        EXPECT_EQ(Texts(scan.rec()), c.texts) << c.what;
    }
}

TEST(Jpeg, AFileOfFillBytesEndsItsWalk) {
    // Every step of the walk moves on; the walk ends within its step limit.
    const std::string bytes = Bytes().BE16(0xFFD8).Fill(300000, 0xFF);
    ScanFixture scan(bytes);
    // Acceptance shows that a walk ended by its step limit does not refuse the file.
    EXPECT_TRUE(scan.Propose(kJpeg));
}

TEST(Jpeg, AFileThatOnlyEndsLikeAJpegIsRefused) {
    // The end-of-image marker at the end proposes JPEG; without the
    // start-of-image marker in front the file is something else.
    const std::string sidecar = Bytes().Text("CANON OPTIONAL DATA").Zeros(21).BE16(0xFFD9);
    ScanFixture scan(sidecar);
    EXPECT_FALSE(scan.Propose(kJpeg));
    // A Canon VRD sidecar, a Sony PMP picture (its JPEG behind a 124-byte
    // header) and an icon family holding a JPEG 2000 image all end in FF D9.
    for (const char *path : {"fetched/exiftool/CanonVRD.vrd", "fetched/exiftool/Sony.pmp",
                             "fetched/tika/testICNS_basic.icns"}) {
        const std::string bytes = CorpusFile(path);
        // Missing corpus files are skipped one by one.
        if (bytes.empty()) continue;
        ScanFixture file(bytes);
        EXPECT_FALSE(file.Propose(kJpeg)) << path;
    }
}

// ---- TIFF -----------------------------------------------------------------------

TEST(Tiff, DirectoryValuesInBothByteOrders) {
    struct Case {
        const char *what;
        std::string bytes;
        int32_t format;
        const char *summary;
        const char *texts;
    };
    // Bits per sample 8, 8, 8 behind an offset; LZW; a copyright after a tag above 316.
    Bytes rgb = LittleTiff({{256, 3, 1, 640}, {257, 4, 1, 480}, {258, 3, 3, 86}, {259, 3, 1, 5}, {317, 3, 1, 2},
                            {33432, 2, 8, 92}});
    rgb.PadTo(86).LE16(8).LE16(8).LE16(8).Text("(c) Bob\0", 8);
    // Two inline 8-bit samples give 16 bit color; compression 1 adds no compression word; the make
    // "XXX" is inline.
    Bytes two = LittleTiff({{258, 3, 2, 0x00080008}, {259, 3, 1, 1}, {271, 2, 4, 0x00585858}});
    // Big-endian, directory at 8 with three entries. A SHORT takes the first two bytes of a
    // big-endian value field, hence BE16(27) then BE16(0); there is no height tag, so the summary
    // gives "27x".
    Bytes big = Bytes().Text("MM").BE16(42).BE32(8).BE16(3);
    big.BE16(256).BE16(3).BE32(1).BE16(27).BE16(0).BE16(259).BE16(3).BE32(1).BE16(7).BE16(0);
    // The software text "vX1" inline, then a zero next-directory offset.
    big.BE16(305).BE16(2).BE32(4).Text("vX1\0").BE32(0);
    // A directory at 1 << 30 lies far outside; 65535 entries are claimed with one present, which
    // still gives width 9; a four-byte header alone is accepted with nothing to report.
    const Case cases[] = {
        {"RGB, LZW, copyright", rgb, kTiffIntel, "640x480, 24 bit color, LZW", "14:(c) Bob"},
        {"two samples inline, uncompressed, a make", two, kTiffIntel, "16 bit color, Single Byte", "0:Image Make: XXX"},
        {"big-endian shorts, JPEG", big, kTiffMotorola, "27x, JPEG", "4:vX1"},
        {"directory outside the file", Bytes().Text("II").LE16(42).LE32(1u << 30), kTiffIntel, "", ""},
        {"entries past the end of the file", Bytes().Text("II").LE16(42).LE32(8).LE16(65535).LE16(256).LE16(3).LE32(1).LE32(9),
         kTiffIntel, "9x", ""},
        {"a header only", Bytes().Text("II").LE16(42), kTiffIntel, "", ""},
    };
    for (const Case &c : cases) {
        ScanFixture scan(c.bytes);
        const Outcome o = ProposeBothWays(c.bytes, c.format, scan);
        EXPECT_TRUE(o.accepted) << c.what;
        EXPECT_EQ(scan.Summary(), c.summary) << c.what;
        EXPECT_EQ(Texts(scan.rec()), c.texts) << c.what;
    }
}

// ---- MPEG audio -----------------------------------------------------------------

// One MPEG-1 layer III frame at 128 kbit/s, 44.1 kHz, joint stereo: 417 bytes.
// MPEG-1 layer II frames of 626 bytes: 192 kbit/s, 44.1 kHz, stereo, no CRC.
std::string Mp2Frames(std::size_t count) {
    Bytes b;
    // Header FF FD A0 04 and 622 zeros: 626 bytes, from 144 × 192000 / 44100 = 626.9 rounded down.
    for (std::size_t i = 0; i < count; ++i) b.U8(0xFF).U8(0xFD).U8(0xA0).U8(0x04).Zeros(622);
    return b;
}
std::string Mp3Frames(std::size_t count) {
    Bytes b;
    // Header FF FB 90 44 and 413 zeros: 417 bytes, from 144 × 128000 / 44100 = 417.9 rounded down.
    for (std::size_t i = 0; i < count; ++i) b.U8(0xFF).U8(0xFB).U8(0x90).U8(0x44).Zeros(413);
    return b;
}
Bytes SyncSafe(Bytes b, uint32_t v) {
    // Seven bits per byte, most significant first, top bits clear: 200 = 1 × 128 + 72 becomes 00
    // 00 01 48.
    return b.U8((v >> 21) & 0x7F).U8((v >> 14) & 0x7F).U8((v >> 7) & 0x7F).U8(v & 0x7F);
}
// A version 2.3 text frame.
std::string TextFrame(std::string_view id, uint8_t encoding, const std::string &text) {
    // The size counts the encoding byte and the text, with no terminator; the two zero bytes are
    // the frame flags.
    return Bytes().Text(id).BE32(static_cast<uint32_t>(text.size() + 1)).BE16(0).U8(encoding).Text(text);
}
std::string Tag(uint8_t version, uint8_t flags, const std::string &frames, uint32_t padding = 0) {
    // "ID3", major version, revision 0, flags, then the sync-safe size of frames and padding
    // together.
    return SyncSafe(Bytes().Text("ID3").U8(version).U8(0).U8(flags), static_cast<uint32_t>(frames.size() + padding))
        .Text(frames)
        .Zeros(padding);
}
std::string Version1Tag(std::string_view title, uint8_t track, uint8_t genre) {
    // 128 bytes: "TAG", a 30-byte title, the artist in 30, a 30-byte album, "1999", a 28-byte
    // comment, a zero byte, the track and the genre. The title must not exceed 30 bytes.
    Bytes b = Bytes().Text("TAG").Text(title).Zeros(30 - title.size());
    b.Text("Someone").Zeros(23).Zeros(30).Text("1999").Zeros(28).U8(0).U8(track).U8(genre);
    return b;
}

TEST(MpegAudio, BareStreamsAreCheckedByTheirFirstHeader) {
    struct Case {
        const char *what;
        std::string bytes;
        bool accepted;
        const char *summary;
    };
    // FF FB 90 44 is MPEG-1 layer III at 128 kbit/s, 44.1 kHz, joint stereo; FF F3 90 C4 is MPEG-2
    // layer III at 80 kbit/s, 22050 Hz, mono. Each refused case changes one field: layer bits 00
    // (F0), version bits 01 (EB), bit-rate index 15, sampling index 3 (9C), emphasis 10 (46).
    const Case cases[] = {
        {"MPEG-1 layer III, 1,000,000 bytes", Bytes().Text(Mp3Frames(1)).PadTo(1000000), true,
         "16 bit sound, stereo, 44100 Hz, MPEG 1.0 layer 3, Single Byte, 0:01:02.00"},
        {"MPEG-2 layer III mono at 80 kbit/s", Bytes().U8(0xFF).U8(0xF3).U8(0x90).U8(0xC4).PadTo(100000), true,
         "16 bit sound, mono, 22050 Hz, MPEG 2.0 layer 3, Single Byte, 0:00:10.00"},
        {"layer bits 00", Bytes().U8(0xFF).U8(0xF0).U8(0x90).U8(0x44).PadTo(1000), false, ""},
        {"reserved version", Bytes().U8(0xFF).U8(0xEB).U8(0x90).U8(0x44).PadTo(1000), false, ""},
        {"bit-rate index 15", Bytes().U8(0xFF).U8(0xFB).U8(0xF0).U8(0x44).PadTo(1000), false, ""},
        {"reserved sampling rate", Bytes().U8(0xFF).U8(0xFB).U8(0x9C).U8(0x44).PadTo(1000), false, ""},
        {"reserved emphasis", Bytes().U8(0xFF).U8(0xFB).U8(0x90).U8(0x46).PadTo(1000), false, ""},
        {"two bytes", Bytes().U8(0xFF).U8(0xFB), false, ""},
        // Layer II (and I) streams must go on with a frame of the same kind
        // where the first ends (626 bytes at 192 kbit/s and 44.1 kHz).
        {"MPEG-1 layer II, two frames", Bytes().Text(Mp2Frames(2)), true,
         "16 bit sound, stereo, 44100 Hz, MPEG 1.0 layer 2, Single Byte"},
        {"MPEG-1 layer II, one frame that ends the file", Bytes().Text(Mp2Frames(1)), true,
         "16 bit sound, stereo, 44100 Hz, MPEG 1.0 layer 2, Single Byte"},
        {"layer II followed by no frame", Bytes().Text(Mp2Frames(1)).PadTo(2000), false, ""},
        {"layer II followed by a layer III frame", Bytes().Text(Mp2Frames(1)).Text(Mp3Frames(1)), false, ""},
        {"layer II cut inside its first frame", Bytes().Text(Mp2Frames(1)).str().substr(0, 600), false, ""},
    };
    for (const Case &c : cases) {
        ScanFixture scan(c.bytes);
        // A refused stream leaves an empty summary.
        EXPECT_EQ(ProposeBothWays(c.bytes, kMp3Id3v1, scan).accepted, c.accepted) << c.what;
        EXPECT_EQ(scan.Summary(), c.summary) << c.what;
    }
}

TEST(MpegAudio, AXingFrameCountGivesTheExactPlayTime) {
    // 38 frames of 1152 samples at 44.1 kHz: 0.99 s, whatever the bytes say.
    Bytes first = Bytes().Text(Mp3Frames(1));
    // An MPEG-1 stereo frame has 32 bytes of side information, so "Xing" sits at 36; flag 1 at 40
    // says a frame count follows, and 38 is at 44.
    first.PutTextAt(4 + 32, "Xing").PutBE32At(40, 1).PutBE32At(44, 38);
    // Forty more frames follow, so the file size alone would suggest a longer time than the count
    // gives.
    const std::string bytes = Bytes().Text(first.str()).Text(Mp3Frames(40));
    ScanFixture scan(bytes);
    ASSERT_TRUE(scan.Propose(kMp3Id3v1));
    // 38 × 1152 / 44100 = 0.9927 s, stored in hundredths as 99.
    EXPECT_EQ(scan.Number(K(NumberFieldKind::TimeLength)), 99);
}

TEST(MpegAudio, Version1Tags) {
    struct Case {
        const char *what;
        std::string bytes;
        int32_t accuracy;
        const char *texts;
        int64_t track;
    };
    // Genre 17 gives Rock while 200 and 255 name nothing; a track of 0 stores no track number, so
    // Number gives -1; Latin-1 0xE9 is stored as UTF-8 "é"; without a tag the accuracy drops to 2.
    const Case cases[] = {
        {"genre 17, track 5", Bytes().Text(Mp3Frames(3)).Text(Version1Tag("Song", 5, 17)), 3,
         "1:Song|15:Someone|20:1999|31:Rock", 5},
        {"genre 200 names nothing", Bytes().Text(Mp3Frames(3)).Text(Version1Tag("Song", 0, 200)), 3,
         "1:Song|15:Someone|20:1999", -1},
        {"ISO-8859-1 text becomes UTF-8", Bytes().Text(Mp3Frames(3)).Text(Version1Tag("Caf\xe9", 0, 255)), 3,
         "1:Café|15:Someone|20:1999", -1},
        {"no tag", Mp3Frames(3), 2, "", -1},
    };
    for (const Case &c : cases) {
        ScanFixture scan(c.bytes);
        EXPECT_EQ(ProposeBothWays(c.bytes, kMp3Id3v1, scan).accuracy, c.accuracy) << c.what;
        EXPECT_EQ(Texts(scan.rec()), c.texts) << c.what;
        EXPECT_EQ(scan.Number(K(NumberFieldKind::TrackNumber)), c.track) << c.what;
    }
}

TEST(MpegAudio, Version2TagsAreWalkedFrameByFrame) {
    struct Case {
        const char *what;
        std::string tag;
        const char *texts;
        const char *summary;
    };
    // TPE1's size 200 is sync-safe, 00 00 01 48, which read as a plain 32-bit size would be 328;
    // encoding 3 is UTF-8, "Zoë" takes 4 bytes and 195 spaces pad the frame. The 2.2 frames use
    // three-byte sizes: 4, 5 and 6. The unsynchronised frame is 5 bytes once the 00 after FF is
    // removed.
    const std::string hello = TextFrame("TIT2", 0, "Hello");
    // Version 2.4 frames: sizes in seven-bit bytes.
    const std::string v24 =
        SyncSafe(Bytes().Text("TPE1"), 200).BE16(0).U8(3).Text("Zoë").Fill(200 - 1 - 4, ' ').str() +
        SyncSafe(Bytes().Text("TCON"), 3).BE16(0).U8(0).Text("17").str();
    // Version 2.2 frames: three-letter names and three-byte sizes.
    const std::string v22 = Bytes().Text("TT2").U8(0).U8(0).U8(4).U8(0).Text("Old").Text("TRK").U8(0).U8(0).U8(5).U8(0)
                                .Text("7/12").Text("TLE").U8(0).U8(0).U8(6).U8(0).Text("61500");
    // The whole tag unsynchronised: FF 00 in the text stands for FF.
    const std::string unsync = Bytes().Text("TIT2").BE32(5).BE16(0).U8(0).Text("A\xff\x00" "B!", 5);  // 5 bytes once resynchronised
    // Encoding 1 takes its byte order from the mark, FF FE little-endian or FE FF big-endian,
    // encoding 2 is big-endian without a mark; 3D D8 00 DE is the pair for U+1F600. Tag flag 0x80
    // marks unsynchronisation, and FF as Latin-1 becomes C3 BF. "61500" is a length in
    // milliseconds, 0:01:01.50. The walk steps by frame sizes, so "TIT2" inside the comment is
    // never read as a frame.
    const Case cases[] = {
        {"a version 2.3 title", Tag(3, 0, hello), "1:Hello", "Format v3.00"},
        {"UTF-16 with byte order marks, either order",
         Tag(3, 0,
             TextFrame("TIT2", 1, std::string("\xff\xfe" "C\0a\0f\0\xe9\0 \0=\xd8\x00\xde", 16)) +
                 TextFrame("TALB", 1, std::string("\xfe\xff\0A\0l\0b", 8)) +
                 TextFrame("TCOM", 2, std::string("\0B\0a\0c\0h", 8))),
         "1:Café 😀|29:Alb|2:Bach", "Format v3.00"},
        {"version 2.4 sizes, UTF-8 and a numbered genre", Tag(4, 0, v24), "15:Zoë|31:Rock", "Format v4.00"},
        {"version 2.2 names, track and length", Tag(2, 0, v22), "1:Old", "Track #7, Format v2.00, Single Byte, 0:01:01.50"},
        {"genre with a refinement", Tag(3, 0, TextFrame("TCON", 0, "(17)Indie Rock")), "31:Indie Rock", "Format v3.00"},
        {"unsynchronisation undone", Tag(3, 0x80, unsync), "1:A\xc3\xbf" "B!", "Format v3.00"},
        {"a frame name inside another frame is not a frame",
         Tag(3, 0, TextFrame("COMM", 0, "engXXXTIT2\x7f\x7f\x7f\x7f\0\0\0Junk") + hello), "1:Hello", "Format v3.00"},
        {"a frame running past the tag ends the walk",
         Tag(3, 0, hello + Bytes().Text("TALB").BE32(5000).BE16(0).U8(0).Text("Cut").str()), "1:Hello", "Format v3.00"},
    };
    for (const Case &c : cases) {
        const std::string bytes = c.tag + Mp3Frames(2);
        ScanFixture scan(bytes);
        // Every tag is followed by two MPEG frames.
        ASSERT_TRUE(ProposeBothWays(bytes, kMp3Id3v2, scan).accepted) << c.what;
        EXPECT_EQ(scan.rec().nAccuracy, 3) << c.what;
        EXPECT_EQ(Texts(scan.rec()), c.texts) << c.what;
        const std::string summary = scan.Summary();
        // Only a substring of the summary is required, since the frames add sound details before
        // it.
        EXPECT_NE(summary.find(c.summary), std::string::npos) << c.what << ": " << summary;
    }
}

TEST(MpegAudio, TagsBeforeOtherAudioNameThatAudio) {
    // Audio that can follow a version 2 tag in place of MPEG frames.
    constexpr int32_t kAdts = 2419;
    constexpr int32_t kMusepack = 1535;
    const std::string tag = Tag(3, 0, TextFrame("TIT2", 0, "Hello"));
    // ADTS frames whose bytes hold a chance MPEG sync pair further on.
    const std::string adts = Bytes().U8(0xFF).U8(0xF1).U8(0x50).U8(0x80).Zeros(20).Text(Mp3Frames(2));
    struct Case {
        const char *what;
        std::string bytes;
        int32_t format;
    };
    const Case cases[] = {
        {"ADTS AAC", tag + adts, kAdts},
        {"Musepack SV7", tag + Bytes().Text("MP+").U8(0x17).Zeros(40).str(), kMusepack},
        {"Musepack SV8", tag + Bytes().Text("MPCKSH").Zeros(40).str(), kMusepack},
        {"MPEG audio stays", tag + Mp3Frames(2), kMp3Id3v2},
        {"AAC from the corpus", CorpusFile("fetched/tika/testAACid3.aac"), kAdts},
        {"Musepack from the corpus", CorpusFile("fetched/exiftool/APE.mpc"), kMusepack},
    };
    for (const Case &c : cases) {
        // Missing corpus files give empty strings and are skipped.
        if (c.bytes.empty()) continue;
        ScanFixture scan(c.bytes);
        // The file is proposed as MPEG audio behind a version 2 tag but ends as the stream that
        // follows the tag; only MPEG frames keep kMp3Id3v2.
        ASSERT_TRUE(ProposeBothWays(c.bytes, kMp3Id3v2, scan).accepted) << c.what;
        EXPECT_EQ(scan.rec().nFormat, c.format) << c.what;
        EXPECT_EQ(scan.rec().nAccuracy, 3) << c.what;
    }
}

TEST(MpegAudio, DamagedVersion2Tags) {
    struct Case {
        const char *what;
        std::string bytes;
        const char *summary;
    };
    // 7F 7F 7F 7F is the largest sync-safe size, 268435455, far past the file; 100 zeros of
    // padding after the declared end still let the frames be found; version 9 is reported but not
    // walked; "ID3" alone reports version 0.
    const Case cases[] = {
        {"a tag size past the end of the file", Tag(3, 0, TextFrame("TIT2", 0, "X")).substr(0, 6) + "\x7f\x7f\x7f\x7f" + "TIT2",
         "Format v3.00, Single Byte"},
        {"padding past the declared size: the frames are found further on",
         Tag(3, 0, TextFrame("TIT2", 0, "X")) + std::string(100, '\0') + Mp3Frames(3),
         "16 bit sound, stereo, 44100 Hz, MPEG 1.0 layer 3, Format v3.00, Single Byte"},
        {"an unknown version is not walked", Tag(9, 0, TextFrame("TIT2", 0, "X")), "Format v9.00, Single Byte"},
        {"a header alone", "ID3", "Format v0.00, Single Byte"},
    };
    for (const Case &c : cases) {
        ScanFixture scan(c.bytes);
        EXPECT_TRUE(ProposeBothWays(c.bytes, kMp3Id3v2, scan).accepted) << c.what;
        EXPECT_EQ(scan.Summary(), c.summary) << c.what;
    }
}

TEST(MpegAudio, AVersion1TagRepeatsNothingTheVersion2TagGave) {
    // The version 2 tag gives the title and track 3/9; the version 1 tag gives a shorter title,
    // track 4 and genre 17.
    const std::string bytes = Tag(3, 0, TextFrame("TIT2", 0, "Long Title") + TextFrame("TRCK", 0, "3/9")) +
                              Mp3Frames(2) + Version1Tag("Long Ti", 4, 17);
    ScanFixture scan(bytes);
    ASSERT_TRUE(scan.Propose(kMp3Id3v2));
    // The version 1 title is not added beside the version 2 one, while artist, year and genre,
    // found only in version 1, are.
    EXPECT_EQ(Texts(scan.rec()), "1:Long Title|15:Someone|20:1999|31:Rock");
    // The version 2 track wins over the version 1 track 4.
    EXPECT_EQ(scan.Number(K(NumberFieldKind::TrackNumber)), 3);
}

// Tags as the common writers make them: LAME (version 2.3 and 1, Latin-1
// and UTF-16 texts), id3v2 (version 2.3 beside a version 1 tag) and ffmpeg
// (version 2.4 and 2.3, UTF-8 texts).
TEST(MpegAudio, TagsOfRealWriters) {
    // The four tools are looked up through the shell; if any is missing the test is skipped.
    if (std::system("command -v sox >/dev/null && command -v lame >/dev/null && command -v id3v2 >/dev/null && "
                    "command -v ffmpeg >/dev/null") != 0)
        GTEST_SKIP() << "sox, lame, id3v2 or ffmpeg is not installed";
    zv::test::TempDir dir;
    // A one-second 440 Hz sine is made once and encoded five ways: version 2.3 tags, a UTF-16
    // title, a version 1 tag later given a version 2 tag, and version 2.4 and 2.3 tags, the last
    // mono at 22050 Hz.
    const std::string steps =
        "cd '" + dir.path().string() + "' && sox -n -r 44100 -c 2 -b 16 s.wav synth 1 sine 440 && "
        "lame --quiet --tt 'Lame Title' --ta 'Lame Artist' --tl 'Lame Album' --tn 7 --tg Rock s.wav lame.mp3 && "
        "lame --quiet --id3v2-utf16 --tt '\xc3\x9ctf Title' s.wav utf16.mp3 && "
        "lame --quiet --id3v1-only --tt 'V1 Title' --tn 3 s.wav tool.mp3 && "
        "id3v2 --id3v2-only -t 'Tool Title' -a 'Tool Artist' -T 5 -g 17 tool.mp3 && "
        "ffmpeg -nostdin -v error -y -i s.wav -c:a libmp3lame -id3v2_version 4 -metadata 'title=Fm T\xc3\xaftle' "
        "-metadata track=9 -metadata genre=Jazz v24.mp3 && "
        "ffmpeg -nostdin -v error -y -i s.wav -c:a libmp3lame -id3v2_version 3 -ar 22050 -ac 1 "
        "-metadata 'title=Fm Three' v23.mp3";
    // Any failing step fails the test; the tools' output is discarded.
    ASSERT_EQ(std::system((steps + " >/dev/null 2>&1").c_str()), 0);
    struct Case {
        const char *file;
        const char *texts;
        int version;
        int track;
        int channels;
        int rate;
    };
    const Case cases[] = {
        {"lame.mp3", "1:Lame Title|15:Lame Artist|29:Lame Album|31:Rock", 300, 7, 2, 44100},
        {"utf16.mp3", "1:\xc3\x9ctf Title", 300, -1, 2, 44100},
        // id3v2 leaves the version 1 tag; nothing of it is repeated.
        {"tool.mp3", "1:Tool Title|15:Tool Artist|31:Rock", 300, 5, 2, 44100},
        {"v24.mp3", "1:Fm T\xc3\xaftle|31:Jazz", 400, 9, 2, 44100},
        {"v23.mp3", "1:Fm Three", 300, -1, 1, 22050},
    };
    for (const Case &c : cases) {
        std::ifstream in(dir / c.file, std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        ScanFixture scan(bytes);
        const Outcome o = ProposeBothWays(bytes, kMp3Id3v2, scan);
        ASSERT_TRUE(o.accepted) << c.file;
        EXPECT_EQ(o.accuracy, 3) << c.file;
        // Only the leading texts are compared; any texts after them are not checked.
        EXPECT_EQ(Texts(scan.rec()).substr(0, std::string(c.texts).size()), c.texts) << c.file;
        // Versions are stored in hundreds: 300 for 2.3, 400 for 2.4.
        EXPECT_EQ(scan.Number(K(NumberFieldKind::FormatVersion)), c.version) << c.file;
        EXPECT_EQ(scan.Number(K(NumberFieldKind::TrackNumber)), c.track) << c.file;
        EXPECT_EQ(scan.Number(K(NumberFieldKind::SoundChannels)), c.channels) << c.file;
        EXPECT_EQ(scan.Number(K(NumberFieldKind::SamplingRate)), c.rate) << c.file;
        // One second of sound, give or take the encoder's padding frames.
        const int64_t time = scan.Number(K(NumberFieldKind::TimeLength));
        // 100 to 110 hundredths, that is 1.00 to 1.10 s.
        EXPECT_GE(time, 100) << c.file;
        EXPECT_LE(time, 110) << c.file;
    }
}

}  // namespace

// ---- ISO base media -------------------------------------------------------------

TEST(IsoMedia, TheMajorBrandDecidesWhatTheFileTypeBoxNames) {
    constexpr int32_t kMpeg4 = 2423;
    constexpr int32_t kHeif = 4841;
    // Size, "ftyp", major brand, minor version 0 and two compatible brands, padded to 64 bytes; 24
    // = 8 header bytes + 4 + 4 + 8 brand bytes, the box exactly.
    const auto ftyp = [](const char *brand, uint32_t size = 24) {
        return Bytes().BE32(size).Text("ftyp").Text(brand).BE32(0).Text("isom").Text("mp41").PadTo(64).str();
    };
    struct Case {
        const char *what;
        std::string bytes;
        bool accepted;
        int32_t format;
    };
    // Size 22 ends two bytes into the second compatible brand; size 8 holds only the box header;
    // the last file ends right after the type.
    const Case cases[] = {
        {"isom", ftyp("isom"), true, kMpeg4},
        {"f4v, Adobe's MPEG-4 video", ftyp("f4v "), true, kMpeg4},
        {"AVIF image", ftyp("avif"), true, kHeif},
        {"AVIF image sequence", ftyp("avis"), true, kHeif},
        {"Canon CR3 raw", ftyp("crx "), false, 0},
        {"3GPP2", ftyp("3g2a"), false, 0},
        {"a box size that splits a brand", ftyp("isom", 22), false, 0},
        {"a box too short for the major brand", ftyp("isom", 8), false, 0},
        {"the file ends after the box type", Bytes().BE32(0).Text("ftyp").str(), false, 0},
    };
    for (const Case &c : cases) {
        ScanFixture scan(c.bytes);
        // Proposed as MPEG-4; the major brand then decides acceptance and the format kept, HEIF
        // for the AVIF brands.
        EXPECT_EQ(ProposeBothWays(c.bytes, kMpeg4, scan).accepted, c.accepted) << c.what;
        // The format is only checked for accepted cases.
        if (c.accepted) {
            EXPECT_EQ(scan.rec().nFormat, c.format) << c.what;
        }
    }
}
