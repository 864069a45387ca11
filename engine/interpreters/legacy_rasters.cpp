// Bilevel and early raster images whose headers are a few size fields, often
// led by zeros: the header alone says little, so each routine holds the file
// to its layout (the pixel data the header announces fills the file exactly,
// or the coded rows decode to the stated size) and refuses anything else.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/macbinary.h"
#include "engine/interpreters/read_at.h"

namespace zv::interp {
namespace {

Verdict AcceptImage(Interpretation &call, uint32_t width, uint32_t height, uint32_t bits) {
    call.Number(0, NumberFieldKind::XDots, width);
    call.Number(1, NumberFieldKind::YDots, height);
    call.Number(2, NumberFieldKind::ColorBits, bits);
    return Verdict::Accept;
}

// A WAP multi-byte integer (7 bits a byte, most significant first, the top
// bit marking a continuation) at *at; false when it runs past 4 bytes or the
// header, or starts with a padding byte 0x80.
bool ReadMultiByte(const ByteView &h, std::size_t *at, uint32_t *value) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i, ++*at) {
        if (!h.Has(*at, 1)) return false;
        const uint8_t b = h.U8(*at);
        if (i == 0 && b == 0x80) return false;
        v = v << 7 | (b & 0x7Fu);
        if ((b & 0x80) == 0) {
            ++*at;
            *value = v;
            return true;
        }
    }
    return false;
}

// The stripe data after a JBIG header: coded bytes in which 0xFF only leads
// a marker (ITU-T T.82 6.2.6 and 6.3): STUFF 00, SDNORM 02 and SDRST 03 (the
// end of a stripe), ABORT 04, NEWLEN 05 with a 4-byte height, ATMOVE 06 with
// 6 bytes, COMMENT 07 with a 4-byte length and the text. The file must end
// with its last stripe, and hold as many stripes as the header announces
// (fewer when NEWLEN shortened the image). A private resolution reduction
// table (options DPON and DPPRIV without DPLAST) of 1728 bytes comes first.
bool JbigStripesComplete(Interpretation &call, uint64_t start, uint8_t options, uint64_t stripes) {
    constexpr std::size_t kMostRead = 4u << 20;
    if ((options & 0x07) == 0x06) start += 1728;
    if (call.FileSize() <= start || call.FileSize() - start > kMostRead) return false;
    const std::vector<uint8_t> data = ReadBlock(call.reader, call.rec, start, kMostRead);
    uint64_t ended = 0;
    bool shortened = false;
    std::size_t at = 0;
    bool atStripeEnd = false;
    while (at < data.size()) {
        atStripeEnd = false;
        if (data[at++] != 0xFF) continue;
        if (at >= data.size()) return false;
        const uint8_t marker = data[at++];
        switch (marker) {
            case 0x00: break;
            case 0x02:
            case 0x03:
                ++ended;
                atStripeEnd = true;
                break;
            case 0x04: return false;
            case 0x05:
                at += 4;
                shortened = true;
                atStripeEnd = true;
                break;
            case 0x06: at += 6; break;
            case 0x07: {
                if (at + 4 > data.size()) return false;
                const uint64_t length = static_cast<uint64_t>(data[at]) << 24 | data[at + 1] << 16 | data[at + 2] << 8 | data[at + 3];
                at += 4 + length;
                atStripeEnd = true;
                break;
            }
            default: return false;
        }
    }
    if (at != data.size() || !atStripeEnd || ended == 0) return false;
    return shortened ? ended <= stripes : ended == stripes;
}

}  // namespace

// Wireless bitmaps (WAP WBMP, type 0): the type 0 and the fixed header byte 0
// (no extension headers), width and height as multi-byte integers, then the
// rows of one bit a pixel, each padded to a whole byte, filling the file.
Verdict InterpretWirelessBitmap(Interpretation &call) {
    const ByteView &h = call.header;
    if (h.U8(0) != 0 || h.U8(1) != 0) return Verdict::Reject;
    std::size_t at = 2;
    uint32_t width = 0;
    uint32_t height = 0;
    if (!ReadMultiByte(h, &at, &width) || !ReadMultiByte(h, &at, &height)) return Verdict::Reject;
    if (width == 0 || height == 0) return Verdict::Reject;
    const uint64_t rowBytes = (static_cast<uint64_t>(width) + 7) / 8;
    if (at + rowBytes * height != call.FileSize()) return Verdict::Reject;
    return AcceptImage(call, width, height, 1);
}

// PFS: First Publisher clip art (ART): a zero word, the width, a zero word
// and the height (little-endian 16-bit), then rows of one bit a pixel, each
// padded to an even number of bytes, filling the file.
Verdict InterpretFirstPublisherArt(Interpretation &call) {
    const ByteView &h = call.header;
    if (h.LE16(0) != 0 || h.LE16(4) != 0) return Verdict::Reject;
    const uint32_t width = h.LE16(2);
    const uint32_t height = h.LE16(6);
    if (width == 0 || height == 0) return Verdict::Reject;
    uint64_t rowBytes = (width + 7) / 8;
    rowBytes += rowBytes & 1;
    if (8 + rowBytes * height != call.FileSize()) return Verdict::Reject;
    return AcceptImage(call, width, height, 1);
}

// JBIG (ITU-T T.82) bi-level image header, 20 bytes: the lowest and highest
// resolution layer DL <= D, the bit planes P >= 1, a zero fill byte, width,
// height and stripe height (big-endian 32-bit, all non-zero), the adaptive
// template's maximal offsets MX <= 127 and MY (0 in every encoder of the
// T.85 profile and in the common ones: taken as a condition here), the order
// byte (only its low four bits are defined) and the options byte (its top
// bit is reserved).
Verdict InterpretJbig(Interpretation &call) {
    const ByteView &h = call.header;
    constexpr uint64_t kHeaderSize = 20;
    if (!h.Has(0, kHeaderSize) || call.FileSize() <= kHeaderSize) return Verdict::Reject;
    const uint8_t lowest = h.U8(0);
    const uint8_t highest = h.U8(1);
    const uint8_t planes = h.U8(2);
    const uint32_t width = h.BE32(4);
    const uint32_t height = h.BE32(8);
    const uint32_t stripe = h.BE32(12);
    if (lowest > highest || planes == 0 || h.U8(3) != 0) return Verdict::Reject;
    if (width == 0 || height == 0 || stripe == 0) return Verdict::Reject;
    if (h.U8(16) > 127 || h.U8(17) != 0 || (h.U8(18) & 0xF0) != 0 || (h.U8(19) & 0x80) != 0) return Verdict::Reject;
    const uint8_t options = h.U8(19);
    if (!JbigStripesComplete(call, kHeaderSize, options,
                             (static_cast<uint64_t>(height) + stripe - 1) / stripe * (highest - lowest + 1u) * planes))
        return Verdict::Reject;
    return AcceptImage(call, width, height, planes);
}

// NEOchrome pictures (Atari ST): a zero flag word, the resolution (0 low, 1
// medium, 2 high), sixteen palette words of 12 colour bits, then file name,
// animation fields and the 32000-byte screen: always 32128 bytes.
Verdict InterpretNeoChrome(Interpretation &call) {
    const ByteView &h = call.header;
    constexpr uint64_t kFileSize = 32128;
    if (call.FileSize() != kFileSize || h.BE16(0) != 0) return Verdict::Reject;
    const uint16_t resolution = h.BE16(2);
    if (resolution > 2) return Verdict::Reject;
    for (std::size_t at = 4; at < 36; at += 2)
        if ((h.BE16(at) & 0xF000) != 0) return Verdict::Reject;
    static constexpr uint32_t kWidth[] = {320, 640, 640};
    static constexpr uint32_t kHeight[] = {200, 200, 400};
    static constexpr uint32_t kBits[] = {4, 2, 1};
    return AcceptImage(call, kWidth[resolution], kHeight[resolution], kBits[resolution]);
}

// MacPaint documents: a 512-byte header (the version, 0 or 2, and the fill
// patterns), then 720 rows of 72 bytes (576 pixels, one bit each), every row
// packed on its own by PackBits; at most a padding block follows.
Verdict InterpretMacPaint(Interpretation &call) {
    constexpr uint64_t kHeaderSize = 512;
    constexpr int kRows = 720;
    constexpr int kRowBytes = 72;
    constexpr uint64_t kMost = kHeaderSize + kRows * (kRowBytes + 1) + 512;
    const uint32_t version = call.header.BE32(0);
    if (version != 0 && version != 2) return Verdict::Reject;
    const uint64_t size = call.FileSize();
    if (size < kHeaderSize + kRows * 2 || size > kMost) return Verdict::Reject;
    const std::vector<uint8_t> data = ReadBlock(call.reader, call.rec, kHeaderSize, static_cast<std::size_t>(kMost));
    std::size_t at = 0;
    for (int row = 0; row < kRows; ++row) {
        int filled = 0;
        while (filled < kRowBytes) {
            if (at >= data.size()) return Verdict::Reject;
            const uint8_t n = data[at++];
            if (n < 128) {
                filled += n + 1;
                at += n + 1;
            } else if (n > 128) {
                filled += 257 - n;
                at += 1;
            }
        }
        if (filled != kRowBytes || at > data.size()) return Verdict::Reject;
    }
    // Only padding may follow.
    if (data.size() - at >= 512) return Verdict::Reject;
    call.RaiseAccuracy(Accuracy::High);
    return AcceptImage(call, 576, 720, 1);
}

// Printronix printer graphics (plot mode): every line is a run of data
// bytes of six dots each (0x40 to 0x7F: the top bits 01 and six dot bits)
// closed by the plot command 05 and a line feed; nothing else is in the file.
Verdict InterpretPrintronixGraphics(Interpretation &call) {
    constexpr std::size_t kMostRead = 4u << 20;
    const uint8_t first = call.header.U8(0);
    if (call.FileSize() > kMostRead || first < 0x40 || first > 0x7F) return Verdict::Reject;
    const std::vector<uint8_t> data = ReadBlock(call.reader, call.rec, 0, kMostRead);
    if (data.size() != call.FileSize()) return Verdict::Reject;
    std::size_t at = 0;
    uint32_t lines = 0;
    std::size_t widest = 0;
    while (at < data.size()) {
        const std::size_t start = at;
        while (at < data.size() && data[at] >= 0x40 && data[at] <= 0x7F) ++at;
        if (at == start || at + 2 > data.size() || data[at] != 0x05 || data[at + 1] != 0x0A) return Verdict::Reject;
        widest = std::max(widest, at - start);
        at += 2;
        ++lines;
    }
    if (lines < 2) return Verdict::Reject;
    return AcceptImage(call, static_cast<uint32_t>(widest * 6), lines, 1);
}

// CMU window manager (ITC) bitmaps, as netpbm's pbmtocmuwm writes them: the
// magic F1 00 40 BB, width and height as big-endian 32-bit numbers and the
// depth 1 as a 16-bit one, then rows of one bit a pixel, each padded to a
// whole byte, filling the file.
Verdict InterpretCmuWindowManagerBitmap(Interpretation &call) {
    const ByteView &h = call.header;
    const uint32_t width = h.BE32(4);
    const uint32_t height = h.BE32(8);
    if (h.BE32(0) != 0xF10040BB || h.BE16(12) != 1 || width == 0 || height == 0) return Verdict::Reject;
    if (14 + (static_cast<uint64_t>(width) + 7) / 8 * height != call.FileSize()) return Verdict::Reject;
    call.RaiseAccuracy(Accuracy::High);
    return AcceptImage(call, width, height, 1);
}

// A MacPaint document behind a MacBinary header: the picture is always 576 x
// 720 pixels of one bit; the header gives the file's name, type and creator.
// A MacBinary header starts with version 0 and a name of 1 to 63 bytes.
Verdict InterpretMacBinaryMacPaint(Interpretation &call) {
    const ByteView &h = call.header;
    if (h.U8(0) != 0 || h.U8(1) == 0 || h.U8(1) > 63) return Verdict::Reject;
    AcceptImage(call, 576, 720, 1);
    StoreMacBinaryNames(call, ReadMacBinaryHeader(h));
    return Verdict::Accept;
}

}  // namespace zv::interp
