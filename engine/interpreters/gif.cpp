// Graphics Interchange Format: "GIF87a" or "GIF89a", the logical screen
// descriptor (width, height, packed flags) and the trailer byte ';' that ends
// every complete file, after the zero block terminator of the last image.
#include <array>

#include "engine/interpreters/interpretation.h"

namespace zv::interp {

Verdict InterpretGif(Interpretation &call) {
    const ByteView &h = call.header;
    const std::string_view version = h.Text(3, 3);
    const bool known = version == "87a" || version == "89a";
    // A file that ends inside the signature or the logical screen
    // descriptor is a GIF cut short: named by what it holds of the
    // signature ("GIF8" at least, which the shortest pattern fixes).
    if (call.FileSize() < 10) {
        const std::string_view held = h.Text(0, static_cast<std::size_t>(call.FileSize()));
        if (known) {
            call.TextAtCursor(TextFieldKind::FileVersion, version);
            return Verdict::Accept;
        }
        return held.size() < 6 && (std::string_view("GIF87a").starts_with(held) || std::string_view("GIF89a").starts_with(held))
                   ? Verdict::Accept
                   : Verdict::Reject;
    }
    if (!known) return Verdict::Reject;
    const uint16_t width = h.LE16(6);
    const uint16_t height = h.LE16(8);
    if (width == 0 || height == 0) return Verdict::Reject;

    // Packed byte 10: bit 7 a global colour table follows, bits 4-6 the colour
    // resolution minus one, bit 3 the sort flag, bits 0-2 the table's size as
    // 2^(n+1) entries, i.e. n + 1 bits per pixel.
    const uint8_t packed = h.U8(10);
    const uint32_t colorBits = (packed & 0x80) ? (packed & 7u) + 1 : ((packed >> 4) & 7u) + 1;

    call.TextAtCursor(TextFieldKind::FileVersion, version);
    call.Number(0, NumberFieldKind::XDots, width);
    call.Number(1, NumberFieldKind::YDots, height);
    call.Number(2, NumberFieldKind::ColorBits, colorBits);
    call.Number(3, NumberFieldKind::ImageCompression, static_cast<uint32_t>(ImageCompression::Lzw));

    std::array<uint8_t, 2> tail{};
    if (call.ReadTail(tail) == tail.size() && tail[0] == 0 && tail[1] == ';') call.RaiseAccuracy(Accuracy::High);
    return Verdict::Accept;
}

}  // namespace zv::interp
