// Music: tracker modules (SoundTracker/ProTracker, ScreamTracker, MultiTracker,
// Dual Module Player, Digital Multi-Track, Modular Sound), FM synthesizer
// songs and instruments (Creative Music, Ad-Lib Composer songs and banks,
// Sound Blaster instruments). Most carry a title and a few counts in a fixed
// header.
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/media_fields.h"
#include "engine/interpreters/read_at.h"

namespace zv::interp {
namespace {

// Formats whose routine only reads a title from a fixed place; their text is
// in the single-byte code page of the program that wrote them.
struct TitleAt {
    int32_t format;
    uint64_t offset;
    std::size_t length;
    TextFieldKind kind;
};
constexpr std::array<TitleAt, 5> kTitles = {{
    {141, 0, 20, TextFieldKind::Title},        // ScreamTracker 2: song name
    {189, 4, 30, TextFieldKind::Instrument},   // Sound Blaster instrument: its name after "SBI" 1A
    {231, 4, 40, TextFieldKind::Title},        // Dual Module Player: song name
    {235, 0, 25, TextFieldKind::Title},        // Digital Multi-Track: song name
    {317, 16, 32, TextFieldKind::Title},       // Modular Sound: song name
}};
constexpr uint32_t kSingleByteCharacterSet = 8;

// The 31-instrument marker at 1080: "M.K." and its relatives (M!K!, M&K!),
// "FLT4"/"FLT8" of StarTrekker, "6CHN"/"8CHN" of FastTracker.
bool HasInstrumentMarker(std::span<const uint8_t, 4> m) {
    if (m[0] == 'M' && m[2] == 'K') return true;
    if (m[0] == 'F' && m[1] == 'L' && m[2] == 'T') return true;
    return m[1] == 'C' && m[2] == 'H' && m[3] == 'N';
}

bool IsLetterST(uint8_t c, char upper) { return c == static_cast<uint8_t>(upper) || c == static_cast<uint8_t>(upper + 32); }

// The original 15-instrument SoundTracker has no marker; the modules of the
// era are told by the name of their first sample ("st-01:...", the disk name
// of the Ultimate SoundTracker sample disks, or the ripper's "_JAE"/"stri").
bool LooksLikeSoundTracker15(Interpretation &call) {
    const ByteView &h = call.header;
    if (h.Matches(20, "_JAE") || h.Matches(20, "stri")) return true;
    const bool st = IsLetterST(h.U8(20), 'S') && IsLetterST(h.U8(21), 'T') && h.U8(22) == '-';
    return st && (h.U8(44) == ':' || h.U8(25) == ':');
}

}  // namespace

Verdict InterpretSoundTracker(Interpretation &call) {
    const ByteView &h = call.header;
    const uint8_t first = h.U8(0);
    if (first != 0 && first < 32) return Verdict::Reject;
    std::array<uint8_t, 4> marker{};
    const bool marked = ReadAt(call.reader, call.rec, 1080, marker) == 4 && HasInstrumentMarker(marker);
    if (!marked && !LooksLikeSoundTracker15(call)) {
        call.rec.nFormat = 0;
        call.rec.nAccuracy = 0;
        return Verdict::Reject;
    }
    call.RaiseAccuracy(Accuracy::High);
    call.Number(0, NumberFieldKind::Instruments, marked ? 31 : 15);
    TextFieldAt(call, 0, 20, TextFieldKind::NameTo);
    return Verdict::Accept;
}

// Creative Music File: "CTMF", the version (minor at 4, major at 5); version
// 1.01 also has the offsets of the title, composer and remarks texts (LE16
// 14, 16, 18), the instrument count (LE16 36) and the tempo (LE16 38).
Verdict InterpretCreativeMusic(Interpretation &call) {
    const ByteView &h = call.header;
    const uint32_t version = uint32_t{h.U8(4)} + uint32_t{h.U8(5)} * 100;
    if (h.U8(4) != 1 || h.U8(5) != 1) {
        call.Number(0, NumberFieldKind::FormatVersion, version);
        return Verdict::Accept;
    }
    call.Number(1, NumberFieldKind::Instruments, h.LE16(36));
    call.Number(0, NumberFieldKind::Tempo, h.LE16(38));
    call.Number(2, NumberFieldKind::FormatVersion, version);
    constexpr std::array<std::pair<std::size_t, TextFieldKind>, 3> kTexts = {{
        {14, TextFieldKind::Title}, {16, TextFieldKind::AuthorFrom}, {18, TextFieldKind::Comments}}};
    for (const auto &[at, kind] : kTexts)
        if (const uint16_t offset = h.LE16(at); offset != 0) TextFieldAt(call, offset, 255, kind);
    return Verdict::Accept;
}

// Ad-Lib Visual Composer song: at 199 the tempo byte and the mode letter.
Verdict InterpretAdLibSong(Interpretation &call) {
    std::array<uint8_t, 2> field{};
    if (ReadAt(call.reader, call.rec, 199, field) != 2) return Verdict::Reject;
    if (field[1] != 'B' && field[1] != 'C') return Verdict::Reject;
    call.RaiseAccuracy(Accuracy::High);
    call.Number(0, NumberFieldKind::Tempo, field[1] == 'B' ? field[0] / 2u : field[0] + 128u);
    return Verdict::Accept;
}

// Ad-Lib instrument bank: version bytes (major at 0, minor at 1), LE16
// instrument count at 8.
Verdict InterpretAdLibBank(Interpretation &call) {
    const ByteView &h = call.header;
    call.Number(0, NumberFieldKind::Instruments, h.LE16(8));
    call.Number(1, NumberFieldKind::FormatVersion, uint32_t{h.U8(1)} + uint32_t{h.U8(0)} * 100);
    return Verdict::Accept;
}

// MultiTracker: "MTM", the version byte (major in the high four bits), a
// 20-byte song name, the LE16 track count at 24, the sample count at 30.
Verdict InterpretMultiTracker(Interpretation &call) {
    const ByteView &h = call.header;
    if (h.U8(24) == 0 || h.U8(30) == 0 || h.U8(3) == 0) return Verdict::Reject;
    TextFieldAt(call, 4, 20, TextFieldKind::Title);
    call.Number(0, NumberFieldKind::SoundTracks, h.LE16(24));
    call.Number(1, NumberFieldKind::SoundSamples, h.U8(30));
    call.Number(2, NumberFieldKind::FormatVersion, (uint32_t{h.U8(3)} >> 4) * 100 + (h.U8(3) & 15u));
    return Verdict::Accept;
}

Verdict InterpretModuleTitle(Interpretation &call) {
    for (const TitleAt &t : kTitles) {
        if (t.format != call.Format()) continue;
        TextFieldAt(call, t.offset, t.length, t.kind);
        call.Number(0, NumberFieldKind::CharacterSet, kSingleByteCharacterSet);
    }
    return Verdict::Accept;
}

}  // namespace zv::interp
