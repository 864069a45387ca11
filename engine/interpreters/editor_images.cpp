// Documents of image editors, with layers and channels: Adobe Photoshop,
// GIMP, Paint Shop Pro and Paint.NET. Their headers give the canvas size;
// a Photoshop file's sections, each led by its length, also show whether the
// file holds together.
#include <array>
#include <cctype>
#include <string_view>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/read_at.h"
#include "engine/io/text_search.h"

namespace zv::interp {
namespace {

// Photoshop: "8BPS", version 1 (PSD) or 2 (PSB, the large document form),
// six reserved bytes, then big-endian channels (12), height (14), width
// (18), bits per channel (22) and colour mode (24). The colour mode data,
// the image resources and the layer and mask information follow, each led
// by its length (4 bytes; the last 8 in a PSB), then the image data, led by
// its compression (0 raw, 1 PackBits, 2 and 3 ZIP).
bool PhotoshopSectionsFit(Interpretation &call, bool large) {
    uint64_t at = 26;
    const uint64_t size = call.FileSize();
    for (int section = 0; section < 3; ++section) {
        const bool wide = large && section == 2;
        std::array<uint8_t, 8> length{};
        const std::size_t width = wide ? 8 : 4;
        if (ReadAt(call.reader, call.rec, at, std::span(length).first(width)) != width) return false;
        const ByteView l(length);
        const uint64_t bytes = wide ? uint64_t{l.BE32(0)} << 32 | l.BE32(4) : l.BE32(0);
        // Every term is at most the file size here: the sum cannot wrap.
        if (bytes > size || at + width + bytes > size) return false;
        at += width + bytes;
    }
    std::array<uint8_t, 2> compression{};
    return ReadAt(call.reader, call.rec, at, compression) == compression.size() &&
           ByteView(compression).BE16(0) <= 3;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

std::string_view Extension(const FileIdRecord &rec) {
    std::string_view ext(rec.szExt, sizeof rec.szExt);
    return ext.substr(0, ext.find('\0'));
}

}  // namespace

Verdict InterpretPhotoshop(Interpretation &call) {
    const ByteView &h = call.header;
    if (PhotoshopSectionsFit(call, h.BE16(4) == 2)) call.RaiseAccuracy(Accuracy::High);
    call.Number(0, NumberFieldKind::XDots, h.BE32(18));
    call.Number(1, NumberFieldKind::YDots, h.BE32(14));
    // Bits a pixel over all channels (alpha and spot channels included).
    const uint16_t channels = h.BE16(12);
    const uint16_t depth = h.BE16(22);
    if (channels >= 1 && channels <= 56 && (depth == 1 || depth == 8 || depth == 16 || depth == 32))
        call.Number(2, NumberFieldKind::ColorBits, uint32_t{channels} * depth);
    return Verdict::Accept;
}

// GIMP: "gimp xcf " and the version ("file", or "v" and three digits) with a
// zero byte, then the canvas width and height as big-endian 32-bit values at
// 14 and 18 (in every version), then the base type.
Verdict InterpretGimpImage(Interpretation &call) {
    const ByteView &h = call.header;
    const uint32_t width = h.BE32(14);
    const uint32_t height = h.BE32(18);
    if (width == 0 || height == 0) return Verdict::Reject;
    call.Number(0, NumberFieldKind::XDots, width);
    call.Number(1, NumberFieldKind::YDots, height);
    return Verdict::Accept;
}

// Paint Shop Pro 5 and later: the 32-byte signature, the version, then the
// general image attributes block, whose data (behind a block header of 14
// bytes in version 3, of 10 bytes and a 4-byte chunk length from version 4)
// begins with the width and height at 50 and 54 (little-endian 32-bit); the
// bit depth is the 16-bit value at 69, after the resolution, its unit and
// the compression.
Verdict InterpretPaintShopPro(Interpretation &call) {
    const ByteView &h = call.header;
    const uint32_t width = h.LE32(50);
    const uint32_t height = h.LE32(54);
    if (width == 0 || height == 0) return Verdict::Reject;
    call.Number(0, NumberFieldKind::XDots, width);
    call.Number(1, NumberFieldKind::YDots, height);
    if (const uint16_t depth = h.LE16(69); depth != 0 && depth <= 64) call.Number(2, NumberFieldKind::ColorBits, depth);
    return Verdict::Accept;
}

// Paint.NET: "PDN3" and an XML header. A file that names ".pdn" near its
// start is taken only under the extension PDN.
Verdict InterpretPaintNet(Interpretation &call) {
    if (io::FindTextInFile(call.reader, ".pdn", 256, 0, false, false, call.rec) >= 0 &&
        !EqualNoCase(Extension(call.rec), "PDN"))
        return Verdict::Reject;
    return Verdict::Accept;
}

}  // namespace zv::interp
