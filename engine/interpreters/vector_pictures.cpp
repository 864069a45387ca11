// Vector pictures: Macintosh QuickDraw pictures (PICT), OS/2 Presentation
// Manager metafiles and GEM metafiles.
#include <array>
#include <cstdint>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/read_at.h"

namespace zv::interp {
namespace {

constexpr int32_t kGemMotorola = 2280;

// A PICT file is a 512-byte application header (often zeros), then the
// picture: its 16-bit size, the frame rectangle (top, left, bottom, right,
// big-endian), and the version opcode: 11 01 in version 1, 0011 02FF in
// version 2. Files taken from a resource or a clipboard lack the 512 bytes.
constexpr uint64_t kApplicationHeader = 512;
enum class PictVersion { None, One, Two };

PictVersion VersionAt(std::span<const uint8_t, 4> op) {
    if (op[0] == 0x11 && op[1] == 0x01) return PictVersion::One;
    if (op[0] == 0x00 && op[1] == 0x11 && op[2] == 0x02 && op[3] == 0xFF) return PictVersion::Two;
    return PictVersion::None;
}

}  // namespace

Verdict InterpretPict(Interpretation &call) {
    std::array<uint8_t, 14> picture{};
    PictVersion version = PictVersion::None;
    for (const uint64_t start : {kApplicationHeader, uint64_t{0}}) {
        if (ReadAt(call.reader, call.rec, start, picture) != picture.size()) continue;
        version = VersionAt(std::span(picture).subspan<10, 4>());
        if (version != PictVersion::None) break;
    }
    if (version == PictVersion::None) {
        call.rec.nFormat = 0;
        call.rec.nAccuracy = 0;
        return Verdict::Reject;
    }
    call.RaiseAccuracy(Accuracy::High);
    auto be16 = [&](std::size_t at) { return static_cast<int16_t>(picture[at] << 8 | picture[at + 1]); };
    if (version == PictVersion::One) {
        call.Number(3, NumberFieldKind::FormatVersion, 100);
        call.Number(2, NumberFieldKind::ColorBits, 1);
    } else {
        call.Number(3, NumberFieldKind::FormatVersion, 200);
    }
    const int32_t width = be16(8) - be16(4);
    const int32_t height = be16(6) - be16(2);
    if (width > 0 && height > 0) {
        call.Number(0, NumberFieldKind::XDots, static_cast<uint32_t>(width));
        call.Number(1, NumberFieldKind::YDots, static_cast<uint32_t>(height));
    }
    return Verdict::Accept;
}

// An OS/2 metafile ends with three zero bytes and the text "00000001".
Verdict InterpretOs2Metafile(Interpretation &call) {
    std::array<uint8_t, 11> tail{};
    constexpr std::string_view kEnd("\0\0\0" "00000001", 11);
    if (call.ReadTail(tail) == tail.size() && std::string_view(reinterpret_cast<const char *>(tail.data()), 11) == kEnd)
        call.RaiseAccuracy(Accuracy::High);
    return Verdict::Accept;
}

// A GEM metafile header: FFFF, the header length in words, the version
// (times 100) at 4, in Intel byte order or, in the Motorola form, big-endian.
Verdict InterpretGemMetafile(Interpretation &call) {
    const ByteView &h = call.header;
    if (h.U8(4) == 0 && h.U8(5) == 0) return Verdict::Reject;
    call.Number(0, NumberFieldKind::FormatVersion, call.Format() == kGemMotorola ? h.BE16(4) : h.LE16(4));
    return Verdict::Accept;
}

}  // namespace zv::interp
