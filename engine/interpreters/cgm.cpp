// Computer Graphics Metafiles in the binary encoding (ISO/IEC 8632-3): a
// sequence of elements, each led by a 16-bit big-endian word of class (4
// bits), id (7 bits) and parameter length (5 bits; 31 announces a long form
// whose next word holds the length in its low 15 bits), parameters padded to
// an even length. A metafile opens with BEGIN METAFILE (class 0, id 1),
// whose parameter is the metafile's name as a counted string, and the
// element after it is METAFILE VERSION (class 1, id 1, two bytes).
#include "engine/interpreters/interpretation.h"

namespace zv::interp {

Verdict InterpretBinaryCgm(Interpretation &call) {
    const ByteView &h = call.header;
    const uint16_t first = h.BE16(0);
    if ((first & 0xFFE0) != 0x0020) return Verdict::Reject;
    std::size_t at = 2;
    uint32_t length = first & 0x1F;
    if (length == 31) {
        length = h.BE16(2) & 0x7FFF;
        at = 4;
    }
    // The name: a counted string inside the parameter (255 leads a long count).
    if (length > 0) {
        const uint8_t count = h.U8(at);
        if (count != 255 && count + 1u > length) return Verdict::Reject;
    }
    const std::size_t next = at + length + (length & 1);
    if (!h.Has(next, 4) || h.BE16(next) != 0x1022) return Verdict::Reject;
    const uint16_t version = h.BE16(next + 2);
    if (version < 1 || version > 4) return Verdict::Reject;
    call.Number(0, NumberFieldKind::FormatVersion, version * 100u);
    call.RaiseAccuracy(Accuracy::High);
    return Verdict::Accept;
}

}  // namespace zv::interp
