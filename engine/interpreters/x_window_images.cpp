// Images of the X Window System: window dumps (xwd) and X bitmaps.
//
// A dump's header is big-endian 32-bit words, whatever the machine that
// wrote it. Version 6 (X10): header size, version, display type, display
// planes, pixmap format, then width and height at 20 and 24. Version 7
// (X11): header size, version, pixmap format, depth at 12, width and height
// at 16 and 20, ..., bits per pixel at 44.
#include "engine/interpreters/interpretation.h"
#include "engine/io/text_search.h"

namespace zv::interp {

Verdict InterpretXWindowDump(Interpretation &call) {
    const ByteView &h = call.header;
    const uint8_t version = h.U8(7);
    if (version != 2 && version != 6 && version != 7) return Verdict::Reject;
    if (version == 6) {
        call.Number(0, NumberFieldKind::XDots, h.BE32(20));
        call.Number(1, NumberFieldKind::YDots, h.BE32(24));
        if (h.U8(15) == 1 || h.U8(15) == 3) call.Number(2, NumberFieldKind::ColorBits, h.U8(15) == 1 ? 1 : 24);
        call.Number(3, NumberFieldKind::ProgramVersion, 1000);
    } else if (version == 7) {
        call.Number(0, NumberFieldKind::XDots, h.BE32(16));
        call.Number(1, NumberFieldKind::YDots, h.BE32(20));
        // The pixmap depth is the picture's colour bits; bits per pixel
        // counts the padding of each pixel too (32 for a depth of 24).
        const uint32_t depth = h.BE32(12);
        call.Number(2, NumberFieldKind::ColorBits, depth != 0 ? depth : h.BE32(44));
        call.Number(3, NumberFieldKind::ProgramVersion, 1100);
    }
    return Verdict::Accept;
}

// An X bitmap is C source: "#define NAME_width W", "#define NAME_height H"
// and the array "static char NAME_bits[] = {" near its start.
Verdict InterpretXBitmap(Interpretation &call) {
    const auto within = [&call](std::string_view text, uint64_t range) {
        return io::FindTextInFile(call.reader, text, range, 0, true, false, call.rec) >= 0;
    };
    if (!within("_width", 128) || !within("_height", 128) || !within("_bits", 256)) return Verdict::Reject;
    call.RaiseAccuracy(Accuracy::High);
    return Verdict::Accept;
}

}  // namespace zv::interp
