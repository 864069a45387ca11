// Windows icon and cursor files. A 6-byte directory header (reserved 0, type
// 1 for icons or 2 for cursors, image count) is followed by one 16-byte entry
// per image: width and height (0 stands for 256), colour count, a reserved
// byte, planes and bit count (the hot spot for cursors), the image's size in
// bytes and its offset. Each image is a bitmap info header without the file
// header, or a complete PNG stream. A candidate stands only when every entry
// lies inside the file behind the directory and its image starts like one of
// the two; that is what tells an icon from other files whose first bytes are
// zeros and a one or two (Targa images, resource forks, raw data).
//
// The binary performance log of Windows 2000 shares the icon's first bytes;
// it is told by 32 bytes of 0xFF at offset 560, but only where the icon
// directory does not hold, since the transparency mask of a real icon may be
// all 0xFF at that place.
#include <algorithm>
#include <array>
#include <vector>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/read_at.h"

namespace zv::interp {
namespace {

constexpr uint64_t kDirectoryHeader = 6;
constexpr uint64_t kEntrySize = 16;
constexpr std::size_t kImageStartsChecked = 64;  // entries whose image start is read

struct IconImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t colorBits = 0;
};

bool IsPngSignature(std::span<const uint8_t> b) {
    static constexpr std::array<uint8_t, 8> kPng = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return b.size() >= kPng.size() && std::equal(kPng.begin(), kPng.end(), b.begin());
}

// The colour bits a PNG header states: bit depth times the samples per pixel
// (grey 1, truecolour 3, palette 1, grey with alpha 2, truecolour with alpha 4).
uint32_t PngColorBits(const ByteView &png) {
    const uint32_t depth = png.U8(24);
    switch (png.U8(25)) {
    case 0: case 3: return depth;
    case 2: return depth * 3;
    case 4: return depth * 2;
    case 6: return depth * 4;
    default: return 0;
    }
}

// The image data at an entry's offset starts with a bitmap info header (its
// own size 40, or the longer Windows forms, or the OS/2 12-byte form) with a
// plausible bit count, or with the PNG signature and its IHDR chunk. Fills
// the colour bits it states.
bool ImageStartAgrees(io::ZVFILE &reader, const FileIdRecord &rec, uint64_t offset, uint32_t &colorBits) {
    std::array<uint8_t, 32> bytes{};
    const std::size_t n = ReadAt(reader, rec, offset, bytes);
    const ByteView b(std::span<const uint8_t>(bytes.data(), n));
    if (IsPngSignature(b.bytes())) {
        if (!b.Matches(12, "IHDR")) return false;
        colorBits = PngColorBits(b);
        return true;
    }
    const uint32_t headerSize = b.LE32(0);
    uint16_t bits = 0;
    if (headerSize == 12) {
        bits = b.LE16(10);
    } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 || headerSize == 124) {
        if (b.LE32(4) == 0 || b.LE32(8) == 0) return false;
        bits = b.LE16(14);
    } else {
        return false;
    }
    switch (bits) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: colorBits = bits; return true;
    default: return false;
    }
}

// Checks the directory against the file; on success fills the first image.
bool DirectoryHolds(Interpretation &call, uint16_t count, IconImage &first) {
    const uint64_t directoryEnd = kDirectoryHeader + kEntrySize * count;
    if (count == 0 || directoryEnd > call.FileSize()) return false;
    const std::vector<uint8_t> entries =
        ReadBlock(call.reader, call.rec, kDirectoryHeader, static_cast<std::size_t>(kEntrySize * count));
    if (entries.size() != kEntrySize * count) return false;
    const ByteView dir(entries);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t e = i * kEntrySize;
        const uint8_t width = dir.U8(e);
        const uint8_t height = dir.U8(e + 1);
        // 0 stands for 256 and is used for both sides together.
        if ((width == 0) != (height == 0)) return false;
        const uint64_t size = dir.LE32(e + 8);
        const uint64_t offset = dir.LE32(e + 12);
        if (size == 0 || offset < directoryEnd || offset + size > call.FileSize()) return false;
        if (i >= kImageStartsChecked) continue;
        uint32_t bits = 0;
        if (!ImageStartAgrees(call.reader, call.rec, offset, bits)) return false;
        if (i == 0) first = {width == 0 ? 256u : width, height == 0 ? 256u : height, bits};
    }
    return true;
}

bool PerformanceLogMark(Interpretation &call) {
    std::array<uint8_t, 32> block{};
    if (ReadAt(call.reader, call.rec, 560, block) != block.size()) return false;
    return std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0xFF; });
}

}  // namespace

Verdict InterpretIconOrCursor(Interpretation &call) {
    const ByteView &h = call.header;
    const bool cursor = call.Format() == kFormatWindowsCursor;
    const uint16_t type = cursor ? 2 : 1;
    IconImage first;
    const bool directory = h.LE16(0) == 0 && h.LE16(2) == type && DirectoryHolds(call, h.LE16(4), first);

    if (call.Format() == kFormatPerformanceLog)
        return !directory && PerformanceLogMark(call) ? Verdict::Accept : Verdict::Reject;
    if (!directory) {
        if (!cursor && h.LE16(0) == 0 && h.LE16(2) == 1 && PerformanceLogMark(call)) {
            call.Refine(kFormatPerformanceLog);
            return Verdict::Accept;
        }
        return Verdict::Reject;
    }

    call.RaiseAccuracy(Accuracy::High);
    call.Number(0, NumberFieldKind::XDots, first.width);
    call.Number(1, NumberFieldKind::YDots, first.height);
    if (first.colorBits != 0) call.Number(2, NumberFieldKind::ColorBits, first.colorBits);
    call.Number(3, cursor ? NumberFieldKind::Frames : NumberFieldKind::Icons, h.LE16(4));
    return Verdict::Accept;
}

}  // namespace zv::interp
