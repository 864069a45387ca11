// Files that compilers and language runtimes keep: COFF object files, the
// Java runtime's key store of trusted certificates and its time zone
// database, and the code page tables of Windows national language support.
// Each walks the structure its header announces, with every offset and length
// checked against the size of the file.
#include <array>
#include <string_view>
#include <vector>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/read_at.h"

namespace zv::interp {
namespace {

constexpr uint64_t kCoffFileHeader = 20;
constexpr uint64_t kCoffSectionHeader = 40;
constexpr uint64_t kCoffSymbol = 18;
constexpr uint64_t kCoffRelocation = 10;
constexpr uint16_t kCoffMaxSections = 65279;   // section numbers above it are reserved
constexpr uint16_t kCoffExecutableImage = 0x0002;

// A section name: printable ASCII padded with NULs, or "/" and the decimal
// offset of a longer name in the string table.
bool CoffSectionName(ByteView name) {
    if (name.U8(0) == 0) return false;
    bool ended = false;
    for (std::size_t k = 0; k < 8; ++k) {
        const uint8_t c = name.U8(k);
        if (c == 0) {
            ended = true;
        } else if (ended || c < 0x20 || c > 0x7E) {
            return false;
        }
    }
    if (name.U8(0) != '/') return true;
    for (std::size_t k = 1; k < 8 && name.U8(k) != 0; ++k)
        if (name.U8(k) < '0' || name.U8(k) > '9') return false;
    return name.U8(1) != 0;
}

uint16_t BigEndian16(std::span<const uint8_t, 2> b) { return static_cast<uint16_t>(b[0] << 8 | b[1]); }
uint32_t BigEndian32(std::span<const uint8_t, 4> b) {
    return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
           static_cast<uint32_t>(b[2]) << 8 | b[3];
}

// Reads a big-endian number of N bytes at `at`; false past the end.
template <std::size_t N>
bool ReadBigEndian(Interpretation &call, uint64_t at, uint32_t &value) {
    std::array<uint8_t, N> b{};
    if (ReadAt(call.reader, call.rec, at, b) != N) return false;
    if constexpr (N == 2) {
        value = BigEndian16(b);
    } else {
        value = BigEndian32(b);
    }
    return true;
}

bool PrintableName(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

}  // namespace

// A COFF object file: the machine word the pattern named, the section count,
// the symbol table pointer and count, an optional header size of 0 (images
// carry one) and flags without the executable-image bit; then the section
// headers, whose names are printable and whose raw data and relocations lie
// inside the file, and a symbol table between them and the end of the file.
Verdict InterpretCoffObject(Interpretation &call) {
    const ByteView &h = call.header;
    const uint64_t size = call.FileSize();
    const uint16_t sections = h.LE16(2);
    const uint32_t symbols = h.LE32(8);
    const uint32_t symbolCount = h.LE32(12);
    if (sections == 0 || sections > kCoffMaxSections || h.LE16(16) != 0 || (h.LE16(18) & kCoffExecutableImage) != 0)
        return Verdict::Reject;
    const uint64_t tableEnd = kCoffFileHeader + kCoffSectionHeader * sections;
    if (tableEnd > size) return Verdict::Reject;
    if (symbols == 0 ? symbolCount != 0
                     : symbols < tableEnd || symbols + kCoffSymbol * uint64_t{symbolCount} > size)
        return Verdict::Reject;
    const std::vector<uint8_t> table =
        ReadBlock(call.reader, call.rec, kCoffFileHeader, static_cast<std::size_t>(tableEnd - kCoffFileHeader));
    if (table.size() != tableEnd - kCoffFileHeader) return Verdict::Reject;
    for (uint16_t s = 0; s < sections; ++s) {
        const ByteView section(std::span<const uint8_t>(table).subspan(s * kCoffSectionHeader, kCoffSectionHeader));
        if (!CoffSectionName(ByteView(section.bytes().first(8)))) return Verdict::Reject;
        const uint32_t rawSize = section.LE32(16);
        const uint32_t rawAt = section.LE32(20);
        const uint32_t relocationsAt = section.LE32(24);
        const uint16_t relocations = section.LE16(32);
        if (rawSize != 0 && rawAt != 0 && (rawAt < tableEnd || uint64_t{rawAt} + rawSize > size))
            return Verdict::Reject;
        if (relocations != 0 && (relocationsAt < tableEnd || relocationsAt + kCoffRelocation * relocations > size))
            return Verdict::Reject;
    }
    call.RaiseAccuracy(Accuracy::High);
    return Verdict::Accept;
}

// A Java key store (JKS): the magic FEEDFEED, version 1 or 2, the entry count,
// then the entries. A trusted certificate entry is the tag 2, its alias (a
// 16-bit length and modified UTF-8), a 64-bit date, the certificate type
// (version 2 only, the same string form), and the encoded certificate behind
// its 32-bit length. A 20-byte SHA-1 digest closes the store. The runtime's
// certification store holds trusted certificates only: a store with a private
// or secret key entry (tags 1 and 3) is refused, as is one whose entries do
// not end just before the digest.
Verdict InterpretJavaTrustStore(Interpretation &call) {
    constexpr uint32_t kTrustedCertificate = 2;
    constexpr uint64_t kDigest = 20;
    const ByteView &h = call.header;
    const uint32_t version = h.BE32(4);
    const uint32_t entries = h.BE32(8);
    const uint64_t size = call.FileSize();
    if ((version != 1 && version != 2) || entries == 0 || size < kDigest) return Verdict::Reject;
    uint64_t at = 12;
    for (uint32_t e = 0; e < entries; ++e) {
        uint32_t tag = 0;
        uint32_t length = 0;
        if (!ReadBigEndian<4>(call, at, tag) || tag != kTrustedCertificate) return Verdict::Reject;
        if (!ReadBigEndian<2>(call, at + 4, length) || length == 0) return Verdict::Reject;
        at += 4 + 2 + length + 8;
        if (version == 2) {
            if (!ReadBigEndian<2>(call, at, length) || length == 0) return Verdict::Reject;
            at += 2 + length;
        }
        if (!ReadBigEndian<4>(call, at, length) || length == 0) return Verdict::Reject;
        at += 4 + uint64_t{length};
        if (at > size - kDigest) return Verdict::Reject;
    }
    if (at != size - kDigest) return Verdict::Reject;
    call.RaiseAccuracy(Accuracy::High);
    return Verdict::Accept;
}

// The Java runtime's time zone database (tzdb.dat): the format byte 1, the
// name "TZDB" in the runtime's string form (16-bit length first), the number
// of rule versions and their names ("2025a"), then the number of regions and
// their names ("Africa/Abidjan"). The version and the first region names must
// be printable.
Verdict InterpretJavaTimeZoneDatabase(Interpretation &call) {
    constexpr uint32_t kNamesChecked = 16;
    constexpr uint32_t kLongestName = 256;
    uint32_t versions = 0;
    if (!ReadBigEndian<2>(call, 7, versions) || versions == 0) return Verdict::Reject;
    uint64_t at = 9;
    auto name = [&]() {
        uint32_t length = 0;
        if (!ReadBigEndian<2>(call, at, length) || length == 0 || length > kLongestName) return false;
        const std::vector<uint8_t> text = ReadBlock(call.reader, call.rec, at + 2, length);
        at += 2 + length;
        return text.size() == length &&
               PrintableName(std::string_view(reinterpret_cast<const char *>(text.data()), text.size()));
    };
    for (uint32_t v = 0; v < versions && v < kNamesChecked; ++v)
        if (!name()) return Verdict::Reject;
    if (versions > kNamesChecked) {
        call.RaiseAccuracy(Accuracy::Medium);
        return Verdict::Accept;
    }
    uint32_t regions = 0;
    if (!ReadBigEndian<2>(call, at, regions) || regions == 0) return Verdict::Reject;
    at += 2;
    for (uint32_t r = 0; r < regions && r < kNamesChecked; ++r)
        if (!name()) return Verdict::Reject;
    call.RaiseAccuracy(Accuracy::High);
    return Verdict::Accept;
}

// A Windows code page table (C_nnnn.NLS): a header of 13 words (its size 13,
// the code page, the largest character size 1 or 2, four default characters,
// twelve lead-byte range bytes), the offset in words to the wide-character
// table, and the 256 words of the byte-to-Unicode table, which maps the
// control characters 0C to 0E to themselves. A single-byte table is complete
// when the 64 K-byte wide-character table ends the file right behind it.
Verdict InterpretCodePageTable(Interpretation &call) {
    constexpr uint64_t kHeaderWords = 13;
    constexpr uint64_t kWideTable = 65536;
    const ByteView &h = call.header;
    const uint16_t charSize = h.LE16(4);
    if (h.LE16(0) != kHeaderWords || h.LE16(2) == 0 || (charSize != 1 && charSize != 2)) return Verdict::Reject;
    if (h.LE16(52) != 0x0C || h.LE16(54) != 0x0D || h.LE16(56) != 0x0E) return Verdict::Reject;
    if (charSize == 1 && call.FileSize() == 2 * (kHeaderWords + h.LE16(26) + 1) + kWideTable)
        call.RaiseAccuracy(Accuracy::High);
    return Verdict::Accept;
}

}  // namespace zv::interp
