// Pictures of video capture boards, paint programs and scientific image
// systems of the DOS, Atari, Amiga and UNIX eras. Most headers carry little
// more than two dimensions and a colour depth: those formats share one
// routine driven by the table below (where each field lies, which fields
// must not be zero, how the colour bits are read). The rest, told by frame
// counts, page tables, keywords or marks at the end of the file, have small
// routines of their own.
#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/read_at.h"
#include "engine/io/text_search.h"

namespace zv::interp {
namespace {

// ---- the table of dimension headers -------------------------------------------

enum class Field : uint8_t { None, U8, LE16, BE16, Decimal5 };

struct FieldAt {
    Field type = Field::None;
    uint16_t offset = 0;
};

// The value of a header field; a five-character decimal field that holds
// anything but digits (spaces around them aside) reads as 0.
uint32_t Read(const ByteView &h, FieldAt f) {
    switch (f.type) {
    case Field::U8: return h.U8(f.offset);
    case Field::LE16: return h.LE16(f.offset);
    case Field::BE16: return h.BE16(f.offset);
    case Field::Decimal5: {
        const std::string_view text = h.Text(f.offset, 5);
        uint32_t value = 0;
        bool digits = false;
        for (const char c : text) {
            if (c == ' ') {
                if (digits) break;
                continue;
            }
            if (c < '0' || c > '9') return 0;
            value = value * 10 + static_cast<uint32_t>(c - '0');
            digits = true;
        }
        return value;
    }
    case Field::None: break;
    }
    return 0;
}

// A value of a header field and the colour bits it stands for.
struct BitsFor {
    uint32_t value;
    uint32_t bits;
};

// Palette sizes of 2 to 256 entries.
constexpr std::array kPaletteSizes = {BitsFor{2, 1},  BitsFor{4, 2},  BitsFor{8, 3},   BitsFor{16, 4},
                                      BitsFor{32, 5}, BitsFor{64, 6}, BitsFor{128, 7}, BitsFor{256, 8}};
// ColoRIX palette types.
constexpr std::array kColorixTypes = {BitsFor{16, 16},  BitsFor{231, 16}, BitsFor{24, 24},  BitsFor{32, 32},
                                      BitsFor{159, 8},  BitsFor{175, 8},  BitsFor{171, 4},  BitsFor{203, 4}};
// Jovian capture modes (byte 11 when byte 12 is 16).
constexpr std::array kJovianModes = {BitsFor{0, 8}, BitsFor{2, 1}, BitsFor{16, 4}, BitsFor{32, 5}, BitsFor{64, 6}};
// AutoLogic: byte 17 of 127 and 255; anything else is a bilevel picture.
constexpr std::array kAutoLogicDepths = {BitsFor{127, 7}, BitsFor{255, 8}};

enum class Bits : uint8_t {
    None,      // no colour bits
    Field,     // the field's value
    Times8,    // the field's value (a channel or byte count) times 8
    Constant,  // always `constant`
    Lookup,    // the field's value looked up in `table`; `constant` when absent
    Jovian,    // the capture mode: byte 12 of 16 looks byte 11 up, else 24
};

struct ColourRule {
    Bits rule = Bits::None;
    FieldAt field{};
    uint32_t constant = 0;
    std::span<const BitsFor> table{};
};

struct Check {
    FieldAt field{};
    uint32_t atLeast = 1;  // 1: the field must not be 0
};

struct DimensionHeader {
    int32_t format;
    FieldAt width;
    FieldAt height;
    std::array<Check, 2> checks;  // besides width and height, which must not be 0
    ColourRule colour;
    NumberFieldKind extraKind;    // a fixed fourth value (kind None: none)
    uint32_t extraValue;
};

constexpr FieldAt U8(uint16_t at) { return {Field::U8, at}; }
constexpr FieldAt LE16(uint16_t at) { return {Field::LE16, at}; }
constexpr FieldAt BE16(uint16_t at) { return {Field::BE16, at}; }
constexpr FieldAt Decimal5(uint16_t at) { return {Field::Decimal5, at}; }
constexpr ColourRule Value(FieldAt f) { return {Bits::Field, f, 0, {}}; }
constexpr ColourRule Times8(FieldAt f) { return {Bits::Times8, f, 0, {}}; }
constexpr ColourRule Constant(uint32_t bits) { return {Bits::Constant, {}, bits, {}}; }
constexpr ColourRule Lookup(FieldAt f, std::span<const BitsFor> table, uint32_t otherwise = 0) {
    return {Bits::Lookup, f, otherwise, table};
}

constexpr NumberFieldKind kNone = NumberFieldKind::None;

// Width, height and colour bits of each format, with the fields that must not
// be zero; offsets are those of the header's own description.
constexpr std::array kDimensionHeaders = {
    // HSI JPEG picture: "hsi1", width, height and colour bits big-endian.
    DimensionHeader{173, BE16(6), BE16(8), {Check{BE16(10)}}, Value(BE16(10)), NumberFieldKind::CharacterSet, 8},
    // ColoRIX: "RIX3", width and height little-endian, the palette type.
    DimensionHeader{174, LE16(4), LE16(6), {Check{U8(8), 16}}, Lookup(U8(8), kColorixTypes), kNone, 0},
    // Alpha Microsystems bitmap.
    DimensionHeader{175, LE16(10), LE16(12), {Check{U8(14)}}, Value(U8(14)), kNone, 0},
    // AutoLogic picture.
    DimensionHeader{177, BE16(4), BE16(6), {}, Lookup(U8(17), kAutoLogicDepths, 1), kNone, 0},
    // ADEX ChromaGraph: width, height and colour bits little-endian.
    DimensionHeader{178, LE16(6), LE16(8), {Check{LE16(10)}}, Value(LE16(10)), kNone, 0},
    // Erdas LAN/GIS: the band layout byte, columns and rows.
    DimensionHeader{181, LE16(16), LE16(20), {Check{U8(8)}}, Times8(U8(8)), kNone, 0},
    // Vivid ray tracer: height and width words, always 24-bit colour.
    DimensionHeader{182, BE16(0), BE16(2), {}, Constant(24), kNone, 0},
    // Jovian Logic VI capture.
    DimensionHeader{184, LE16(3), LE16(5), {}, {Bits::Jovian, {}, 0, kJovianModes}, kNone, 0},
    // Q0: width and height as five decimal characters.
    DimensionHeader{190, Decimal5(14), Decimal5(20), {}, {}, kNone, 0},
    // HSI raw: "mhwanh", width, height and the palette size big-endian.
    DimensionHeader{194, BE16(8), BE16(10), {Check{BE16(12)}}, Lookup(BE16(12), kPaletteSizes), kNone, 0},
    // Utah RLE: xsize and ysize little-endian, the channel count, run lengths.
    DimensionHeader{210, LE16(6), LE16(8), {Check{U8(11)}}, Times8(U8(11)), NumberFieldKind::ImageCompression,
                    static_cast<uint32_t>(ImageCompression::Rle8)},
};

uint32_t ColourBits(const ByteView &h, const ColourRule &c) {
    const auto look = [&c](uint32_t value, uint32_t otherwise) {
        for (const BitsFor &b : c.table)
            if (b.value == value) return b.bits;
        return otherwise;
    };
    switch (c.rule) {
    case Bits::Field: return Read(h, c.field);
    case Bits::Times8: return Read(h, c.field) * 8;
    case Bits::Constant: return c.constant;
    case Bits::Lookup: return look(Read(h, c.field), c.constant);
    case Bits::Jovian: return h.U8(12) == 16 ? look(h.U8(11), 0) : 24;
    case Bits::None: break;
    }
    return 0;
}

const DimensionHeader *FindHeader(int32_t format) {
    for (const DimensionHeader &d : kDimensionHeaders)
        if (d.format == format) return &d;
    return nullptr;
}

}  // namespace

Verdict InterpretDimensionHeader(Interpretation &call) {
    const DimensionHeader *d = FindHeader(call.Format());
    if (d == nullptr) return Verdict::Accept;
    const ByteView &h = call.header;
    const uint32_t width = Read(h, d->width);
    const uint32_t height = Read(h, d->height);
    if (width == 0 || height == 0) return Verdict::Reject;
    for (const Check &c : d->checks)
        if (c.field.type != Field::None && Read(h, c.field) < c.atLeast) return Verdict::Reject;
    call.Number(0, NumberFieldKind::XDots, width);
    call.Number(1, NumberFieldKind::YDots, height);
    if (const uint32_t bits = ColourBits(h, d->colour); bits != 0) call.Number(2, NumberFieldKind::ColorBits, bits);
    if (d->extraKind != kNone) call.Number(3, d->extraKind, d->extraValue);
    return Verdict::Accept;
}

// ComputerEyes animations: the frame count (little-endian 16-bit at 2), the
// width and height bytes at 4 and 6 and a rate divisor at 10 (1,800 / n
// hundredths of frames a second).
Verdict InterpretComputerEyesAnimation(Interpretation &call) {
    const ByteView &h = call.header;
    const uint32_t frames = h.LE16(2);
    const uint32_t divisor = h.U8(10);
    if (h.U8(4) == 0 || h.U8(6) == 0 || divisor == 0 || frames == 0) return Verdict::Reject;
    const uint32_t rate = 1800 / divisor;  // hundredths of frames a second, at least 7
    call.Number(0, NumberFieldKind::XDots, h.U8(4));
    call.Number(1, NumberFieldKind::YDots, h.U8(6));
    call.Number(2, NumberFieldKind::FramesPerSecond, rate);
    call.Number(3, NumberFieldKind::Frames, frames);
    call.Number(4, NumberFieldKind::TimeLength, static_cast<uint32_t>(uint64_t{frames} * 10000 / rate));
    return Verdict::Accept;
}

// ComputerEyes raw captures: byte 5 tells the low-resolution mode (320 x 200,
// 6 bits) from the high one (640 x 480, 15 bits).
Verdict InterpretComputerEyesRaw(Interpretation &call) {
    const bool low = call.header.U8(5) == 0;
    call.Number(0, NumberFieldKind::XDots, low ? 320 : 640);
    call.Number(1, NumberFieldKind::YDots, low ? 200 : 480);
    call.Number(2, NumberFieldKind::ColorBits, low ? 6 : 15);
    return Verdict::Accept;
}

// XnView filter files: a few bytes of matrix values ending in 100, 0, 255
// (the divisor, the bias and the end mark) at one of two places, or the one
// fixed 10-byte default filter. Nothing longer than 16 bytes is one.
Verdict InterpretXnViewFilter(Interpretation &call) {
    const ByteView &h = call.header;
    const uint64_t size = call.FileSize();
    if (size > 16) return Verdict::Reject;
    const auto endsAt = [&h](std::size_t at) { return h.U8(at) == 100 && h.U8(at + 1) == 0 && h.U8(at + 2) == 255; };
    if ((size >= 13 && endsAt(10)) || (size >= 14 && endsAt(11))) {
        call.RaiseAccuracy(Accuracy::High);
        return Verdict::Accept;
    }
    static constexpr std::array<uint8_t, 10> kDefault = {1, 2, 0, 128, 0, 127, 113, 217, 82, 133};
    if (size == kDefault.size() && std::equal(kDefault.begin(), kDefault.end(), h.bytes().begin())) {
        call.RaiseAccuracy(Accuracy::Medium);
        return Verdict::Accept;
    }
    return Verdict::Reject;
}

// Cyber Paint sequences (Atari ST): low-resolution screens of 320 x 200 in
// 16 colours, the frame count big-endian at 4.
Verdict InterpretCyberPaintSequence(Interpretation &call) {
    const uint32_t frames = call.header.BE32(4);
    if (frames == 0) return Verdict::Reject;
    call.Number(0, NumberFieldKind::XDots, 320);
    call.Number(1, NumberFieldKind::YDots, 200);
    call.Number(2, NumberFieldKind::ColorBits, 4);
    call.Number(3, NumberFieldKind::Frames, frames);
    return Verdict::Accept;
}

// Geomview OOGL transformation files name their object kind in words.
Verdict InterpretOoglTransform(Interpretation &call) {
    for (const std::string_view word : {"transform", "geom", "location"})
        if (io::FindTextInFile(call.reader, word, 1024, 0, false, false, call.rec) >= 0) return Verdict::Accept;
    return Verdict::Reject;
}

// Khoros VIFF images: a 1,024-byte header whose byte 4 names the byte order
// of its numbers (2 big-endian IEEE, 8 little-endian); the row size (the
// width) and the column size (the height) stand at 520 and 524.
Verdict InterpretKhorosImage(Interpretation &call) {
    std::array<uint8_t, 8> sizes{};
    if (ReadAt(call.reader, call.rec, 520, sizes) == sizes.size()) {
        const ByteView s(sizes);
        const bool little = call.header.U8(4) == 8;
        call.Number(0, NumberFieldKind::XDots, little ? s.LE32(0) : s.BE32(0));
        call.Number(1, NumberFieldKind::YDots, little ? s.LE32(4) : s.BE32(4));
    }
    return Verdict::Accept;
}

// PaperPort scans end with the two bytes 5 and 128, six or four bytes before
// the end of the file.
Verdict InterpretPaperPortImage(Interpretation &call) {
    std::array<uint8_t, 6> tail{};
    if (call.ReadTail(tail) == tail.size() &&
        ((tail[0] == 5 && tail[1] == 128) || (tail[2] == 5 && tail[3] == 128)))
        call.RaiseAccuracy(Accuracy::High);
    return Verdict::Accept;
}

// Multi-page PCX (DCX): the magic, then a table of up to 1,023 little-endian
// page offsets ended by a zero entry. The page count is the number of
// entries; each page must begin inside the file, behind the table.
Verdict InterpretMultiPagePcx(Interpretation &call) {
    const ByteView &h = call.header;
    constexpr std::size_t kMostPages = 1023;
    if (h.LE32(4) == 0) return Verdict::Reject;
    uint32_t pages = 0;
    for (std::size_t at = 4; pages < kMostPages && h.Has(at, 4); at += 4, ++pages) {
        const uint32_t offset = h.LE32(at);
        if (offset == 0) break;
        if (offset < 8 || offset >= call.FileSize()) return Verdict::Reject;
    }
    call.Number(0, NumberFieldKind::Pages, pages);
    return Verdict::Accept;
}

}  // namespace zv::interp
