// Movies, animations and vector pictures: QuickTime and MP4 atoms, MPEG
// video and program streams, Flash, Windows Media, PICT and metafiles.
// Movies that FFmpeg writes are made at test time and compared with what
// ffprobe reads from them; the rest are built from their documented layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/corpus.h"
#include "tests/support/fixture_builder.h"
#include "tests/support/scan_fixture.h"
#include "tests/support/temp_dir.h"

using zv::test::Bytes;
using zv::test::CorpusFile;
using zv::test::ScanFixture;
using zv::test::TempDir;

namespace {

constexpr int32_t kQuickTime = 236, kMp4 = 2423, kMpeg = 246, kDvd = 1212, kFlash = 429, kAsf = 1259, kPict = 172;

struct Case {
    const char *what;
    std::string bytes;
    int32_t format;
    bool accepted;
    int32_t accuracy;     // when accepted
    const char *summary;  // when accepted; nullptr: not compared
    int32_t refined = 0;  // the format number after the call, when it differs
};

// Each case is scanned twice, once by a default ScanFixture and once by one built with 0 as its
// second argument. Both must agree on acceptance and accuracy, even for rejected input, before the
// default run is compared with the expectations. ASSERT_EQ returns only from Check, so a failing
// case does not stop the loop over the remaining cases.
void Check(const Case &c) {
    ScanFixture on(c.bytes);
    ScanFixture off(c.bytes, 0);
    const bool accepted = on.Propose(c.format);
    EXPECT_EQ(off.Propose(c.format), accepted) << c.what;
    EXPECT_EQ(off.rec().nAccuracy, on.rec().nAccuracy) << c.what;
    ASSERT_EQ(accepted, c.accepted) << c.what;
    if (!accepted) return;
    // A refined value of 0 means the format number must stay the one that was proposed.
    EXPECT_EQ(on.rec().nFormat, c.refined ? c.refined : c.format) << c.what;
    EXPECT_EQ(on.rec().nAccuracy, c.accuracy) << c.what;
    if (c.summary) {
        EXPECT_EQ(on.Summary(), c.summary) << c.what;
    }
}

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, because
// the unopened stream yields no characters.
std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Asks the shell's `command -v` whether the program is on the PATH. Exit status 0 means it was
// found, and all output is discarded. The name is pasted into the command unquoted.
bool HaveProgram(const char *name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// ---- QuickTime atoms ------------------------------------------------------------

std::string Atom(std::string_view type, const std::string &body) {
    // The 32-bit size counts the 8-byte size-and-type header as well as the body, so Atom("free",
    // "") is exactly 8 bytes with size 8.
    return Bytes().BE32(static_cast<uint32_t>(8 + body.size())).Text(type).Text(body).str();
}
// Version-0 layout: 12 zero bytes for version, flags and the two times, then the time scale and
// the duration. The body is 100 bytes, so the whole atom is 108, which the offsets in
// BrokenStructuresGiveAVerdict rely on.
std::string MovieHeader(uint32_t scale, uint32_t duration) {
    return Atom("mvhd", Bytes().Zeros(12).BE32(scale).BE32(duration).Zeros(80).str());
}
// Version byte 1 widens the two times to 64 bits, hence 19 zero bytes after it. The duration is
// written as its high and then its low 32-bit half.
std::string MovieHeaderV1(uint32_t scale, uint64_t duration) {
    return Atom("mvhd", Bytes().U8(1).Zeros(19).BE32(scale).BE32(static_cast<uint32_t>(duration >> 32))
                            .BE32(static_cast<uint32_t>(duration)).Zeros(80).str());
}
// Width and height go into the 16.16 fixed-point fields at body offsets 76 and 80, with a zero
// fraction. The stts table has one entry of `frames` samples, each `delta` long. With 12800 and
// 512 the rate is 12800 / 512 = 25 frames/sec, and 75 × 512 / 12800 = 3 s.
std::string VideoTrack(uint16_t width, uint16_t height, uint32_t frames, uint32_t scale, uint32_t delta) {
    const std::string tkhd = Atom("tkhd", Bytes().Zeros(76).BE16(width).Zeros(2).BE16(height).Zeros(2).str());
    const std::string mdhd = Atom("mdhd", Bytes().Zeros(12).BE32(scale).BE32(frames * delta).Zeros(4).str());
    const std::string hdlr = Atom("hdlr", Bytes().Zeros(8).Text("vide").Zeros(12).str());
    const std::string stts = Atom("stts", Bytes().Zeros(4).BE32(1).BE32(frames).BE32(delta).str());
    // Nesting is trak > mdia > minf > stbl, with tkhd first in trak and mdhd and hdlr ahead of
    // minf in mdia.
    return Atom("trak", tkhd + Atom("mdia", mdhd + hdlr + Atom("minf", Atom("stbl", stts))));
}
// Major brand, a zero minor version and one compatible brand make a 20-byte atom. That 20 is the
// first term of the cut length in the broken-structure cases.
const std::string kFtypQt = Atom("ftyp", Bytes().Text("qt  ").Zeros(4).Text("qt  ").str());

TEST(QuickTimeAtoms, WalkIntoTheMovie) {
    // The movie header says 1800 / 600 = 3 s, and the track says 25 frames/sec at 320x240,
    // matching the expected summaries.
    const std::string movie = Atom("moov", MovieHeader(600, 1800) + VideoTrack(320, 240, 75, 12800, 512));
    // The text is preceded by its 16-bit length (5, the length of "Title") and a 16-bit zero.
    const std::string title = Atom("udta", Atom("\xa9nam", Bytes().BE16(5).BE16(0).Text("Title").str()));
    // An mdat of size 0 runs to the end of the file.
    const std::string mdatToEnd = Bytes().BE32(0).Text("mdat").Fill(100, 1).str();
    // Size 1: the 64-bit size follows the type.
    const std::string wide = Bytes().BE32(1).Text("mdat").BE32(0).BE32(116).Fill(100, 1).str();
    // Ten minutes at 90,000 per second: duration x 100 no longer fits 32 bits.
    const std::string tenMinutes = Atom("moov", MovieHeader(90000, 90000u * 600));
    // Eight days in milliseconds is 691,200,000, which the summary shows as 192 hours.
    const std::string eightDays = Atom("moov", MovieHeaderV1(1000, uint64_t{1000} * 3600 * 24 * 8));
    // The wide mdat's 64-bit size, 116, is 8 bytes of size and type plus 8 bytes of wide size plus
    // the 100-byte body.
    const Case cases[] = {
        {"ftyp, then moov", kFtypQt + movie + title, kQuickTime, true, 3,
         "320x240, 0:00:03.00, Single Byte, 25.00 frames/sec"},
        {"mdat of size 0 as the last atom", kFtypQt + movie + mdatToEnd, kQuickTime, true, 3, nullptr},
        {"mdat with a 64-bit size before moov", kFtypQt + wide + movie, kQuickTime, true, 3,
         "320x240, 0:00:03.00, Single Byte, 25.00 frames/sec"},
        {"ten minutes at a 90 kHz time scale", kFtypQt + tenMinutes, kQuickTime, true, 3,
         "0:10:00.00, Single Byte"},
        {"version-1 movie header", kFtypQt + eightDays, kQuickTime, true, 3, "192:00:00.00, Single Byte"},
        {"the same movie as an MP4", Atom("ftyp", std::string("isom\0\0\0\0isom", 12)) + movie, kMp4, true, 3,
         "320x240, 0:00:03.00, 25.00 frames/sec"},
    };
    for (const Case &c : cases) Check(c);
    // The title from udta is read back separately through Text(1), since Case compares only the
    // format, accuracy and summary.
    ScanFixture scan(kFtypQt + movie + title);
    ASSERT_TRUE(scan.Propose(kQuickTime));
    EXPECT_EQ(scan.Text(1), "Title");
}

TEST(QuickTimeAtoms, BrokenStructuresGiveAVerdict) {
    const std::string movie = Atom("moov", MovieHeader(600, 1800) + VideoTrack(320, 240, 75, 12800, 512));
    // 100,000 atoms of 8 bytes put 800,000 bytes between ftyp and moov. The expected summary holds
    // none of the movie's size or time.
    std::string emptyAtoms = kFtypQt;
    for (int i = 0; i < 100000; ++i) emptyAtoms += Atom("free", "");
    emptyAtoms += movie;
    // A track that claims more than the movie that holds it.
    std::string nested = Atom("moov", MovieHeader(600, 1800) + Atom("trak", std::string(40, 'x')));
    // Offset 8 + 108 skips the moov header and the whole mvhd to reach the trak's size field. That
    // field is rewritten from 48 (8 + 40) to 0x1000 = 4096, past the end of moov and of the file.
    nested.replace(8 + 108, 4, "\x00\x00\x10\x00", 4);
    // The cut keeps ftyp (20), the moov header (8), the full mvhd (108) and 50 bytes of the trak,
    // so the duration survives but the picture size does not. A size of 4 or 5 is smaller than an
    // atom header.
    const Case cases[] = {
        {"cut inside moov", (kFtypQt + movie).substr(0, 20 + 8 + 108 + 50), kQuickTime, true, 3,
         "0:00:03.00, Single Byte"},
        {"an atom of size 4 stops the walk", kFtypQt + Bytes().BE32(4).Text("junk").str() + movie, kQuickTime, true, 2,
         "Single Byte"},
        {"a first atom of size 5", Bytes().BE32(5).Text("moov").Zeros(40).str(), kQuickTime, false, 0, nullptr},
        {"100,000 empty atoms", emptyAtoms, kQuickTime, true, 3, "Single Byte"},
        {"a track larger than its movie", kFtypQt + nested, kQuickTime, true, 3, "0:00:03.00, Single Byte"},
        {"a free atom of size 0 is the rest of the file", kFtypQt + Bytes().BE32(0).Text("free").str(), kQuickTime,
         true, 3, nullptr},
    };
    for (const Case &c : cases) Check(c);
}

TEST(QuickTimeAtoms, QuickTimeImage) {
    // The first case declares a size of 86 over 100 bytes of zeros. The second has no zero byte
    // where a size and type would be.
    const Case cases[] = {
        {"an idsc atom", Bytes().BE32(86).Text("idsc").Zeros(100).str(), 997, true, 2, nullptr},
        {"no zero byte in the first size and type", std::string(100, 'A'), 997, false, 0, nullptr},
    };
    for (const Case &c : cases) Check(c);
}

// ---- MPEG video ---------------------------------------------------------------------

// A sequence header: 12-bit width and height, aspect code 1, the rate code.
Bytes Sequence(uint16_t width, uint16_t height, uint8_t rateCode) {
    // Width and height are 12 bits each, packed into three bytes. For 352x288 (0x160, 0x120) that
    // is 0x16, 0x01, 0x20. The rate code shares a byte with aspect code 1, so it must stay below
    // 16. Codes 3 and 4 come out as 25.00 and 29.97 frames/sec in the expected summaries.
    return Bytes().BE32(0x1B3).U8(width >> 4).U8(static_cast<uint8_t>((width & 15) << 4 | height >> 8))
        .U8(height & 0xFF).U8(static_cast<uint8_t>(0x10 | rateCode)).BE32(0xFFFFE018);
}
// An MPEG-2 pack header (no stuffing) with an arbitrary clock reference.
Bytes &Pack(Bytes &b) {
    // Start code plus ten bytes makes 14 bytes per pack header, a size the DVD padding arithmetic
    // depends on.
    return b.BE32(0x1BA).U8(0x44).U8(0).U8(4).U8(0).U8(4).U8(1).U8(1).U8(0x89).U8(0xC3).U8(0xF8);
}
// A 33-bit time stamp in the five bytes of a packet header.
Bytes &Stamp(Bytes &b, uint64_t pts) {
    // The 33-bit stamp is split into 3, 15 and 15 bits, with marker bits set by the `| 1` terms.
    // The `& 0x0E` and the byte casts drop everything above bit 32. For 90000 the bytes are 0x21,
    // 0x00, 0x05, 0xBF, 0x21.
    return b.U8(static_cast<uint8_t>(0x21 | (pts >> 29 & 0x0E))).U8(static_cast<uint8_t>(pts >> 22))
        .U8(static_cast<uint8_t>(pts >> 14 | 1)).U8(static_cast<uint8_t>(pts >> 7)).U8(static_cast<uint8_t>(pts << 1 | 1));
}
// An MPEG-2 video packet with a time stamp and `payload` bytes.
Bytes &VideoPacket(Bytes &b, uint64_t pts, const std::string &payload) {
    // The length counts the three flag and header-length bytes and the five stamp bytes ahead of
    // the payload. 0x80 in the second flag byte says a stamp alone follows, and 5 is its size.
    b.BE32(0x1E0).BE16(static_cast<uint16_t>(8 + payload.size())).U8(0x80).U8(0x80).U8(5);
    return Stamp(b, pts).Text(payload);
}
// A padding packet takes 6 bytes plus `length`.
Bytes &Padding(Bytes &b, uint16_t length) { return b.BE32(0x1BE).BE16(length).Fill(length, 0xFF); }

// A program stream of `seconds` whose video stamps run from `first`.
std::string ProgramStream(uint64_t first, uint64_t seconds) {
    // The first video packet carries the sequence header and a group-of-pictures start code
    // (0x1B8). 4000 bytes of padding separate it from the last packet. The stream ends with the
    // program end code 0x1B9.
    Bytes b;
    Pack(b);
    VideoPacket(b, first, Sequence(720, 576, 3).BE32(0x1B8).Zeros(8).str());
    Pack(b);
    Padding(b, 4000);
    Pack(b);
    // 3600 ticks of the 90 kHz clock is one frame at 25 frames/sec. When `first` is within 90000
    // of 2^33, this stamp wraps, and the expected play time must still be the full length.
    VideoPacket(b, first + seconds * 90000 - 3600, std::string(16, '\x55'));  // the last frame at 25 frames/s
    return b.BE32(0x1B9).str();
}

// Builds four packs of exactly 2048 bytes each; only the first carries a video packet. With
// navigation the first pack also holds a 980-byte 0x1BF packet, and the case expects the format to
// be refined to kDvd.
std::string DvdPacks(bool navigation) {
    Bytes b;
    for (int pack = 0; pack < 4; ++pack) {
        Pack(b);
        if (navigation && pack == 0) b.BE32(0x1BF).BE16(980).Zeros(980);
        if (pack == 0) VideoPacket(b, 90000, Sequence(720, 576, 3).str());
        // Pads to the next 2048 boundary, less the padding packet's own 6 bytes. Pack 0 without
        // navigation holds 14 + 26 = 40 bytes, so rest = 2048 − 40 − 6 = 2002. With navigation it
        // is 1016, and later packs get 2028.
        const auto rest = static_cast<uint16_t>(2048 * (pack + 1) - b.size() - 6);
        Padding(b, rest);
    }
    return b.str();
}

TEST(MpegVideo, SequenceHeadersAndEndMarks) {
    const std::string video = Sequence(352, 288, 3).BE32(0x1B8).Zeros(8).str();
    const std::string bare = Sequence(352, 288, 4).Zeros(100).str();
    // An MPEG-2 sequence extension: main profile, 4:2:0, frame rate 25 x (0 + 1) / (4 + 1).
    const std::string fiveFrames = Sequence(64, 48, 3).BE32(0x1B5).U8(0x14).U8(0x8A).U8(0x00).U8(0x01).U8(0x00)
        .U8(0x04).BE32(0x1B8).Zeros(8).str();
    // Accuracy is 3 when a group-of-pictures start or a sequence end code follows the header, and
    // 2 with neither. Rate codes 0 and 15 and a zero size are rejected outright. Format 247 is
    // proposed with the same bytes as the end-code case.
    const Case cases[] = {
        {"a sequence header and a group of pictures", video, kMpeg, true, 3, "352x288, 25.00 frames/sec"},
        {"a stream ending with the sequence end code", bare + std::string("\0\0\x01\xb7", 4), kMpeg, true, 3,
         "352x288, 29.97 frames/sec"},
        {"neither", bare, kMpeg, true, 2, "352x288, 29.97 frames/sec"},
        {"a frame rate extension", fiveFrames, kMpeg, true, 3, "64x48, 5.00 frames/sec"},
        {"the forbidden frame rate code 0", Sequence(352, 288, 0).Zeros(100).str(), kMpeg, false, 0, nullptr},
        {"the reserved frame rate code 15", Sequence(352, 288, 15).Zeros(100).str(), kMpeg, false, 0, nullptr},
        {"a zero picture size", Sequence(0, 0, 3).Zeros(100).str(), kMpeg, false, 0, nullptr},
        {"Xing stream with its end mark", bare + std::string("\0\0\x01\xb7", 4), 247, true, 3, nullptr},
    };
    for (const Case &c : cases) Check(c);
}

TEST(MpegVideo, ProgramStreams) {
    Bytes onlyPacks;
    // 5000 pack headers come to 70,000 bytes with no packet, so the expected summary is empty.
    for (int i = 0; i < 5000; ++i) Pack(onlyPacks);
    // A braced list is evaluated left to right, so the onlyPacks case is copied before the last
    // case resets onlyPacks to a single pack.
    const Case cases[] = {
        {"twenty minutes", ProgramStream(90000, 1200), kMpeg, true, 3, "720x576, 25.00 frames/sec, 0:20:00.00"},
        {"a clock that wraps", ProgramStream((uint64_t{1} << 33) - 90000, 1200), kMpeg, true, 3,
         "720x576, 25.00 frames/sec, 0:20:00.00"},
        {"nothing but pack headers", onlyPacks, kMpeg, true, 3, ""},
        {"DVD packs with navigation packets", DvdPacks(true), kMpeg, true, 3, nullptr, kDvd},
        {"the same packs without them", DvdPacks(false), kMpeg, true, 3, nullptr},
        {"a pack followed by garbage", Pack(onlyPacks = Bytes()).Fill(100, 0x42).str(), kMpeg, true, 2, nullptr},
    };
    for (const Case &c : cases) Check(c);
}

// ---- Flash, Windows Media ---------------------------------------------------------

// The frame rectangle 0..11000 x 0..8000 twips (550 x 400) in 15-bit fields,
// 12 frames per second, 24 frames.
std::string SwfBody() {
    // The rate is written as 12 << 8 and read back as 12.00 frames/sec, and 24 frames at that rate
    // give the 2-second play time.
    return Bytes().U8(0x78).U8(0x00).U8(0x05).U8(0x5F).U8(0x00).U8(0x00).U8(0x0F).U8(0xA0).U8(0x00).LE16(12 << 8)
        .LE16(24).Zeros(40).str();
}
// The body as one stored deflate block behind a zlib header.
std::string Stored(const std::string &body) {
    // The length is cast to 16 bits, so the body must stay under 65,536 bytes. NLEN is the ones'
    // complement of LEN, as a stored deflate block requires.
    const auto n = static_cast<uint16_t>(body.size());
    return Bytes().U8(0x78).U8(0x01).U8(0x01).LE16(n).LE16(static_cast<uint16_t>(~n)).Text(body).str();
}

TEST(FlashAndWindowsMedia, Headers) {
    const std::string body = SwfBody();
    const Case cases[] = {
        {"uncompressed", Bytes().Text("FWS").U8(6).LE32(8 + 51).Text(body).str(), kFlash, true, 3,
         "Format v6.00, uncompressed, 550x400, 12.00 frames/sec, 24 frames, 0:00:02.00"},
        {"zlib-compressed", Bytes().Text("CWS").U8(10).LE32(8 + 51).Text(Stored(body)).str(), kFlash, true, 3,
         "Format v10.00, ZLIB, 550x400, 12.00 frames/sec, 24 frames, 0:00:02.00"},
        {"compressed, but not by zlib", Bytes().Text("CWS").U8(10).LE32(100).Fill(60, 0x5D).str(), kFlash, true, 2,
         "Format v10.00, ZLIB"},
        {"version 0", Bytes().Text("FWS").U8(0).LE32(59).Text(body).str(), kFlash, false, 0, nullptr},
    };
    for (const Case &c : cases) Check(c);
}

TEST(FlashAndWindowsMedia, AsfHeaderObjects) {
    // Turns each pair of hex digits into one byte, in the order written. A trailing odd digit is
    // ignored by the `i + 1` bound.
    auto guid = [](std::string_view hex) {
        Bytes b;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) b.U8(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
        return b.str();
    };
    const std::string header = guid("3026B2758E66CF11A6D900AA0062CE6C");
    const std::string fileProps = guid("A1DCAB8C47A9CF118EE400C00C205365");
    const std::string streamProps = guid("9107DCB7B7A9CF118EE600C00C205365");
    const std::string video = guid("C0EF19BC4D5BCF11A8FD00805F5C442B");
    const std::string content = guid("3326B2758E66CF11A6D900AA0062CE6C");
    const std::string data = guid("3626B2758E66CF11A6D900AA0062CE6C");
    // File properties: play duration 3.5 s plus a preroll of 500 ms.
    const std::string fp = Bytes().Text(fileProps).LE32(104).Zeros(4).Zeros(40).LE32(40000000).Zeros(4).Zeros(8)
        .LE32(500).Zeros(4).Zeros(16).str();
    // Size 78 + 11: 16 GUID, 8 size, 16 stream type and 38 zero bytes make 78. The two 32-bit
    // dimensions and 3 trailing bytes add 11.
    const std::string sp = Bytes().Text(streamProps).LE32(78 + 11).Zeros(4).Text(video).Zeros(16 + 8 + 4 + 4 + 2 + 4)
        .LE32(640).LE32(480).Zeros(3).str();
    // The 10-byte title length covers "Film" in UTF-16 (8 bytes) plus its 2-byte terminator. 34 is
    // the fixed part: GUID, size and five 16-bit lengths.
    const std::string cd = Bytes().Text(content).LE32(34 + 10).Zeros(4).LE16(10).Zeros(8).Utf16LE("Film").Zeros(2).str();
    // File properties hold a play duration of 40,000,000 in 100-ns units (4 s), and the 500 ms
    // preroll is taken off it, giving the expected 0:00:03.50.
    const std::string objects = fp + sp + cd;
    // 30 is the header object's own fixed part: GUID, 64-bit size, object count 3 and two reserved
    // bytes. The data object's GUID follows the header objects directly.
    const std::string asf = Bytes().Text(header).LE32(static_cast<uint32_t>(30 + objects.size())).Zeros(4).LE32(3)
        .U8(1).U8(2).Text(objects).Text(data).Zeros(50).str();
    std::string broken = asf;
    // Index 30 + 16 is the low byte of the first child's size, just past its GUID. Its size
    // becomes 8, less than its own 24-byte header, and the case expects accuracy 2 with an empty
    // summary.
    broken[30 + 16] = 8;  // the file properties object claims 8 bytes
    const Case cases[] = {
        {"header objects and the data object", asf, kAsf, true, 3, "640x480, 0:00:03.50"},
        {"an object smaller than its own header", broken, kAsf, true, 2, ""},
    };
    for (const Case &c : cases) Check(c);
    ScanFixture scan(asf);
    ASSERT_TRUE(scan.Propose(kAsf));
    EXPECT_EQ(scan.Text(1), "Film");
}

// ---- vector pictures and other movies --------------------------------------------

TEST(VectorPictures, PictGemAndOs2) {
    // The frame runs from (10, 20) to (110, 220), so the summaries report a width of 220 − 20 =
    // 200 and a height of 110 − 10 = 100.
    const std::string frame = Bytes().BE16(10).BE16(20).BE16(110).BE16(220).str();  // top, left, bottom, right
    // Version 2 starts after 512 bytes of header and a zero picture size, and is marked by the
    // version opcode 0x0011 with 0x02FF. Version 1 has no header and marks itself with the two
    // bytes 0x11 0x01.
    const std::string v2 = Bytes().Zeros(512).BE16(0).Text(frame).Text("\x00\x11\x02\xff\x0c\x00", 6).Zeros(40).str();
    const std::string v1 = Bytes().BE16(0).Text(frame).Text("\x11\x01", 2).Zeros(40).str();
    // GEM versions are read as hundredths: 101 becomes v1.01 and 310 becomes v3.10, and version 0
    // is rejected. The OS/2 case gains accuracy 3 only when the text after the three zero bytes is
    // present.
    const Case cases[] = {
        {"PICT 2 behind the 512-byte header", v2, kPict, true, 3, "200x100, Format v2.00"},
        {"PICT 1 without the header", v1, kPict, true, 3, "200x100, 1 bit color, Format v1.00"},
        {"no version opcode", std::string(600, '\0'), kPict, false, 0, nullptr},
        {"GEM metafile (Intel)", Bytes().LE16(0xFFFF).LE16(24).LE16(101).Zeros(40).str(), 2281, true, 2,
         "Format v1.01"},
        {"GEM metafile (Motorola)", Bytes().BE16(0xFFFF).BE16(24).BE16(310).Zeros(40).str(), 2280, true, 2,
         "Format v3.10"},
        {"GEM metafile of version 0", Bytes().LE16(0xFFFF).LE16(24).LE16(0).Zeros(40).str(), 87, false, 0, nullptr},
        {"OS/2 metafile with its end mark", Bytes().Fill(100, 0x41).Zeros(3).Text("00000001").str(), 869, true, 3,
         nullptr},
        {"OS/2 metafile without it", std::string(100, 'A'), 869, true, 2, nullptr},
        // 25 frames a second as a little-endian double at 48.
        {"NuppelVideo", Bytes().Text("NuppelVideo").PadTo(12).Text("0.07").PadTo(20).LE32(480).LE32(360).PadTo(48)
             .LE32(0).LE32(0x40390000).Zeros(20).str(), 3197, true, 2, "480x360, 25.00 frames/sec"},
        {"GameCube movie", Bytes().Text("THP").PadTo(70).BE16(33367).PadTo(124).BE16(512).BE16(448).PadTo(194)
             .BE16(32000).Zeros(10).str(), 3196, true, 2, "512x448, 0.29 frames/sec, 32000 Hz"},
    };
    for (const Case &c : cases) Check(c);
}

TEST(VectorPictures, PictFromNetpbm) {
    if (!HaveProgram("ppmtopict")) GTEST_SKIP() << "ppmtopict (netpbm) is not installed";
    TempDir dir;
    // 9 × 5 = 45 pixels, which is why the loop writes 45 red triples.
    std::string ppm = "P3\n9 5\n255\n";  // ppmtopict wants at least 8 columns
    for (int i = 0; i < 45; ++i) ppm += "255 0 0\n";
    const std::string in = dir.Write("red.ppm", ppm), out = dir / "red.pict";
    // The paths are wrapped in single quotes for the shell, and the converter's output is
    // redirected into the .pict file.
    ASSERT_EQ(std::system(("ppmtopict '" + in + "' > '" + out + "' 2>/dev/null").c_str()), 0);
    ScanFixture scan(ReadFile(out));
    ASSERT_TRUE(scan.Propose(kPict));
    EXPECT_EQ(scan.rec().nAccuracy, 3);
    EXPECT_EQ(scan.Summary(), "9x5, Format v2.00");
}

// ---- movies FFmpeg writes --------------------------------------------------------

struct Made {
    // The file name in the temp directory, whose extension picks the container wherever the
    // options give no `-f`.
    const char *name;
    const char *options;   // between the inputs and the output
    int32_t format;        // as the pattern stage proposes it
    int32_t identified;    // after the interpreter
    const char *prefix;    // the start of the summary
    bool timeAsFfprobe;    // the play time equals ffprobe's, to the hundredth
};

// ffprobe's play time in hundredths of a second (rounded down), or -1.
int64_t FfprobeHundredths(const std::string &path) {
    // `csv=p=0` makes ffprobe print the bare number of seconds with no key or section name.
    const std::string command = "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'";
    FILE *pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    double seconds = -1;
    if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1;
    ::pclose(pipe);
    // The 1e-6 keeps a duration such as 2.000000 from flooring to 199 through rounding error.
    // Anything fscanf cannot parse as a number gives -1.
    return seconds < 0 ? -1 : static_cast<int64_t>(std::floor(seconds * 100 + 1e-6));
}

TEST(FfmpegMovies, SizeRateAndPlayTime) {
    if (!HaveProgram("ffmpeg") || !HaveProgram("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    // Two generated inputs: a 320x240 test pattern at 25 frames/sec and a 44,100 Hz sine tone. `-t
    // 2` comes after them, so it limits the output to 2 seconds.
    const char *video = "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=sample_rate=44100 -t 2";
    const Made made[] = {
        {"h264.mov", "-c:v libx264 -preset ultrafast -c:a aac -metadata title=Clip", kQuickTime, kQuickTime,
         "320x240, 0:00:02.00, Single Byte, 25.00 frames/sec", true},
        {"mpeg4.mp4", "-c:v mpeg4 -c:a aac -metadata title=Clip", kMp4, kMp4, "320x240, 0:00:02.00, 25.00 frames/sec",
         true},
        {"mpeg1.mpg", "-c:v mpeg1video -c:a mp2 -f mpeg", kMpeg, kMpeg, "320x240, 25.00 frames/sec", false},
        {"mpeg2.m2v", "-an -c:v mpeg2video -f mpeg2video", kMpeg, kMpeg, "320x240, 25.00 frames/sec", false},
        {"dvd.vob", "-target pal-dvd -s 352x288", kMpeg, kDvd, "352x288, 25.00 frames/sec", false},
        {"clip.wmv", "-c:v wmv2 -c:a wmav2", kAsf, kAsf, "320x240, 44100 Hz", false},
        {"clip.swf", "-an -c:v flv1 -f swf", kFlash, kFlash, "Format v", false},
    };
    for (const Made &m : made) {
        const std::string path = dir / m.name;
        // `-y` overwrites an existing file and `-nostdin` keeps ffmpeg from reading the terminal.
        // `-v error` keeps its output quiet except for errors.
        const std::string command = std::string("ffmpeg -v error -nostdin -y ") + video + " " + m.options + " '" + path + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        ScanFixture scan(ReadFile(path));
        ASSERT_TRUE(scan.Propose(m.format)) << m.name;
        EXPECT_EQ(scan.rec().nFormat, m.identified) << m.name;
        EXPECT_EQ(scan.rec().nAccuracy, 3) << m.name;
        const std::string summary = scan.Summary();
        // `rfind(prefix, 0)` only finds a match starting at position 0, so comparing with 0 is a
        // starts-with test.
        EXPECT_EQ(summary.rfind(m.prefix, 0), 0u) << m.name << ": " << summary;
        if (m.timeAsFfprobe) {
            // Only the .mov and .mp4 entries set timeAsFfprobe, and they are also the only ones
            // given `-metadata title=Clip`.
            EXPECT_EQ(scan.Number(12), FfprobeHundredths(path)) << m.name;
            EXPECT_EQ(scan.Text(1), "Clip") << m.name;
        }
    }
}

TEST(FfmpegMovies, CorpusFilesKeepTheirFormats) {
    const struct {
        const char *path;
        int32_t format, identified;
    } files[] = {
        {"made/ffmpeg/test_mpeg2.vob", kMpeg, kDvd},
        {"made/ffmpeg/test_mpeg1.mpg", kMpeg, kMpeg},
        {"made/ffmpeg/test_qtrle.mov", kQuickTime, kQuickTime},
        {"fetched/exiftool/QuickTime.mov", kQuickTime, kQuickTime},
        {"fetched/tika/testWMV.wmv", kAsf, kAsf},
        {"fetched/tika/testPICT.pct", kPict, kPict},
    };
    for (const auto &f : files) {
        const std::string bytes = CorpusFile(f.path);
        // An empty result is skipped, so the test passes without the corpus files. Each file
        // present must be proposed, identified and rated accuracy 3.
        if (bytes.empty()) continue;
        ScanFixture scan(bytes);
        ASSERT_TRUE(scan.Propose(f.format)) << f.path;
        EXPECT_EQ(scan.rec().nFormat, f.identified) << f.path;
        EXPECT_EQ(scan.rec().nAccuracy, 3) << f.path;
    }
}

}  // namespace
