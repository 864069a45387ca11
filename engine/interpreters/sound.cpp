// Sampled sound files with a header of their own (SoundTool) and headerless
// GSM 06.10 streams, whose frames are recognised by the signature nibble
// that begins each of them.
#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/read_at.h"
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

}  // namespace zv::interp
