// Archives and the wrappers that carry a file of another kind: MacBinary,
// BinHex, UU-encoding, Arc and PK Pak archives, self-extracting PKZip
// programs, cabinets, tar archives, binary property lists and the engine's
// own hash databases.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/hashing/hash_database.h"
#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/macbinary.h"
#include "engine/interpreters/read_at.h"
#include "engine/io/text_search.h"

namespace zv::interp {
namespace {

constexpr int32_t kMacBinary = 13;
constexpr int32_t kPkPak = 20;
constexpr int32_t kArc = 46;
constexpr int32_t kBinHex = 259;
constexpr int32_t kAccessSnapshot = 1560;
constexpr int32_t kMacintoshProgram = 1731;
constexpr int32_t kInfoPathForm = 2842;
constexpr int32_t kSafariWebArchive = 4593;

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The text of a block up to its first zero byte.
std::string_view ZeroTerminated(std::span<const uint8_t> bytes) {
    const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    return {reinterpret_cast<const char *>(bytes.data()), static_cast<std::size_t>(end - bytes.begin())};
}

// ---- MacBinary --------------------------------------------------------------

// The fork lengths of a header agree with the file's size in one of the ways
// that MacBinary writers leave them.
bool ForkLengthsFit(const Interpretation &call, const MacBinaryHeader &mb) {
    const ByteView &h = call.header;
    const uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(call.FileSize(), UINT32_MAX));
    const uint32_t d = mb.dataForkLength;
    const uint32_t r = mb.resourceForkLength;
    // The word at 121 joins the low byte of the secondary header length with
    // the MacBinary II version byte (129).
    const uint32_t s = h.BE16(121);
    return size == d + r + 101 || size == d + r + 128 || (r == 0 && s == 129) || r / 1500 == 1 ||
           size - d - r < 256 || s == 1 || s == 2 || r + s == 0 || size == d + r + s + 128 || mb.CrcMatches();
}

}  // namespace

Verdict InterpretMacBinary(Interpretation &call) {
    // The variant of the proposing pattern tells where the header begins
    // behind a prefix (0 for a plain file); it must leave room for a whole
    // file inside this one.
    const int32_t variant = call.Variant();
    if (variant < 0 || static_cast<uint64_t>(variant) + 384 > call.FileSize()) return Verdict::Reject;
    const auto base = static_cast<std::size_t>(variant);
    std::vector<uint8_t> copy;
    ByteView block = call.header;
    std::size_t at = base;
    if (!block.Has(base, kMacBinaryHeaderSize)) {
        copy = ReadBlock(call.reader, call.rec, base, kMacBinaryHeaderSize);
        block = ByteView(copy);
        at = 0;
    }
    // Version 0 and a name of 1 to 63 characters that begins with a
    // printable one.
    if (block.U8(at) != 0 || block.U8(at + 1) >= 64) return Verdict::Reject;
    if (block.U8(at + 1) != 0 && block.U8(at + 2) > 1 && block.U8(at + 2) < 32) return Verdict::Reject;
    const MacBinaryHeader mb = ReadMacBinaryHeader(block, at);
    if (variant == 0 && !ForkLengthsFit(call, mb)) return Verdict::Reject;
    // A creator left unset (four zero bytes) is taken only where the
    // proposing row named the file type: SoX writes its HCOM sounds so.
    const bool creatorUnset = mb.creator == std::string_view("\0\0\0\0", 4) && call.Format() != kMacBinary;
    if (call.Format() != kMacintoshProgram &&
        (!PlausibleMacCode(mb.type) || !(PlausibleMacCode(mb.creator) || creatorUnset)))
        return Verdict::Reject;

    call.RaiseAccuracy(Accuracy::Medium);
    StoreMacBinaryNames(call, mb);
    return Verdict::Accept;
}

// "(This file must be converted with BinHex 4.0)" opens a BinHex file; other
// tools of the same family write their own comment there.
Verdict InterpretSeaArchive(Interpretation &call) {
    const ByteView &h = call.header;
    std::string comment(h.Text(0, std::min<std::size_t>(h.size(), 45)));
    comment = comment.substr(0, comment.find_first_of(std::string_view("\r\n\0", 3)));
    call.TextAtCursor(TextFieldKind::Comments, comment);
    if (h.Matches(34, "BinHex")) {
        call.Refine(kBinHex);
        call.RaiseAccuracy(Accuracy::Medium);
        if (IsDigit(h.U8(41)) && IsDigit(h.U8(43)))
            call.Number(0, NumberFieldKind::FormatVersion, (h.U8(41) - '0') * 100u + (h.U8(43) - '0') * 10u);
    }
    return Verdict::Accept;
}

// "begin MODE NAME" starts the encoded file; a line "end" closes it.
Verdict InterpretUuEncoded(Interpretation &call) {
    const int64_t begin = io::FindTextInFile(call.reader, "begin ", 1024, 0, false, false, call.rec);
    if (begin < 0) return Verdict::Reject;
    const std::vector<uint8_t> line = ReadBlock(call.reader, call.rec, static_cast<uint64_t>(begin) + 6, 270);
    const ByteView l(line);
    uint32_t mode = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const uint8_t c = l.U8(i);
        if (c < '0' || c > '7') return Verdict::Reject;
        mode = mode * 10 + (c - '0');
    }
    // The first encoded line: uuencode writes only the characters from space
    // to backquote, a length character first. Lower-case letters there mark
    // xxencoding (+, -, digits and letters) or plain text after a begin line.
    const auto lineEnd = std::find(line.begin(), line.end(), uint8_t{'\n'});
    if (lineEnd != line.end()) {
        for (auto at = lineEnd + 1; at != line.end() && *at != '\n' && *at != '\r'; ++at)
            if (*at < 0x20 || *at > 0x60) return Verdict::Reject;
    }
    call.Number(1, NumberFieldKind::UnixPermissions, mode);
    if (l.U8(3) == ' ') {
        std::string_view name = ZeroTerminated(std::span(line).subspan(std::min<std::size_t>(4, line.size())));
        name = name.substr(0, std::min<std::size_t>(name.find_first_of("\r\n"), 255));
        if (!name.empty()) call.TextAtCursor(TextFieldKind::FileName, name);
    }
    // The closing line: "end" at the start of a line among the last bytes. The
    // search is case-sensitive, since "END" can occur inside encoded lines.
    const uint64_t window = std::min<uint64_t>(call.FileSize(), 144);
    if (io::FindTextInFile(call.reader, "\nend", window, call.FileSize() - window, true, false, call.rec) >= 0)
        call.RaiseAccuracy(Accuracy::High);
    return Verdict::Accept;
}

// Arc and PK Pak archives begin with 26 and the first member's method. Method
// 8 (crunched with dynamic LZW) is ARC's own default since ARC 5, so most Arc
// archives carry it; PAK added methods 10 (crushed) and 11 (distilled).
Verdict InterpretArcArchive(Interpretation &call) {
    const uint8_t method = call.header.U8(1);
    if (method >= 40) return Verdict::Reject;
    call.Refine(method == 10 || method == 11 ? kPkPak : kArc);
    return Verdict::Accept;
}

Verdict InterpretPkZipSelfExtractor(Interpretation &call) {
    call.Number(0, NumberFieldKind::FormatVersion, call.header.U8(10) == 137 ? 204 : 100);
    return Verdict::Accept;
}

// A cabinet whose first member has a telling name is a document packed as a
// cabinet. The first file entry lies where the header's coffFiles points; its
// name follows its 16 fixed bytes.
Verdict InterpretCabinet(Interpretation &call) {
    const uint32_t firstFile = call.header.LE32(16);
    const std::vector<uint8_t> name = ReadBlock(call.reader, call.rec, uint64_t{firstFile} + 16, 14);
    const std::string_view member = ZeroTerminated(name);
    if (member == "_AccRpt_.snp") {
        call.Refine(kAccessSnapshot);
        call.RaiseAccuracy(Accuracy::High);
    } else if (member == "manifest.xsf") {
        call.Refine(kInfoPathForm);
        call.RaiseAccuracy(Accuracy::High);
    }
    return Verdict::Accept;
}

// A tar header carries a checksum: the sum of its 512 bytes with the
// checksum field counted as spaces, as octal digits at offset 148.
Verdict InterpretTar(Interpretation &call) {
    const ByteView &h = call.header;
    if (!h.Has(0, 512)) return Verdict::Reject;
    uint32_t sum = 0;
    for (std::size_t i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : h.U8(i);
    uint32_t stored = 0;
    std::size_t i = 148;
    while (i < 156 && h.U8(i) == ' ') ++i;
    bool digits = false;
    for (; i < 156 && h.U8(i) >= '0' && h.U8(i) <= '7'; ++i) {
        stored = stored * 8 + (h.U8(i) - '0');
        digits = true;
    }
    return digits && stored == sum ? Verdict::Accept : Verdict::Reject;
}

// Safari keeps a saved page as a binary property list of WebResource entries.
Verdict InterpretBinaryPropertyList(Interpretation &call) {
    if (io::FindTextInFile(call.reader, "WebResource", 256, 0, false, false, call.rec) >= 0) {
        call.Refine(kSafariWebArchive);
        call.RaiseAccuracy(Accuracy::High);
    }
    return Verdict::Accept;
}

// The last piece of a zip archive split into parts ends with the archive's
// end of central directory record (here without a comment), whose sizes place
// the end of the directory beyond where the record stands in this piece:
// - a piece cut from a one-disk archive by a file splitter (.zip.002, disk
//   numbers 0) begins (directory offset + size - record position) bytes
//   into the archive; the directory holds at least one 46-byte entry per
//   file, and where it starts inside this piece a directory entry stands;
// - the last segment of an archive that a zip tool split (.zip after .z01)
//   records its disk number; where the directory starts on it, it lies at
//   the recorded offset and ends at the record, else the segment begins
//   inside it.
// A whole archive (its directory ends at the record) or one with data put
// in front (it ends before) is no piece; zip64 markers are refused.
Verdict InterpretZipSplitPiece(Interpretation &call) {
    constexpr uint64_t kEndRecord = 22;
    constexpr uint64_t kDirectoryEntry = 46;
    constexpr uint32_t kEndSignature = 0x06054B50;
    constexpr uint32_t kEntrySignature = 0x02014B50;
    const uint64_t size = call.FileSize();
    std::array<uint8_t, kEndRecord> tail{};
    if (size < kEndRecord || call.ReadTail(tail) != tail.size()) return Verdict::Reject;
    const ByteView end{std::span<const uint8_t>(tail)};
    if (end.LE32(0) != kEndSignature || end.LE16(20) != 0) return Verdict::Reject;
    const uint16_t disk = end.LE16(4);
    const uint16_t directoryDisk = end.LE16(6);
    const uint16_t entriesHere = end.LE16(8);
    const uint16_t entries = end.LE16(10);
    const uint32_t directorySize = end.LE32(12);
    const uint32_t directoryOffset = end.LE32(16);
    if (entries == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) return Verdict::Reject;
    if (entries == 0 || entriesHere > entries || directoryDisk > disk) return Verdict::Reject;
    const uint64_t record = size - kEndRecord;
    const auto entryAt = [&](uint64_t offset) {
        std::array<uint8_t, 4> signature{};
        return ReadAt(call.reader, call.rec, offset, signature) == signature.size() &&
               ByteView{std::span<const uint8_t>(signature)}.LE32(0) == kEntrySignature;
    };
    if (disk == 0) {
        const uint64_t directoryEnd = uint64_t{directoryOffset} + directorySize;
        if (entriesHere != entries || directorySize < kDirectoryEntry * entries || directoryEnd <= record)
            return Verdict::Reject;
        const uint64_t pieceStart = directoryEnd - record;
        if (directoryOffset >= pieceStart) {
            if (!entryAt(directoryOffset - pieceStart)) return Verdict::Reject;
            call.RaiseAccuracy(Accuracy::High);
        }
        return Verdict::Accept;
    }
    if (directoryDisk == disk) {
        if (directorySize < kDirectoryEntry * entriesHere || uint64_t{directoryOffset} + directorySize != record ||
            !entryAt(directoryOffset))
            return Verdict::Reject;
        call.RaiseAccuracy(Accuracy::High);
        return Verdict::Accept;
    }
    return record < directorySize ? Verdict::Accept : Verdict::Reject;
}

// The header of the engine's own hash database: the product version that
// wrote it (bytes 51 and 50, extension in 49), the entry count and the title.
Verdict InterpretHashDatabase(Interpretation &call) {
    const ByteView &h = call.header;
    if (!h.Matches(0, hashdb::kBinaryMagic)) return Verdict::Reject;
    call.Number(1, NumberFieldKind::ProductVersion, h.U8(51) * 65536u + h.U8(50));
    call.Number(2, NumberFieldKind::VersionExtension, h.U8(49) * 65536u);
    call.Number(0, NumberFieldKind::Records, h.LE32(52));
    const std::string_view title = h.Has(56, 64) ? ZeroTerminated(h.bytes().subspan(56, 64)) : std::string_view();
    if (!title.empty()) call.TextAtCursor(TextFieldKind::AuthorFrom, title);
    return Verdict::Accept;
}

}  // namespace zv::interp
