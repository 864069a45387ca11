// Autodesk Animator Flic animations: a 128-byte header of the file size, the
// magic (0xAF11 for FLI, 0xAF12 for FLC), the frame count, width and height
// (little-endian words at 6, 8 and 10) and the delay between frames at 16, in
// 1/70 seconds for FLI and in milliseconds for FLC. The play time is computed
// in 64 bits: frame count and delay can both be large.
#include <algorithm>

#include "engine/interpreters/interpretation.h"

namespace zv::interp {
namespace {

constexpr uint16_t kFli = 0xAF11;
constexpr uint16_t kFlc = 0xAF12;

uint32_t Clamp32(uint64_t v) { return static_cast<uint32_t>(std::min<uint64_t>(v, UINT32_MAX)); }

}  // namespace

Verdict InterpretFlic(Interpretation &call) {
    const ByteView &h = call.header;
    const uint16_t magic = h.LE16(4);
    const uint32_t frames = h.LE16(6);
    const uint32_t width = h.LE16(8);
    const uint32_t height = h.LE16(10);
    // The version comes from the magic; a header with neither magic has none.
    if (width == 0 || height == 0 || frames == 0 || (magic != kFli && magic != kFlc)) return Verdict::Reject;
    const uint32_t version = magic == kFli ? 100 : 200;

    call.Number(0, NumberFieldKind::XDots, width);
    call.Number(1, NumberFieldKind::YDots, height);
    const uint64_t ticks = uint64_t{frames} * h.LE32(16);
    if (ticks == 0) {
        call.Number(2, NumberFieldKind::Frames, frames);
        call.Number(3, NumberFieldKind::FormatVersion, version);
        return Verdict::Accept;
    }
    // Hundredths of a second: 1/70-second ticks times 10/7, milliseconds / 10.
    const uint64_t length = magic == kFli ? ticks * 10 / 7 : ticks / 10;
    if (length >= 10) call.Number(2, NumberFieldKind::FramesPerSecond, Clamp32(uint64_t{frames} * 1000 / (length / 10)));
    call.Number(3, NumberFieldKind::Frames, frames);
    call.Number(4, NumberFieldKind::TimeLength, Clamp32(length));
    call.Number(5, NumberFieldKind::FormatVersion, version);
    return Verdict::Accept;
}

}  // namespace zv::interp
