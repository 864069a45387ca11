// Raster pictures of paint programs, editors, workstations and capture
// boards: files written at test time by ImageMagick and netpbm go through the
// whole identify call and must come out as their own format with the size
// and colours they were made with; small fixtures built from the documented
// headers show each verdict, each value and the damaged headers (cut short,
// sizes of 0 and 65,535, lengths past the end, counts that overflow 32 bits).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/pipeline/identify.h"
#include "tests/support/corpus.h"
#include "tests/support/fixture_builder.h"
#include "tests/support/scan_fixture.h"
#include "tests/support/temp_dir.h"

using zv::engine::Accuracy;
using zv::test::Bytes;
using zv::test::ScanFixture;

namespace {

// Asks the shell whether a program is found with `command -v`, discarding its output; true only
// when the shell exits with status 0, so tests can skip rather than fail when a producer tool is
// absent.
bool Installed(const char *program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Fills a fresh record with the path, one stage, the given metadata flags and a summary length of
// 255, then runs the full Identify call with both extra arguments null. A non-OK status is only an
// EXPECT failure, so the record still comes back and the caller's format checks also report. The
// caller owns the record through the unique_ptr.
std::unique_ptr<FileIdRecord> IdentifyFile(const std::string &path, uint32_t metadata) {
    auto rec = std::make_unique<FileIdRecord>();
    // snprintf truncates the path to fit szFile and always terminates it.
    std::snprintf(rec->szFile, sizeof rec->szFile, "%s", path.c_str());
    rec->dwStages = 1;
    rec->dwMetadata = metadata;
    rec->dwSummaryLength = 255;
    EXPECT_EQ(zv::engine::Identify(rec.get(), nullptr, nullptr), ZV_OK) << path;
    return rec;
}

// ---- files of real producers ------------------------------------------------------

struct Made {
    // Shell text run by ExpectMade after a cd into the test folder, with its output discarded.
    const char *command;  // run in the test's folder, which holds rose.ppm (40 x 30, 8 bits a sample)
    const char *file;
    // Expected nFormat, compared as a plain number. The accuracy below is expected from both runs;
    // the summary only from the metadata run.
    int32_t format;
    int32_t accuracy;
    const char *summary;
};

// Runs the producer command, then identifies the resulting file twice: once with ZV_META_COLLECT
// and once with no metadata. Format and accuracy must be the same in both runs, and only the
// collecting run's summary is compared.
void ExpectMade(const zv::test::TempDir &dir, const Made &m) {
    // The parentheses make the redirect cover every part of a compound command such as `a && b >
    // c`. The cd comes first so relative names like rose.ppm resolve inside the test folder.
    const std::string command = "cd '" + dir.path().string() + "' && (" + m.command + ") >/dev/null 2>&1";
    // Inside this void helper, ASSERT only returns from ExpectMade, so a failing producer does not
    // stop the caller's loop over the remaining entries.
    ASSERT_EQ(std::system(command.c_str()), 0) << m.command;
    const std::string path = dir / m.file;
    const auto with = IdentifyFile(path, ZV_META_COLLECT);
    const auto without = IdentifyFile(path, 0);
    EXPECT_EQ(with->nFormat, m.format) << m.file;
    EXPECT_EQ(with->nAccuracy, m.accuracy) << m.file;
    EXPECT_EQ(without->nFormat, m.format) << m.file;
    EXPECT_EQ(without->nAccuracy, m.accuracy) << m.file;
    EXPECT_EQ(std::string(with->szSummary), m.summary) << m.file;
}

// Builds one 40 x 30 red-to-blue gradient and converts it into each format, so every expected
// summary starts from the same size. The whole test is skipped when convert is not on the path.
TEST(PictureFormats, ImageMagickFilesAreNamedWithTheirSizeAndColours) {
    if (!Installed("convert")) GTEST_SKIP() << "ImageMagick (convert) is not installed";
    const zv::test::TempDir dir;
    // rose.ppm must exist before the table runs, since every entry reads it.
    ASSERT_EQ(std::system(("cd '" + dir.path().string() + "' && convert -size 40x30 gradient:red-blue -depth 8 rose.ppm").c_str()), 0);
    // Two entries need care. The DCX entry passes rose.ppm twice and expects the summary "2 pages"
    // rather than a size. The PCD entry resizes to 768x512 first and expects an empty summary.
    const Made made[] = {
        {"convert rose.ppm rose.mng", "rose.mng", 881, 3, "40x30"},
        {"convert rose.ppm rose.jng", "rose.jng", 1659, 3, "40x30, 24 bit color"},
        {"convert rose.ppm rose.xwd", "rose.xwd", 218, 2, "40x30, 24 bit color, Program v11.00"},
        {"convert rose.ppm -compress none rose.sgi", "rose.sgi", 176, 2, "40x30, 24 bit color, uncompressed"},
        {"convert rose.ppm -compress RLE rle.sgi", "rle.sgi", 176, 2, "40x30, 24 bit color, 8bit RLE"},
        {"convert rose.ppm rose.psd", "rose.psd", 400, 3, "40x30, 24 bit color"},
        {"convert rose.ppm -alpha on alpha.psd", "alpha.psd", 400, 3, "40x30, 32 bit color"},
        {"convert rose.ppm -define dds:compression=none rose.dds", "rose.dds", 2793, 2, "40x30, 24 bit color"},
        {"convert rose.ppm dxt1.dds", "dxt1.dds", 2793, 2, "40x30"},
        {"convert rose.ppm rose.j2k", "rose.j2k", 1660, 3, "40x30, 24 bit color"},
        {"convert rose.ppm rose.viff", "rose.viff", 1119, 2, "40x30"},
        {"convert rose.ppm rose.ppm rose.dcx", "rose.dcx", 319, 2, "2 pages"},
        {"convert rose.ppm -resize 768x512! rose.pcd", "rose.pcd", 932, 3, ""},
    };
    // Every entry writes a different file name, so the order of the entries does not matter.
    for (const Made &m : made) ExpectMade(dir, m);
}

// Needs netpbm as well, and also makes a monochrome rose.pbm for the tools that only take bitmaps.
TEST(PictureFormats, NetpbmAndOpenJpegFilesAreNamedWithTheirSizeAndColours) {
    if (!Installed("convert") || !Installed("pbmtogem")) GTEST_SKIP() << "ImageMagick or netpbm is not installed";
    const zv::test::TempDir dir;
    ASSERT_EQ(std::system(("cd '" + dir.path().string() +
                           "' && convert -size 40x30 gradient:red-blue -depth 8 rose.ppm && "
                           "convert rose.ppm -monochrome rose.pbm")
                              .c_str()),
              0);
    // pnmtoxwd is expected to give 8 bit color where convert gave 24 for the same picture. bw.mac
    // is expected at 576x720 whatever the input size, and the NEO entry makes its own 320x200
    // picture first.
    Made made[] = {
        {"pbmtogem rose.pbm > rose.img", "rose.img", 9, 2, "40x30, 1 bit color, Format v1.00, 8bit RLE"},
        {"pnmtorle rose.ppm > rose.rle", "rose.rle", 210, 2, "40x30, 24 bit color, 8bit RLE"},
        {"pnmtoxwd rose.ppm > rose.xwd", "rose.xwd", 218, 2, "40x30, 8 bit color, Program v11.00"},  // 30 colours: a palette
        {"pnmtosgi rose.ppm > rose.sgi", "rose.sgi", 176, 2, "40x30, 24 bit color, 8bit RLE"},
        {"pbmtomacp rose.pbm > bw.mac", "bw.mac", 966, 3, "576x720, 1 bit color"},
        {"convert -size 320x200 xc:navy -depth 8 screen.ppm && ppmtoneo screen.ppm > screen.neo", "screen.neo", 893, 2,
         "320x200, 4 bit color"},
        {"opj_compress -i rose.ppm -o opj.j2k -n 3", "opj.j2k", 1660, 3, "40x30, 24 bit color"},
    };
    for (Made &m : made) {
        // Only the OpenJPEG entry depends on opj_compress, so only that entry is skipped when the
        // tool is missing; the others still run. starts_with needs C++20.
        if (std::string(m.command).starts_with("opj_") && !Installed("opj_compress")) continue;
        ExpectMade(dir, m);
    }
}

// ---- fixtures of the headers -------------------------------------------------------

struct Case {
    const char *what;
    // A std::string rather than a C string, because the built headers contain zero bytes.
    std::string bytes;
    int32_t format;
    int32_t accuracy;     // 0: refused
    const char *summary;  // of the metadata run
};

// Proposes with metadata on and off (verdict and accuracy must agree, the
// quiet run stores nothing) and checks the outcome.
void Check(const Case &c, Accuracy proposed = Accuracy::Medium) {
    // The second constructor argument turns metadata collection off. Both fixtures see identical
    // bytes, so any difference between their results comes from the metadata flag alone.
    ScanFixture on(c.bytes);
    ScanFixture off(c.bytes, 0);
    // The metadata run's verdict is the reference that the quiet run must match.
    const bool accepted = on.Propose(c.format, proposed);
    EXPECT_EQ(off.Propose(c.format, proposed), accepted) << c.what;
    EXPECT_EQ(off.Summary(), "") << c.what;
    EXPECT_EQ(accepted, c.accuracy != 0) << c.what;
    // Refused cases stop here. For example, "MNG height 0" has accuracy 0, so only a false Propose
    // is required and neither accuracy nor summary is read.
    if (!accepted) return;
    EXPECT_EQ(on.rec().nAccuracy, c.accuracy) << c.what;
    EXPECT_EQ(off.rec().nAccuracy, c.accuracy) << c.what;
    EXPECT_EQ(on.Summary(), c.summary) << c.what;
}

// Writes a chunk as a big-endian data length, the four-letter type, the data, and a 32-bit check
// word written as 0.
Bytes Chunk(std::string_view type, const std::string &data) {
    return Bytes().BE32(static_cast<uint32_t>(data.size())).Text(type).Text(data).BE32(0);
}
// The signature byte 0x8A and "MNG\r\n\x1A\n" come first, then an MHDR chunk holding width, height
// and 20 zero bytes.
std::string Mng(uint32_t width, uint32_t height) {
    return Bytes().U8(0x8A).Text("MNG\r\n\x1A\n").Text(Chunk("MHDR", Bytes().BE32(width).BE32(height).Zeros(20)).str());
}
// The JHDR data is width and height, the colour type, the fixed bytes 8, 8, 0, the alpha depth and
// three zero bytes.
std::string Jng(uint32_t width, uint32_t height, uint8_t colourType, uint8_t alphaDepth) {
    const Bytes jhdr = Bytes().BE32(width).BE32(height).U8(colourType).U8(8).U8(8).U8(0).U8(alphaDepth).Zeros(3);
    return Bytes().U8(0x8B).Text("JNG\r\n\x1A\n").Text(Chunk("JHDR", jhdr).str());
}
// A Photoshop header of 3 channels of 8 bits, then the section lengths.
Bytes Photoshop(uint32_t width, uint32_t height, uint32_t layerSection) {
    // Height is written before width, so Photoshop(70, 46, ...) reads back as "70x46". The header
    // is 26 bytes (4 + 2 + 6 + 2 + 4 + 4 + 2 + 2), followed by two zero section lengths and then
    // the layer section length.
    return Bytes().Text("8BPS").BE16(1).Zeros(6).BE16(3).BE32(height).BE32(width).BE16(8).BE16(3).BE32(0).BE32(0)
        .BE32(layerSection);
}

TEST(PictureFormats, NetworkGraphicsSiblingsWalkTheirChunks) {
    // Zero-length end chunks of 12 bytes each. With one, a well-formed file reaches accuracy 3;
    // when it is missing, cut off or hidden behind an oversized length, the result is 2.
    const std::string mend = Chunk("MEND", "");
    const std::string iend = Chunk("IEND", "");
    // The frame sizes accepted run from 1 to 65,535 on each side: 65,536 and 0 are refused, while
    // 65,535 x 65,535 is kept. A JNG colour type of 3 is accepted but drops the bit depth from the
    // summary.
    const Case cases[] = {
        {"MNG with MEND", Mng(64, 48) + mend, 881, 3, "64x48"},
        {"MNG cut after its header", Mng(64, 48), 881, 2, "64x48"},
        {"MNG cut in its MEND chunk", (Mng(64, 48) + mend).substr(0, 40), 881, 2, "64x48"},
        {"MNG with a chunk length past the file", Mng(64, 48) + Bytes().BE32(0x7FFFFFF0).Text("IDAT").str() + mend, 881,
         2, "64x48"},
        {"MNG frame of 65,536", Mng(65536, 48) + mend, 881, 0, ""},
        {"MNG frame of 65,535 x 65,535", Mng(65535, 65535) + mend, 881, 3, "65535x65535"},
        {"MNG height 0", Mng(64, 0) + mend, 881, 0, ""},
        {"JNG colour with IEND", Jng(70, 46, 10, 0) + iend, 1659, 3, "70x46, 24 bit color"},
        {"JNG grey and 8-bit alpha", Jng(70, 46, 12, 8) + iend, 1659, 3, "70x46, 16 bit color"},
        {"JNG without IEND", Jng(70, 46, 10, 0), 1659, 2, "70x46, 24 bit color"},
        {"JNG of an unknown colour type", Jng(70, 46, 3, 0) + iend, 1659, 3, "70x46"},
        {"JNG width 0", Jng(0, 46, 10, 0) + iend, 1659, 0, ""},
    };
    for (const Case &c : cases) Check(c);
}

TEST(PictureFormats, PaintProgramHeaders) {
    // "DanM", then little-endian width at offset 4 and height at offset 6, then 24 zero bytes.
    // Putting "lins" at offset 0 changes the expected version to 2 with RLE; any other key is
    // refused.
    const Bytes msp = Bytes().Text("DanM").LE16(320).LE16(200).Zeros(24);
    // Eight big-endian words: version 1, header length 8 words, 1 plane, 2, 85, 85, width 64,
    // height 48. The 9-word case appends two zero bytes so the header still fits in 18 bytes. The
    // 12-byte cut holds only six words, leaving no width or height, so it is refused.
    const Bytes gem = Bytes().BE16(1).BE16(8).BE16(1).BE16(2).BE16(85).BE16(85).BE16(64).BE16(48);
    // Magic 0x1234, width 320, height 200, two zero words, a byte at offset 10, 0xFF at offset 11,
    // and six zero bytes. Per the case names, byte 10's high nibble is planes less one and its low
    // nibble is bits a plane: 0x31 gives 4 x 1 = 4, 0x03 gives 1 x 3 = 3, and 0xF0 gives 0, which
    // is refused. Byte 11 set to 0 moves the version from 2 to 1.
    const Bytes pictor = Bytes().LE16(0x1234).LE16(320).LE16(200).LE16(0).LE16(0).U8(0x31).U8(0xFF).Zeros(6);
    const Case cases[] = {
        {"MS Paint 1", msp, 7, 2, "320x200, 1 bit color, Format v1.00, uncompressed"},
        {"MS Paint 2 in other letter case", Bytes(msp).PutTextAt(0, "lins"), 7, 2, "320x200, 1 bit color, Format v2.00, 8bit RLE"},
        {"MS Paint of another key", Bytes(msp).PutTextAt(0, "DanX"), 7, 0, ""},
        {"MS Paint height 0", Bytes(msp).PutLE16At(6, 0), 7, 0, ""},
        {"GEM bit image", gem, 9, 2, "64x48, 1 bit color, Format v1.00, 8bit RLE"},
        {"GEM of 9 header words and 3 planes", Bytes(gem).PutBE16At(2, 9).PutBE16At(4, 3).Zeros(2), 9, 2,
         "64x48, 24 bit color, Format v1.00, 8bit RLE"},
        {"GEM of 255 planes", Bytes(gem).PutBE16At(4, 255), 9, 2, "64x48, 255 bit color, Format v1.00, 8bit RLE"},
        {"GEM of no planes", Bytes(gem).PutBE16At(4, 0), 9, 0, ""},
        {"GEM version 0", Bytes(gem).PutBE16At(0, 0), 9, 0, ""},
        {"GEM cut after 12 bytes", Bytes(gem).str().substr(0, 12), 9, 0, ""},
        {"PC Paint, 4 planes of 1 bit", pictor, 10, 2, "320x200, 4 bit color, Format v2.00"},
        {"PC Paint of 3 bits in one plane, version 1", Bytes(pictor).PutU8At(10, 0x03).PutU8At(11, 0), 10, 2,
         "320x200, 3 bit color, Format v1.00"},
        {"PC Paint width 1", Bytes(pictor).PutLE16At(2, 1), 10, 0, ""},
        {"PC Paint of no bits", Bytes(pictor).PutU8At(10, 0xF0), 10, 0, ""},
    };
    for (const Case &c : cases) Check(c);
}

// Frame count and delay multiply beyond 32 bits; the play time stays right.
TEST(PictureFormats, FlicPlayTimeAndRate) {
    // A 128-byte header that matches its own size field: 4 + 2 + 2 + 2 + 2 + 2 + 2 + 4 + 108. The
    // magic is at offset 4, frames at 6 and the delay at 16. Worked example for FLC, whose delay
    // is in milliseconds: 1000 frames x 4,500,000 ms = 4.5e9 ms, which is more than 2^32, giving
    // 4,500,000 s = 1250:00:00. A delay of 0 drops both the rate and the play time from the
    // summary.
    const auto flic = [](uint16_t magic, uint16_t frames, uint32_t delay) {
        return Bytes().LE32(128).LE16(magic).LE16(frames).LE16(320).LE16(200).LE16(8).LE16(0).LE32(delay).Zeros(108).str();
    };
    const Case cases[] = {
        {"FLI, 10 frames of 5/70 s", flic(0xAF11, 10, 5), 8, 2, "320x200, 14.28 frames/sec, 10 frames, 0:00:00.71, Format v1.00"},
        {"FLC, 25 frames of 40 ms", flic(0xAF12, 25, 40), 8, 2, "320x200, 25.00 frames/sec, 25 frames, 0:00:01.00, Format v2.00"},
        {"FLC whose play time passes 2^32 ms", flic(0xAF12, 1000, 4500000), 8, 2,
         "320x200, 0.00 frames/sec, 1000 frames, 1250:00:00.00, Format v2.00"},
        {"FLI of 65,535 frames of 2^32 - 1 ticks", flic(0xAF11, 65535, 0xFFFFFFFF), 8, 2,
         "320x200, 0.00 frames/sec, 65535 frames, 11930:27:52.95, Format v1.00"},
        {"no delay: frames and version move up", flic(0xAF12, 3, 0), 8, 2, "320x200, 3 frames, Format v2.00"},
        {"a play time below a tenth of a second", flic(0xAF12, 1, 50), 8, 2, "320x200, 1 frame, 0:00:00.05, Format v2.00"},
        {"no frames", flic(0xAF12, 0, 40), 8, 0, ""},
        {"neither FLI nor FLC", flic(0xAF13, 10, 40), 8, 0, ""},
        {"cut after 8 bytes", flic(0xAF12, 10, 40).substr(0, 8), 8, 0, ""},
    };
    for (const Case &c : cases) Check(c);
}

TEST(PictureFormats, WorkstationAndEditorHeaders) {
    // Ten big-endian words make up a 100-byte X11 dump: header size 100, version 7, format 2,
    // depth 24 at offset 12, width 70, height 46, five zero words, and 32 at offset 44. Setting
    // the depth to 0 makes the summary fall back to that 32.
    Bytes xwd7 = Bytes().BE32(100).BE32(7).BE32(2).BE32(24).BE32(70).BE32(46).Zeros(20).BE32(32).Zeros(52);
    // An X10 dump of 60 bytes with version 6, planes at offset 12 and width and height at 20 and
    // 24. Putting 8 in the planes' low byte removes the bit depth from the summary.
    Bytes xwd6 = Bytes().BE32(60).BE32(6).BE32(0).BE32(1).BE32(0).BE32(70).BE32(46).Zeros(32);
    // A 512-byte SGI header: magic 474, storage byte 1, one byte a channel, 3 dimensions, then 70,
    // 46 and 3 channels at offset 10. Offset 3 set to 2 doubles 24 bits to 48.
    const Bytes sgi = Bytes().BE16(474).U8(1).U8(1).BE16(3).BE16(70).BE16(46).BE16(3).Zeros(500);
    // A layer section length of 4 covers exactly the following BE32(0); a compression word and 8
    // data bytes then end the file, which gives accuracy 3. Offset 22 is the channel depth, and
    // 255 drops the bit depth from the summary while accuracy stays 3.
    Bytes psdSections = Photoshop(70, 46, 4).BE32(0).BE16(1).Zeros(8);
    // Height 48 sits at offset 12 before width 72 at offset 16, hence "72x48". The mipmap count is
    // at offset 28. Zeroing offset 12 alone leaves a width with no height, which is refused;
    // zeroing both sizes is accepted with an empty summary.
    Bytes dds = Bytes().Text("DDS ").LE32(124).LE32(0x1007).LE32(48).LE32(72).Zeros(56).LE32(32).LE32(0x41).LE32(0)
                    .LE32(32).Zeros(40);
    // Width at offset 14 and height at offset 18, both big-endian.
    Bytes xcf = Bytes().Text("gimp xcf v011", 14).BE32(248).BE32(351).BE32(0).Zeros(40);
    // The signature and padding fill 32 bytes. Width 8 is at offset 50, height 6 at 54, and a
    // depth word of 24 at 69, matching the offsets the cases patch.
    Bytes psp = Bytes().Text("Paint Shop Pro Image File\n\x1a", 27).Zeros(5).LE16(10).LE16(0).Text("~BK", 4).LE16(0)
                    .LE32(46).LE32(46).LE32(8).LE32(6).Zeros(11).LE16(24).Zeros(20);
    // For the JPEG 2000 stream, size is the reference grid less the image offset: 110 - 40 = 70
    // and 56 - 10 = 46. Each component's depth is its low seven bits plus one: 7 gives 8 and 0x8B
    // gives 12, so 8 + 8 + 8 + 12 = 36.
    const Case cases[] = {
        {"X11 dump", xwd7, 218, 2, "70x46, 24 bit color, Program v11.00"},
        {"X11 dump without a depth", Bytes(xwd7).PutBE32At(12, 0), 218, 2, "70x46, 32 bit color, Program v11.00"},
        {"X10 dump of one plane", xwd6, 218, 2, "70x46, 1 bit color, Program v10.00"},
        {"X10 dump of 8 planes", Bytes(xwd6).PutU8At(15, 8), 218, 2, "70x46, Program v10.00"},
        {"dump of version 2", Bytes().BE32(0).BE32(2), 218, 2, ""},
        {"dump of version 5", Bytes(xwd7).PutBE32At(4, 5), 218, 0, ""},
        {"SGI run lengths", sgi, 176, 2, "70x46, 24 bit color, 8bit RLE"},
        {"SGI of 16-bit channels", Bytes(sgi).PutU8At(3, 2), 176, 2, "70x46, 48 bit color, 8bit RLE"},
        {"SGI of no channels", Bytes(sgi).PutBE16At(10, 0), 176, 0, ""},
        {"SGI of 65,535 x 65,535", Bytes(sgi).PutBE16At(6, 65535).PutBE16At(8, 65535), 176, 2,
         "65535x65535, 24 bit color, 8bit RLE"},
        {"Photoshop whose sections fill the file", psdSections, 400, 3, "70x46, 24 bit color"},
        {"Photoshop whose layer section claims 4 GiB", Photoshop(70, 46, 0xFFFFFFFF).Zeros(64), 400, 2, "70x46, 24 bit color"},
        {"Photoshop of 4 GiB sections in a large document",
         Bytes().Text("8BPS").BE16(2).Zeros(6).BE16(3).BE32(46).BE32(70).BE16(8).BE16(3).BE32(0).BE32(0).BE32(0xFFFFFFFF)
             .BE32(0xFFFFFFFF).BE16(0), 400, 2, "70x46, 24 bit color"},
        {"Photoshop cut after its header", Photoshop(70, 46, 0).str().substr(0, 26), 400, 2, "70x46, 24 bit color"},
        {"Photoshop of 255-bit channels", Bytes(psdSections).PutBE16At(22, 255), 400, 3, "70x46"},
        {"DirectDraw surface, 32-bit pixels", dds, 2793, 2, "72x48, 32 bit color"},
        {"DirectDraw surface with 2^32 - 1 mipmaps", Bytes(dds).PutLE32At(28, 0xFFFFFFFF), 2793, 2, "72x48, 32 bit color"},
        {"DirectDraw surface without sizes", Bytes(dds).PutLE32At(12, 0).PutLE32At(16, 0), 2793, 2, ""},
        {"DirectDraw surface of a width only", Bytes(dds).PutLE32At(12, 0), 2793, 0, ""},
        {"GIMP image of version 11", xcf, 1859, 2, "248x351"},
        {"GIMP image of height 0", Bytes(xcf).PutBE32At(18, 0), 1859, 0, ""},
        {"Paint Shop Pro 7", psp, 1305, 2, "8x6, 24 bit color"},
        {"Paint Shop Pro of no depth", Bytes(psp).PutLE16At(69, 0), 1305, 2, "8x6"},
        {"Paint Shop Pro of width 0", Bytes(psp).PutLE32At(50, 0), 1305, 0, ""},
        {"JPEG 2000 stream with an image offset, 3 components of 8 and 1 of 12 bits",
         Bytes().BE16(0xFF4F).BE16(0xFF51).BE16(47).BE16(0).BE32(110).BE32(56).BE32(40).BE32(10).Zeros(16).BE16(4)
             .U8(7).BE16(0x0101).U8(7).BE16(0x0101).U8(7).BE16(0x0101).U8(0x8B).BE16(0x0101).BE16(0xFFD9),
         1660, 3, "70x46, 36 bit color"},
        {"JPEG 2000 stream cut inside its SIZ segment", Bytes().BE16(0xFF4F).BE16(0xFF51).BE16(47).BE16(0).BE32(70).BE32(46).BE32(0),
         1660, 2, "70x46"},
        {"JPEG 2000 stream of height 0", Bytes().BE16(0xFF4F).BE16(0xFF51).BE16(47).BE16(0).BE32(70).BE32(0), 1660, 0, ""},
    };
    for (const Case &c : cases) Check(c);
}

TEST(PictureFormats, MarksOfPhotoCdAndXBitmaps) {
    // 2048 bytes of 0xFF, then "PCD_IPI". A single zero byte among the 0xFF bytes lowers accuracy
    // from 3 to 2, as does a file cut two bytes into the mark.
    const Bytes pcd = Bytes().Fill(2048, 0xFF).Text("PCD_IPI").Zeros(100);
    const Case cases[] = {
        {"Photo CD pack", pcd, 932, 3, ""},
        {"Photo CD pack without its first sector of 0xFF", Bytes(pcd).PutU8At(20, 0), 932, 2, ""},
        {"Photo CD pack cut before its information block", pcd.str().substr(0, 2050), 932, 2, ""},
        {"X bitmap", Bytes().Text("#define a_width 8\n#define a_height 2\nstatic char a_bits[] = {0,0};\n"), 179, 3, ""},
        {"C source without a height", Bytes().Text("#define a_width 8\nstatic char a_bits[] = {0,0};\n"), 179, 0, ""},
    };
    for (const Case &c : cases) Check(c);
}

TEST(PictureFormats, MacPaintBehindMacBinaryGivesItsNames) {
    // A MacBinary header: version byte 0, name length 5 at offset 1, the name, type "PNTG" at
    // offset 65 and creator "MPNT" at 69, padded to 128 bytes, then 512 zero bytes of picture.
    Bytes mb = Bytes().U8(0).U8(5).Text("Flora").PadTo(65).Text("PNTGMPNT").PadTo(128).Zeros(512);
    ScanFixture scan(mb);
    ASSERT_TRUE(scan.Propose(284));
    EXPECT_EQ(scan.Summary(), "576x720, 1 bit color");
    EXPECT_EQ(scan.Text(5), "Flora");
    EXPECT_EQ(scan.Text(12), "PNTG");
    EXPECT_EQ(scan.Text(21), "MPNT");
    // A name length of 64 and a nonzero version byte are each refused under the same format
    // number.
    Check({"a name of 64 bytes", Bytes(mb).PutU8At(1, 64), 284, 0, ""});
    Check({"a version byte", Bytes(mb).PutU8At(0, 1), 284, 0, ""});
    // Through the whole identify call, the header's type and creator name it.
    const zv::test::TempDir dir;
    // Write stores the bytes in the folder and returns the path that Identify reads.
    const auto rec = IdentifyFile(dir.Write("flora.bin", mb.str()), ZV_META_COLLECT);
    EXPECT_EQ(rec->nFormat, 284);
    EXPECT_EQ(std::string(rec->szSummary), "576x720, 1 bit color");
}

TEST(PictureFormats, PaintNetFilesThatNameTheirExtension) {
    // Both start with "PDN3" and three bytes before the XML; only the first XML carries a custom
    // file name.
    const std::string named = Bytes().Text("PDN3").U8(40).U8(0).U8(0).Text("<pdnImage><custom file=\"a.pdn\"/></pdnImage>");
    const std::string plain = Bytes().Text("PDN3").U8(20).U8(0).U8(0).Text("<pdnImage width=\"8\"/>");
    struct ExtCase {
        const char *what;
        std::string bytes;
        const char *ext;
        bool accepted;
    };
    // With the custom file name, acceptance depends on the record's extension: pdn is accepted,
    // png is refused. Without it, png is accepted too.
    for (const ExtCase &c : {ExtCase{"named, extension pdn", named, "pdn", true},
                             ExtCase{"named, another extension", named, "png", false},
                             ExtCase{"not named", plain, "png", true}}) {
        ScanFixture scan(c.bytes);
        // The extension must be on the record before Propose runs.
        std::snprintf(scan.rec().szExt, sizeof scan.rec().szExt, "%s", c.ext);
        EXPECT_EQ(scan.Propose(1985), c.accepted) << c.what;
    }
}

// ---- pictures of the DOS, Atari, Amiga and UNIX eras ----------------------------

TEST(PictureFormats, DimensionHeadersOfCaptureBoardsAndPaintPrograms) {
    // "mhwanh", version 4, width 320, height 200, palette size 256 at offset 12. A 24-entry
    // palette keeps the size but drops the bit depth, and 0 is refused. Cut after 10 bytes, the
    // height is missing.
    const Bytes hsiRaw = Bytes().Text("mhwanh").BE16(4).BE16(320).BE16(200).BE16(256).Zeros(20);
    // Width and height are right-aligned decimal text, five characters each, at offsets 14 and 20,
    // separated by a zero byte. Letters or all spaces are refused.
    const Bytes q0 = Bytes().Zeros(14).Text("  320").U8(0).Text("  200").Zeros(10);
    // Utah RLE depth is channels times 8 bits a channel: 3 x 8 = 24 and 255 x 8 = 2040. Vivid's
    // first word reads as width, hence "200x320". For AutoLogic, the byte at offset 17 gives 7
    // bits when 127 and 1 bit when 0.
    const Case cases[] = {
        {"HSI raw of 256 colours", hsiRaw, 194, 2, "320x200, 8 bit color"},
        {"HSI raw of a 24-entry palette", Bytes(hsiRaw).PutBE16At(12, 24), 194, 2, "320x200"},
        {"HSI raw of no palette", Bytes(hsiRaw).PutBE16At(12, 0), 194, 0, ""},
        {"HSI raw cut after 10 bytes", hsiRaw.str().substr(0, 10), 194, 0, ""},
        {"Q0 header", q0, 190, 2, "320x200"},
        {"Q0 with letters in its width", Bytes(q0).PutTextAt(14, "  3a0"), 190, 0, ""},
        {"Q0 with spaces for its width", Bytes(q0).PutTextAt(14, "     "), 190, 0, ""},
        {"ColoRIX of 256 colours", Bytes().Text("RIX3").LE16(640).LE16(480).U8(0xAF).U8(0).Zeros(768), 174, 2,
         "640x480, 8 bit color"},
        {"ColoRIX of palette type 15", Bytes().Text("RIX3").LE16(640).LE16(480).U8(15).U8(0), 174, 0, ""},
        {"ColoRIX of palette type 255", Bytes().Text("RIX3").LE16(640).LE16(480).U8(255).U8(0), 174, 2, "640x480"},
        {"Jovian capture of 16 colours", Bytes().Text("VI").U8(0).LE16(320).LE16(200).Zeros(4).U8(16).U8(16).Zeros(4),
         184, 2, "320x200, 4 bit color"},
        {"Jovian true colour capture", Bytes().Text("VI").U8(0).LE16(320).LE16(200).Zeros(4).U8(0).U8(24).Zeros(4), 184,
         2, "320x200, 24 bit color"},
        {"HSI JPEG", Bytes().Text("hsi1").BE16(0).BE16(640).BE16(480).BE16(24).Zeros(20), 173, 2,
         "640x480, 24 bit color, Single Byte"},
        {"AutoLogic of 7 bits", Bytes().Zeros(4).BE16(512).BE16(480).Zeros(9).U8(127).Zeros(4), 177, 2,
         "512x480, 7 bit color"},
        {"AutoLogic bilevel", Bytes().Zeros(4).BE16(512).BE16(480).Zeros(14), 177, 2, "512x480, 1 bit color"},
        {"ADEX of 8 bits", Bytes().Zeros(6).LE16(512).LE16(400).LE16(8).Zeros(10), 178, 2, "512x400, 8 bit color"},
        {"ADEX of 0 bits", Bytes().Zeros(6).LE16(512).LE16(400).LE16(0).Zeros(10), 178, 0, ""},
        {"Utah RLE of 3 channels", Bytes().LE16(0xCC52).LE16(0).LE16(0).LE16(70).LE16(46).U8(0).U8(3).U8(8).Zeros(4),
         210, 2, "70x46, 24 bit color, 8bit RLE"},
        {"Utah RLE of 255 channels", Bytes().LE16(0xCC52).LE16(0).LE16(0).LE16(70).LE16(46).U8(0).U8(255).U8(8).Zeros(4),
         210, 2, "70x46, 2040 bit color, 8bit RLE"},
        {"Utah RLE of 65,535 x 65,535", Bytes().LE16(0xCC52).Zeros(4).LE16(65535).LE16(65535).U8(0).U8(1).U8(8).Zeros(4),
         210, 2, "65535x65535, 8 bit color, 8bit RLE"},
        {"Erdas of 2 bytes a pixel", Bytes().Text("HEAD74").LE16(1).U8(2).Zeros(7).LE16(512).Zeros(2).LE16(400).Zeros(10),
         181, 2, "512x400, 16 bit color"},
        {"Alpha Micro bitmap", Bytes().Zeros(10).LE16(640).LE16(480).U8(4).Zeros(8), 175, 2, "640x480, 4 bit color"},
        {"Vivid image", Bytes().BE16(200).BE16(320).Zeros(8), 182, 2, "200x320, 24 bit color"},
        {"Vivid image of height 0", Bytes().BE16(200).BE16(0).Zeros(8), 182, 0, ""},
    };
    for (const Case &c : cases) Check(c);
}

TEST(PictureFormats, FramesPagesKeywordsAndEndMarks) {
    // Six frames a second in tenths of the rate divisor; 20 frames play 6.66 s.
    const Bytes ceAnimation = Bytes().LE16(0).LE16(20).U8(160).U8(0).U8(100).Zeros(3).U8(6).Zeros(5);
    // Page offsets 4100 and 4200 end with a zero word, and the file is padded to 4300 bytes so
    // both pages lie inside it. A first offset of 90000 or 0 is refused.
    const Bytes dcx = Bytes().LE32(0x3ADE68B1).LE32(4100).LE32(4200).LE32(0).PadTo(4300);
    // The XnView filter is accepted at 13 and 16 bytes and refused at 12 and 17, with the 100, 0,
    // 255 mark at offset 10 or 11. VIFF byte 4 is 2 for big-endian or 8 for little-endian sizes at
    // offset 520; a file cut at 522 is still accepted, with an empty summary.
    const Case cases[] = {
        {"ComputerEyes animation", ceAnimation, 167, 2, "160x100, 3.00 frames/sec, 20 frames, 0:00:06.66"},
        {"ComputerEyes animation of rate divisor 0", Bytes(ceAnimation).PutU8At(10, 0), 167, 0, ""},
        {"ComputerEyes raw, low resolution", Bytes().Zeros(32), 1543, 2, "320x200, 6 bit color"},
        {"ComputerEyes raw, high resolution", Bytes().Zeros(5).U8(1).Zeros(26), 1543, 2, "640x480, 15 bit color"},
        {"Cyber Paint sequence", Bytes().BE16(0xFEDB).BE16(0).BE32(12).Zeros(40), 2141, 2, "320x200, 4 bit color, 12 frames"},
        {"Cyber Paint sequence of no frames", Bytes().BE16(0xFEDB).BE16(0).BE32(0).Zeros(40), 2141, 0, ""},
        {"OOGL transform", Bytes().Text("# a camera\nTRANSFORM\n1 0 0 0\n"), 2557, 2, ""},
        {"OOGL without its words", Bytes().Text("# a camera\n1 0 0 0\n"), 2557, 0, ""},
        {"Khoros VIFF, big-endian", Bytes().U8(0xAB).U8(1).U8(1).U8(3).U8(2).PadTo(520).BE32(70).BE32(46).PadTo(1024), 1119,
         2, "70x46"},
        {"Khoros VIFF, little-endian", Bytes().U8(0xAB).U8(1).U8(1).U8(3).U8(8).PadTo(520).LE32(70).LE32(46).PadTo(1024),
         1119, 2, "70x46"},
        {"Khoros VIFF cut in its sizes", Bytes().U8(0xAB).U8(1).U8(1).U8(3).U8(2).PadTo(522), 1119, 2, ""},
        {"PaperPort ending 5, 128 six bytes before the end", Bytes().Text("ViGBe\x1a").Zeros(20).U8(5).U8(128).Zeros(4), 383,
         3, ""},
        {"PaperPort ending 5, 128 four bytes before the end", Bytes().Text("ViGBe\x1a").Zeros(20).U8(5).U8(128).Zeros(2),
         383, 3, ""},
        {"PaperPort without its end mark", Bytes().Text("ViGBe\x1a").Zeros(20), 383, 2, ""},
        {"DCX of two pages", dcx, 319, 2, "2 pages"},
        {"DCX whose first page lies past the end", Bytes(dcx).PutLE32At(4, 90000), 319, 0, ""},
        {"DCX without pages", Bytes(dcx).PutLE32At(4, 0), 319, 0, ""},
        {"DCX cut after its magic", Bytes().LE32(0x3ADE68B1), 319, 0, ""},
        {"XnView filter, end mark at 10", Bytes().Fill(10, 1).U8(100).U8(0).U8(255), 443, 3, ""},
        {"XnView filter, end mark at 11", Bytes().Fill(11, 1).U8(100).U8(0).U8(255).Zeros(2), 443, 3, ""},
        {"XnView filter of 17 bytes", Bytes().Fill(10, 1).U8(100).U8(0).U8(255).Zeros(4), 443, 0, ""},
        {"XnView filter of 12 bytes", Bytes().Fill(9, 1).U8(100).U8(0).U8(255), 443, 0, ""},
    };
    // The default filter is proposed at Accuracy::Low rather than Check's default of Medium, and
    // must come out at accuracy 2.
    for (const Case &c : cases) Check(c);
    // The fixed default filter is a weaker sign than an end mark.
    Check({"XnView default filter", Bytes().U8(1).U8(2).U8(0).U8(128).U8(0).U8(127).U8(113).U8(217).U8(82).U8(133), 443, 2, ""},
          Accuracy::Low);
}

}  // namespace
