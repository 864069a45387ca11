// Sampled sound files with a header of their own (SoundTool, Sounder, Audio
// Visual Research, Voice Master, Wired For Sound, Software Toolworks, Yamaha
// TX16W, Interplay, Macintosh sounds in MacBinary), headerless samples, and
// headerless GSM 06.10 streams, whose frames are recognised by the signature
// nibble that begins each of them.
#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/media_fields.h"
#include "engine/interpreters/read_at.h"
#include "engine/io/text_search.h"
#include "platform/utf.h"

namespace zv::interp {
namespace {

// SoundTool: "SOUND" 1A, then LE32 fields (sample count, loop start and
// end), the LE16 sampling rate at 20, a word at 22 that is 0 for 8-bit
// samples, the LE16 volume at 24 and a title from 28 (96 bytes).
constexpr std::string_view kSoundToolMagic("SOUND\x1a", 6);
constexpr std::size_t kSoundToolTitleAt = 28;
constexpr std::size_t kSoundToolTitleLength = 96;
// The rates the SoundTool program itself offers; other programs (SoX among
// them) write the rate of the sound they convert.
constexpr std::array<uint32_t, 4> kSoundToolRates = {5500, 7330, 11000, 22000};
constexpr uint32_t kLowestPlausibleRate = 1000;

// A GSM 06.10 frame is 33 bytes whose first byte carries the signature 0xD
// in its high four bits. At least three frames must begin inside the file,
// and every frame that begins within the first kGsmFramesChecked is tested.
constexpr std::size_t kGsmFrameSize = 33;
constexpr std::size_t kGsmFramesNeeded = 3;
constexpr std::size_t kGsmFramesChecked = 64;

}  // namespace

Verdict InterpretSoundTool(Interpretation &call) {
    const ByteView &h = call.header;
    if (!h.Matches(0, kSoundToolMagic)) return Verdict::Reject;
    const uint32_t rate = h.LE16(20);
    if (std::find(kSoundToolRates.begin(), kSoundToolRates.end(), rate) != kSoundToolRates.end())
        call.RaiseAccuracy(Accuracy::High);
    else if (rate < kLowestPlausibleRate)
        return Verdict::Reject;

    call.Number(2, NumberFieldKind::SamplingRate, rate);
    std::array<char, kSoundToolTitleLength + 1> title{};
    ReadTextField(call.reader, call.rec, kSoundToolTitleAt, kSoundToolTitleLength, title, TextMode::Plain,
                  call.rec.dwReplaceCRLF);
    if (title[0] != '\0') call.TextAtCursor(TextFieldKind::Title, title.data());
    if (h.LE16(22) == 0) call.Number(0, NumberFieldKind::SoundBits, 8);
    call.Number(1, NumberFieldKind::SoundChannels, 1);
    call.Number(3, NumberFieldKind::VolumePercent, h.LE16(24));
    return Verdict::Accept;
}

Verdict InterpretRawGsm(Interpretation &call) {
    const uint64_t size = call.FileSize();
    if (size <= (kGsmFramesNeeded - 1) * kGsmFrameSize) return Verdict::Reject;
    const std::vector<uint8_t> block = ReadBlock(call.reader, call.rec, 0, kGsmFrameSize * kGsmFramesChecked);
    if (block.size() <= (kGsmFramesNeeded - 1) * kGsmFrameSize) return Verdict::Reject;
    for (std::size_t at = 0; at < block.size(); at += kGsmFrameSize)
        if ((block[at] >> 4) != 0xD) return Verdict::Reject;
    // Text in a Cyrillic, Greek, Hebrew or Arabic script has D0 to DF as the
    // first byte of most of its letters in UTF-8; sound frames are never
    // valid UTF-8 for long. A sequence cut at the end of the block is left out.
    std::size_t end = block.size();
    if (end < size) {
        std::size_t k = end;
        while (k > 0 && end - k < 3 && (block[k - 1] & 0xC0) == 0x80) --k;
        if (k > 0 && block[k - 1] >= 0xC0) end = k - 1;
    }
    const std::string_view text(reinterpret_cast<const char *>(block.data()), end);
    if (zv::plat::IsValidUtf8(text)) return Verdict::Reject;
    return Verdict::Accept;
}


namespace {

// The rates that the Sounder program offers (its header: a zero word, the
// LE16 rate, the LE16 volume in tenths, a shift count); converters such as
// SoX write the rate of the sound they convert.
constexpr std::array<uint32_t, 4> kSounderRates = {5500, 7330, 11000, 22000};

// Wired For Sound: the rate byte at 20.
uint32_t WiredForSoundRate(uint8_t code) {
    switch (code) {
    case 17:
    case 119:
    case 248: return 11050;
    case 34: return 22100;
    case 68: return 44200;
    case 124: return 5500;
    default: return 0;
    }
}

// Headerless samples: the pattern that proposed them tells their shape.
struct SampleShape {
    uint32_t compression;
    uint32_t bits;
    const char *baseline;  // the value of silence, as a named text field
};
constexpr std::array<SampleShape, 4> kSampleShapes = {{
    {1, 8, "Baseline=0"}, {1, 8, "Baseline=127"}, {1, 16, "Baseline=0"}, {2, 4, "Baseline=0"},
}};

// The 16-bit value or byte that follows a text found in the first 2,048 bytes.
int64_t AfterText(Interpretation &call, std::string_view text) {
    return io::FindTextInFile(call.reader, text, std::min<uint64_t>(2048, call.FileSize()), 0, true, false, call.rec);
}

}  // namespace

Verdict InterpretSounder(Interpretation &call) {
    const ByteView &h = call.header;
    const uint32_t rate = h.LE16(2);
    const bool programRate = std::find(kSounderRates.begin(), kSounderRates.end(), rate) != kSounderRates.end();
    if (!programRate && (h.LE16(0) != 0 || rate < kLowestPlausibleRate)) return Verdict::Reject;
    call.Number(0, NumberFieldKind::SoundBits, 8);
    call.Number(1, NumberFieldKind::SoundChannels, 1);
    call.Number(2, NumberFieldKind::SamplingRate, rate);
    call.Number(3, NumberFieldKind::VolumePercent, uint32_t{h.LE16(4)} * 10);
    return Verdict::Accept;
}

// Audio Visual Research: "2BIT", an 8-character name, BE16 channels (0 mono,
// FFFF stereo) at 12, BE16 sample bits at 14, then at 22 a 32-bit big-endian
// word whose low 24 bits are the rate, and the BE32 frame count at 26.
Verdict InterpretAudioVisualResearch(Interpretation &call) {
    const ByteView &h = call.header;
    const uint32_t bits = h.BE16(14);
    const uint32_t rate = h.BE32(22) & 0xFFFFFF;
    if (bits == 0 || rate == 0) return Verdict::Reject;
    TextFieldAt(call, 4, 8, TextFieldKind::Title);
    call.Number(0, NumberFieldKind::SoundBits, bits);
    call.Number(1, NumberFieldKind::SoundChannels, h.BE16(12) == 0 ? 1 : 2);
    call.Number(2, NumberFieldKind::SamplingRate, rate);
    call.Number(4, NumberFieldKind::TimeLength, Hundredths(h.BE32(26), rate));
    return Verdict::Accept;
}

// Voice Master Key: byte 8 packs the sample bits (1 to 4 ADPCM, 8 PCM; bit 7
// a flag), byte 9 the rate as 977,000 / (256 - byte 9).
Verdict InterpretVoiceMaster(Interpretation &call) {
    const ByteView &h = call.header;
    const uint32_t packing = h.U8(8) & 0x7F;
    if (packing < 1 || packing > 8) return Verdict::Reject;
    if (packing <= 4 || packing == 8) {
        call.Number(0, NumberFieldKind::SoundBits, packing);
        call.Number(3, NumberFieldKind::SoundCompression, packing == 8 ? 1 : 2);
    }
    call.Number(1, NumberFieldKind::SoundChannels, 1);
    call.Number(2, NumberFieldKind::SamplingRate, 977000u / (256u - h.U8(9)));
    return Verdict::Accept;
}

// Wired For Sound: the rate byte at 20, the LE32 sample count at 8, a title
// from 28.
Verdict InterpretWiredForSound(Interpretation &call) {
    const uint32_t rate = WiredForSoundRate(call.header.U8(20));
    if (rate == 0) return Verdict::Reject;
    call.RaiseAccuracy(Accuracy::High);
    call.Number(0, NumberFieldKind::SoundBits, 8);
    call.Number(1, NumberFieldKind::SoundChannels, 1);
    call.Number(2, NumberFieldKind::SamplingRate, rate);
    call.Number(3, NumberFieldKind::SoundCompression, 1);
    call.Number(4, NumberFieldKind::TimeLength, Hundredths(call.header.LE32(8), rate));
    TextFieldAt(call, 28, 96, TextFieldKind::Title);
    return Verdict::Accept;
}

// Software Toolworks: BE16 data length at 2 (the file is 8 bytes longer),
// BE16 rate at 4.
Verdict InterpretSoftwareToolworks(Interpretation &call) {
    const ByteView &h = call.header;
    if (uint64_t{h.BE16(2)} + 8 != call.FileSize()) return Verdict::Reject;
    const uint32_t rate = h.BE16(4);
    call.Number(0, NumberFieldKind::SoundBits, 8);
    call.Number(1, NumberFieldKind::SoundChannels, 1);
    call.Number(2, NumberFieldKind::SamplingRate, rate);
    call.Number(3, NumberFieldKind::SoundCompression, 1);
    if (rate != 0) call.Number(4, NumberFieldKind::TimeLength, Hundredths(h.BE16(2), rate));
    return Verdict::Accept;
}

// Yamaha TX16W: "LM8953", then at 22 the format byte (0x49 or 0xC9) and the
// rate code (1 33 kHz, 2 50 kHz, 3 16 kHz).
Verdict InterpretTx16w(Interpretation &call) {
    const ByteView &h = call.header;
    if (h.U8(22) != 73 && h.U8(22) != 201) return Verdict::Reject;
    constexpr std::array<uint32_t, 3> kRates = {33000, 50000, 16000};
    const uint8_t code = h.U8(23);
    if (code >= 1 && code <= 3) call.Number(0, NumberFieldKind::SamplingRate, kRates[code - 1]);
    return Verdict::Accept;
}

Verdict InterpretGenericSample(Interpretation &call) {
    const int32_t variant = call.Variant();
    if (variant < 1 || variant > static_cast<int32_t>(kSampleShapes.size())) return Verdict::Accept;
    const SampleShape &shape = kSampleShapes[static_cast<std::size_t>(variant - 1)];
    call.Number(1, NumberFieldKind::SoundCompression, shape.compression);
    call.Number(0, NumberFieldKind::SoundBits, shape.bits);
    call.TextAtCursor(TextFieldKind::Miscellaneous, shape.baseline);
    return Verdict::Accept;
}

// Interplay sounds carry their parameters as text: "/BITS=" and a byte,
// "/SPEED=" and the LE16 rate.
Verdict InterpretInterplaySound(Interpretation &call) {
    const int64_t bitsAt = AfterText(call, "/BITS=");
    std::array<uint8_t, 2> value{};
    if (bitsAt >= 0 && ReadAt(call.reader, call.rec, static_cast<uint64_t>(bitsAt) + 6, std::span(value).first(1)) == 1 &&
        value[0] != 0)
        call.Number(0, NumberFieldKind::SoundBits, value[0]);
    call.Number(1, NumberFieldKind::SoundChannels, 1);
    const int64_t speedAt = AfterText(call, "/SPEED=");
    if (speedAt >= 0 && ReadAt(call.reader, call.rec, static_cast<uint64_t>(speedAt) + 7, value) == 2) {
        const uint32_t rate = value[0] | uint32_t{value[1]} << 8;
        if (rate != 0) call.Number(2, NumberFieldKind::SamplingRate, rate);
    }
    return Verdict::Accept;
}

// A Macintosh sound in MacBinary: 8-bit mono PCM; the file name is the
// MacBinary header's (its length at 1, the name from 2).
Verdict InterpretMacBinarySound(Interpretation &call) {
    call.Number(0, NumberFieldKind::SoundBits, 8);
    call.Number(1, NumberFieldKind::SoundChannels, 1);
    call.Number(2, NumberFieldKind::SoundCompression, 1);
    const uint8_t length = call.header.U8(1);
    if (length != 0) TextFieldAt(call, 2, length, TextFieldKind::NameTo);
    return Verdict::Accept;
}

}  // namespace zv::interp
