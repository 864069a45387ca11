// Word processor documents whose header alone leaves the program open: Write
// and Word for DOS share one file header, and IBM's final-form text opens
// with a two-byte control sequence that needs the sequences after it.
#include <vector>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/read_at.h"

namespace zv::interp {
namespace {

constexpr int32_t kWriteDocument = 215;
constexpr int32_t kWordForDos = 217;

}  // namespace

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
        return Verdict::Accept;
    }
    if (call.Format() != kWordForDos || write || call.Variant() != 0) return Verdict::Reject;
    call.RaiseAccuracy(Accuracy::High);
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
