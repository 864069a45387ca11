// Pictures of early paint programs for DOS and GEM: Microsoft Paint, GEM VDI
// bit images and PC Paint/Pictor pages. Their headers hold the size, the
// plane or colour layout and a version; nothing else in the file confirms
// them, so the accuracy stays as proposed.
#include <cctype>

#include "engine/interpreters/interpretation.h"

namespace zv::interp {
namespace {

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

}  // namespace

// Microsoft Paint: "DanM" (version 1, uncompressed) or "LinS" (version 2,
// rows packed by runs), then width and height as little-endian words; always
// one bit a pixel.
Verdict InterpretMsPaint(Interpretation &call) {
    const ByteView &h = call.header;
    if (h.LE16(4) == 0 || h.LE16(6) == 0) return Verdict::Reject;
    const std::string_view key = h.Text(0, 4);
    const bool version1 = SameLetters(key, "DanM");
    if (!version1 && !SameLetters(key, "LinS")) return Verdict::Reject;
    call.Number(0, NumberFieldKind::XDots, h.LE16(4));
    call.Number(1, NumberFieldKind::YDots, h.LE16(6));
    call.Number(2, NumberFieldKind::ColorBits, 1);
    call.Number(3, NumberFieldKind::FormatVersion, version1 ? 100 : 200);
    call.Number(4, NumberFieldKind::ImageCompression,
                static_cast<uint32_t>(version1 ? ImageCompression::Uncompressed : ImageCompression::Rle8));
    return Verdict::Accept;
}

// GEM VDI bit images: big-endian words of version, header length (8 words,
// 9 and more for the extended forms), planes, pattern length, pixel width and
// height, then the picture's width and height in pixels. The rows are always
// run-length coded. A header of 9 words with two or more planes and a zero
// byte 17 holds a true-colour picture.
Verdict InterpretGemPaint(Interpretation &call) {
    const ByteView &h = call.header;
    const uint16_t version = h.BE16(0);
    const uint16_t width = h.BE16(12);
    const uint16_t height = h.BE16(14);
    const uint8_t planes = h.U8(5);
    if (version == 0 || width == 0 || height == 0 || planes == 0) return Verdict::Reject;
    call.Number(0, NumberFieldKind::XDots, width);
    call.Number(1, NumberFieldKind::YDots, height);
    call.Number(2, NumberFieldKind::ColorBits, h.U8(3) == 9 && planes >= 2 && h.U8(17) == 0 ? 24 : planes);
    call.Number(3, NumberFieldKind::FormatVersion, version * 100u);
    call.Number(4, NumberFieldKind::ImageCompression, static_cast<uint32_t>(ImageCompression::Rle8));
    return Verdict::Accept;
}

// PC Paint/Pictor pages: the magic word 0x1234, width and height as
// little-endian words at 2 and 4, the bit and plane layout at 10 (bits per
// pixel in its low half, planes less one in its high half) and 255 at 11 in
// the files of version 2.
Verdict InterpretPcPaint(Interpretation &call) {
    const ByteView &h = call.header;
    const uint16_t width = h.LE16(2);
    const uint16_t height = h.LE16(4);
    const uint8_t layout = h.U8(10);
    const auto bits = static_cast<uint16_t>((layout & 15) * ((layout >> 4) + 1));
    if (width < 2 || height < 2 || bits == 0) return Verdict::Reject;
    call.Number(0, NumberFieldKind::XDots, width);
    call.Number(1, NumberFieldKind::YDots, height);
    call.Number(2, NumberFieldKind::ColorBits, bits);
    call.Number(3, NumberFieldKind::FormatVersion, h.U8(11) == 255 ? 200 : 100);
    return Verdict::Accept;
}

}  // namespace zv::interp
