// Chunk-structured files (RIFF, RIFX, IFF, Standard MIDI): the format the
// walk derives, its verdict and the metadata of the chunks it knows. Real
// files come from their producers at test time (sox, ffmpeg, abc2midi,
// djvulibre) and from the shared corpus; built fixtures show the structures
// that decide a value or could mislead the walk (sizes near 4 GiB, sizes past
// the end, byte orders, empty and odd-sized chunks, truncation).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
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
using zv::test::TempDir;

namespace {

// Format numbers that Propose takes and that the record reports in nFormat. The tests compare them
// only as plain values, and a few cases below use bare numbers for formats that have no name here.
constexpr int32_t kWave = 166;
constexpr int32_t kRiff = 212;
constexpr int32_t kAvi = 234;
constexpr int32_t kMidi = 240;
constexpr int32_t kAnimatedCursor = 308;
constexpr int32_t kRiffMidi = 311;
constexpr int32_t kAiff = 323;
constexpr int32_t kAiffCompressed = 1693;
constexpr int32_t kRecycledAiff = 1721;
constexpr int32_t kDjvu = 1826;
constexpr int32_t kWaveMotorola = 2272;
constexpr int32_t kIff = 233;
constexpr int32_t kRifx = 3969;

// Converts the field-kind enums to the int that ScanFixture::Number and Text take and that a
// slot's nKind holds.
int K(NumberFieldKind kind) { return static_cast<int>(kind); }
int K(TextFieldKind kind) { return static_cast<int>(kind); }

// Joins each non-empty text slot as "kind:text" with '|' between them, in slot order, and skips
// empty slots. The MIDI track below gives "5:Piano|14:(c)X", and a record with no text gives "".
std::string Texts(const FileIdRecord &rec) {
    std::string all;
    for (const auto &f : rec.TextFields) {
        if (f.szText[0] == '\0') continue;
        if (!all.empty()) all += '|';
        all += std::to_string(f.nKind) + ":" + f.szText;
    }
    return all;
}

// Treats a number slot with kind 0 as unused, so true means the proposal filled at least one
// number.
bool AnyNumber(const FileIdRecord &rec) {
    for (const auto &f : rec.NumberFields)
        if (f.nKind != 0) return true;
    return false;
}

// One proposal's result: whether it was accepted, plus the format and accuracy the record holds
// afterwards.
struct Outcome {
    bool accepted;
    int32_t format;
    int32_t accuracy;
};

// Proposes with metadata on and off: verdict, format and accuracy must agree,
// and without metadata no slot is filled.
Outcome ProposeBothWays(const std::string &bytes, int32_t format, ScanFixture &on) {
    // This second fixture gets 0 as its second argument, and it is the run checked below to leave
    // every text and number slot empty.
    ScanFixture off(bytes, 0);
    // Braced initialization runs left to right, so Propose finishes before nFormat and nAccuracy
    // are read from the record.
    const Outcome a{on.Propose(format), on.rec().nFormat, on.rec().nAccuracy};
    const Outcome b{off.Propose(format), off.rec().nFormat, off.rec().nAccuracy};
    EXPECT_EQ(a.accepted, b.accepted);
    EXPECT_EQ(a.format, b.format);
    EXPECT_EQ(a.accuracy, b.accuracy);
    EXPECT_EQ(Texts(off.rec()), "");
    EXPECT_FALSE(AnyNumber(off.rec()));
    // Returns the metadata-on outcome; the caller keeps `on` so it can read the filled slots.
    return a;
}

// ---- building chunk files ----------------------------------------------------

std::string Chunk(std::string_view id, const std::string &data, bool bigEndian = false, bool pad = true) {
    // Writes the four-character id, then the data length, then the data. If `pad` is set and the
    // length is odd, one zero byte follows that the size does not count. Chunk("INAM", "Odd") is
    // 12 bytes with size 3; with pad off it is 11 bytes.
    Bytes b;
    b.Text(id);
    if (bigEndian) b.BE32(static_cast<uint32_t>(data.size()));
    else b.LE32(static_cast<uint32_t>(data.size()));
    b.Text(data);
    if (pad && data.size() % 2 != 0) b.U8(0);
    return b.str();
}

// Any container other than "RIFF" (FORM, RIFX) gets a big-endian size. The size counts the form
// type plus the body, so Riff("BMUS", "", "FORM") is 12 bytes with size 4.
std::string Riff(std::string_view formType, const std::string &body, std::string_view container = "RIFF") {
    const bool big = container != "RIFF";
    Bytes b;
    b.Text(container);
    if (big) b.BE32(static_cast<uint32_t>(body.size() + 4));
    else b.LE32(static_cast<uint32_t>(body.size() + 4));
    return b.Text(formType).Text(body).str();
}

// Builds the 16-byte PCM format body: tag, channels, rate, byte rate, block align, bits. For 2
// channels of 16 bits, align = 2*16/8 = 4 and the byte rate at 44100 Hz is 176400.
std::string PcmFormat(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, bool big = false) {
    Bytes b;
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    if (big) b.BE16(tag).BE16(channels).BE32(rate).BE32(rate * align).BE16(align).BE16(bits);
    else b.LE16(tag).LE16(channels).LE32(rate).LE32(rate * align).LE16(align).LE16(bits);
    return b.str();
}

// Stereo 16-bit 44100 Hz PCM followed by dataBytes zero bytes. The play time is dataBytes / 176400
// seconds.
std::string Wave(uint32_t dataBytes) {
    return Riff("WAVE", Chunk("fmt ", PcmFormat(1, 2, 44100, 16)) + Chunk("data", std::string(dataBytes, '\0')));
}

// An 80-bit IEEE extended number holding a whole rate.
std::string Extended(uint32_t rate) {
    // Starts with the rate in the top 32 bits of the mantissa and an exponent of bias plus 31,
    // which together equal the rate. Each left shift halves the scale, and the matching decrement
    // undoes it. For 22050 (highest set bit 14), 17 shifts give exponent 16397 and an upper
    // mantissa word of 0xAC440000. The rate must be nonzero, because the loop ends only when a set
    // bit reaches bit 63.
    int exponent = 16383 + 31;
    uint64_t mantissa = uint64_t{rate} << 32;
    while ((mantissa & (uint64_t{1} << 63)) == 0) {
        mantissa <<= 1;
        --exponent;
    }
    return Bytes().BE16(static_cast<uint16_t>(exponent)).BE32(static_cast<uint32_t>(mantissa >> 32))
        .BE32(static_cast<uint32_t>(mantissa)).str();
}

// The COMM body is channels (2 bytes), frames (4), bits (2) and the 10-byte rate, 18 bytes in all,
// so it is never padded. 22050 frames at 22050 Hz is 1 s, which the AIFF test expects as
// TimeLength 100.
std::string AiffCommon(uint16_t channels, uint32_t frames, uint16_t bits, uint32_t rate) {
    return Chunk("COMM", Bytes().BE16(channels).BE32(frames).BE16(bits).Text(Extended(rate)).str(), true);
}

// ---- the walk on built files ---------------------------------------------------

TEST(ChunkWalk, WaveGivesItsSoundAndPlayTime) {
    // 176400 data bytes at 176400 bytes a second is exactly one second, so TimeLength is 100
    // hundredths.
    const std::string wav = Wave(176400);
    ScanFixture scan(wav);
    const Outcome o = ProposeBothWays(wav, kWave, scan);
    ASSERT_TRUE(o.accepted);
    EXPECT_EQ(o.format, kWave);
    EXPECT_EQ(o.accuracy, 3);
    EXPECT_EQ(scan.Number(K(NumberFieldKind::SoundChannels)), 2);
    EXPECT_EQ(scan.Number(K(NumberFieldKind::SamplingRate)), 44100);
    EXPECT_EQ(scan.Number(K(NumberFieldKind::SoundBits)), 16);
    EXPECT_EQ(scan.Number(K(NumberFieldKind::SoundCompression)), 1);
    EXPECT_EQ(scan.Number(K(NumberFieldKind::TimeLength)), 100);
    EXPECT_EQ(scan.Number(K(NumberFieldKind::CharacterSet)), 8);
}

// The outer container's size decides the byte order or refuses the file.
TEST(ChunkWalk, ContainerSizeInEitherByteOrder) {
    // Wave(1000) is 12 + 24 + 1008 = 1044 bytes, with size 1036. This rewrites that same value at
    // offset 4 in big-endian order, and the file must still be accepted.
    std::string swapped = Wave(1000);
    Bytes fix;
    fix.Text(swapped);
    fix.PutBE32At(4, static_cast<uint32_t>(swapped.size() - 8));
    ScanFixture a(fix.str());
    EXPECT_TRUE(a.Propose(kWave));
    EXPECT_EQ(a.rec().nFormat, kWave);

    struct Case {
        const char *name;
        uint32_t size;
    };
    // Both sizes exceed the file in either byte order. 5000 written little-endian reads big-endian
    // as 0x88130000.
    for (const Case c : {Case{"larger than the file", 5000}, Case{"all ones", 0xFFFFFFFF}}) {
        Bytes bad;
        bad.Text(swapped);
        bad.PutLE32At(4, c.size);
        ScanFixture s(bad.str());
        EXPECT_FALSE(s.Propose(kWave)) << c.name;
        // Refused, no field of it stays.
        EXPECT_FALSE(AnyNumber(s.rec())) << c.name;
    }
}

TEST(ChunkWalk, RifxReadsEveryValueBigEndian) {
    const std::string body = Chunk("fmt ", PcmFormat(1, 1, 8000, 8, true), true) +
                             Chunk("data", std::string(800, '\x80'), true);
    // Every size and format field is big-endian. 800 bytes of mono 8-bit audio at 8000 Hz is 0.1
    // s, which gives TimeLength 10. The proposal is kRifx, but the record must report
    // kWaveMotorola.
    const std::string rifx = Riff("WAVE", body, "RIFX");
    ScanFixture scan(rifx);
    ASSERT_TRUE(ProposeBothWays(rifx, kRifx, scan).accepted);
    EXPECT_EQ(scan.rec().nFormat, kWaveMotorola);
    EXPECT_EQ(scan.Number(K(NumberFieldKind::SoundChannels)), 1);
    EXPECT_EQ(scan.Number(K(NumberFieldKind::SamplingRate)), 8000);
    EXPECT_EQ(scan.Number(K(NumberFieldKind::TimeLength)), 10);
}

// The first chunk of an AIFF form tells Audio IFF from the loop exports
// that share its form type; comments and names may come first.
TEST(ChunkWalk, AiffByItsFirstChunk) {
    // A COMM chunk that follows a comment chunk still gives Audio IFF. When an instrument chunk
    // comes first, the form is reported as kRecycledAiff.
    const std::string comm = AiffCommon(2, 22050, 16, 22050);
    struct Case {
        const char *name;
        std::string body;
        int32_t format;
    };
    const Case cases[] = {
        {"COMM first", comm + Chunk("SSND", std::string(16, '\0'), true), kAiff},
        {"a comment chunk first", Chunk("COMT", std::string(10, '\0'), true) + comm, kAiff},
        {"an instrument chunk first", Chunk("INST", std::string(20, '\0'), true) + comm, kRecycledAiff},
    };
    for (const Case &c : cases) {
        const std::string aiff = Riff("AIFF", c.body, "FORM");
        ScanFixture scan(aiff);
        const Outcome o = ProposeBothWays(aiff, kAiff, scan);
        ASSERT_TRUE(o.accepted) << c.name;
        EXPECT_EQ(o.format, c.format) << c.name;
        EXPECT_EQ(o.accuracy, 3) << c.name;
        // Only plain Audio IFF cases have their sound values checked. The other cases are checked
        // only for format and accuracy.
        if (c.format != kAiff) continue;
        EXPECT_EQ(scan.Number(K(NumberFieldKind::SoundChannels)), 2) << c.name;
        EXPECT_EQ(scan.Number(K(NumberFieldKind::SoundBits)), 16) << c.name;
        EXPECT_EQ(scan.Number(K(NumberFieldKind::SamplingRate)), 22050) << c.name;
        EXPECT_EQ(scan.Number(K(NumberFieldKind::TimeLength)), 100) << c.name;
    }
}

TEST(ChunkWalk, FormTypesNameTheFormat) {
    struct Case {
        std::string bytes;
        int32_t proposed;
        int32_t format;
        int32_t accuracy;
    };
    // The proposed format differs from the reported one in most cases, so the form type alone
    // picks the result. The "AT&T" case puts four bytes before the FORM, and the walk must still
    // find it.
    const Case cases[] = {
        {Riff("BM44", Chunk("INFO", "xx", true), "FORM"), kIff, kDjvu, 3},
        {Riff("BMUS", "", "FORM"), kIff, 3942, 3},
        {Riff("LWOX", "", "FORM"), kIff, 845, 3},        // any fourth character
        {Riff("cdrB", "", "RIFX"), kRifx, 2597, 3},      // Corel Draw, Motorola order
        {Riff("ACON", "", "RIFX"), kRifx, 2262, 3},
        {Riff("PAL ", "", "RIFF"), kRiff, kRiff, 2},     // the palette form type counts only after RIFX
        {Riff("QQQQ", Chunk("JUNK", "abcd"), "RIFF"), kRiff, kRiff, 2},  // unknown: generic RIFF as proposed
        {Riff("ILBM", Chunk("CRNG", "abcd", true), "FORM"), 6, 3971, 3},  // a colour range: Deluxe Paint
        {Bytes().Text("AT&T").Text(Riff("DJVU", Chunk("INFO", "0123456789", true), "FORM")).str(), kDjvu,
         kDjvu, 3},
        // Containers inside a file that is already named keep its name: the
        // bitmap frames of an animation, the RIFF that continues a large AVI.
        {Riff("ANIM", Riff("ILBM", Chunk("BMHD", std::string(20, '\0'), true), "FORM"), "FORM"), kIff, 2325, 3},
        {Riff("AVI ", Chunk("LIST", "movi")) + Riff("AVIX", Chunk("LIST", "movi")), kAvi, kAvi, 3},
    };
    for (const Case &c : cases) {
        ScanFixture scan(c.bytes);
        const Outcome o = ProposeBothWays(c.bytes, c.proposed, scan);
        ASSERT_TRUE(o.accepted) << c.format;
        EXPECT_EQ(o.format, c.format);
        EXPECT_EQ(o.accuracy, c.accuracy) << c.format;
    }
    // No container and no known chunk: refused.
    ScanFixture none(std::string("JUNKJUNKJUNK"));
    EXPECT_FALSE(none.Propose(kRiff));
}

// Writes a six-byte header (format 1, the track count, division 96) and then exactly one MTrk
// chunk. `tracks` changes only the count written in the header.
std::string MidiFile(const std::string &trackData, uint16_t tracks = 1) {
    return Bytes().Text("MThd").BE32(6).BE16(1).BE16(tracks).BE16(96).Text("MTrk")
        .BE32(static_cast<uint32_t>(trackData.size())).Text(trackData).str();
}

TEST(ChunkWalk, MidiTrackCountAndTexts) {
    const std::string track = Bytes().U8(0).U8(0xFF).U8(3).U8(5).Text("Piano").U8(0).U8(0xFF).U8(2).U8(4)
                                  .Text("(c)X").U8(0).U8(0xFF).U8(0x2F).U8(0).str();
    const std::string mid = MidiFile(track, 1);
    ScanFixture scan(mid);
    const Outcome o = ProposeBothWays(mid, kMidi, scan);
    ASSERT_TRUE(o.accepted);
    EXPECT_EQ(o.format, kMidi);
    EXPECT_EQ(scan.Number(K(NumberFieldKind::SoundTracks)), 1);
    EXPECT_EQ(Texts(scan.rec()), "5:Piano|14:(c)X");

    // Inside RIFF RMID the same song is the RIFF MIDI format.
    const std::string rmid = Riff("RMID", Chunk("data", mid));
    ScanFixture wrapped(rmid);
    ASSERT_TRUE(ProposeBothWays(rmid, kRiffMidi, wrapped).accepted);
    EXPECT_EQ(wrapped.rec().nFormat, kRiffMidi);
    EXPECT_EQ(wrapped.rec().nAccuracy, 3);
    EXPECT_EQ(wrapped.Text(K(TextFieldKind::NameTo)), "Piano");

    // A meta text that claims to run past its track is cut at the track's end.
    const std::string cut = MidiFile(Bytes().U8(0).U8(0xFF).U8(3).U8(0x50).Text("AB").str()) + "MTrk";
    ScanFixture past(cut);
    ASSERT_TRUE(past.Propose(kMidi));
    EXPECT_EQ(past.Text(K(TextFieldKind::NameTo)), "AB");
}

TEST(ChunkWalk, InfoTextsWithAndWithoutPadBytes) {
    for (const bool pad : {true, false}) {
        // With pad off, INAM takes 11 bytes, so IART starts at an odd offset. The LIST body is
        // then 29 bytes, and the outer Chunk pads it.
        const std::string info = Bytes().Text("INFO").Text(Chunk("INAM", "Odd", false, pad))
                                     .Text(Chunk("IART", "Artist", false, pad)).str();
        const std::string wav = Riff("WAVE", Chunk("LIST", info) + Chunk("fmt ", PcmFormat(1, 1, 8000, 8)));
        ScanFixture scan(wav);
        ASSERT_TRUE(ProposeBothWays(wav, kWave, scan).accepted) << pad;
        EXPECT_EQ(Texts(scan.rec()), "5:Odd|15:Artist") << pad;
        EXPECT_EQ(scan.Number(K(NumberFieldKind::SamplingRate)), 8000) << pad;
    }
}

// Sizes that would wrap a 32-bit position, lists larger than their
// container, empty chunks by the thousand: each walk ends with a verdict.
TEST(ChunkWalk, HostileSizesEndTheWalk) {
    // The empties string is 10000 chunks of 8 bytes each, 80000 bytes in all, placed before the
    // fmt chunk in one case.
    const std::string fmt = Chunk("fmt ", PcmFormat(1, 2, 44100, 16));
    std::string empties;
    for (int i = 0; i < 10000; ++i) empties += Chunk("JUNK", "");
    struct Case {
        const char *name;
        std::string bytes;
        bool accepted;
    };
    // Every case is expected to be accepted when proposed as generic RIFF, because the point is
    // that the walk stops. In the first case JUNK's data starts at 44, and 44 + 0xFFFFFFF0
    // truncated to 32 bits is 28, a position back inside the fmt chunk.
    const Case cases[] = {
        {"a chunk size near 4 GiB", Riff("WAVE", fmt + Bytes().Text("JUNK").LE32(0xFFFFFFF0).str() + fmt), true},
        {"a chunk size of 0xFFFFFFFF", Riff("WAVE", Bytes().Text("JUNK").LE32(0xFFFFFFFF).str() + fmt), true},
        {"a list larger than its container",
         Riff("AVI ", Bytes().Text("LIST").LE32(0x7FFFFFFF).Text("hdrl").str() + Chunk("avih", std::string(56, '\1'))),
         true},
        {"ten thousand empty chunks", Riff("WAVE", empties + fmt), true},
        {"zero bytes between chunks", Riff("WAVE", std::string(300, '\0') + fmt), true},
        {"a RIFF head alone", std::string("RIFF"), true},
    };
    for (const Case &c : cases) {
        ScanFixture scan(c.bytes);
        EXPECT_EQ(ProposeBothWays(c.bytes, kRiff, scan).accepted, c.accepted) << c.name;
    }
    // The chunk after ten thousand empty ones is still read.
    ScanFixture many(cases[3].bytes);
    ASSERT_TRUE(many.Propose(kWave));
    EXPECT_EQ(many.Number(K(NumberFieldKind::SamplingRate)), 44100);
}

// Video headers: a long video's play time does not wrap at 32 bits, and the
// frame rate comes from the frame duration.
TEST(ChunkWalk, AviHeaderGivesFrameSizeCountRateAndTime) {
    // The avih body is 56 bytes: microseconds per frame at 0, total frames at 16, width and height
    // at 32 and 36. The strf body is a 40-byte bitmap header with 24 bits and compression "MJPG".
    auto avi = [](uint32_t usPerFrame, uint32_t frames) {
        const std::string avih = Bytes().LE32(usPerFrame).Zeros(12).LE32(frames).Zeros(12).LE32(640).LE32(480)
                                     .Zeros(16).str();
        const std::string strf = Bytes().LE32(40).LE32(640).LE32(480).LE16(1).LE16(24).Text("MJPG").Zeros(20).str();
        const std::string strl = Bytes().Text("strl").Text(Chunk("strh", std::string(56, '\0')))
                                     .Text(Chunk("strf", strf)).str();
        const std::string hdrl = Bytes().Text("hdrl").Text(Chunk("avih", avih)).Text(Chunk("LIST", strl)).str();
        return Riff("AVI ", Chunk("LIST", hdrl) + Chunk("LIST", "movi") + Chunk("idx1", ""));
    };
    struct Case {
        uint32_t usPerFrame;
        uint32_t frames;
        int64_t hundredths;
        int64_t fps;
    };
    // 2.5 s at 25 frames a second; 10 hours at 25 frames a second.
    for (const Case c : {Case{40000, 62, 248, 2500}, Case{40000, 900000, 3600000, 2500}}) {
        const std::string bytes = avi(c.usPerFrame, c.frames);
        ScanFixture scan(bytes);
        ASSERT_TRUE(ProposeBothWays(bytes, kAvi, scan).accepted);
        EXPECT_EQ(scan.rec().nFormat, kAvi);
        EXPECT_EQ(scan.Number(K(NumberFieldKind::XDots)), 640);
        EXPECT_EQ(scan.Number(K(NumberFieldKind::YDots)), 480);
        EXPECT_EQ(scan.Number(K(NumberFieldKind::Frames)), c.frames);
        EXPECT_EQ(scan.Number(K(NumberFieldKind::TimeLength)), c.hundredths);
        EXPECT_EQ(scan.Number(K(NumberFieldKind::FramesPerSecond)), c.fps);
        EXPECT_EQ(scan.Number(K(NumberFieldKind::ColorBits)), 24);
        EXPECT_EQ(scan.Number(K(NumberFieldKind::ImageCompression)), 12);  // JPEG
    }
}

// An animated cursor's display rate counts sixtieths of a second per frame;
// real files may leave it 0 (each frame then has its own rate).
TEST(ChunkWalk, AnimatedCursorHeader) {
    // The anih body is nine dwords (36 bytes): its size, 10 frames, 10 steps, four zeros, the rate
    // in sixtieths, then flags 1.
    auto ani = [](uint32_t jiffies) {
        const std::string anih = Bytes().LE32(36).LE32(10).LE32(10).LE32(0).LE32(0).LE32(0).LE32(0).LE32(jiffies)
                                     .LE32(1).str();
        return Riff("ACON", Chunk("anih", anih) + Chunk("LIST", Bytes().Text("fram").Text(Chunk("icon", "ICON")).str()));
    };
    // A rate of 6 sixtieths is 0.1 s a frame, so 10 frames a second (1000 in hundredths), and 10
    // frames play 1 s (100).
    ScanFixture timed(ani(6));
    ASSERT_TRUE(ProposeBothWays(ani(6), kAnimatedCursor, timed).accepted);
    EXPECT_EQ(timed.rec().nFormat, kAnimatedCursor);
    EXPECT_EQ(timed.Number(K(NumberFieldKind::Frames)), 10);
    EXPECT_EQ(timed.Number(K(NumberFieldKind::FramesPerSecond)), 1000);
    EXPECT_EQ(timed.Number(K(NumberFieldKind::TimeLength)), 100);

    ScanFixture untimed(ani(0));
    ASSERT_TRUE(untimed.Propose(kAnimatedCursor));
    // With rate 0 no total time is derived, so TimeLength holds -1, while the frame count still
    // comes from the header.
    EXPECT_EQ(untimed.Number(K(NumberFieldKind::TimeLength)), -1);
    EXPECT_EQ(untimed.Number(K(NumberFieldKind::Frames)), 10);
}

TEST(ChunkWalk, DisplayAndPrmiTexts) {
    struct Case {
        const char *name;
        std::string chunk;
        std::string texts;
    };
    // A DISP body is a four-byte type followed by text, so "ab" cannot hold the type, and a
    // two-byte text is expected to give nothing. The PRMI chunk declares size 0, and a
    // length-prefixed author follows it.
    const Case cases[] = {
        {"a display text", Chunk("DISP", Bytes().LE32(1).Text("Shown name").U8(0).str()), "8:Shown name"},
        {"a display chunk shorter than its type", Chunk("DISP", "ab"), ""},
        {"a short display text", Chunk("DISP", Bytes().LE32(1).Text("ab").str()), ""},
        {"a PRMI author", Bytes().Text("PRMI").LE32(0).LE32(6).Text("Author").str(), "2:Author"},
    };
    for (const Case &c : cases) {
        const std::string wav = Riff("WAVE", c.chunk + Chunk("fmt ", PcmFormat(1, 1, 8000, 8)));
        ScanFixture scan(wav);
        ASSERT_TRUE(ProposeBothWays(wav, kWave, scan).accepted) << c.name;
        EXPECT_EQ(Texts(scan.rec()), c.texts) << c.name;
        // The walk goes on after the chunk, by the chunk's own length.
        EXPECT_EQ(scan.Number(K(NumberFieldKind::SamplingRate)), 8000) << c.name;
    }
}

// ---- real files ------------------------------------------------------------------

bool Have(const char *program) {
    // Looks the program up through the shell's `command -v`; a zero exit status means it was
    // found.
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Reads the whole file as bytes. A file that cannot be opened yields an empty string.
std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a producer in the folder; true when it succeeded.
bool Produce(const TempDir &dir, const std::string &command) {
    // Quotes the folder path and throws away the producer's output; only the exit status counts.
    const std::string line = "cd '" + dir.path().string() + "' && " + command + " >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

// One sox output: the options and file name to produce it, and the values the walk must report for
// the 0.5 s tone (50 hundredths).
struct SoxCase {
    const char *name;
    const char *options;
    const char *file;
    int32_t format;
    int channels;
    int rate;
    int bits;
    int hundredths;
    int compression;  // 1 PCM, 3 mu-law, 5 floating point
};

class SoxFiles : public ::testing::TestWithParam<SoxCase> {};

// Each file is proposed as generic RIFF, so the reported format (WAVE, AIFF, AIFC or the bare 25)
// must come from the file's own container and form type.
TEST_P(SoxFiles, GiveTheirSoundValues) {
    if (!Have("sox")) GTEST_SKIP() << "sox is not installed";
    const SoxCase &c = GetParam();
    TempDir dir;
    // `-n` gives sox no input, and `synth 0.5 sine 440` writes half a second of tone in the format
    // the options and extension select.
    ASSERT_TRUE(Produce(dir, std::string("sox -n ") + c.options + " " + c.file + " synth 0.5 sine 440"));
    const std::string bytes = ReadFile(dir / c.file);
    ScanFixture scan(bytes);
    const Outcome o = ProposeBothWays(bytes, kRiff, scan);
    ASSERT_TRUE(o.accepted);
    EXPECT_EQ(o.format, c.format);
    EXPECT_EQ(o.accuracy, 3);
    EXPECT_EQ(scan.Number(K(NumberFieldKind::SoundChannels)), c.channels);
    EXPECT_EQ(scan.Number(K(NumberFieldKind::SamplingRate)), c.rate);
    EXPECT_EQ(scan.Number(K(NumberFieldKind::SoundBits)), c.bits);
    EXPECT_EQ(scan.Number(K(NumberFieldKind::TimeLength)), c.hundredths);
    EXPECT_EQ(scan.Number(K(NumberFieldKind::SoundCompression)), c.compression);
}

// The last argument names each instantiated test after its case's name field.
INSTANTIATE_TEST_SUITE_P(
    Producers, SoxFiles,
    ::testing::Values(SoxCase{"wav_u8_mono", "-r 8000 -c 1 -b 8", "a.wav", kWave, 1, 8000, 8, 50, 1},
                      SoxCase{"wav_s16_stereo", "-r 44100 -c 2 -b 16", "b.wav", kWave, 2, 44100, 16, 50, 1},
                      SoxCase{"wav_s16_22k", "-r 22050 -c 1 -b 16", "c.wav", kWave, 1, 22050, 16, 50, 1},
                      // 24-bit files are WAVE_FORMAT_EXTENSIBLE: PCM by their sub-format.
                      SoxCase{"wav_s24_stereo", "-r 48000 -c 2 -b 24", "d.wav", kWave, 2, 48000, 24, 50, 1},
                      SoxCase{"wav_s24_mono", "-r 96000 -c 1 -b 24", "e.wav", kWave, 1, 96000, 24, 50, 1},
                      SoxCase{"wav_float", "-r 44100 -c 2 -e floating-point -b 32", "f.wav", kWave, 2, 44100, 32, 50, 5},
                      SoxCase{"wav_ulaw", "-r 8000 -c 1 -e u-law", "g.wav", kWave, 1, 8000, 8, 50, 3},
                      SoxCase{"aiff", "-r 22050 -c 2 -b 16", "f.aiff", kAiff, 2, 22050, 16, 50, 1},
                      SoxCase{"aifc", "-r 44100 -c 1 -b 16", "g.aifc", kAiffCompressed, 1, 44100, 16, 50, 1},
                      SoxCase{"svx_mono", "-r 22050 -c 1 -b 8", "h.8svx", 25, 1, 22050, 8, 50, 1}),
    [](const auto &info) { return std::string(info.param.name); });

// A ten-minute CD-quality WAV (about 100 MB, sparse here) plays 10:00, not a
// time wrapped at 32 bits.
TEST(ChunkFiles, TenMinuteWaveKeepsItsPlayTime) {
    TempDir dir;
    // 600 s × 44100 frames × 4 bytes is 105,840,000 bytes. Times 100 that is about 1.06e10, past
    // 2^32, yet the expected time is 60000 hundredths.
    constexpr uint32_t kDataBytes = 600u * 44100 * 4;
    // The head ends with the data chunk's header and holds none of its bytes: 12 + 24 + 8 = 44
    // bytes.
    const std::string head = Riff("WAVE", Chunk("fmt ", PcmFormat(1, 2, 44100, 16)) +
                                              Bytes().Text("data").LE32(kDataBytes).str());
    Bytes patched;
    patched.Text(head);
    // The RIFF size must match the full length that truncate gives the file below, or the size
    // check would refuse it.
    patched.PutLE32At(4, static_cast<uint32_t>(head.size() - 8 + kDataBytes));
    const std::string path = dir.Write("long.wav", patched.str());
    // Extends the file to its declared length without writing the data, so the walk sees the whole
    // size.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(head.size() + kDataBytes)), 0);

    // Builds the scan state by hand so the test can call Propose with a real file size. The budget
    // is the whole file, and headerCount records how many header bytes were read.
    auto rec = std::make_unique<FileIdRecord>();
    rec->dwMetadata = ZV_META_COLLECT;
    rec->dwStages = 0x7FE;
    rec->dwSummaryLength = 255;
    zv::engine::ScanWork work(*rec);
    work.reader.path = path;
    ASSERT_EQ(zv::io::zvOpenFile(work.reader, *rec), 0);
    work.fileSize = work.reader.fileSize;
    work.budget = work.fileSize;
    work.headerCount = static_cast<uint32_t>(zv::io::zvRead(work.header.data(), 1, work.header.size(), &work.reader));
    ASSERT_TRUE(zv::engine::Propose(work, kWave, Accuracy::Medium, zv::engine::Origin::Pattern, 1));
    EXPECT_EQ(rec->nFormat, kWave);
    int64_t time = -1;
    for (const auto &f : rec->NumberFields)
        if (f.nKind == K(NumberFieldKind::TimeLength)) time = static_cast<uint32_t>(f.nValue);
    EXPECT_EQ(time, 60000);
    // The summary must show 60000 hundredths as "0:10:00.00".
    zv::engine::FormatNumberSummary(*rec);
    EXPECT_NE(std::string(rec->szSummary).find("0:10:00.00"), std::string::npos) << rec->szSummary;
}

TEST(ChunkFiles, FfmpegAviGivesItsFramesAndTitle) {
    if (!Have("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    // A fresh folder for each codec. The 2 s of test pattern at 25 fps gives 50 frames, 200
    // hundredths and 2500, whichever codec writes the frames.
    for (const char *codec : {"mjpeg", "mpeg4", "rawvideo"}) {
        TempDir dir;
        ASSERT_TRUE(Produce(dir, std::string("ffmpeg -nostdin -y -f lavfi -i testsrc=size=64x48:rate=25:duration=2 "
                                         "-f lavfi -i sine=sample_rate=22050:duration=2 -c:v ") +
                                 codec + " -c:a pcm_s16le -metadata title='Chunk Title' v.avi"))
            << codec;
        const std::string bytes = ReadFile(dir / "v.avi");
        ScanFixture scan(bytes);
        const Outcome o = ProposeBothWays(bytes, kAvi, scan);
        ASSERT_TRUE(o.accepted) << codec;
        EXPECT_EQ(o.format, kAvi) << codec;
        EXPECT_EQ(o.accuracy, 3) << codec;
        EXPECT_EQ(scan.Number(K(NumberFieldKind::XDots)), 64) << codec;
        EXPECT_EQ(scan.Number(K(NumberFieldKind::YDots)), 48) << codec;
        EXPECT_EQ(scan.Number(K(NumberFieldKind::Frames)), 50) << codec;
        EXPECT_EQ(scan.Number(K(NumberFieldKind::FramesPerSecond)), 2500) << codec;
        EXPECT_EQ(scan.Number(K(NumberFieldKind::TimeLength)), 200) << codec;
        EXPECT_EQ(scan.Text(K(TextFieldKind::NameTo)), "Chunk Title") << codec;
        // The audio stream: PCM, mono, 22050 Hz, 16 bits.
        EXPECT_EQ(scan.rec().NumberFields[9].nValue, 22050) << codec;
        EXPECT_EQ(scan.rec().NumberFields[7].nValue, 16) << codec;
        EXPECT_NE(scan.Summary().find("64x48"), std::string::npos) << codec;
    }
}

TEST(ChunkFiles, Abc2midiSongGivesTracksAndNames) {
    if (!Have("abc2midi")) GTEST_SKIP() << "abc2midi is not installed";
    TempDir dir;
    // The tune's T: line is the title abc2midi writes, and the walk must report it as NameTo.
    dir.Write("t.abc", "X:1\nT:Tune One\nM:4/4\nL:1/4\nK:C\nCDEF|GABc|\n");
    ASSERT_TRUE(Produce(dir, "abc2midi t.abc -o t.mid"));
    const std::string bytes = ReadFile(dir / "t.mid");
    ScanFixture scan(bytes);
    const Outcome o = ProposeBothWays(bytes, kMidi, scan);
    ASSERT_TRUE(o.accepted);
    EXPECT_EQ(o.format, kMidi);
    EXPECT_EQ(scan.Number(K(NumberFieldKind::SoundTracks)), 1);
    EXPECT_EQ(scan.Text(K(TextFieldKind::NameTo)), "Tune One");
}

TEST(ChunkFiles, DjvuPagesFromDjvulibre) {
    if (!Have("cjb2") || !Have("c44") || !Have("djvm")) GTEST_SKIP() << "djvulibre-bin is not installed";
    TempDir dir;
    // A 16x16 P4 bitmap holds 2 bytes per row, so 32 bytes. The P6 image holds 16*16*3 = 768
    // bytes.
    dir.Write("bw.pbm", Bytes().Text("P4\n16 16\n").Fill(32, 0x5A).str());
    std::string ppm = "P6\n16 16\n255\n";
    for (int i = 0; i < 16 * 16; ++i) ppm += std::string{static_cast<char>(i), static_cast<char>(255 - i), 'x'};
    dir.Write("c.ppm", ppm);
    // cjb2 makes a bilevel page and c44 a colour page, and `djvm -c` bundles the two into one
    // multi-page document.
    ASSERT_TRUE(Produce(dir, "cjb2 bw.pbm bw.djvu && c44 c.ppm c.djvu && djvm -c multi.djvu bw.djvu c.djvu"));
    for (const char *name : {"bw.djvu", "c.djvu", "multi.djvu"}) {
        const std::string bytes = ReadFile(dir / name);
        ScanFixture scan(bytes);
        const Outcome o = ProposeBothWays(bytes, kDjvu, scan);
        ASSERT_TRUE(o.accepted) << name;
        EXPECT_EQ(o.format, kDjvu) << name;
        EXPECT_EQ(o.accuracy, 3) << name;
    }
}

// Files of the shared corpus: the format their chunks give.
TEST(ChunkFiles, CorpusFiles) {
    struct Case {
        const char *path;
        int32_t proposed;
        int32_t format;
        int32_t accuracy;
    };
    // Cases with bare numbers propose and expect formats that have no name here. Only the MIDI
    // file is expected at accuracy 2.
    const Case cases[] = {
        {"made/sox/tone_s16_stereo.wav", kWave, kWave, 3},
        {"made/sox/tone_24bit.wav", kWave, kWave, 3},
        {"fetched/corkami/tiny/rifx.wav", kRifx, kWaveMotorola, 3},
        {"fetched/exiftool/AIFF.aif", kAiff, kAiff, 3},
        {"made/sox/tone.aiff", kAiff, kAiff, 3},
        {"made/sox/tone.aifc", kAiff, kAiffCompressed, 3},
        {"made/sox/tone.8svx", 25, 25, 3},
        {"made/netpbm/rose.ilbm", 6, 6, 3},
        {"made/sox/tone.maud", 2586, 2586, 3},
        {"made/music/demo.mid", kMidi, kMidi, 2},
        {"fetched/exiftool/DjVu.djvu", kDjvu, kDjvu, 3},
        {"made/djvu/multi.djvu", kDjvu, kDjvu, 3},
        {"made/ffmpeg/test_cinepak.avi", kAvi, kAvi, 3},
    };
    for (const Case &c : cases) {
        const std::string bytes = CorpusFile(c.path);
        // An empty result skips the case, so an absent corpus file does not fail the test.
        if (bytes.empty()) continue;
        ScanFixture scan(bytes);
        const Outcome o = ProposeBothWays(bytes, c.proposed, scan);
        EXPECT_TRUE(o.accepted) << c.path;
        EXPECT_EQ(o.format, c.format) << c.path;
        EXPECT_EQ(o.accuracy, c.accuracy) << c.path;
    }
    // Files cut short claim more than they hold: refused (the pipeline then
    // names them by weaker evidence, if any).
    for (const char *path : {"made/tricky/trunc_tone.wav", "fetched/exiftool/RIFF.avi"}) {
        const std::string cut = CorpusFile(path);
        if (cut.empty()) continue;
        ScanFixture scan(cut);
        EXPECT_FALSE(scan.Propose(kWave)) << path;
    }
}

// Real files cut at every byte of their first chunks: never a crash or a
// read outside the file, and a cut file never passes for whole.
TEST(ChunkFiles, TruncatedRealFilesAreRefused) {
    // Every prefix from 8 bytes up to 700, or up to one byte short of the file, is proposed. No
    // cut holds the whole file, and each must be refused.
    const char *paths[] = {"made/sox/tone_s16_stereo.wav", "made/ffmpeg/test_mjpeg.avi", "made/sox/tone.aiff"};
    for (const char *path : paths) {
        const std::string bytes = CorpusFile(path);
        if (bytes.empty()) continue;
        const std::size_t last = std::min<std::size_t>(bytes.size() - 1, 700);
        for (std::size_t cut = 8; cut <= last; ++cut) {
            ScanFixture scan(bytes.substr(0, cut));
            EXPECT_FALSE(scan.Propose(kRiff)) << path << " cut at " << cut;
        }
    }
}

}  // namespace
