// Silicon Graphics image files: the magic 474, the storage byte (0 verbatim,
// 1 run-length coded), bytes per channel (1 or 2), the dimension count, then
// width, height and channel count as big-endian words at 6, 8 and 10.
#include "engine/interpreters/interpretation.h"

namespace zv::interp {

Verdict InterpretSgiImage(Interpretation &call) {
    const ByteView &h = call.header;
    const uint16_t width = h.BE16(6);
    const uint16_t height = h.BE16(8);
    const uint8_t channels = h.U8(11);
    if (width == 0 || height == 0 || channels == 0) return Verdict::Reject;
    // Two bytes a channel give 16 bits of it.
    const uint32_t bytesPerChannel = h.U8(3) == 2 ? 2 : 1;
    call.Number(0, NumberFieldKind::XDots, width);
    call.Number(1, NumberFieldKind::YDots, height);
    call.Number(2, NumberFieldKind::ColorBits, channels * 8u * bytesPerChannel);
    call.Number(3, NumberFieldKind::ImageCompression,
                static_cast<uint32_t>(h.U8(2) == 1 ? ImageCompression::Rle8 : ImageCompression::Uncompressed));
    return Verdict::Accept;
}

}  // namespace zv::interp
