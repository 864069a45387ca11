// Windows and OS/2 bitmaps. A file header ("BM", file size at 2, pixel data
// offset at 10) is followed by a bitmap header whose size (at 14) tells the
// layouts apart: 12 bytes for OS/2 1.x (16-bit width and height), 16 or 64 for
// OS/2 2.x, 40 and more for Windows (32-bit width and height, bit count at 28,
// compression at 30). Without "BM" the file may be a headerless bitmap:
// two zero bytes, a 16-bit width at 2 and height at 4, bits per pixel at 9.
#include <cstdlib>

#include "engine/interpreters/interpretation.h"

namespace zv::interp {
namespace {

enum class Layout { Os2v1, Os2v2, Windows };

Layout LayoutOf(const ByteView &h) {
    switch (h.LE32(14)) {
    case 12: return Layout::Os2v1;
    case 16:
    case 64: return Layout::Os2v2;
    case 40:
    case 52:
    case 56:
    case 108:
    case 124: return Layout::Windows;
    default: break;
    }
    // An unknown header size: the pixel data of header-only files starts
    // right behind the header, 26 for OS/2 1.x and 78 for OS/2 2.x; OS/2 1.x
    // palettes of 3-byte entries keep the low byte at 26.
    switch (h.U8(10)) {
    case 26: return Layout::Os2v1;
    case 78: return Layout::Os2v2;
    default: return Layout::Windows;
    }
}

bool KnownHeaderSize(uint32_t size) {
    switch (size) {
    case 12: case 16: case 40: case 52: case 56: case 64: case 108: case 124: return true;
    default: return false;
    }
}

// The compression field in the codes of the image compression kind. Windows
// bit fields and OS/2 2.x plain data are uncompressed pixels; OS/2 2.x uses
// 3 for one-dimensional CCITT and 4 for 24-bit run lengths.
uint32_t CompressionCode(Layout layout, uint32_t field) {
    using C = ImageCompression;
    switch (field) {
    case 0: return static_cast<uint32_t>(C::Uncompressed);
    case 1: return static_cast<uint32_t>(C::Rle8);
    case 2: return static_cast<uint32_t>(C::Rle4);
    case 3: return static_cast<uint32_t>(layout == Layout::Os2v2 ? C::Ccitt3OneD : C::Uncompressed);
    case 4: return static_cast<uint32_t>(layout == Layout::Os2v2 ? C::Compressed : C::Jpeg);
    case 5: return static_cast<uint32_t>(C::Compressed);  // PNG inside
    case 6: return static_cast<uint32_t>(C::Uncompressed);  // bit fields with alpha
    default: return field;
    }
}

// The file header agrees with the file: its stored size is the file's size,
// the bitmap header has a size that some writer uses, and the pixel data
// begins behind it and inside the file.
bool FileHeaderAgrees(const Interpretation &call) {
    const ByteView &h = call.header;
    const uint32_t headerSize = h.LE32(14);
    const uint32_t pixels = h.LE32(10);
    return h.LE32(2) == call.FileSize() && KnownHeaderSize(headerSize) && pixels >= 14 + headerSize &&
           pixels < call.FileSize();
}

void StoreBitmapFields(Interpretation &call, uint32_t width, uint32_t height, uint32_t bits,
                       uint32_t version, uint32_t compression) {
    call.Number(0, NumberFieldKind::XDots, width);
    call.Number(1, NumberFieldKind::YDots, height);
    call.Number(2, NumberFieldKind::ColorBits, bits);
    call.Number(3, NumberFieldKind::FormatVersion, version);
    call.Number(4, NumberFieldKind::ImageCompression, compression);
}

Verdict Headerless(Interpretation &call) {
    const ByteView &h = call.header;
    if (h.U8(0) != 0 || h.U8(1) != 0) return Verdict::Reject;
    const uint16_t width = h.LE16(2);
    const uint16_t height = h.LE16(4);
    const uint8_t bits = h.U8(9);
    if (width == 0 || height == 0 || bits == 0) return Verdict::Reject;
    StoreBitmapFields(call, width, height, bits, 100, 0);
    return Verdict::Accept;
}

}  // namespace

Verdict InterpretBmp(Interpretation &call) {
    const ByteView &h = call.header;
    if (!h.Matches(0, "BM")) return Headerless(call);

    const Layout layout = LayoutOf(h);
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bits = 0;
    uint32_t compression = 0;
    if (layout == Layout::Os2v1) {
        width = h.LE16(18);
        height = h.LE16(20) != 0 ? h.LE16(20) : h.LE16(22);
        if (width == 0 || height == 0) return Verdict::Reject;
        bits = h.LE16(24);
    } else {
        width = h.LE32(18);
        const auto signedHeight = static_cast<int32_t>(h.LE32(22));
        bits = h.U8(28);
        if (width == 0 || signedHeight == 0 || bits == 0) return Verdict::Reject;
        // A negative height marks rows stored top-down; the size is its magnitude.
        height = static_cast<uint32_t>(std::llabs(static_cast<long long>(signedHeight)));
        // The short OS/2 2.x header ends before the compression field.
        compression = h.LE32(14) == 16 ? 0 : CompressionCode(layout, h.LE32(30));
    }

    if (layout != Layout::Windows) call.Refine(kFormatOs2Bitmap);
    call.RaiseAccuracy(FileHeaderAgrees(call) ? Accuracy::High : Accuracy::Medium);
    const uint32_t version = layout == Layout::Os2v1 ? 100 : layout == Layout::Os2v2 ? 200 : 300;
    StoreBitmapFields(call, width, height, bits, version, compression);
    return Verdict::Accept;
}

}  // namespace zv::interp
