// PC Paintbrush images: a 128-byte header of manufacturer 10, a version
// (0 for 2.5, 2 and 3 for 2.8, 4 for Paintbrush for Windows, 5 for 3.0), the
// encoding (0 none, 1 run lengths), bits per pixel per plane, the window
// Xmin, Ymin, Xmax, Ymax as little-endian 16-bit values at 4, the plane count
// at 65 and the bytes per line and plane at 66.
#include "engine/interpreters/interpretation.h"

namespace zv::interp {

Verdict InterpretPcx(Interpretation &call) {
    const ByteView &h = call.header;
    if (h.U8(0) != 10 || !h.Has(0, 128)) return Verdict::Reject;
    const uint8_t version = h.U8(1);
    const uint8_t encoding = h.U8(2);
    const uint8_t bits = h.U8(3);
    const uint8_t planes = h.U8(65);
    if (version == 1 || version > 5 || encoding > 1) return Verdict::Reject;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8) return Verdict::Reject;
    if (planes == 0 || planes > 4) return Verdict::Reject;
    // The window is inclusive: Xmax equal to Xmin is an image one pixel wide.
    const int32_t width = static_cast<int32_t>(h.LE16(8)) - h.LE16(4) + 1;
    const int32_t height = static_cast<int32_t>(h.LE16(10)) - h.LE16(6) + 1;
    if (width < 1 || height < 1) return Verdict::Reject;
    // Each plane's line holds at least the row's bits.
    if (h.LE16(66) < (static_cast<uint32_t>(width) * bits + 7) / 8) return Verdict::Reject;

    call.RaiseAccuracy(Accuracy::High);
    call.Number(0, NumberFieldKind::XDots, static_cast<uint32_t>(width));
    call.Number(1, NumberFieldKind::YDots, static_cast<uint32_t>(height));
    call.Number(2, NumberFieldKind::ColorBits, static_cast<uint32_t>(bits) * planes);
    if (version == 4) {
        call.TextAtCursor(TextFieldKind::FileVersion, "Windows");
    } else {
        call.Number(3, NumberFieldKind::FormatVersion, version == 0 ? 250 : version == 5 ? 300 : 280);
    }
    call.Number(version == 4 ? 3 : 4, NumberFieldKind::ImageCompression, encoding);
    return Verdict::Accept;
}

}  // namespace zv::interp
