// The small data files of the Windows 3.x desktop: Program Manager groups,
// program information files (PIF), Cardfile card files and Calendar files.
// Their headers hold a count and a name or title; all are single-byte text.
#include <array>
#include <string_view>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/read_at.h"

namespace zv::interp {
namespace {

constexpr uint32_t kSingleByte = 8;

std::string_view TrimTrailingBlanks(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

// A Program Manager group (GRP): after the "PMCC" signature and checksum,
// the offset of the group's name at 22 and the number of item slots at 32.
Verdict InterpretProgramGroup(Interpretation &call) {
    constexpr std::size_t kNameLength = 64;
    std::array<uint8_t, 2> items{};
    if (ReadAt(call.reader, call.rec, 32, items) == 2) call.Number(0, NumberFieldKind::Programs, items[0] | items[1] << 8);
    call.Number(1, NumberFieldKind::CharacterSet, kSingleByte);
    const uint64_t nameAt = call.header.LE16(22);
    if (call.work.MetadataOn() && nameAt > 0 && nameAt < call.FileSize()) {
        std::array<char, kNameLength + 1> name{};
        ReadTextField(call.reader, call.rec, nameAt, kNameLength, name, TextMode::Plain, call.rec.dwReplaceCRLF);
        if (const std::string_view text = TrimTrailingBlanks(name.data()); !text.empty())
            call.TextAtCursor(TextFieldKind::NameTo, text);
    }
    return Verdict::Accept;
}

// A program information file: a reserved zero byte, a checksum, then the
// window title of 30 characters padded with blanks. A title where the
// format puts it makes the file certain; it is read for that test whether
// or not metadata was asked for.
Verdict InterpretProgramInformation(Interpretation &call) {
    constexpr std::size_t kTitleLength = 30;
    std::array<char, kTitleLength + 1> buffer{};
    ReadTextField(call.reader, call.rec, 2, kTitleLength, buffer, TextMode::Plain, call.rec.dwReplaceCRLF);
    const std::string_view title = TrimTrailingBlanks(buffer.data());
    if (!title.empty()) call.TextAtCursor(TextFieldKind::Title, title);
    call.Number(0, NumberFieldKind::CharacterSet, kSingleByte);
    if (!title.empty() && call.header.U8(0) == 0) call.RaiseAccuracy(Accuracy::High);
    return Verdict::Accept;
}

// A card file: the signature, then the number of cards at 3.
Verdict InterpretCardFile(Interpretation &call) {
    const uint16_t cards = call.header.LE16(3);
    if (cards == 0) return Verdict::Reject;
    call.Number(0, NumberFieldKind::Records, cards);
    call.Number(1, NumberFieldKind::CharacterSet, kSingleByte);
    return Verdict::Accept;
}

// A Calendar file: the number of days with entries at 8.
Verdict InterpretCalendar(Interpretation &call) {
    const uint16_t days = call.header.LE16(8);
    if (days == 0) return Verdict::Reject;
    call.Number(0, NumberFieldKind::Records, days);
    call.Number(1, NumberFieldKind::CharacterSet, kSingleByte);
    return Verdict::Accept;
}

}  // namespace zv::interp
