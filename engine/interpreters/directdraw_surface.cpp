// DirectDraw surfaces: "DDS ", the 124-byte header (its size, flags, then
// height and width as little-endian 32-bit values at 12 and 16, the pitch,
// depth and mipmap count, eleven reserved words) and the 32-byte pixel
// format at 76: its flags at 80 (0x40 RGB, 0x20000 luminance, 0x4 a FourCC
// code of a compressed layout) and the bits of an uncompressed pixel at 88.
#include "engine/interpreters/interpretation.h"

namespace zv::interp {

Verdict InterpretDirectDrawSurface(Interpretation &call) {
    const ByteView &h = call.header;
    const uint32_t height = h.LE32(12);
    const uint32_t width = h.LE32(16);
    // A surface may leave both sizes unset, never one of them.
    if ((height == 0) != (width == 0)) return Verdict::Reject;
    if (width == 0) return Verdict::Accept;
    call.Number(0, NumberFieldKind::XDots, width);
    call.Number(1, NumberFieldKind::YDots, height);
    constexpr uint32_t kRgb = 0x40;
    constexpr uint32_t kLuminance = 0x20000;
    if ((h.LE32(80) & (kRgb | kLuminance)) != 0 && h.LE32(88) != 0 && h.LE32(88) <= 128)
        call.Number(2, NumberFieldKind::ColorBits, h.LE32(88));
    return Verdict::Accept;
}

}  // namespace zv::interp
