// JPEG and TIFF images: the marker segments of a JPEG stream (frame size,
// JFIF version and density, application segment names, the comment, the
// camera tags of an Exif segment) and the first image file directory of a
// TIFF file, read with one tag table. Neither routine refuses a candidate:
// the JPEG routine raises the accuracy when the stream ends with its
// end-of-image marker or carries a known application segment.
//
// Every offset stored in the file is followed through ReadAt/ReadBlock, which
// cut reads at the end of the file; a directory lists at most as many
// entries as the file holds, and the Exif directory is followed once.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/macbinary.h"
#include "engine/interpreters/media_text.h"
#include "engine/interpreters/read_at.h"
#include "engine/pipeline/stop_flag.h"

namespace zv::interp {
namespace {

constexpr int32_t kFormatJpegMacResource = 1332;  // JPEG behind a 640-byte Macintosh prefix
constexpr int32_t kFormatTiffMotorola = 146;
constexpr int32_t kFormatTiffMacBinary = 298;

// The most segments a marker walk visits: far beyond any real stream, it
// keeps a file of fill bytes from costing a step per byte.
constexpr uint32_t kMaxSegments = 65536;
// A JPEG's Exif directory of this many entries or more is not read; the same
// holds for the Exif sub-directory of either format.
constexpr uint32_t kMaxExifEntries = 1000;
constexpr std::size_t kEntrySize = 12;
constexpr std::size_t kTextLimit = 255;
constexpr std::size_t kLabelledTextLimit = 229;

constexpr uint16_t kTagExifDirectory = 34665;
constexpr uint16_t kTagUserComment = 37510;

bool Collecting(const Interpretation &call) { return (call.rec.dwMetadata & ZV_META_COLLECT) != 0; }

// Writes a number slot directly, as the fixed slot layout of these images
// wants (a later, better value replaces an earlier one).
void SetSlot(Interpretation &call, int slot, NumberFieldKind kind, uint32_t value) {
    if (!Collecting(call)) return;
    call.rec.NumberFields[slot].nKind = static_cast<int32_t>(kind);
    call.rec.NumberFields[slot].nValue = static_cast<int32_t>(value);
}

// The text of a tag up to the first byte that ends a plain text field (0, 3,
// 7, 8, 9, 26 or 255), as UTF-8 without blanks at its end.
std::string PlainText(std::span<const uint8_t> bytes) {
    std::string_view raw(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    const auto end = raw.find_first_of(std::string_view("\0\3\7\10\11\32\377", 7));
    raw = raw.substr(0, end);
    while (!raw.empty() && raw.back() == ' ') raw.remove_suffix(1);
    return Latin1OrUtf8(raw);
}

// ---- TIFF image file directories --------------------------------------------

struct Entry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    std::array<uint8_t, 4> field{};  // the value itself, or the offset of the values
};

// Bytes per value of a TIFF field type (0 for unknown types).
constexpr uint32_t TypeSize(uint16_t type) {
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;   // BYTE, ASCII, SBYTE, UNDEFINED
    case 3: case 8: return 2;                   // SHORT, SSHORT
    case 4: case 9: case 11: case 13: return 4; // LONG, SLONG, FLOAT, IFD
    case 5: case 10: case 12: return 8;         // RATIONAL, SRATIONAL, DOUBLE
    default: return 0;
    }
}

// Image compression codes for the TIFF Compression tag; 0 leaves the slot
// empty (uncompressed and unknown schemes).
constexpr uint32_t CompressionCode(uint32_t value) {
    switch (value) {
    case 2: case 32771: return static_cast<uint32_t>(ImageCompression::Ccitt3OneD);
    case 3: return static_cast<uint32_t>(ImageCompression::FaxGroup3);
    case 4: return static_cast<uint32_t>(ImageCompression::FaxGroup4);
    case 5: return static_cast<uint32_t>(ImageCompression::Lzw);
    case 6: case 7: return static_cast<uint32_t>(ImageCompression::Jpeg);  // old-style and TIFF 6.0 JPEG
    case 8: case 32946: return static_cast<uint32_t>(ImageCompression::Zlib);  // Adobe and PKZIP deflate
    case 32773: return static_cast<uint32_t>(ImageCompression::PackBits);
    default: return 0;
    }
}

struct PlainTextTag {
    uint16_t tag;
    TextFieldKind kind;
};
constexpr std::array kPlainTextTags = {
    PlainTextTag{269, TextFieldKind::NameTo},           // DocumentName
    PlainTextTag{270, TextFieldKind::Description},      // ImageDescription
    PlainTextTag{305, TextFieldKind::Software},         // Software
    PlainTextTag{306, TextFieldKind::DateCreatedSent},  // DateTime
    PlainTextTag{315, TextFieldKind::Artist},           // Artist
    PlainTextTag{33432, TextFieldKind::Copyright},      // Copyright
};

struct LabelledTag {
    uint16_t tag;
    const char *label;
};
constexpr std::array kLabelledTags = {
    LabelledTag{11, "Processing Software: "},
    LabelledTag{271, "Image Make: "},
    LabelledTag{272, "Image Model: "},
    LabelledTag{316, "Host Computer: "},
    LabelledTag{32781, "Image ID: "},
    LabelledTag{36867, "Date Time Original: "},
    LabelledTag{36868, "Date Time Digitized: "},
    LabelledTag{37394, "Security Classification: "},
    LabelledTag{37395, "ImageHistory: "},
    LabelledTag{kTagUserComment, "User Comment: "},
    LabelledTag{40964, "Related Sound File: "},
    LabelledTag{42016, "Image Unique ID: "},
    LabelledTag{42032, "Camera Owner Name: "},
    LabelledTag{42033, "Photo Body Serial Number: "},
    LabelledTag{50708, "Unique Camera Model: "},
    LabelledTag{50735, "Camera Serial Number: "},
};

// Reads the directories of one TIFF structure (a TIFF file, or the one inside
// a JPEG's Exif segment) whose header starts at `base` and which ends at
// `end` (the end of the file, or of the Exif segment): no directory, entry or
// value is read from beyond it.
class DirectoryReader {
public:
    DirectoryReader(Interpretation &call, uint64_t base, uint64_t end, bool bigEndian, bool tiffFile)
        : call_(call), base_(base), end_(std::min(end, call.FileSize())), bigEndian_(bigEndian), tiffFile_(tiffFile) {}

    // Reads the first directory, then the Exif directory it points to.
    void Read(uint32_t firstDirectory, uint32_t maxEntries) {
        ReadDirectory(firstDirectory, maxEntries);
        if (exifDirectory_ != 0 && exifDirectory_ != firstDirectory) ReadDirectory(exifDirectory_, kMaxExifEntries);
    }

private:
    uint16_t U16(std::span<const uint8_t> b) const {
        const ByteView v(b);
        return bigEndian_ ? v.BE16(0) : v.LE16(0);
    }
    uint32_t U32(std::span<const uint8_t> b) const {
        const ByteView v(b);
        return bigEndian_ ? v.BE32(0) : v.LE32(0);
    }

    // Reads at an offset of the structure, cut at its end.
    std::size_t ReadInside(uint64_t offset, std::span<uint8_t> dest) const {
        const uint64_t at = base_ + offset;
        if (at >= end_) return 0;
        return ReadAt(call_.reader, call_.rec, at, dest.first(static_cast<std::size_t>(std::min<uint64_t>(dest.size(), end_ - at))));
    }
    std::vector<uint8_t> BlockInside(uint64_t offset, std::size_t limit) const {
        const uint64_t at = base_ + offset;
        if (at >= end_) return {};
        return ReadBlock(call_.reader, call_.rec, at, static_cast<std::size_t>(std::min<uint64_t>(limit, end_ - at)));
    }

    void ReadDirectory(uint32_t offset, uint32_t maxEntries) {
        std::array<uint8_t, 2> countBytes{};
        if (ReadInside(offset, countBytes) != countBytes.size()) return;
        const uint32_t count = U16(countBytes);
        if (count >= maxEntries) return;
        const std::vector<uint8_t> block = BlockInside(uint64_t{offset} + 2, count * kEntrySize);
        for (std::size_t i = 0; i + kEntrySize <= block.size(); i += kEntrySize) {
            const std::span<const uint8_t> e(block.data() + i, kEntrySize);
            Entry entry;
            entry.tag = U16(e.subspan(0, 2));
            entry.type = U16(e.subspan(2, 2));
            entry.count = U32(e.subspan(4, 4));
            std::copy(e.begin() + 8, e.end(), entry.field.begin());
            Handle(entry);
        }
    }

    bool Inline(const Entry &e) const { return uint64_t{e.count} * TypeSize(e.type) <= 4; }

    // The first value of a numeric entry, from the entry itself or its offset.
    uint32_t FirstNumber(const Entry &e) const {
        const uint32_t size = TypeSize(e.type);
        std::array<uint8_t, 4> value = e.field;
        if (!Inline(e)) {
            value.fill(0);
            ReadInside(U32(e.field), std::span(value).first(size == 2 ? 2 : 4));
        }
        switch (size) {
        case 1: return value[0];
        case 2: return U16(value);
        default: return U32(value);
        }
    }

    // The bytes of an entry (at most `limit`), from the entry or its offset.
    std::vector<uint8_t> Bytes(const Entry &e, std::size_t limit) const {
        const auto want = static_cast<std::size_t>(
            std::min<uint64_t>(uint64_t{e.count} * std::max(1u, TypeSize(e.type)), limit));
        if (Inline(e)) return {e.field.begin(), e.field.begin() + std::min<std::size_t>(want, 4)};
        return BlockInside(U32(e.field), want);
    }

    // Exif's UserComment starts with an 8-byte character code: ASCII, UNICODE
    // (UTF-16 in the directory's byte order) or zeros (undefined, read as
    // text); JIS comments are not read.
    std::string UserComment(const Entry &e) const {
        const std::vector<uint8_t> bytes = Bytes(e, 8 + 2 * kLabelledTextLimit);
        if (bytes.size() <= 8) return {};
        const std::string_view code(reinterpret_cast<const char *>(bytes.data()), 8);
        const std::span<const uint8_t> body(bytes.data() + 8, bytes.size() - 8);
        if (code == std::string_view("UNICODE\0", 8))
            return zv::plat::Utf16ToUtf8(DecodeUtf16(body, bigEndian_ ? ByteOrder::Big : ByteOrder::Little));
        if (code == std::string_view("ASCII\0\0\0", 8) || code == std::string_view("\0\0\0\0\0\0\0\0", 8))
            return PlainText(body);
        return {};
    }

    void Handle(const Entry &e) {
        switch (e.tag) {
        case 256: SetSlot(call_, 0, NumberFieldKind::XDots, FirstNumber(e)); return;
        case 257: SetSlot(call_, 1, NumberFieldKind::YDots, FirstNumber(e)); return;
        case 258: {
            // One value per sample: 8, 8, 8 is 24-bit colour.
            const uint32_t first = FirstNumber(e);
            SetSlot(call_, 2, NumberFieldKind::ColorBits, e.count < 2 ? first : first * std::min<uint32_t>(e.count, 16));
            return;
        }
        case 259:
            if (const uint32_t code = CompressionCode(FirstNumber(e)); code != 0)
                SetSlot(call_, 3, NumberFieldKind::ImageCompression, code);
            return;
        case kTagExifDirectory:
            if (exifDirectory_ == 0) exifDirectory_ = FirstNumber(e);
            return;
        default: break;
        }
        if (!Collecting(call_)) return;
        for (const PlainTextTag &t : kPlainTextTags) {
            if (t.tag != e.tag) continue;
            const std::vector<uint8_t> bytes = Bytes(e, kTextLimit);
            // A text that starts with a blank is a placeholder left by a writer
            // (a text such as "A rose" is not: its blank comes second).
            if (bytes.empty() || bytes[0] == ' ') return;
            const std::string text = PlainText(bytes);
            if (!text.empty()) call_.TextAtCursor(t.kind, text);
            return;
        }
        for (const LabelledTag &t : kLabelledTags) {
            if (t.tag != e.tag) continue;
            std::string value = e.tag == kTagUserComment ? UserComment(e) : PlainText(Bytes(e, kLabelledTextLimit));
            value = std::string(TrimBlanks(value));
            if (value.empty()) return;
            call_.TextAtCursor(TextFieldKind::Miscellaneous, t.label + value);
            if (tiffFile_) SetSlot(call_, 4, NumberFieldKind::CharacterSet, 8);
            return;
        }
    }

    Interpretation &call_;
    const uint64_t base_;
    const uint64_t end_;
    const bool bigEndian_;
    const bool tiffFile_;
    uint32_t exifDirectory_ = 0;
};

// The TIFF header of an Exif segment at `base`, the segment ending at `end`:
// the byte order, then the first directory's offset.
void ReadExifTiff(Interpretation &call, uint64_t base, uint64_t end) {
    std::array<uint8_t, 8> header{};
    if (base + header.size() > end || ReadAt(call.reader, call.rec, base, header) != header.size()) return;
    const bool bigEndian = header[0] != 'I';
    const ByteView h(header);
    const uint32_t first = bigEndian ? h.BE32(4) : h.LE32(4);
    DirectoryReader(call, base, end, bigEndian, false).Read(first, kMaxExifEntries);
}

// ---- JPEG marker segments ---------------------------------------------------

constexpr bool IsStartOfFrame(uint16_t marker) {
    // C0-C3, C5-C7, C9-CB and CD-CF; C4 (Huffman tables), C8 and CC are not.
    return marker >= 0xFFC0 && marker <= 0xFFCF && marker != 0xFFC4 && marker != 0xFFC8 && marker != 0xFFCC;
}
// Markers without a length: TEM, the restart markers and the start of image.
constexpr bool IsStandalone(uint16_t marker) {
    return marker == 0xFF01 || (marker >= 0xFFD0 && marker <= 0xFFD8);
}

// An application segment's identifier: the text after the length, up to its
// zero byte, never past the segment.
std::string Identifier(Interpretation &call, uint64_t position, uint16_t length) {
    if (length <= 2) return {};
    return PlainText(ReadBlock(call.reader, call.rec, position + 4, std::min<std::size_t>(kTextLimit, length - 2u)));
}

void ReadJfif(Interpretation &call, uint64_t position) {
    std::array<uint8_t, 7> b{};  // version major, minor, density unit, X and Y density
    if (ReadAt(call.reader, call.rec, position + 9, b) != b.size()) return;
    const ByteView v(b);
    SetSlot(call, 6, NumberFieldKind::FormatVersion, v.U8(0) * 100u + v.U8(1));
    // Unit 1 is dots per inch, 2 dots per centimetre; 0 gives only the aspect
    // ratio, which is no density at all.
    const uint8_t unit = v.U8(2);
    const auto toDpi = [unit](uint32_t d) { return unit == 2 ? (d * 254 + 50) / 100 : d; };
    if ((unit == 1 || unit == 2) && v.BE16(3) != 0 && v.BE16(5) != 0) {
        SetSlot(call, 4, NumberFieldKind::XDpi, toDpi(v.BE16(3)));
        SetSlot(call, 5, NumberFieldKind::Dpi, toDpi(v.BE16(5)));
    }
}

void ReadFrame(Interpretation &call, uint64_t position) {
    std::array<uint8_t, 6> b{};  // precision, height, width, components
    if (ReadAt(call.reader, call.rec, position + 4, b) != b.size()) return;
    const ByteView v(b);
    SetSlot(call, 1, NumberFieldKind::YDots, v.BE16(1));
    SetSlot(call, 0, NumberFieldKind::XDots, v.BE16(3));
    if (v.U8(0) != 0 && v.U8(5) != 0) SetSlot(call, 2, NumberFieldKind::ColorBits, v.U8(0) * uint32_t{v.U8(5)});
}

void ReadComment(Interpretation &call, uint64_t position, uint16_t length) {
    if (length <= 2) return;
    std::string text = PlainText(ReadBlock(call.reader, call.rec, position + 4, std::min<std::size_t>(kTextLimit, length - 2u)));
    text = text.substr(0, text.find_first_of(";\n"));
    text = std::string(TrimBlanks(text));
    if (text.empty()) return;
    call.TextAtCursor(text.find("Copyright") != std::string::npos ? TextFieldKind::Copyright : TextFieldKind::Software, text);
}

// Moves filled number slots down over the empty ones among slots 0 to 5.
void CompactSlots(FileIdRecord &rec) {
    for (int i = 0; i <= 5; ++i) {
        if (rec.NumberFields[i].nKind != 0) continue;
        for (int j = i + 1; j <= 7; ++j) {
            if (rec.NumberFields[j].nKind == 0) continue;
            rec.NumberFields[i] = rec.NumberFields[j];
            rec.NumberFields[j] = {};
            break;
        }
    }
}

void WalkMarkers(Interpretation &call) {
    uint64_t position = call.Format() == kFormatJpegMacResource ? 640 : 2;
    for (uint32_t step = 0; step < kMaxSegments; ++step) {
        if ((step & 1023) == 1023) {
            if (engine::StopRequested()) return;
            engine::YieldProcessor();
        }
        std::array<uint8_t, 4> head{};
        const std::size_t got = ReadAt(call.reader, call.rec, position, head);
        const ByteView h(std::span<const uint8_t>(head.data(), got));
        const uint16_t marker = h.BE16(0);
        if (marker < 0xFF01 || marker == 0xFFD9) return;  // entropy-coded data, the end, or no marker
        if (marker == 0xFFFF) {  // a fill byte before a marker
            position += 1;
            continue;
        }
        if (IsStandalone(marker)) {
            position += 2;
            continue;
        }
        const uint16_t length = h.BE16(2);
        if (IsStartOfFrame(marker)) {
            ReadFrame(call, position);
        } else if (marker == 0xFFE0) {
            const std::string id = Identifier(call, position, length);
            if (!id.empty()) call.TextAtCursor(TextFieldKind::FileVersion, id);
            if (id == "JFIF") {
                call.RaiseAccuracy(Accuracy::High);
                ReadJfif(call, position);
            }
        } else if (marker == 0xFFE1) {
            const std::string id = Identifier(call, position, length);
            // An XMP packet without a namespace name starts with its markup.
            if (!id.empty() && id[0] != '<' && (id.size() < 2 || id[1] != '?'))
                call.TextAtCursor(TextFieldKind::FileVersion, id);
            if (id == "Exif") {
                call.RaiseAccuracy(Accuracy::High);
                if (Collecting(call)) ReadExifTiff(call, position + 10, position + 2 + length);
            }
        } else if (marker >= 0xFFE2 && marker <= 0xFFEB) {
            call.RaiseAccuracy(Accuracy::High);
            const std::string id = Identifier(call, position, length);
            if (!id.empty()) call.TextAtCursor(TextFieldKind::FileVersion, id + " (APP" + std::to_string(marker - 0xFFE0) + ")");
        } else if (marker == 0xFFEC) {
            if (Identifier(call, position, length).find("Ducky") != std::string::npos) {
                call.RaiseAccuracy(Accuracy::High);
                call.TextAtCursor(TextFieldKind::FileVersion, "Adobe");
            }
        } else if (marker == 0xFFED) {
            const std::string id = Identifier(call, position, length);
            if (id.find("Photoshop") != std::string::npos) {
                call.RaiseAccuracy(Accuracy::High);
                call.TextAtCursor(TextFieldKind::FileVersion, id);
            }
        } else if (marker == 0xFFFE) {
            call.RaiseAccuracy(Accuracy::High);
            if (Collecting(call)) ReadComment(call, position, length);
        }
        position += length == 0 ? 4 : length + 2u;
    }
}

}  // namespace

Verdict InterpretJpeg(Interpretation &call) {
    // Every JPEG stream opens with its start-of-image marker. A file that
    // merely ends with FF D9 (a camera's sidecar, an icon family holding a
    // JPEG 2000 image) is no JPEG, however its last bytes read.
    if (call.Format() != kFormatJpegMacResource && (call.header.U8(0) != 0xFF || call.header.U8(1) != 0xD8))
        return Verdict::Reject;
    std::array<uint8_t, 2> tail{};
    if (call.ReadTail(tail) == tail.size() && tail[0] == 0xFF && tail[1] == 0xD9) call.RaiseAccuracy(Accuracy::High);
    SetSlot(call, 2, NumberFieldKind::ColorBits, 24);
    SetSlot(call, 7, NumberFieldKind::CharacterSet, 8);
    WalkMarkers(call);
    if (Collecting(call)) CompactSlots(call.rec);
    return Verdict::Accept;
}

Verdict InterpretTiff(Interpretation &call) {
    uint64_t base = 0;
    if (call.Format() == kFormatTiffMacBinary) {
        // A Macintosh TIFF behind its MacBinary header: the header's names,
        // then the TIFF structure, whose offsets count from its own start.
        // Without a MacBinary header (version 0, a name of 1 to 63 bytes)
        // and a TIFF header right behind it, the file is something else.
        const ByteView &h = call.header;
        const bool tiffFollows = (h.Matches(kMacBinaryHeaderSize, "II") && h.LE16(kMacBinaryHeaderSize + 2) == 42) ||
                                 (h.Matches(kMacBinaryHeaderSize, "MM") && h.BE16(kMacBinaryHeaderSize + 2) == 42);
        if (h.U8(0) != 0 || h.U8(1) == 0 || h.U8(1) > 63 || !tiffFollows) return Verdict::Reject;
        StoreMacBinaryNames(call, ReadMacBinaryHeader(call.header));
        base = kMacBinaryHeaderSize;
    }
    if (!Collecting(call)) return Verdict::Accept;
    std::array<uint8_t, 2> order{};
    ReadAt(call.reader, call.rec, base, order);
    // The byte order of the header decides; a Motorola candidate whose header
    // is damaged is read big-endian.
    const bool bigEndian = order[0] == 'M' || (order[0] != 'I' && call.Format() == kFormatTiffMotorola);
    std::array<uint8_t, 4> first{};
    if (ReadAt(call.reader, call.rec, base + 4, first) != first.size()) return Verdict::Accept;
    const ByteView f(first);
    DirectoryReader(call, base, call.FileSize(), bigEndian, true).Read(bigEndian ? f.BE32(0) : f.LE32(0), 65536);
    return Verdict::Accept;
}

}  // namespace zv::interp
