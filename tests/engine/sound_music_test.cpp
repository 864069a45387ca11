// Sampled sound and music: Creative Voice, NeXT/Sun and DEC sound, the
// headers of the DOS and Atari sample programs, tracker modules and FM music.
// Files that SoX writes are made at test time; the rest are built from their
// documented headers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/fixture_builder.h"
#include "tests/support/scan_fixture.h"
#include "tests/support/temp_dir.h"

using zv::test::Bytes;
using zv::test::ScanFixture;
using zv::test::TempDir;

namespace {

constexpr int32_t kCreativeVoice = 14, kLucasArts = 71, kSunSound = 265, kDecSound = 2422;

struct Case {
    const char *what;
    std::string bytes;
    int32_t format;
    bool accepted;
    int32_t accuracy;     // when accepted
    const char *summary;  // when accepted; nullptr: not compared
    int32_t variant = 0;
};

// Proposes with metadata on and off: the verdicts and accuracies agree.
void Check(const Case &c) {
    // Both fixtures scan the same bytes; the second passes 0 as metadata. Verdict and accuracy are
    // compared between the runs before the expected values, so a disagreement is reported even
    // when the verdict itself is also wrong.
    ScanFixture on(c.bytes);
    ScanFixture off(c.bytes, 0);
    const bool accepted = on.Propose(c.format, zv::engine::Accuracy::Medium, c.variant);
    EXPECT_EQ(off.Propose(c.format, zv::engine::Accuracy::Medium, c.variant), accepted) << c.what;
    EXPECT_EQ(off.rec().nAccuracy, on.rec().nAccuracy) << c.what;
    // ASSERT ends Check on a wrong verdict, so accuracy and summary are only compared for a
    // verdict that matches.
    ASSERT_EQ(accepted, c.accepted) << c.what;
    // A refused case checks nothing more, which is why refused cases carry accuracy 0 and a null
    // summary.
    if (!accepted) return;
    EXPECT_EQ(on.rec().nAccuracy, c.accuracy) << c.what;
    if (c.summary) {
        // The whole summary must match here, while the SoX test compares only a prefix.
        EXPECT_EQ(on.Summary(), c.summary) << c.what;
    }
}

// Reads the whole file in binary mode; a file that cannot be opened yields an empty string.
std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs `command -v` through the shell with its output discarded, so exit status 0 means the
// program is on the PATH.
bool HaveProgram(const char *name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// ---- Creative Voice ---------------------------------------------------------

Bytes VocHeader() { return Bytes().Text("Creative Voice File\x1a", 20).LE16(26).LE16(0x010A).LE16(0x1129); }

// A VOC block: type, 24-bit length, body.
Bytes &Block(Bytes &b, uint8_t type, const std::string &body) {
    // The length is written as three little-endian bytes; for example, a 10,002-byte body gives 12
    // 27 00, and lengths of 16 MiB or more lose their top byte.
    const auto n = static_cast<uint32_t>(body.size());
    return b.U8(type).U8(n & 0xFF).U8(n >> 8 & 0xFF).U8(n >> 16 & 0xFF).Text(body);
}

// The body of a type-1 block: time constant, packing byte, then `samples` bytes of 0x80, so the
// block length is samples + 2.
std::string SoundBlock(uint8_t tc, uint8_t packing, std::size_t samples) {
    return Bytes().U8(tc).U8(packing).Fill(samples, 0x80).str();
}

TEST(CreativeVoice, BlockWalk) {
    Bytes plain = VocHeader();
    // 10,000 samples at 10,000 Hz give the expected 1.00 s; the trailing 0 is the terminator
    // block.
    Block(plain, 1, SoundBlock(156, 0, 10000)).U8(0);  // 1,000,000 / (256 - 156) = 10,000 Hz
    Bytes stereo = VocHeader();
    // Type 8: time constant 65536 - 256,000,000 / (2 x 22050) = 59731, packing 0, stereo.
    Block(stereo, 8, Bytes().LE16(59731).U8(0).U8(1).str());
    // The time constant of this type-1 block is 0, so the expected 22050 Hz must come from the
    // extended block before it; 44,100 bytes over 2 channels at 22,050 Hz last 1.00 s.
    Block(stereo, 1, SoundBlock(0, 0, 44100)).U8(0);
    Bytes newFormat = VocHeader();
    // Rate 96000, 16 bits, 1 channel, word 4, four reserved bytes, then 96,000 zero bytes: 96,000
    // / 2 bytes / 96,000 Hz = 0.50 s.
    Block(newFormat, 9, Bytes().LE32(96000).U8(16).U8(1).LE16(4).Zeros(4).Fill(96000, 0).str()).U8(0);
    Bytes texts = VocHeader();
    Block(texts, 5, "Hello\0");
    // The repeat block carries 3; the 5,000 samples at 10,000 Hz last 0.50 s, and the expected
    // 1.50 s is three playings of them.
    Block(texts, 6, Bytes().LE16(3).str());
    Block(texts, 1, SoundBlock(156, 0, 5000));
    Block(texts, 7, "");
    const Case cases[] = {
        {"8-bit mono ending with a terminator", plain, kCreativeVoice, true, 2,
         "8 bit sound, mono, 10000 Hz, 0:00:01.00, Format v1.10"},
        // The extended block's rate is 256,000,000 / (65536 - tc) / channels.
        {"stereo through an extended block", stereo, kCreativeVoice, true, 2,
         "8 bit sound, stereo, 22050 Hz, 0:00:01.00, Format v1.10"},
        // The new-format block's channel byte is the count itself, its rate 32 bits.
        {"16-bit new-format block at 96 kHz", newFormat, kCreativeVoice, true, 2,
         "16 bit sound, mono, 96000 Hz, 0:00:00.50, Format v1.10"},
        {"a repeated section", texts, kCreativeVoice, true, 2,
         "8 bit sound, mono, 10000 Hz, 2 repeats, 0:00:01.50, Format v1.10"},
    };
    for (const Case &c : cases) Check(c);
    ScanFixture scan(texts);
    // A separate scan with default arguments is needed to read back the text block's content
    // through Text(18).
    ASSERT_TRUE(scan.Propose(kCreativeVoice));
    EXPECT_EQ(scan.Text(18), "Hello");
}

TEST(CreativeVoice, BrokenBlocksEndTheWalk) {
    Bytes extremeTc = VocHeader();  // the largest time constants divide by nothing below 1
    // Time constants 65535 and 65532 leave divisors 65536 − tc of 1 and 4.
    Block(extremeTc, 8, Bytes().LE16(65535).U8(0).U8(0).str());
    Block(extremeTc, 8, Bytes().LE16(65532).U8(0).U8(0).str());
    Block(extremeTc, 1, SoundBlock(0, 0, 100));
    Bytes shortBlock = VocHeader();  // a sound block too short for its own fields
    // A one-byte body holds only the time constant, short of the two bytes the type-1 fields need;
    // the 100 bytes of 0x01 after it must not be read as sound, so the summary holds only the
    // version.
    Block(shortBlock, 1, std::string(1, '\x9c'));
    shortBlock.Fill(100, 0x01);
    Bytes onlyHeaders = VocHeader();  // nothing but empty blocks of an unknown type
    // Each empty block is 4 bytes, so 400,000 bytes follow the 26-byte header.
    for (int i = 0; i < 100000; ++i) onlyHeaders.U8(4).Zeros(3);
    Bytes cut = VocHeader();  // the sound block claims more than the file has
    Block(cut, 1, SoundBlock(156, 0, 100));
    // Byte 28 is the middle length byte of the first block: the 102-byte length (66 00 00) becomes
    // 66 FF 00 = 65,382, far past the end of the file.
    cut.PutU8At(28, 0xFF);
    const Case cases[] = {
        {"time constants 65532 and 65535", extremeTc, kCreativeVoice, true, 2, nullptr},
        {"block length below 2", shortBlock, kCreativeVoice, true, 2, "Format v1.10"},
        {"100,000 empty blocks", onlyHeaders, kCreativeVoice, true, 2, "Format v1.10"},
        {"a block cut by the end of the file", cut, kCreativeVoice, true, 2, nullptr},
    };
    // Every broken walk is still accepted at accuracy 2: a bad block ends the walk without
    // refusing the file.
    for (const Case &c : cases) Check(c);
}

TEST(CreativeVoice, LucasArtsSoundWrapsVoiceData) {
    Bytes inner = VocHeader();
    Block(inner, 1, SoundBlock(156, 0, 100)).U8(0);
    // A 24-byte header, "SOU " and four words, placed before the voice data.
    const std::string game = Bytes().Text("SOU ").BE32(0).Zeros(4).BE32(16).Zeros(8).str();
    // The same header followed by an 8-byte VTLK block, so the voice data begins at offset 32.
    const std::string withVtlk = Bytes().Text("SOU ").BE32(0).Zeros(4).BE32(16).Zeros(8).Text("VTLK").Zeros(4).str();
    const Case cases[] = {
        {"voice data after the game header", game + inner.str(), kLucasArts, true, 3, nullptr},
        {"voice data after a VTLK block", withVtlk + inner.str(), kLucasArts, true, 3, nullptr},
        {"no Creative Voice data inside", game + std::string(200, 'x'), kLucasArts, false, 0, nullptr},
    };
    for (const Case &c : cases) Check(c);
}

// ---- NeXT/Sun and DEC --------------------------------------------------------

std::string SunHeader(uint32_t offset, uint32_t encoding, uint32_t rate, uint32_t channels, std::size_t data) {
    // The six big-endian header words fill 24 bytes; a larger offset leaves zero padding before
    // the data, which is filled with 0x7F.
    return Bytes().Text(".snd").BE32(offset).BE32(static_cast<uint32_t>(data)).BE32(encoding).BE32(rate).BE32(channels)
        .PadTo(offset).Fill(data, 0x7F).str();
}

TEST(SunAudio, EncodingsAndFragmentChains) {
    // Offset 40 leaves 16 bytes after the header words for the annotation; 8,000 mu-law bytes at
    // 8,000 Hz give 1.00 s.
    Bytes annotated = Bytes().Text(".snd").BE32(40).BE32(8000).BE32(1).BE32(8000).BE32(1).Text("A bell").PadTo(40)
        .Fill(8000, 0xFF);
    // Encoding 8: the fragment header at the data offset names the next one.
    Bytes chain = Bytes().Text(".snd").BE32(32).BE32(100).BE32(8).BE32(8000).BE32(1).PadTo(32)
        .Text(".snd").BE32(64).BE32(100).BE32(3).BE32(8000).BE32(1).PadTo(200);
    // The second header's offset of 32 points back to itself with encoding 8 again, so following
    // the chain would never end; the case expects a refusal.
    Bytes circle = Bytes().Text(".snd").BE32(32).BE32(100).BE32(8).BE32(8000).BE32(1).PadTo(32)
        .Text(".snd").BE32(32).BE32(100).BE32(8).BE32(8000).BE32(1).PadTo(200);
    // Little-endian fields: offset 24, 16,000 bytes, encoding 3, 8,000 Hz, 1 channel; 16-bit
    // samples give 16,000 / 2 / 8,000 = 1.00 s.
    Bytes dec = Bytes().Text("\0ds.", 4).LE32(24).LE32(16000).LE32(3).LE32(8000).LE32(1).Fill(16000, 0);
    const Case cases[] = {
        {"mu-law with an annotation", annotated, kSunSound, true, 2, "8 bit sound, mono, 8000 Hz, Mu-Law, 0:00:01.00"},
        {"32-bit float", SunHeader(24, 6, 44100, 2, 352800), kSunSound, true, 2,
         "32 bit sound, stereo, 44100 Hz, Floating point, 0:00:01.00"},
        {"A-law", SunHeader(24, 27, 8000, 1, 4000), kSunSound, true, 2, "8 bit sound, mono, 8000 Hz, A-Law, 0:00:00.50"},
        {"an unknown encoding", SunHeader(24, 99, 8000, 1, 100), kSunSound, false, 0, nullptr},
        {"a fragment chain", chain, kSunSound, true, 2, nullptr},
        {"a fragment chain in a circle", circle, kSunSound, false, 0, nullptr},
        {"DEC sound, little-endian", dec, kDecSound, true, 2, "16 bit sound, mono, 8000 Hz, Linear, 0:00:01.00"},
    };
    for (const Case &c : cases) Check(c);
    ScanFixture scan(annotated);
    ASSERT_TRUE(scan.Propose(kSunSound));
    // Text(1) returns the annotation stored between the header words and the data offset.
    EXPECT_EQ(scan.Text(1), "A bell");
}

// ---- sample program headers ---------------------------------------------------

TEST(SampleHeaders, EachRoutine) {
    // The expected 0:00:00.50 equals the word 11025 at offset 26 over the 22050 Hz at offset 22,
    // not the 1,000 data bytes that follow the 128-byte header.
    const std::string avr = Bytes().Text("2BIT").Text("tone").PadTo(12).BE16(0xFFFF).BE16(16).BE16(0xFFFF)
        .BE16(0).BE16(0xFFFF).BE32(22050).BE32(11025).PadTo(128).Zeros(1000).str();
    // The name at offset 28 is read back below through Text(1).
    const std::string wfs = Bytes().Zeros(8).LE32(22100).PadTo(20).U8(34).PadTo(28).Text("Ding").PadTo(128).str();
    // 5,000 samples at 10,000 Hz give 0.50 s; the file is 8 + 5,000 bytes, and one extra byte gets
    // it refused.
    const std::string toolworks = Bytes().Zeros(2).BE16(5000).BE16(10000).Zeros(2).Fill(5000, 0x80).str();
    const Case cases[] = {
        {"AVR stereo 16-bit", avr, 264, true, 2, "16 bit sound, stereo, 22050 Hz, 0:00:00.50"},
        {"AVR without a rate", Bytes().Text("2BIT").PadTo(14).BE16(8).PadTo(128).str(), 264, false, 0, nullptr},
        {"Sounder at a rate of its program", Bytes().LE16(0).LE16(11000).LE16(8).LE16(0).Zeros(100).str(), 276, true, 2,
         "8 bit sound, mono, 11000 Hz, 80% volume"},
        {"Sounder at 200 Hz", Bytes().LE16(0).LE16(200).LE16(8).LE16(0).Zeros(100).str(), 276, false, 0, nullptr},
        {"Voice Master 4-bit", Bytes().Zeros(8).U8(0x84).U8(156).Zeros(100).str(), 156, true, 2,
         "4 bit sound, mono, 9770 Hz, ADPCM"},
        {"Voice Master packing 9", Bytes().Zeros(8).U8(9).U8(156).Zeros(100).str(), 156, false, 0, nullptr},
        {"Wired For Sound", wfs, 168, true, 3, "8 bit sound, mono, 22100 Hz, PCM, 0:00:01.00"},
        {"Wired For Sound with rate byte 0", Bytes().Zeros(128).str(), 168, false, 0, nullptr},
        {"Software Toolworks", toolworks, 307, true, 2, "8 bit sound, mono, 10000 Hz, PCM, 0:00:00.50"},
        {"Software Toolworks of the wrong length", toolworks + "x", 307, false, 0, nullptr},
        {"TX16W at 50 kHz", Bytes().Text("LM8953").PadTo(22).U8(0x49).U8(2).Zeros(100).str(), 1103, true, 2,
         "50000 Hz"},
        {"TX16W of another format byte", Bytes().Text("LM8953").PadTo(22).U8(0x48).U8(2).Zeros(100).str(), 1103,
         false, 0, nullptr},
        {"16-bit samples", std::string(100, '\0'), 1367, true, 2, "16 bit sound, PCM", 3},
        {"Interplay", Bytes().Text("XX/BITS=").U8(8).Text("/SPEED=").LE16(22050).Zeros(20).str(), 238, true, 2,
         "8 bit sound, mono, 22050 Hz"},
        {"Mac sound in MacBinary", Bytes().U8(0).U8(4).Text("Beep").PadTo(128).str(), 17, true, 2,
         "8 bit sound, mono, PCM"},
    };
    for (const Case &c : cases) Check(c);
    ScanFixture scan(wfs);
    ASSERT_TRUE(scan.Propose(168));
    EXPECT_EQ(scan.Text(1), "Ding");
}

// ---- music --------------------------------------------------------------------

std::string Module(std::string_view marker, std::string_view firstSample = "") {
    Bytes b = Bytes().Text("song title");
    // Title at offset 0, first sample name at 20, the four-byte marker at 1080, then 1,024 bytes
    // of pattern data.
    b.PadTo(20).Text(firstSample).PadTo(1080).Text(marker).PadTo(1084 + 1024);
    return b.str();
}

TEST(MusicModules, SoundTrackerMarkers) {
    const Case cases[] = {
        {"M.K.", Module("M.K."), 16, true, 3, "31 instruments"},
        {"8CHN", Module("8CHN"), 16, true, 3, "31 instruments"},
        {"FLT4", Module("FLT4"), 16, true, 3, "31 instruments"},
        {"15 instruments, a sample disk name", Module("\0\0\0\0", "st-01:bass"), 16, true, 3, "15 instruments"},
        {"no marker", Module("ABCD"), 16, false, 0, nullptr},
        {"a control character first", "\x05" + Module("M.K.").substr(1), 16, false, 0, nullptr},
    };
    for (const Case &c : cases) Check(c);
    ScanFixture scan(Module("M.K."));
    ASSERT_TRUE(scan.Propose(16));
    // Text(5) returns the title stored at offset 0.
    EXPECT_EQ(scan.Text(5), "song title");

    // A refused module loses its format number, as the routine says.
    ScanFixture refused(Module("ABCD"));
    EXPECT_FALSE(refused.Propose(16));
}

TEST(MusicModules, HeadersAndTitles) {
    // The words at offsets 14 and 18 hold 50 and 60, where the two NUL-ended strings sit; version
    // bytes 1 and 1 give v1.01, while 0 and 1 give v1.00.
    const std::string cmf = Bytes().Text("CTMF").U8(1).U8(1).LE16(40).LE16(128).LE16(0).LE16(0).LE16(50).LE16(0)
        .LE16(60).PadTo(36).LE16(16).LE16(120).PadTo(50).Text("Tune").U8(0).PadTo(60).Text("Ok").U8(0).str();
    // Title at offset 4, 300 tracks in the word at 24, 31 samples in the byte at 30; with that
    // byte 0 the file is refused.
    const std::string mtm = Bytes().Text("MTM").U8(0x10).Text("Space Song").PadTo(24).LE16(300).PadTo(30).U8(31)
        .PadTo(200).str();
    // 120 is placed at offset 199 and the mode letter "B" at 200; a file of zeros lacks the letter
    // and is refused.
    const std::string rol = Bytes().Zeros(199).U8(120).Text("B").Zeros(10).str();
    const Case cases[] = {
        {"Creative Music 1.01", cmf, 39, true, 2, "120 tempo, 16 instruments, Format v1.01"},
        {"Creative Music 1.00", Bytes().Text("CTMF").U8(0).U8(1).Zeros(40).str(), 39, true, 2, "Format v1.00"},
        {"MultiTracker", mtm, 245, true, 2, "300 tracks, 31 samples, Format v1.00"},
        {"MultiTracker without samples", Bytes().Text("MTM").U8(0x10).PadTo(24).LE16(3).PadTo(64).str(), 245, false,
         0, nullptr},
        {"Ad-Lib song", rol, 23, true, 3, "60 tempo"},
        {"Ad-Lib song without its mode letter", Bytes().Zeros(220).str(), 23, false, 0, nullptr},
        {"Ad-Lib bank", Bytes().U8(1).U8(0).Text("ADLIB-").LE16(42).Zeros(20).str(), 224, true, 2,
         "42 instruments, Format v1.00"},
        {"ScreamTracker", Bytes().Text("Scream Song").PadTo(20).Text("!Scream!\x1a").PadTo(64).str(), 141, true, 2,
         nullptr},
    };
    for (const Case &c : cases) Check(c);

    ScanFixture music(cmf);
    ASSERT_TRUE(music.Propose(39));
    EXPECT_EQ(music.Text(1), "Tune");
    EXPECT_EQ(music.Text(7), "Ok");
    ScanFixture tracker(mtm);
    ASSERT_TRUE(tracker.Propose(245));
    EXPECT_EQ(tracker.Text(1), "Space Song");
    // The instrument name follows the four-byte signature at offset 4 and is read back through
    // Text(16).
    ScanFixture instrument(Bytes().Text("SBI\x1a").Text("Piano").PadTo(52).str());
    ASSERT_TRUE(instrument.Propose(189));
    EXPECT_EQ(instrument.Text(16), "Piano");
}

// ---- files SoX writes ---------------------------------------------------------

TEST(SoxFiles, ParametersAgreeWithTheWriter) {
    // The test needs the sox program and is skipped without it, not failed.
    if (!HaveProgram("sox")) GTEST_SKIP() << "sox is not installed";
    TempDir dir;
    struct Made {
        const char *name;
        const char *options;  // output options of sox
        int32_t format;
        const char *summary;
    };
    const Made made[] = {
        {"mono.voc", "-r 11025 -c 1 -b 8 -e unsigned", kCreativeVoice, "8 bit sound, mono, 10989 Hz"},
        {"stereo16.voc", "-r 44100 -c 2 -b 16 -e signed", kCreativeVoice, "16 bit sound, stereo, 44100 Hz"},
        {"big.au", "-r 8000 -c 1 -e mu-law", kSunSound, "8 bit sound, mono, 8000 Hz, Mu-Law, 0:00:00.50"},
        {"little.au", "-r 22050 -c 2 -b 16 -e signed -L", kDecSound,
         "16 bit sound, stereo, 22050 Hz, Linear, 0:00:00.50"},
        {"stereo.avr", "-r 22050 -c 2 -b 16 -e signed", 264, "16 bit sound, stereo, 22050 Hz, 0:00:00.50"},
        {"mono.sndr", "-r 11025 -c 1 -b 8", 276, "8 bit sound, mono, 11025 Hz"},
    };
    for (const Made &m : made) {
        const std::string path = dir / m.name;
        // Each file is half a second of a 440 Hz sine; the path is single-quoted for the shell,
        // and a failing sox stops the test.
        const std::string command = std::string("sox -n ") + m.options + " '" + path + "' synth 0.5 sine 440 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        ScanFixture scan(ReadFile(path));
        ASSERT_TRUE(scan.Propose(m.format)) << m.name;
        const std::string summary = scan.Summary();
        // rfind at position 0 tests only that the summary begins with the expected text, so fields
        // after it, such as a VOC duration, are not checked.
        EXPECT_EQ(summary.rfind(m.summary, 0), 0u) << m.name << ": " << summary;
    }
}

}  // namespace
