/*
 * Turns one column number and one listed entry into the text shown for it. ColumnRenderer::Value
 * dispatches on the number: names, dates, attributes and hashes come straight from the
 * FileIdRecord, columns 26 to 65 go to NumberColumn, which finds numbers by kind in NumberFields,
 * and the text columns go to TextKind, which collects TextFields of one kind. Columns that need
 * the format's description (extensions, MIME types, platforms, parent) share one lookup that
 * Description makes once and caches, success or failure, for the renderer's later calls. Widths
 * come from options_ and limit how much of a header or hash is shown.
 */
#include "tools/zvwdir/columns.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/utf.h"
#include "tools/zvwdir/text_forms.h"

namespace zv::wdir {
namespace {

using plat::FixedText;
using plat::ToDisplayText;

std::string Unsigned(std::uint32_t v) { return std::to_string(v); }

// The value holds hundredths: 12345 shows as "123.45" and 5 as "0.05".
std::string Hundredths(std::uint32_t v) {
    char b[32];
    std::snprintf(b, sizeof b, "%u.%02u", v / 100, v % 100);
    return b;
}

// Number metadata: the first slot of a kind, and whether the next slot has
// another given kind.
struct NumberSlot {
    // Position in NumberFields, so NextIf can look at the slot after it.
    int index;
    std::uint32_t value;
};

// The first slot of that kind, scanning all ZV_NUMBER_SLOTS; later slots of the same kind are not
// seen.
std::optional<NumberSlot> FindNumber(const FileIdRecord &rec, int kind) {
    for (int i = 0; i < ZV_NUMBER_SLOTS; ++i)
        if (rec.NumberFields[i].nKind == kind) return NumberSlot{i, static_cast<std::uint32_t>(rec.NumberFields[i].nValue)};
    return std::nullopt;
}

// Only the slot right after the found one is checked, so a pair such as width and height must sit
// in adjacent slots.
std::optional<std::uint32_t> NextIf(const FileIdRecord &rec, const NumberSlot &slot, int kind) {
    const int next = slot.index + 1;
    if (next < ZV_NUMBER_SLOTS && rec.NumberFields[next].nKind == kind)
        return static_cast<std::uint32_t>(rec.NumberFields[next].nValue);
    return std::nullopt;
}

// Name tables of the columns that show a number by name.
struct NamedValue {
    std::int32_t value;
    std::string_view name;
};

// Values missing from a table fall back to NameOf's otherwise text.
constexpr NamedValue kSoundCompression[] = {
    {1, "PCM"}, {2, "ADPCM"}, {3, "Mu-Law"}, {4, "Linear"}, {5, "Floating point"}, {6, "Double precision"},
    {7, "Fixed point"}, {8, "Linear + emphasis"}, {9, "Linear + comp"}, {10, "Linear +emph+comp"}, {11, "A-Law"},
    {12, "Fibonacci Delta"}, {13, "MPEG 1.0 layer 1"}, {14, "MPEG 1.0 layer 2"}, {15, "MPEG 1.0 layer 3"},
    {16, "MPEG 2.0 layer 3"}, {17, "MPEG 2.5 layer 3"},
};
constexpr NamedValue kCharacterSets[] = {
    {1, "ANSI Character Set"}, {2, "Mac Character Set"}, {3, "PS/2 Character Set"}, {4, "PC Character Set"},
    {5, "ASCII Character Set"}, {6, "PC ASCII Character Set"}, {7, "PC ANSI Character Set"},
};
constexpr NamedValue kImageCompression[] = {
    {0, "uncompressed"}, {1, "8bit RLE"}, {2, "4bit RLE"}, {3, "LZW"}, {4, "Cinepak Codec"}, {5, "compressed"},
    {6, "MS-CRAM"}, {7, "IR32"}, {8, "RTV 2.1(16)"}, {9, "CCITT/3 1-D"}, {10, "FAX CCITT Group 3"},
    {11, "FAX CCITT Group 4"}, {12, "JPEG"}, {13, "PackBit"}, {14, "IR50"},
};
constexpr NamedValue kLineTermination[] = {
    {1, "CR Line Termination"}, {2, "CR+LF Line Termination"}, {3, "LF+CR Line Termination"},
    {4, "LF Line Termination"},
};
constexpr NamedValue kDiskSides[] = {{1, "Single Sided"}, {2, "Double Sided"}};
constexpr NamedValue kDensity[] = {{1, "Single Density"}, {2, "Double Density"}, {3, "High Density"}, {4, "Quad Density"}};
constexpr NamedValue kProtection[] = {{0, "unprotected"}, {1, "passworded"}, {2, "encrypted"}};

template <std::size_t N>
std::string NameOf(const NamedValue (&table)[N], std::uint32_t value, const char *otherwise) {
    for (const auto &entry : table)
        if (entry.value == static_cast<std::int32_t>(value)) return std::string(entry.name);
    char b[64];
    std::snprintf(b, sizeof b, otherwise, static_cast<long>(static_cast<std::int32_t>(value)));
    return b;
}

// The number kind each simple number column (26 to 65) shows.
constexpr int NumberKindOf(int column) {
    // Column 26 is kind 1, column 35 is kind 12 and column 65 is kind 47; callers must keep the
    // column within 26 to 65, as the array is indexed without a check.
    constexpr std::array<int, 40> kKinds = {1,  2,  3,  4,  5,  6,  7,  8,  9,  12, 13, 14, 16, 18,
                                            21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34,
                                            35, 36, 37, 38, 39, 40, 42, 43, 44, 45, 46, 47};
    return kKinds[static_cast<std::size_t>(column - 26)];
}

std::string VersionPair(std::uint32_t v) {
    char b[32];
    // The high 16 bits and the low 16 bits: 0x00030014 shows as "3.20".
    std::snprintf(b, sizeof b, "%u.%u", v >> 16, v & 0xFFFF);
    return b;
}

// ASCII letters only and independent of the locale, so other bytes compare unchanged.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

}  // namespace

// Both texts are cut to 15 bytes. An empty entry never matches, and an entry with '*' anywhere
// matches any extension. Otherwise the lengths must be equal, '?' takes any byte, a lowercase 'n'
// any digit, and the rest compare ignoring ASCII case: "R0n" matches "r05", but "R0N" does not.
bool ExtensionMatches(std::string_view entry, std::string_view ext) {
    entry = entry.substr(0, 15);
    ext = ext.substr(0, 15);
    if (entry.empty()) return false;
    if (entry.find('*') != std::string_view::npos) return true;
    if (entry.size() != ext.size()) return false;
    for (std::size_t i = 0; i < entry.size(); ++i) {
        const char e = entry[i], x = ext[i];
        if (e == '?') continue;
        if (e == 'n' && std::isdigit(static_cast<unsigned char>(x))) continue;
        if (UpperAscii(e) != UpperAscii(x)) return false;
    }
    return true;
}

const FormatDescription *ColumnRenderer::Description(const FileIdRecord &rec) {
    // The cache is not keyed by rec.nFormat: whichever record asks first fills it, and a failed
    // lookup is not tried again.
    if (!description_ && !description_failed_) {
        FormatDescription d;
        if (engine_.Describe(rec.nFormat, d)) description_ = d;
        else description_failed_ = true;
    }
    return description_ ? &*description_ : nullptr;
}

bool ColumnRenderer::ExtensionValid(const FileIdRecord &rec) {
    const FormatDescription *d = Description(rec);
    const std::string_view ext = FixedText(rec.szExt);
    // With no description, only a file without an extension counts as valid.
    if (d == nullptr) return ext.empty();
    for (const auto &e : d->Extensions)
        if (ExtensionMatches(FixedText(e.szExt), ext)) return true;
    // A file without an extension is also valid when the format's first listed extension is empty.
    return ext.empty() && FixedText(d->Extensions[0].szExt).empty();
}

// For names in the form "ZV", four digits and an accuracy letter (e.g. "zv0042m"): format 42 and
// accuracy 2 are expected. "" when the name is not in this form; otherwise "-I" for a wrong
// format, "-A" for a wrong accuracy, "-E" for an invalid extension, and "+" when all three hold,
// checked in that order.
std::string ColumnRenderer::TestMark(const FileIdRecord &rec) {
    const std::string_view name = FixedText(rec.szName);
    if (name.size() < 7 || UpperAscii(name[0]) != 'Z' || UpperAscii(name[1]) != 'V') return {};
    int expected = 0;
    for (int i = 2; i < 6; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[static_cast<std::size_t>(i)]))) return {};
        expected = expected * 10 + (name[static_cast<std::size_t>(i)] - '0');
    }
    int accuracy = -1;
    switch (UpperAscii(name[6])) {
    case 'N': accuracy = 0; break;
    case 'L': accuracy = 1; break;
    case 'M': accuracy = 2; break;
    case 'H': accuracy = 3; break;
    default: return {};
    }
    if (rec.nFormat != expected) return "-I";
    if (rec.nAccuracy != accuracy) return "-A";
    if (!ExtensionValid(rec)) return "-E";
    return "+";
}

std::string ColumnRenderer::TextKind(const FileIdRecord &rec, int kind) const {
    std::string out;
    for (const auto &field : rec.TextFields) {
        if (field.nKind != kind) continue;
        const std::string_view text = FixedText(field.szText);
        if (text.empty()) continue;
        // The test comes before adding, so the text can pass 255 bytes by the length of its last
        // part.
        if (out.size() > 255) break;
        if (!out.empty()) out += "; ";
        out += text;
    }
    return ToDisplayText(out);
}

std::string ColumnRenderer::MaskNames(std::int32_t mask, int table) const {
    // Mask 0 shows entry 0 of the string table; bit b shows entry b + 1, so mask 0x5 gives entries
    // 1 and 3 joined by ", ". Bits whose string is empty are left out.
    if (mask == 0) return ToDisplayText(engine_.String(table, 0));
    std::string out;
    for (int bit = 0; bit < 32; ++bit) {
        if ((static_cast<std::uint32_t>(mask) >> bit & 1u) == 0) continue;
        const std::string name = engine_.String(table, bit + 1);
        if (name.empty()) continue;
        if (!out.empty()) out += ", ";
        out += name;
    }
    return ToDisplayText(out);
}

std::string ColumnRenderer::TextSummary(const FileIdRecord &rec) const {
    std::string out;
    for (const auto &field : rec.TextFields) {
        const std::string_view text = FixedText(field.szText);
        // Stops at the first empty text, so text fields after an empty one are never shown.
        if (text.empty()) break;
        std::string part = engine_.String(4, field.nKind) + ": " + std::string(text);
        if (!out.empty()) part.insert(0, ";  ");
        // A part that would take the text to 1024 bytes or more ends the summary; names come from
        // string table 4 by kind.
        if (out.size() + part.size() >= 1024) break;
        out += part;
    }
    return ToDisplayText(out);
}

std::string ColumnRenderer::AsciiHeader(const Entry &entry, int width) const {
    const std::size_t available = entry.header.size();
    // At most the column width, the header's length and 64 bytes. Bytes 0, 3, 7, 8, 10, 13, 26 and
    // 255 become '.', and in comma-and-quotes output a '"' does too, keeping the quoted field
    // whole.
    const std::size_t count = std::min<std::size_t>({available, static_cast<std::size_t>(std::max(width, 0)), 64});
    std::string raw;
    for (std::size_t i = 0; i < count; ++i) {
        char c = static_cast<char>(entry.header[i]);
        switch (entry.header[i]) {
        case 0: case 3: case 7: case 8: case 10: case 13: case 26: case 255: c = '.'; break;
        default: break;
        }
        if (c == '"' && options_.separator == Separator::CommaQuotes) c = '.';
        raw += c;
    }
    return ToDisplayText(raw);
}

std::string ColumnRenderer::HexHeader(const Entry &entry, int width) const {
    // Each byte takes three characters with the space, the last one two, so width w fits (w + 1) /
    // 3 bytes: 191 gives 64, and 10 gives 3 ("41 42 43"). A negative width gives none.
    const std::size_t wanted = std::min<std::size_t>(static_cast<std::size_t>(std::max(width, 0) + 1) / 3, 64);
    const std::size_t count = std::min(wanted, entry.header.size());
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += ' ';
        out += HexDigits(&entry.header[i], 1);
    }
    return out;
}

std::string ColumnRenderer::NumberColumn(int column, const FileIdRecord &rec) const {
    if (column == 51) {
        // Dots per inch: kind 32, else kind 20; "x" and kind 20 when it follows.
        auto slot = FindNumber(rec, 32);
        if (!slot) slot = FindNumber(rec, 20);
        if (!slot) return {};
        std::string out = Unsigned(slot->value);
        // The "x" pair is only added when the first value was kind 32, not when kind 20 stood
        // alone.
        if (rec.NumberFields[slot->index].nKind == 32)
            if (auto y = NextIf(rec, *slot, 20)) out += "x" + Unsigned(*y);
        return out;
    }
    const int kind = NumberKindOf(column);
    const auto slot = FindNumber(rec, kind);
    if (!slot) return {};
    const std::uint32_t v = slot->value;
    switch (column) {
    case 26: case 27: case 40: case 49: return Hundredths(v);
    case 32:
        if (v == 1) return "mono";
        if (v == 2) return "stereo";
        return Unsigned(v) + " channel";
    case 35: {
        char b[48];
        // Hundredths of a second, 360000 to the hour: 366150 shows as "1:01:01.50".
        std::snprintf(b, sizeof b, "%u:%02u:%02u.%02u", v / 360000, (v / 6000) % 60, (v / 100) % 60, v % 100);
        return b;
    }
    case 37:
        if (auto y = NextIf(rec, *slot, 15)) return Unsigned(v) + "x" + Unsigned(*y);
        return Unsigned(v);
    case 38:
        // The unit is added only to a pair; a single value shows without " in".
        if (auto y = NextIf(rec, *slot, 17)) return InchText(v) + "x" + InchText(*y) + " in";
        return InchText(v);
    case 39:
        if (auto y = NextIf(rec, *slot, 19)) return Unsigned(v) + "x" + Unsigned(*y);
        return Unsigned(v);
    case 41: return InchText(v);
    case 42: return NameOf(kDiskSides, v, "");
    case 43: return NameOf(kDensity, v, "");
    case 44: return NameOf(kSoundCompression, v, "Sound Compression (%ld)");
    case 48: return NameOf(kCharacterSets, v, "Unknown Character Set");
    case 50: return NameOf(kImageCompression, v, "Image Compression (%ld)");
    case 52: return NameOf(kProtection, v, "Encryption (%ld)");
    case 59: case 60: {
        std::string out = VersionPair(v);
        if (auto extension = NextIf(rec, *slot, 41)) out += "." + VersionPair(*extension);
        return out;
    }
    case 65: return NameOf(kLineTermination, v, "Unknown Line Termination");
    default: return Unsigned(v);
    }
}

std::string ColumnRenderer::Value(int column, const Entry &entry) {
    const FileIdRecord &rec = entry.rec;
    const int width = options_.Width(column);
    switch (column) {
    case 1: {
        const std::string_view name = FixedText(rec.szName), ext = FixedText(rec.szExt);
        return ToDisplayText(ext.empty() ? std::string(name) : std::string(name) + "." + std::string(ext));
    }
    case 2: return ToDisplayText(FixedText(rec.szShortName));
    case 3: return ToDisplayText(FixedText(rec.szName));
    case 4: return ToDisplayText(FixedText(rec.szExt));
    case 5: return ToDisplayText(FixedText(rec.szPath));
    case 6:
        // Comma-and-quotes output always shows the plain byte count; other output uses SizeText
        // fitted to the width.
        if (options_.separator == Separator::CommaQuotes) return std::to_string(entry.size);
        return SizeText(entry.size, width);
    case 7:
        // 0 is an unknown creation time (the file system keeps none).
        return rec.dwCreated == 0 ? std::string() : DateText(rec.dwCreated, options_.four_digit_years);
    case 8: return DateText(rec.dwModified, options_.four_digit_years);
    case 9: return DateText(rec.dwAccessed, options_.four_digit_years);
    case 10: {
        // Fixed positions: letter i goes to place i whatever else is set, so a hidden, read-only
        // file shows " HR" followed by spaces, always 10 characters wide.
        std::string letters(10, ' ');
        constexpr std::pair<std::uint32_t, char> kLetters[] = {{ZV_ATTR_ARCHIVE, 'A'}, {ZV_ATTR_HIDDEN, 'H'},
                                                               {ZV_ATTR_READONLY, 'R'}, {ZV_ATTR_DIRECTORY, 'D'},
                                                               {ZV_ATTR_SYSTEM, 'S'}, {ZV_ATTR_STREAM, 'N'}};
        for (std::size_t i = 0; i < std::size(kLetters); ++i)
            if (rec.dwAttributes & kLetters[i].first) letters[i] = kLetters[i].second;
        return letters;
    }
    case 11: return ToDisplayText(FixedText(rec.szDescription));
    case 12: return ToDisplayText(FixedText(rec.szSummary));
    case 13: case 14: {
        const FormatDescription *d = Description(rec);
        if (!d) return {};
        std::string out;
        if (column == 13) {
            for (const auto &e : d->Extensions) {
                const std::string_view text = FixedText(e.szExt);
                if (text.empty()) continue;
                if (!out.empty()) out += ", ";
                out += text;
            }
        } else {
            for (const auto &m : d->MimeTypes) {
                const std::string_view text = FixedText(m.szMime);
                if (text.empty()) continue;
                if (!out.empty()) out += "; ";
                out += text;
            }
        }
        return ToDisplayText(out);
    }
    case 15: {
        constexpr std::string_view kLevels[] = {"NONE", "LOW", "MEDIUM", "HIGH"};
        // Accuracy values outside 0 to 3 show as empty.
        return rec.nAccuracy >= 0 && rec.nAccuracy <= 3 ? std::string(kLevels[rec.nAccuracy]) : std::string();
    }
    case 16: return TextSummary(rec);
    case 17: case 18: case 19: {
        const FormatDescription *d = Description(rec);
        if (!d) return {};
        if (column == 17) return MaskNames(d->nPlatforms, 3);
        if (column == 18) return MaskNames(d->nStorage, 2);
        return MaskNames(d->nContent, 1);
    }
    case 20: {
        // The format number is shown as unsigned, so a negative value shows as a large number.
        std::string out = std::to_string(static_cast<std::uint32_t>(rec.nFormat));
        if (options_.test_mode) out += TestMark(rec);
        return out;
    }
    case 21: return AsciiHeader(entry, width);
    case 22: return HexHeader(entry, width);
    case 23: {
        char b[16];
        // Always "0x" and eight uppercase hex digits.
        std::snprintf(b, sizeof b, "0x%08X", rec.dwChecksum);
        return b;
    }
    case 24: {
        // Milliseconds with three digits: 1005 ms is "1.005".
        char b[32];
        std::snprintf(b, sizeof b, "%u.%03u", rec.dwElapsed / 1000, rec.dwElapsed % 1000);
        return b;
    }
    case 25: return ExtensionValid(rec) ? "Y" : "N";
    case 104: case 105: case 106: case 107: case 110: case 111: case 112: {
        const std::uint8_t *bytes = nullptr;
        std::size_t length = 0;
        switch (column) {
        case 104: bytes = rec.abSHA1, length = sizeof rec.abSHA1; break;
        case 105: bytes = rec.abMD5, length = sizeof rec.abMD5; break;
        case 106: bytes = rec.abMD4, length = sizeof rec.abMD4; break;
        case 107: bytes = rec.abCRC32, length = sizeof rec.abCRC32; break;
        case 110: bytes = rec.abSHA256, length = sizeof rec.abSHA256; break;
        case 111: bytes = rec.abSHA384, length = sizeof rec.abSHA384; break;
        default: bytes = rec.abSHA512, length = sizeof rec.abSHA512; break;
        }
        // At most width / 2 bytes: SHA-1 at width 40 shows all 20 bytes, and at width 10 only the
        // first 5.
        return HexDigits(bytes, std::min<std::size_t>(length, static_cast<std::size_t>(std::max(width, 0)) / 2));
    }
    case 108: return TextKind(rec, 38);
    case 109: return TextKind(rec, 39);
    case 113: {
        const FormatDescription *d = Description(rec);
        // nParent is shown without its lowest bit, shifted right by one.
        return d ? std::to_string(static_cast<std::uint32_t>(d->nParent) >> 1) : std::string();
    }
    // Columns 114 to 116 are text kinds 40 to 42, just as 108 and 109 are kinds 38 and 39.
    case 114: case 115: case 116: return TextKind(rec, column - 114 + 40);
    default:
        if (column >= 26 && column <= 65) return NumberColumn(column, rec);
        // Columns 66 to 103 are text kinds 0 to 37; any column outside the table is empty.
        if (column >= 66 && column <= 103) return TextKind(rec, column - 66);
        return {};
    }
}

}  // namespace zv::wdir

namespace zv::wdir {

// Each "%%" becomes "%" and a lone '%' is kept, so "Volume Level (%%)" shows as "Volume Level
// (%)".
std::string HeadingTitle(std::string_view stored) {
    std::string out;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        out += stored[i];
        if (stored[i] == '%' && i + 1 < stored.size() && stored[i + 1] == '%') ++i;
    }
    return out;
}

}  // namespace zv::wdir
