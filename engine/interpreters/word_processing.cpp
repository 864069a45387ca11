// Word processor documents whose header alone leaves the program open: Write
// and Word for DOS share one file header (their text and page size follow
// from it), Word for Windows files that are no compound documents name their
// version by their magic word, and IBM's final-form text opens with a
// two-byte control sequence that needs the sequences after it.
#include <array>
#include <vector>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/read_at.h"

namespace zv::interp {
namespace {

constexpr int32_t kWriteDocument = 215;
constexpr int32_t kWordForDos = 217;
constexpr int32_t kWordForMacintosh = 216;

}  // namespace

// The start of the document's text (at 128) and the page size of its
// section properties: the page holding them is named by the word at 22; the
// properties begin with their length, a reserved word, then the page height
// and width in twips.
void StoreWriteMetadata(Interpretation &call) {
    std::array<char, 256> text{};
    ReadTextField(call.reader, call.rec, 128, 255, text, TextMode::Mapped, call.rec.dwReplaceCRLF);
    if (text[0] != '\0') call.TextAtCursor(TextFieldKind::Text, text.data());
    const uint64_t section = uint64_t{call.header.LE16(22)} * 128;
    const std::vector<uint8_t> props = ReadBlock(call.reader, call.rec, section, 7);
    const bool sized = props.size() == 7 && props[0] >= 6 &&
                       (call.Format() == kWordForDos || (props[1] | props[2] << 8) == 0 || (props[1] | props[2] << 8) == 512);
    if (sized) {
        const uint32_t height = props[3] | props[4] << 8;
        const uint32_t width = props[5] | props[6] << 8;
        call.Number(0, NumberFieldKind::XInches, width * 10 / 144);
        call.Number(1, NumberFieldKind::YInches, height * 10 / 144);
        call.Number(2, NumberFieldKind::CharacterSet, 8);
    } else {
        call.Number(0, NumberFieldKind::CharacterSet, 8);
    }
}

// Write 3.0/3.1 (variants 0 and 1, identifiers 0xBE31 and 0xBE32) and Word
// for DOS (0xBE31 too) begin with the same 128-byte header: the end of the
// text as a file offset at 14, the first page of paragraph properties at 18
// (128-byte pages; the text starts at 128 and ends before that page). Write
// keeps the count of pages in the file at 96, where Word for DOS has zero.
Verdict InterpretWordForDosOrWrite(Interpretation &call) {
    const ByteView &h = call.header;
    const uint64_t size = call.FileSize();
    const uint32_t textEnd = h.LE32(14);
    const uint64_t paragraphPage = h.LE16(18);
    if (size < 256 || textEnd < 128 || textEnd > size) return Verdict::Reject;
    if (paragraphPage * 128 < textEnd || paragraphPage * 128 >= size) return Verdict::Reject;
    const uint16_t pages = h.LE16(96);
    const bool write = pages != 0;
    if (call.Format() == kWriteDocument) {
        if (!write) return Verdict::Reject;
        call.RaiseAccuracy(uint64_t{pages} * 128 == size ? Accuracy::High : Accuracy::Medium);
        StoreWriteMetadata(call);
        return Verdict::Accept;
    }
    if (call.Format() != kWordForDos || write || call.Variant() != 0) return Verdict::Reject;
    call.RaiseAccuracy(Accuracy::High);
    StoreWriteMetadata(call);
    return Verdict::Accept;
}

// Word for Windows 1.x/2.0 and Word 6.0/95 files that are no compound
// documents: the magic word at 0 names the version, byte 11 holds the
// encryption flag, byte 21 the character set (0 ANSI, 1 Macintosh), and a
// non-zero byte 18 marks a file of Word for the Macintosh.
Verdict InterpretWord6PreOle(Interpretation &call) {
    const ByteView &h = call.header;
    struct Magic {
        uint8_t first;
        uint32_t version;
    };
    constexpr std::array kMagics = {Magic{155, 100}, Magic{219, 200}, Magic{208, 600}, Magic{220, 700}};
    bool versioned = false;
    for (const Magic &m : kMagics) {
        if (h.U8(0) == m.first && h.U8(1) == 165) {
            call.Number(0, NumberFieldKind::FormatVersion, m.version);
            versioned = true;
        }
    }
    if (!versioned) call.Number(0, NumberFieldKind::CharacterSet, 8);
    if (h.U8(11) != 0) call.Number(1, NumberFieldKind::FileProtection, 2);
    if (h.U8(21) == 0) call.Number(2, NumberFieldKind::CharacterSet, 1);
    else if (h.U8(21) == 1) call.Number(2, NumberFieldKind::CharacterSet, 2);
    if (versioned) call.Number(3, NumberFieldKind::CharacterSet, 8);
    if (h.U8(18) != 0) call.Refine(kWordForMacintosh);
    call.RaiseAccuracy(Accuracy::Medium);
    return Verdict::Accept;
}

// Final-form text is a run of EBCDIC text and control sequences: 0x2B, a
// class byte (0xD1 to 0xD4), a length that counts itself and the bytes after
// it, and a function code. The file opens with such a sequence; the chain of
// the first eight must hold, with EBCDIC text (0x40 and up, or a layout
// control) between them.
Verdict InterpretDcaFinalForm(Interpretation &call) {
    const std::vector<uint8_t> head = ReadBlock(call.reader, call.rec, 0, 1024);
    std::size_t at = 0;
    int sequences = 0;
    while (sequences < 8) {
        if (at + 4 > head.size()) return Verdict::Reject;
        if (head[at] != 0x2B) {
            const uint8_t b = head[at];
            const bool control = b == 0x05 || b == 0x0C || b == 0x0D || b == 0x15 || b == 0x25;  // HT FF CR NL LF
            if (sequences == 0 || (b < 0x40 && !control)) return Verdict::Reject;
            ++at;
            continue;
        }
        if (head[at + 1] < 0xD1 || head[at + 1] > 0xD4 || head[at + 2] < 2) return Verdict::Reject;
        at += 2 + head[at + 2];
        ++sequences;
    }
    call.RaiseAccuracy(Accuracy::High);
    return Verdict::Accept;
}

}  // namespace zv::interp
