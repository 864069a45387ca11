// Other data files: records of early Excel versions, fonts, plot and CAD
// texts, fax and printer files, message catalogs and a few formats that are
// refined into a sibling. Each checks what its header fixes and, where the
// format has one, the end text that every complete file carries.
#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/read_at.h"
#include "engine/io/text_search.h"
#include "platform/utf.h"

namespace zv::interp {
namespace {

Verdict AcceptIf(bool holds) { return holds ? Verdict::Accept : Verdict::Reject; }

// The last `count` bytes of the file (the whole file when it is shorter).
std::string Tail(Interpretation &call, std::size_t count) {
    std::string bytes(count, '\0');
    const std::size_t n = call.ReadTail(std::span<uint8_t>(reinterpret_cast<uint8_t *>(bytes.data()), count));
    bytes.resize(n);
    return bytes;
}

bool ExtensionIs(const Interpretation &call, std::string_view extension) {
    const std::string_view ext = plat::FixedText(call.rec.szExt);
    return ext.size() == extension.size() &&
           std::equal(ext.begin(), ext.end(), extension.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == b;
           });
}

bool FoundNearStart(Interpretation &call, std::string_view text, uint64_t window) {
    return io::FindTextInFile(call.reader, text, window, 0, false, false, call.rec) >= 0;
}

constexpr int32_t kExcelChart = 109;
constexpr int32_t kExcelMacro = 110;
constexpr int32_t kExcelWorkspace = 195;
constexpr int32_t kFreelanceLook = 858;
constexpr int32_t kGrapherImage = 3682;
constexpr int32_t kMailbox = 862;

}  // namespace

// Excel 2 to 4 files begin with a BOF record: its type word at 6 names a
// worksheet, chart, macro sheet or workspace; byte 1 the BIFF version
// (2 Excel 3, 4 Excel 4, 8 Excel 5).
Verdict InterpretEarlyExcel(Interpretation &call) {
    const ByteView &h = call.header;
    switch (h.LE16(6)) {
    case 10: case 16: case 2304: break;
    case 32: call.Refine(kExcelChart); break;
    case 64: call.Refine(kExcelMacro); break;
    case 256: call.Refine(kExcelWorkspace); break;
    default: return Verdict::Reject;
    }
    call.RaiseAccuracy(Accuracy::High);
    switch (h.U8(1)) {
    case 2: call.Number(0, NumberFieldKind::ProgramVersion, 300); break;
    case 4: call.Number(0, NumberFieldKind::ProgramVersion, 400); break;
    case 8: call.Number(0, NumberFieldKind::ProgramVersion, 500); break;
    default: break;
    }
    return Verdict::Accept;
}

// Silicon Graphics objects: zeros at 3 and 4, a type of 1 to 3 at 5, and the
// four bytes 0 0 0 4 at the very end.
Verdict InterpretSgiObject(Interpretation &call) {
    const ByteView &h = call.header;
    if (h.U8(3) != 0 || h.U8(4) != 0 || h.U8(5) < 1 || h.U8(5) > 3) return Verdict::Reject;
    if (Tail(call, 4) != std::string_view("\0\0\0\4", 4)) return Verdict::Reject;
    call.RaiseAccuracy(Accuracy::High);
    return Verdict::Accept;
}

// Scripts of the DOS edition: the program version at 21, the record count
// at 23, single-byte text.
Verdict InterpretDosScripts(Interpretation &call) {
    call.Number(0, NumberFieldKind::ProgramVersion, call.header.LE16(21));
    call.Number(1, NumberFieldKind::Records, call.header.LE16(23));
    call.Number(2, NumberFieldKind::CharacterSet, 8);
    return Verdict::Accept;
}

// Printer output begins with an escape and holds several more of them.
Verdict InterpretPrinterEscapes(Interpretation &call) {
    const auto bytes = call.header.bytes();
    if (bytes.empty() || bytes[0] != 27) return Verdict::Reject;
    if (std::count(bytes.begin(), bytes.end(), uint8_t{27}) < 3) return Verdict::Reject;
    call.Number(0, NumberFieldKind::CharacterSet, 8);
    return Verdict::Accept;
}

// A compressed AbiWord document names its ".abw" member near the start;
// without it only the extension can vouch for the file.
Verdict InterpretAbiWordCompressed(Interpretation &call) {
    return AcceptIf(FoundNearStart(call, ".abw", 256) || ExtensionIs(call, "ZABW"));
}

// ASCII STL ends with "endsolid", followed by the solid's name or the end
// of the line.
Verdict InterpretStlText(Interpretation &call) {
    const std::string tail = Tail(call, 30);
    for (std::size_t at = tail.find("endsolid"); at != std::string::npos; at = tail.find("endsolid", at + 1)) {
        const std::size_t next = at + 8;
        if (next == tail.size() || tail[next] == ' ' || tail[next] == '\r' || tail[next] == '\n') {
            call.RaiseAccuracy(Accuracy::High);
            return Verdict::Accept;
        }
    }
    return Verdict::Reject;
}

// QuikLink fax: the resolution in hundreds of dpi at 16, the page count at 8.
Verdict InterpretQuikLinkFax(Interpretation &call) {
    const ByteView &h = call.header;
    if (h.U8(16) == 0 || h.U8(8) == 0) return Verdict::Reject;
    call.Number(0, NumberFieldKind::Dpi, h.U8(16) * 100u);
    call.Number(1, NumberFieldKind::Pages, h.U8(8));
    return Verdict::Accept;
}

// BDF fonts end with "ENDFONT".
Verdict InterpretBdfFont(Interpretation &call) {
    if (Tail(call, 16).find("ENDFONT") == std::string::npos) return Verdict::Reject;
    call.RaiseAccuracy(Accuracy::High);
    return Verdict::Accept;
}

// Plot files of AutoCAD: commands end in ';', never two of them with fewer
// than two bytes between them within the first ten.
Verdict InterpretAutoCadPlot(Interpretation &call) {
    int last = -10;
    for (int i = 0; i < 10; ++i) {
        if (call.header.U8(i) != ';') continue;
        if (i - last <= 2) return Verdict::Reject;
        last = i;
    }
    return Verdict::Accept;
}

// Precompiled setup information shares its signature with files of these
// extensions.
Verdict InterpretPrecompiledSetup(Interpretation &call) {
    for (const std::string_view ext : {"123", "TGA", "DGN", "PCX"})
        if (ExtensionIs(call, ext)) return Verdict::Reject;
    return Verdict::Accept;
}

// Viewpoint's compressed scene files: a type of 1 to 15 at 0, a header
// length of 8, 12 or 16 at 4.
Verdict InterpretViewpointCompressed(Interpretation &call) {
    const uint8_t type = call.header.U8(0);
    const uint8_t length = call.header.U8(4);
    return AcceptIf(type >= 1 && type <= 15 && (length == 8 || length == 12 || length == 16));
}

// Freelance 97 files of the "Basic Layout" are SmartMaster looks.
Verdict InterpretFreelance(Interpretation &call) {
    std::array<char, 14> text{};
    ReadTextField(call.reader, call.rec, 345, 13, text, TextMode::Plain, 0);
    if (std::string_view(text.data()) == "Basic Layout") {
        call.Refine(kFreelanceLook);
        call.RaiseAccuracy(Accuracy::High);
    }
    return Verdict::Accept;
}

// GNU message catalogs: the magic, then the revision and the number of
// strings in the byte order of the magic. Revision 0 is the current one;
// a major revision above 1 or an empty catalog is no catalog.
Verdict InterpretMessageCatalog(Interpretation &call) {
    const ByteView &h = call.header;
    const bool big = call.Format() == 3094;
    const uint32_t revision = big ? h.BE32(4) : h.LE32(4);
    const uint32_t count = big ? h.BE32(8) : h.LE32(8);
    if (count == 0 || (revision >> 16) > 1) return Verdict::Reject;
    call.Number(0, NumberFieldKind::Records, count);
    call.Number(1, NumberFieldKind::FormatVersion, (revision >> 16) * 100 + std::min<uint32_t>(revision & 0xFFFF, 99));
    return Verdict::Accept;
}

// Windows font files (.FNT, the font resource that .FON libraries carry):
// the version 2.0 or 3.0, the file size, a 60-byte copyright text, the
// type (raster or vector), a weight of at most 1000, a first character not
// above the last, the character data inside the file and the offset of the
// face name, a NUL-terminated printable text. A file as long as its stated
// size with all of this in place is certain; anything else is refused.
Verdict InterpretWindowsFont(Interpretation &call) {
    const ByteView &h = call.header;
    const uint16_t version = h.LE16(0);
    if (version != 0x0200 && version != 0x0300) return Verdict::Reject;
    const uint64_t size = h.LE32(2);
    if (size != call.FileSize() || !h.Has(0, 117)) return Verdict::Reject;
    for (std::size_t i = 6; i < 66; ++i) {
        const uint8_t c = h.U8(i);
        if (c != 0 && c != '\t' && c != '\n' && c != '\r' && (c < 0x20 || c == 0x7F)) return Verdict::Reject;
    }
    if ((h.LE16(66) & 0xFF00u) != 0 || h.LE16(83) > 1000 || h.U8(95) > h.U8(96) || h.LE16(88) == 0)
        return Verdict::Reject;
    const uint64_t bitsOffset = h.LE32(113);
    const uint64_t face = h.LE32(105);
    if (bitsOffset >= size || face < 117 || face >= size) return Verdict::Reject;
    std::array<uint8_t, 64> name{};
    const std::size_t got = ReadAt(call.reader, call.rec, face, name);
    std::size_t length = 0;
    while (length < got && name[length] >= 0x20 && name[length] < 0x7F) ++length;
    if (length == 0 || length == got || name[length] != 0) return Verdict::Reject;
    call.RaiseAccuracy(Accuracy::High);
    return Verdict::Accept;
}

// TrueType fonts (the sfnt version 0x00010000 or Apple's 'true'): the table
// directory that follows the version names at least one table and fits in
// the file, and every table record within the first read has a tag of four
// printable characters and a table that starts after the directory (a font
// cut short keeps its directory, so tables past the end are not held
// against it). Other files that open with the same bytes (the icon theme
// caches of GTK, version 1.0, begin 00 01 00 00 and hold no tables) are
// refused.
Verdict InterpretTrueTypeFont(Interpretation &call) {
    const ByteView &h = call.header;
    const uint16_t tables = h.BE16(4);
    constexpr std::size_t kDirectory = 12;
    constexpr std::size_t kRecord = 16;
    if (tables == 0 || kDirectory + kRecord * tables > call.FileSize()) return Verdict::Reject;
    for (std::size_t i = 0; i < tables && h.Has(kDirectory + kRecord * i, kRecord); ++i) {
        const std::size_t at = kDirectory + kRecord * i;
        for (std::size_t k = 0; k < 4; ++k)
            if (h.U8(at + k) < 0x20 || h.U8(at + k) > 0x7E) return Verdict::Reject;
        if (h.BE32(at + 8) < kDirectory + kRecord * tables) return Verdict::Reject;
    }
    return Verdict::Accept;
}

// Adobe linguistics files, told from texts that share their first bytes.
Verdict InterpretAdobeLinguistics(Interpretation &call) {
    return AcceptIf(call.header.U8(1) != 'W' && call.header.U8(4) != '"');
}

// Binary help indexes of Interface Builder and Grapher images share a
// signature; Grapher names its view settings early.
Verdict InterpretHelpIndex(Interpretation &call) {
    if (FoundNearStart(call, "View2DAdjusted", 288)) {
        call.Refine(kGrapherImage);
        call.RaiseAccuracy(Accuracy::High);
    }
    return Verdict::Accept;
}

// A message with the status line of AL-Mail is part of a mailbox.
Verdict InterpretNetscapeMessage(Interpretation &call) {
    if (FoundNearStart(call, "X-ALMail-Status: ", 256)) {
        call.Refine(kMailbox);
        call.RaiseAccuracy(Accuracy::Medium);
    }
    return Verdict::Accept;
}

// MATLAB level 4 MAT-files carry no signature: each matrix opens with five
// 32-bit integers (the type MOPT, rows, columns, the imaginary flag, the
// name's length with its NUL) and the name. The pattern (variant 1) fixes the
// zero high bytes of little-endian fields; the type's digits (machine 0,
// order 0, precision 0 to 5, kind 0 to 2), a flag of 0 or 1, rows and
// columns, a printable name of the stated length and a first matrix that
// fits in the file must hold too. The level 5 and 7.3 header texts (variant
// 0) need no more.
Verdict InterpretMatlabData(Interpretation &call) {
    if (call.Variant() != 1) return Verdict::Accept;
    const ByteView &h = call.header;
    const uint32_t type = h.LE32(0);
    const uint32_t rows = h.LE32(4);
    const uint32_t columns = h.LE32(8);
    const uint32_t imaginary = h.LE32(12);
    const uint32_t nameLength = h.LE32(16);
    const uint32_t precision = type / 10 % 10;
    if (type >= 100 || precision > 5 || type % 10 > 2) return Verdict::Reject;
    if (rows == 0 || columns == 0 || imaginary > 1 || nameLength < 2 || nameLength > 64 || !h.Has(20, nameLength))
        return Verdict::Reject;
    for (uint32_t i = 0; i + 1 < nameLength; ++i) {
        const uint8_t c = h.U8(20 + i);
        if (c <= 0x20 || c >= 0x7F) return Verdict::Reject;
    }
    if (h.U8(20 + nameLength - 1) != 0) return Verdict::Reject;
    static constexpr std::array<uint64_t, 6> kElementSize = {8, 4, 4, 2, 2, 1};
    const uint64_t elements = uint64_t{rows} * columns;  // below 2^64: both factors are 32-bit
    if (elements > call.FileSize()) return Verdict::Reject;
    const uint64_t data = elements * kElementSize[precision] * (imaginary + 1);
    return AcceptIf(20 + uint64_t{nameLength} + data <= call.FileSize());
}

}  // namespace zv::interp
