// JPEG 2000 code streams (ISO/IEC 15444-1 annex A): the SOC marker FF4F, the
// SIZ segment (FF51, its length, the capabilities), then the reference grid
// size (Xsiz, Ysiz), the image offset on it (XOsiz, YOsiz), the tile size and
// offset, the component count Csiz at 40 and three bytes per component from
// 42: Ssiz (bit depth less one, the top bit for signed samples) and the
// sub-sampling. A complete stream ends with the EOC marker FFD9.
#include <array>

#include "engine/interpreters/interpretation.h"

namespace zv::interp {

Verdict InterpretJpeg2000CodeStream(Interpretation &call) {
    const ByteView &h = call.header;
    const uint32_t xsiz = h.BE32(8);
    const uint32_t ysiz = h.BE32(12);
    if (xsiz == 0 || ysiz == 0) return Verdict::Reject;

    std::array<uint8_t, 2> tail{};
    if (call.ReadTail(tail) == tail.size() && tail[0] == 0xFF && tail[1] == 0xD9) call.RaiseAccuracy(Accuracy::High);

    // The picture is the part of the grid right of and below the offset.
    const uint32_t xo = h.BE32(16);
    const uint32_t yo = h.BE32(20);
    call.Number(0, NumberFieldKind::XDots, xo < xsiz ? xsiz - xo : xsiz);
    call.Number(1, NumberFieldKind::YDots, yo < ysiz ? ysiz - yo : ysiz);
    const uint16_t components = h.BE16(40);
    uint32_t bits = 0;
    for (uint32_t i = 0; i < components && h.Has(42 + 3 * i, 1); ++i) bits += (h.U8(42 + 3 * i) & 0x7F) + 1u;
    if (components != 0 && h.Has(42 + 3 * (components - 1u), 1)) call.Number(2, NumberFieldKind::ColorBits, bits);
    return Verdict::Accept;
}

}  // namespace zv::interp
