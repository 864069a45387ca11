// Portable Network Graphics: the 8-byte signature, then chunks of a 4-byte
// big-endian length, a 4-byte type, the data and a CRC-32 of type and data.
// The first chunk is IHDR (13 bytes: width, height, bit depth, colour type,
// compression, filter and interlace method); the last is IEND. Its siblings
// share the chunk structure: MNG animations (signature 8A "MNG", first chunk
// MHDR with the frame width and height, last MEND) and JNG images (8B "JNG",
// first chunk JHDR with width, height, colour type and sample depth, last
// IEND).
//
// A file with the signature and an IHDR chunk in its place is a PNG, if a
// damaged one; the accuracy rises only when the header is sound (sizes of 1
// to 2^31 - 1, a bit depth its colour type allows, its CRC right) and the
// chunk walk ends with IEND at the end of the file.
#include <array>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/read_at.h"
#include "engine/pipeline/stop_flag.h"

namespace zv::interp {
namespace {

constexpr uint64_t kSignatureSize = 8;
constexpr uint64_t kChunkOverhead = 12;  // length, type and CRC
constexpr uint32_t kLargestSize = 0x7FFFFFFF;
constexpr int kMostChunks = 1 << 20;     // a walk never takes longer than this

uint32_t Crc32(std::span<const uint8_t> bytes) {
    uint32_t crc = 0xFFFFFFFF;
    for (const uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Samples per pixel of a colour type, or 0 for a type PNG does not define;
// the bit depths each type allows.
uint32_t SamplesOf(uint8_t colourType) {
    switch (colourType) {
    case 0: case 3: return 1;
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 0;
    }
}

bool DepthAllowed(uint8_t colourType, uint8_t depth) {
    switch (colourType) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2: case 4: case 6: return depth == 8 || depth == 16;
    default: return false;
    }
}

bool HeaderSound(const ByteView &h) {
    if (!h.Has(12, 21)) return false;  // type, data and CRC of IHDR
    const uint32_t width = h.BE32(16);
    const uint32_t height = h.BE32(20);
    if (width == 0 || height == 0 || width > kLargestSize || height > kLargestSize) return false;
    if (!DepthAllowed(h.U8(25), h.U8(24)) || h.U8(26) != 0 || h.U8(27) != 0 || h.U8(28) > 1) return false;
    return Crc32(h.bytes().subspan(12, 17)) == h.BE32(29);
}

// Walks the chunks from the first; true when the end chunk (IEND, MEND for
// MNG) comes, empty, and ends the file.
bool ChunksEndWith(Interpretation &call, std::string_view endType) {
    uint64_t offset = kSignatureSize;
    for (int i = 0; i < kMostChunks && !engine::StopRequested(); ++i) {
        if (i % 4096 == 4095) engine::YieldProcessor();
        std::array<uint8_t, 8> head{};
        if (ReadAt(call.reader, call.rec, offset, head) != head.size()) return false;
        const ByteView chunk(head);
        const uint64_t end = offset + kChunkOverhead + chunk.BE32(0);
        if (end > call.FileSize()) return false;
        if (chunk.Matches(4, endType)) return chunk.BE32(0) == 0 && end == call.FileSize();
        offset = end;
    }
    return false;
}

}  // namespace

Verdict InterpretPng(Interpretation &call) {
    const ByteView &h = call.header;
    // The eight-byte signature is what makes a PNG; a file whose IEND
    // trailer matched but that starts otherwise (a JNG, PNG data inside
    // another file) is refused.
    if (!(h.U8(0) == 0x89 && h.Matches(1, "PNG") && h.BE32(4) == 0x0D0A1A0A)) return Verdict::Reject;
    // IHDR must come first; a file that breaks that rule is still a PNG,
    // but its header fields are not to be trusted.
    if (h.BE32(8) != 13 || !h.Matches(12, "IHDR")) return Verdict::Accept;

    const bool sound = HeaderSound(h);
    if (sound && ChunksEndWith(call, "IEND")) call.RaiseAccuracy(Accuracy::High);
    if (sound) {
        call.Number(0, NumberFieldKind::XDots, h.BE32(16));
        call.Number(1, NumberFieldKind::YDots, h.BE32(20));
        call.Number(2, NumberFieldKind::ColorBits, h.U8(24) * SamplesOf(h.U8(25)));
    }
    return Verdict::Accept;
}

// MNG: the frame size must fit in 16 bits and not be 0.
Verdict InterpretMng(Interpretation &call) {
    const ByteView &h = call.header;
    const uint32_t width = h.BE32(16);
    const uint32_t height = h.BE32(20);
    if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF) return Verdict::Reject;
    if (ChunksEndWith(call, "MEND")) call.RaiseAccuracy(Accuracy::High);
    call.Number(0, NumberFieldKind::XDots, width);
    call.Number(1, NumberFieldKind::YDots, height);
    return Verdict::Accept;
}

// JNG: colour types 8 (grey), 10 (colour), 12 (grey and alpha) and 14
// (colour and alpha) at 24; the image sample depth at 25 (8, 12, or 20 for a
// file that carries both 8- and 12-bit data, counted as 8) per colour
// sample, and the alpha sample depth at 28.
Verdict InterpretJng(Interpretation &call) {
    const ByteView &h = call.header;
    const uint32_t width = h.BE32(16);
    const uint32_t height = h.BE32(20);
    if (width == 0 || height == 0) return Verdict::Reject;
    if (ChunksEndWith(call, "IEND")) call.RaiseAccuracy(Accuracy::High);
    call.Number(0, NumberFieldKind::XDots, width);
    call.Number(1, NumberFieldKind::YDots, height);
    const uint8_t colourType = h.U8(24);
    const uint32_t depth = h.U8(25) == 12 ? 12 : 8;
    const uint32_t colourSamples = colourType == 10 || colourType == 14 ? 3 : 1;
    const uint32_t alpha = colourType == 12 || colourType == 14 ? h.U8(28) : 0;
    if (colourType >= 8 && colourType <= 14 && colourType % 2 == 0 && alpha <= 16)
        call.Number(2, NumberFieldKind::ColorBits, colourSamples * depth + alpha);
    return Verdict::Accept;
}

}  // namespace zv::interp
