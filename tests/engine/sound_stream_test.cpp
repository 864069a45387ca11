// SoundTool sounds, headerless GSM 06.10 streams and MPEG-2 transport streams:
// the corpus files that SoX and FFmpeg wrote (and a camera's BDAV stream), and
// built files for the tests that decide between a stream and a lookalike.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/corpus.h"
#include "tests/support/fixture_builder.h"
#include "tests/support/scan_fixture.h"

using zv::test::Bytes;
using zv::test::CorpusFile;
using zv::test::ScanFixture;

namespace {

constexpr int32_t kSoundTool = 263;
constexpr int32_t kRawGsm = 771;
constexpr int32_t kTransportStream = 2424;

struct Case {
    const char *what;
    std::string bytes;
    int32_t format;
    int32_t variant;
    bool accepted;
    int32_t accuracy;     // when accepted
    const char *summary;  // when accepted; nullptr: not compared
};

// Proposes with metadata on and off: the verdicts and accuracies agree.
void Check(const Case &c) {
    ScanFixture on(c.bytes);
    ScanFixture off(c.bytes, 0);
    const bool accepted = on.Propose(c.format, zv::engine::Accuracy::Medium, c.variant);
    EXPECT_EQ(off.Propose(c.format, zv::engine::Accuracy::Medium, c.variant), accepted) << c.what;
    EXPECT_EQ(off.rec().nAccuracy, on.rec().nAccuracy) << c.what;
    ASSERT_EQ(accepted, c.accepted) << c.what;
    if (!accepted) return;
    EXPECT_EQ(on.rec().nFormat, c.format) << c.what;
    EXPECT_EQ(on.rec().nAccuracy, c.accuracy) << c.what;
    if (c.summary) {
        EXPECT_EQ(on.Summary(), c.summary) << c.what;
    }
}

std::string SoundTool(uint16_t rate, std::string_view title) {
    return Bytes().Text("SOUND\x1a", 6).Zeros(2).LE32(1000).LE32(0).LE32(1000).LE16(rate).LE16(0).LE16(10)
        .Zeros(2).Text(title).PadTo(124).Fill(1000, 0x80).str();
}

// count frames of 33 bytes whose first byte carries the signature nibble D.
Bytes GsmFrames(std::size_t count) {
    Bytes b;
    for (std::size_t i = 0; i < count; ++i) b.U8(0xD0 | (i & 0x0F)).Fill(32, 0x5A);
    return b;
}

// count lines of 33 bytes that begin with the letter Pe (D0 9F in UTF-8).
std::string CyrillicLines(std::size_t count) {
    std::string text;
    std::string line = "\xd0\x9fривет, мир, ok\n";
    line += std::string(33 - line.size(), 'x');
    for (std::size_t i = 0; i < count; ++i) text += line;
    return text;
}

// count transport packets of `stride` bytes with the sync byte at `sync`.
Bytes Packets(std::size_t count, std::size_t stride, std::size_t sync) {
    Bytes b;
    for (std::size_t i = 0; i < count; ++i) b.Zeros(sync).U8(0x47).U8(0x40).U8(0x00).U8(0x10).Fill(stride - sync - 4, 0xFF);
    return b;
}

TEST(SoundAndStreams, CorpusFiles) {
    const Case cases[] = {
        // SoX writes the rate of the sound it converts (22,050 Hz), not one of
        // the four rates of the SoundTool program.
        {"SoundTool by SoX", CorpusFile("made/sox/tone.sndt"), kSoundTool, 0, true, 2,
         "8 bit sound, mono, 22050 Hz, 10% volume"},
        {"raw GSM by SoX", CorpusFile("made/sox/tone.gsm"), kRawGsm, 0, true, 2, nullptr},
        {"transport stream by FFmpeg", CorpusFile("made/ffmpeg/test.ts"), kTransportStream, 1, true, 3, nullptr},
        {"BDAV stream of a camera", CorpusFile("fetched/exiftool/M2TS.mts"), kTransportStream, 2, true, 3, nullptr},
        {"a BDAV stream is no stream of 188-byte packets", CorpusFile("fetched/exiftool/M2TS.mts"),
         kTransportStream, 1, false, 0, nullptr},
        {"an MPEG-1 program stream is no transport stream", CorpusFile("made/ffmpeg/test_mpeg1.mpg"),
         kTransportStream, 1, false, 0, nullptr},
    };
    for (const Case &c : cases) {
        if (c.bytes.empty()) continue;
        Check(c);
    }
}

TEST(SoundAndStreams, SoundToolRates) {
    const Case cases[] = {
        {"a rate of the SoundTool program", SoundTool(11000, "Bell"), kSoundTool, 0, true, 3,
         "8 bit sound, mono, 11000 Hz, 10% volume"},
        {"another rate", SoundTool(8000, ""), kSoundTool, 0, true, 2, "8 bit sound, mono, 8000 Hz, 10% volume"},
        {"rate 0", SoundTool(0, "Bell"), kSoundTool, 0, false, 0, nullptr},
        {"rate 999", SoundTool(999, "Bell"), kSoundTool, 0, false, 0, nullptr},
        {"without the 1A after SOUND", Bytes().Text("SOUND SAMPLE DATA ").PadTo(200).str(), kSoundTool, 0, false, 0,
         nullptr},
    };
    for (const Case &c : cases) Check(c);

    ScanFixture scan(SoundTool(22000, "Bell"));
    ASSERT_TRUE(scan.Propose(kSoundTool));
    EXPECT_EQ(scan.Text(1), "Bell");
}

TEST(SoundAndStreams, GsmFramesBeginWithTheirSignature) {
    Bytes broken = GsmFrames(64);
    broken.PutU8At(33 * 40, 0x5A);  // frame 40 without its signature
    Bytes beyond = GsmFrames(70);
    beyond.PutU8At(33 * 65, 0x5A);  // beyond the frames tested
    const Case cases[] = {
        {"three frame starts in 98 bytes", GsmFrames(3).str().substr(0, 98), kRawGsm, 0, true, 2, nullptr},
        // Three whole frames: the fourth would begin at the end of the file.
        {"three whole frames", GsmFrames(3), kRawGsm, 0, true, 2, nullptr},
        {"two whole frames", GsmFrames(2), kRawGsm, 0, false, 0, nullptr},
        {"a frame without the signature", broken, kRawGsm, 0, false, 0, nullptr},
        {"a bad frame past the 64 tested", beyond, kRawGsm, 0, true, 2, nullptr},
        {"a cut last frame", GsmFrames(10).str().substr(0, 300), kRawGsm, 0, true, 2, nullptr},
        // UTF-8 text whose letters begin with D0 where frames would begin.
        {"Cyrillic text", Bytes().Text(CyrillicLines(3)), kRawGsm, 0, false, 0, nullptr},
        {"Cyrillic text past the frames tested", Bytes().Text(CyrillicLines(80)), kRawGsm, 0, false, 0, nullptr},
    };
    for (const Case &c : cases) Check(c);
}

TEST(SoundAndStreams, TransportPacketsCarryTheSyncByte) {
    Bytes lost = Packets(300, 188, 0);
    lost.PutU8At(188 * 200, 0x48);  // a packet of the first 256 without its sync byte
    const Case cases[] = {
        {"five packets of 188", Packets(5, 188, 0), kTransportStream, 1, true, 3, nullptr},
        {"four packets of 188", Packets(4, 188, 0), kTransportStream, 1, false, 0, nullptr},
        {"a cut last packet", Packets(6, 188, 0).str().substr(0, 188 * 5 + 20), kTransportStream, 1, true, 2,
         nullptr},
        {"a lost sync byte", lost, kTransportStream, 1, false, 0, nullptr},
        {"five packets of 192", Packets(5, 192, 4), kTransportStream, 2, true, 3, nullptr},
        {"packets of 192 taken for 188", Packets(5, 192, 4), kTransportStream, 1, false, 0, nullptr},
        {"packets of 188 taken for 192", Packets(8, 188, 0), kTransportStream, 2, false, 0, nullptr},
        {"a text that starts with G", Bytes().Text("Good morning").PadTo(2000).str(), kTransportStream, 1, false, 0,
         nullptr},
        {"no variant", Packets(5, 188, 0), kTransportStream, 0, false, 0, nullptr},
    };
    for (const Case &c : cases) Check(c);
}

}  // namespace
