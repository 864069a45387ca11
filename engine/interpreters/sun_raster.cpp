// Sun raster images: eight big-endian 32-bit words (magic 0x59A66A95, width,
// height, depth, length of the image data, type, colour map type, colour map
// length), then the colour map and the image data. Type 2 is run-length
// encoded; 0, 1, 3 and 5 are plain pixels, 4 TIFF and 0xFFFF experimental.
#include "engine/interpreters/interpretation.h"

namespace zv::interp {
namespace {

constexpr uint64_t kHeaderSize = 32;

// Colour bits of an 8-bit image with a colour map of mapLength bytes (three
// planes of as many entries): enough bits for the entries; 8 without a map.
uint32_t MappedBits(uint32_t mapLength) {
    const uint32_t entries = mapLength / 3;
    if (entries == 0) return 8;
    uint32_t bits = 1;
    while (bits < 8 && (1u << bits) < entries) ++bits;
    return bits;
}

}  // namespace

Verdict InterpretSunRaster(Interpretation &call) {
    const ByteView &h = call.header;
    if (h.BE32(0) != 0x59A66A95) return Verdict::Reject;
    const uint32_t width = h.BE32(4);
    const uint32_t height = h.BE32(8);
    const uint32_t depth = h.BE32(12);
    const uint32_t type = h.BE32(20);
    const uint32_t mapType = h.BE32(24);
    const uint32_t mapLength = h.BE32(28);
    if (width == 0 || height == 0) return Verdict::Reject;
    if (depth != 1 && depth != 8 && depth != 24 && depth != 32) return Verdict::Reject;
    if (type > 5 && type != 0xFFFF) return Verdict::Reject;
    if (mapType > 2 || kHeaderSize + mapLength > call.FileSize()) return Verdict::Reject;

    // A stated image length that, with the header and map, makes the file.
    const uint32_t length = h.BE32(16);
    if (length != 0 && kHeaderSize + mapLength + length == call.FileSize()) call.RaiseAccuracy(Accuracy::High);

    call.Number(0, NumberFieldKind::XDots, width);
    call.Number(1, NumberFieldKind::YDots, height);
    call.Number(2, NumberFieldKind::ColorBits, depth == 8 ? MappedBits(mapLength) : depth == 32 ? 24 : depth);
    call.Number(3, NumberFieldKind::ImageCompression,
                static_cast<uint32_t>(type == 2 ? ImageCompression::Rle8 : ImageCompression::Uncompressed));
    return Verdict::Accept;
}

}  // namespace zv::interp
