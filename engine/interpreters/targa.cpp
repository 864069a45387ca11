// Truevision Targa images: an 18-byte header (identification length, colour
// map type 0 or 1, image type, the colour map's first entry, length and entry
// size, the origin, width and height at 12 and 14, the pixel depth at 16 and
// the image descriptor at 17), then the identification field, the colour map
// and the pixels. Version 2 files end with a 26-byte footer whose last 18
// bytes are "TRUEVISION-XFILE." and a zero.
#include <array>
#include <string_view>

#include "engine/interpreters/interpretation.h"

namespace zv::interp {
namespace {

// The pattern variant that names a file by its header alone.
constexpr int32_t kHeaderOnly = 1;

bool RunLengthType(uint8_t type) { return type == 9 || type == 10 || type == 11 || type == 32 || type == 33; }

bool KnownType(uint8_t type) { return type == 1 || type == 2 || type == 3 || RunLengthType(type); }

}  // namespace

Verdict InterpretTarga(Interpretation &call) {
    const ByteView &h = call.header;
    const uint8_t mapType = h.U8(1);
    const uint8_t type = h.U8(2);
    const uint8_t depth = h.U8(16);
    if (mapType > 1 || !KnownType(type) || !h.Has(0, 18)) return Verdict::Reject;
    uint64_t mapBytes = 0;
    if (mapType == 1) {
        const uint8_t entryBits = h.U8(7);
        if (entryBits != 15 && entryBits != 16 && entryBits != 24 && entryBits != 32) return Verdict::Reject;
        mapBytes = static_cast<uint64_t>(h.LE16(5)) * ((entryBits + 7) / 8);
    } else if (h.U8(3) | h.U8(4) | h.U8(5) | h.U8(6) | h.U8(7)) {
        return Verdict::Reject;
    }
    if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return Verdict::Reject;
    const uint16_t width = h.LE16(12);
    const uint16_t height = h.LE16(14);
    if (width == 0 || height == 0 || h.U8(17) >= 64) return Verdict::Reject;
    // The identification field and the colour map lie inside the file.
    if (18 + h.U8(0) + mapBytes > call.FileSize()) return Verdict::Reject;

    std::array<uint8_t, 18> tail{};
    const bool footer = call.ReadTail(tail) == tail.size() &&
                        std::string_view(reinterpret_cast<const char *>(tail.data()), tail.size()) ==
                            std::string_view("TRUEVISION-XFILE.\0", 18);
    // A file named by its header alone (no footer to confirm it) must be an
    // uncompressed image that fills the file exactly: the header's bytes are
    // mostly zeros, which many other files also start with.
    if (call.Variant() == kHeaderOnly && !footer) {
        const uint64_t pixels = static_cast<uint64_t>(width) * height * ((depth + 7) / 8);
        if (RunLengthType(type) || 18 + h.U8(0) + mapBytes + pixels != call.FileSize()) return Verdict::Reject;
    }
    if (footer) call.RaiseAccuracy(Accuracy::High);
    call.Number(0, NumberFieldKind::XDots, width);
    call.Number(1, NumberFieldKind::YDots, height);
    call.Number(2, NumberFieldKind::ColorBits, depth);
    int slot = 3;
    if (RunLengthType(type)) call.Number(slot++, NumberFieldKind::ImageCompression, 1);
    call.Number(slot, NumberFieldKind::FormatVersion, footer ? 200 : 100);
    return Verdict::Accept;
}

}  // namespace zv::interp
