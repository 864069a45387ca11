/*
 * Turns one file's identification record and its format description into the text of each results
 * column. ColumnText dispatches on the column number. File name parts, times and sizes come
 * straight from the record, and format facts come from the description, which may be null. Numbers
 * go through NumberColumn, which finds the first slot of a kind and may join the slot right after
 * it. Text metadata goes through TextKind. Names for masks and labels come from the caller's
 * in.strings lookup, keyed by table and index.
 */
#include "gui/columns/column_texts.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <optional>

#include "platform/utf.h"

namespace zv::columns {
namespace {

using plat::FixedText;

// Formats into a 96-byte buffer; snprintf cuts longer output to 95 characters.
std::string Format(const char *form, auto... values) {
    char text[96];
    std::snprintf(text, sizeof text, form, values...);
    return text;
}

std::string Unsigned(std::uint32_t v) { return std::to_string(v); }

// A found number and its slot index. The index lets NextPair read the neighbouring slot, where the
// second half of a pair sits.
struct NumberSlot {
    int index;
    std::uint32_t value;
};

// The first slot that holds number kind k, in slot order.
std::optional<NumberSlot> FindNumber(const FileIdRecord &rec, int kind) {
    for (int i = 0; i < ZV_NUMBER_SLOTS; ++i)
        if (rec.NumberFields[i].nKind == kind) return NumberSlot{i, static_cast<std::uint32_t>(rec.NumberFields[i].nValue)};
    return std::nullopt;
}

// The value of the slot right after slot, when it holds kind; a slot past the
// last of the 24 holds nothing.
std::optional<std::uint32_t> NextPair(const FileIdRecord &rec, const NumberSlot &slot, int kind) {
    const int next = slot.index + 1;
    if (next < ZV_NUMBER_SLOTS && rec.NumberFields[next].nKind == kind)
        return static_cast<std::uint32_t>(rec.NumberFields[next].nValue);
    return std::nullopt;
}

struct NamedValue {
    std::int32_t value;
    std::string_view name;
};

// Maps codes to names for NameOf; a code missing from a table falls back to the caller's otherwise
// form.
constexpr NamedValue kSoundCompression[] = {
    {1, "PCM"}, {2, "ADPCM"}, {3, "Mu-Law"}, {4, "Linear"}, {5, "Floating point"}, {6, "Double precision"},
    {7, "Fixed point"}, {8, "Linear + emphasis"}, {9, "Linear + comp"}, {10, "Linear +emph+comp"}, {11, "A-Law"},
    {12, "Fibonacci Delta"}, {13, "MPEG 1.0 layer 1"}, {14, "MPEG 1.0 layer 2"}, {15, "MPEG 1.0 layer 3"},
    {16, "MPEG 2.0 layer 3"}, {17, "MPEG 2.5 layer 3"}, {18, "ITU G.729A"}, {19, "IMA ADPCM"},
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
constexpr NamedValue kDensity[] = {{1, "Single Density"}, {2, "Double Density"}, {3, "High Density"},
                                   {4, "Quad Density"}};
constexpr NamedValue kProtection[] = {{0, "unprotected"}, {1, "passworded"}, {2, "encrypted"}};

// The name of value in table; otherwise the form with the stored value
// (a form without a conversion is used as it stands).
template <std::size_t N>
std::string NameOf(const NamedValue (&table)[N], std::uint32_t value, const char *otherwise) {
    for (const auto &entry : table)
        if (entry.value == static_cast<std::int32_t>(value)) return std::string(entry.name);
    // The value is reread as signed, so 0xFFFFFFFF prints as -1 in "Sound Compression (%ld)". An
    // empty form gives an empty string.
    return Format(otherwise, static_cast<long>(static_cast<std::int32_t>(value)));
}

// Columns that show one number field as "%lu", and the field each shows.
constexpr std::array<std::pair<int, int>, 20> kPlainNumbers = {{
    {27, 3}, {28, 4}, {29, 5}, {30, 6}, {32, 8}, {33, 9}, {35, 13}, {44, 26}, {45, 27}, {46, 28},
    {52, 34}, {53, 35}, {54, 36}, {55, 37}, {56, 38}, {57, 39}, {60, 43}, {61, 44}, {62, 45}, {63, 46},
}};

// Columns that show hundredths as "%lu.%02lu", and their fields.
constexpr std::array<std::pair<int, int>, 4> kHundredths = {{{25, 1}, {26, 2}, {39, 21}, {48, 30}}};

// Splits a value into its high and low 16 bits: (3 << 16) | 38 gives "3.38".
std::string VersionPair(std::uint32_t v) { return Format("%u.%u", v >> 16, v & 0xFFFFu); }

// Serves columns 25 to 64. The two tables are searched first, then the switch. A column whose kind
// has no slot in the record shows empty.
std::string NumberColumn(int column, const FileIdRecord &rec) {
    for (const auto &[c, kind] : kPlainNumbers)
        if (c == column) {
            const auto slot = FindNumber(rec, kind);
            return slot ? Unsigned(slot->value) : std::string();
        }
    for (const auto &[c, kind] : kHundredths)
        if (c == column) {
            const auto slot = FindNumber(rec, kind);
            // A field of 1234 gives "12.34".
            return slot ? Format("%u.%02u", slot->value / 100, slot->value % 100) : std::string();
        }
    auto number = [&](int kind) { return FindNumber(rec, kind); };
    switch (column) {
    case 31:
        // 1 is mono, 2 is stereo, and any other count such as 6 gives "6 channel".
        if (auto s = number(7)) return s->value == 1 ? "mono" : s->value == 2 ? "stereo" : Unsigned(s->value) + " channel";
        return {};
    case 34:
        if (auto s = number(12)) {
            const std::uint32_t v = s->value;
            // Hundredths of a second as h:mm:ss.cc. For 372550: 1 hour is 360000, leaving 12550,
            // which is 125.50 s, so the text is "1:02:05.50".
            return Format("%u:%02u:%02u.%02u", v / 360000, (v / 6000) % 60, (v / 100) % 60, v % 100);
        }
        return {};
    case 36: case 38: {
        // Dots use kinds 14 and 15; millimetres use 18 and 19. The second value is shown only when
        // it sits in the very next slot, giving "640x480"; otherwise only the first number
        // appears.
        const int kind = column == 36 ? 14 : 18;
        auto s = number(kind);
        if (!s) return {};
        std::string out = Unsigned(s->value);
        if (auto y = NextPair(rec, *s, kind + 1)) out += "x" + Unsigned(*y);
        return out;
    }
    case 50: {
        auto s = number(32);
        // Kind 32 is preferred over kind 20, but either way the second value must be kind 20 in
        // the next slot.
        if (!s) s = number(20);
        if (!s) return {};
        std::string out = Unsigned(s->value);
        if (auto y = NextPair(rec, *s, 20)) out += "x" + Unsigned(*y);
        return out;
    }
    case 37: {
        auto s = number(16);
        if (!s) return {};
        std::string out = InchText(s->value);
        // Only a complete pair gets the " in" suffix: 850 and 1100 give "8.5x11 in", while a lone
        // 850 gives "8.5".
        if (auto y = NextPair(rec, *s, 17)) out += "x" + InchText(*y) + " in";
        return out;
    }
    case 40:
        if (auto s = number(22)) return InchText(s->value);
        return {};
    case 41:
        if (auto s = number(23)) return NameOf(kDiskSides, s->value, "");
        return {};
    case 42:
        if (auto s = number(24)) return NameOf(kDensity, s->value, "");
        return {};
    case 43:
        if (auto s = number(25)) return NameOf(kSoundCompression, s->value, "Sound Compression (%ld)");
        return {};
    case 47:
        if (auto s = number(29)) return NameOf(kCharacterSets, s->value, "Unknown Character Set");
        return {};
    case 49:
        if (auto s = number(31)) return NameOf(kImageCompression, s->value, "Image Compression (%ld)");
        return {};
    case 51:
        if (auto s = number(33)) return NameOf(kProtection, s->value, "encryption (%ld)");
        return {};
    case 58: case 59: {
        auto s = number(column == 58 ? 40 : 42);
        if (!s) return {};
        std::string out = VersionPair(s->value);
        if (auto more = NextPair(rec, *s, 41)) out += "." + VersionPair(*more);
        return out;
    }
    case 64:
        if (auto s = number(47)) return NameOf(kLineTermination, s->value, "Unknown Line Termination");
        return {};
    default: return {};
    }
}

// The values of every text field of kind, joined by "; ".
std::string TextKind(const FileIdRecord &rec, int kind) {
    std::string out;
    for (const auto &field : rec.TextFields) {
        if (field.nKind != kind) continue;
        const std::string_view text = FixedText(field.szText);
        // Empty texts are skipped, so no empty item or doubled separator appears.
        if (text.empty()) continue;
        if (!out.empty()) out += "; ";
        out += text;
    }
    return out;
}

// Every text field as "label: value", joined by ";  ", below 1,024 characters.
std::string TextSummary(const ColumnInput &in) {
    std::string out;
    for (const auto &field : in.rec.TextFields) {
        const std::string_view text = FixedText(field.szText);
        if (text.empty()) continue;
        // The label is the entry for this kind in the caller's table 4.
        std::string part = in.strings(4, field.nKind) + ": ";
        // Text whose first byte is not ASCII is replaced by a marker instead of being shown.
        if (static_cast<unsigned char>(text[0]) >= 0x80) part += "(unicode)";
        else part += text;
        if (!out.empty()) part.insert(0, ";  ");
        // A part that would reach 1,024 is dropped, but the loop goes on, so a later, shorter part
        // can still fit. The separator is counted with the part.
        if (plat::Utf8Length(out) + plat::Utf8Length(part) >= 1024) continue;
        out += part;
    }
    return out;
}

std::string MaskNames(const ColumnInput &in, std::int32_t mask, int table) {
    // No bits set shows entry 0 of the table. Bit n shows entry n + 1, so mask 0b101 lists entries
    // 1 and 3. Bits whose entry is empty are skipped.
    if (mask == 0) return in.strings(table, 0);
    std::string out;
    for (int bit = 0; bit < 32; ++bit) {
        if (((static_cast<std::uint32_t>(mask) >> bit) & 1u) == 0) continue;
        const std::string name = in.strings(table, bit + 1);
        if (name.empty()) continue;
        if (!out.empty()) out += ", ";
        out += name;
    }
    return out;
}

std::string HexBytes(const std::uint8_t *bytes, std::size_t count, const char *separator) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        // An empty separator joins the bytes directly, as the digest columns use.
        if (i && *separator) out += separator;
        out += Format("%02X", bytes[i]);
    }
    return out;
}

// The header bytes a person can read: printable ASCII and the Windows-1252
// letters 0x80, 0x91 and 0xA0 to 0xFF (kept as bytes here), else ".".
std::string AsciiHeader(const FileIdRecord &rec) {
    // The count is clamped to the buffer, so a larger dwHeaderBytes cannot read past abHeader.
    const std::size_t count = std::min<std::size_t>(rec.dwHeaderBytes, sizeof rec.abHeader);
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = rec.abHeader[i];
        const bool shown = (b >= 0x20 && b <= 0x7E) || b == 0x80 || b == 0x91 || b >= 0xA0;
        out += shown ? static_cast<char>(b) : '.';
    }
    return out;
}

std::string JoinExtensions(const FormatDescription &d) {
    std::string out;
    for (const auto &e : d.Extensions) {
        const std::string_view text = FixedText(e.szExt);
        if (text.empty()) continue;
        if (!out.empty()) out += ", ";
        out += text;
    }
    return out;
}

std::string JoinMime(const FormatDescription &d) {
    std::string out;
    for (const auto &m : d.MimeTypes) {
        const std::string_view text = FixedText(m.szMime);
        // Unlike extensions, MIME types end at the first empty entry.
        if (text.empty()) break;
        if (!out.empty()) out += "; ";
        out += text;
    }
    return out;
}

// ASCII only: bytes outside a to z keep their value, whatever the locale.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

}  // namespace

std::string SizeText(std::uint64_t bytes) {
    // Rounds up to whole KB, then groups by thousands. 1500 bytes give "  2 KB". 2,000,000 bytes
    // give 1954 KB, shown as "  1,954 KB".
    const unsigned long long kb = bytes / 1024 + (bytes % 1024 ? 1 : 0);
    if (bytes < 1024000ull) return Format("%3llu KB", kb);
    if (bytes < 1024000000ull) return Format("%3llu,%03llu KB", kb / 1000, kb % 1000);
    return Format("%3llu,%03llu,%03llu KB", kb / 1000000, kb / 1000 % 1000, kb % 1000);
}

std::string TimeText(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    // A time that localtime_r cannot convert gives empty text. %x and %X use the current locale's
    // date and time forms.
    if (localtime_r(&t, &local) == nullptr) return {};
    char text[128];
    const std::size_t n = std::strftime(text, sizeof text, "%x %X", &local);
    return std::string(text, n);
}

std::string InchText(std::uint32_t hundredths) {
    std::uint32_t v = hundredths;
    const std::uint32_t rest = v % 100;
    // Values just below a quarter, half or whole are rounded up first: 149 prints "1.5", 324
    // prints "3.25", 199 prints "2". Any other value prints two decimals, so 75 gives "0.75".
    if (rest == 24 || rest == 49 || rest == 99) ++v;
    switch (v % 100) {
    case 25: return Format("%u.25", v / 100);
    case 50: return Format("%u.5", v / 100);
    case 0: return Format("%u", v / 100);
    default: return Format("%u.%02u", v / 100, v % 100);
    }
}

bool ExtensionMatches(std::string_view entry, std::string_view ext) {
    if (entry.empty()) return false;
    if (EqualIgnoringCase(entry, ext)) return true;
    if (entry.find('*') != std::string_view::npos) return true;
    if (entry.find_first_of("?n") == std::string_view::npos) return false;
    std::string pattern;
    // The built pattern stops at 15 characters.
    for (std::size_t i = 0; i < entry.size() && pattern.size() < 15; ++i) {
        const char c = entry[i];
        if (c == '?') {
            if (i >= ext.size()) break;  // past the extension's end the pattern ends too
            pattern += ext[i];
        } else if (c == 'n' && i < ext.size() && std::isdigit(static_cast<unsigned char>(ext[i]))) {
            pattern += ext[i];
        } else {
            pattern += c;
        }
    }
    return EqualIgnoringCase(pattern, ext);
}

bool MatchesValidExtension(const FormatDescription &description, std::string_view ext) {
    for (const auto &e : description.Extensions)
        if (ExtensionMatches(FixedText(e.szExt), ext)) return true;
    return false;
}

std::string ExtensionValidText(const FileIdRecord &rec, const FormatDescription *description) {
    if (description == nullptr) return "?";
    const std::string_view ext = FixedText(rec.szExt);
    if (MatchesValidExtension(*description, ext)) return "Y";
    // A file with no extension also counts as valid when the format's first listed extension is
    // empty.
    return ext.empty() && FixedText(description->Extensions[0].szExt).empty() ? "Y" : "N";
}

std::string ColumnText(int column, const ColumnInput &in) {
    const FileIdRecord &rec = in.rec;
    const FormatDescription *d = in.description;
    switch (column) {
    case 0: {
        const std::string_view name = FixedText(rec.szName), ext = FixedText(rec.szExt);
        return ext.empty() ? std::string(name) : std::string(name) + "." + std::string(ext);
    }
    case 1: return std::string(FixedText(rec.szShortName));
    case 2: return std::string(FixedText(rec.szName));
    case 3: return std::string(FixedText(rec.szExt));
    case 4: return std::string(FixedText(rec.szPath));
    case 5: return SizeText(in.size);
    // A creation time of 0 shows empty; modified and accessed times are always formatted.
    case 6: return rec.dwCreated == 0 ? std::string() : TimeText(rec.dwCreated);
    case 7: return TimeText(rec.dwModified);
    case 8: return TimeText(rec.dwAccessed);
    case 9: {
        // Letters are appended in this fixed order, so archive plus hidden gives "AH".
        constexpr std::pair<std::uint32_t, char> kLetters[] = {{ZV_ATTR_ARCHIVE, 'A'}, {ZV_ATTR_HIDDEN, 'H'},
                                                               {ZV_ATTR_READONLY, 'R'}, {ZV_ATTR_DIRECTORY, 'D'},
                                                               {ZV_ATTR_SYSTEM, 'S'}, {ZV_ATTR_STREAM, 'N'}};
        std::string out;
        for (const auto &[bit, letter] : kLetters)
            if (rec.dwAttributes & bit) out += letter;
        return out;
    }
    case 10: return d ? std::string(FixedText(d->szName)) : std::string();
    case 11: return std::string(FixedText(rec.szSummary));
    case 12: return d ? JoinExtensions(*d) : std::string();
    case 13: return d ? JoinMime(*d) : std::string();
    case 14: {
        constexpr std::string_view kLevels[] = {"NONE", "LOW", "MEDIUM", "HIGH"};
        // Accuracy outside 0 to 3 shows empty.
        return rec.nAccuracy >= 0 && rec.nAccuracy <= 3 ? std::string(kLevels[rec.nAccuracy]) : std::string();
    }
    case 15: return TextSummary(in);
    case 16: return d ? MaskNames(in, d->nPlatforms, 3) : std::string();
    case 17: return d ? MaskNames(in, d->nStorage, 2) : std::string();
    case 18: return d ? MaskNames(in, d->nContent, 1) : std::string();
    case 19: return Unsigned(static_cast<std::uint32_t>(rec.nFormat));
    case 20: return AsciiHeader(rec);
    case 21: return HexBytes(rec.abHeader, std::min<std::size_t>(rec.dwHeaderBytes, sizeof rec.abHeader), " ");
    case 22: return Format("0x%08X", rec.dwChecksum);
    // Thousandths with three decimals: 1234 gives "1.234".
    case 23: return Format("%u.%03u", rec.dwElapsed / 1000, rec.dwElapsed % 1000);
    case 24: return ExtensionValidText(rec, d);
    case 103: return "0x" + HexBytes(rec.abSHA1, sizeof rec.abSHA1, "");
    case 104: return "0x" + HexBytes(rec.abMD5, sizeof rec.abMD5, "");
    case 105: return "0x" + HexBytes(rec.abMD4, sizeof rec.abMD4, "");
    case 106: return "0x" + HexBytes(rec.abCRC32, sizeof rec.abCRC32, "");
    case 109: return "0x" + HexBytes(rec.abSHA256, sizeof rec.abSHA256, "");
    case 110: return "0x" + HexBytes(rec.abSHA384, sizeof rec.abSHA384, "");
    case 111: return "0x" + HexBytes(rec.abSHA512, sizeof rec.abSHA512, "");
    // Columns 65 to 102 take text kinds 0 to 37, so 107 and 108 take kinds 38 and 39, and 113 to
    // 115 take 40 to 42.
    case 107: case 108: return TextKind(rec, column - 69);
    // The parent index is nParent read as unsigned and shifted right by one bit.
    case 112: return d ? Unsigned(static_cast<std::uint32_t>(d->nParent) >> 1) : std::string();
    case 113: case 114: case 115: return TextKind(rec, column - 73);
    default:
        // Column numbers above 115, or below 0, show empty.
        if (column >= 25 && column <= 64) return NumberColumn(column, rec);
        if (column >= 65 && column <= 102) return TextKind(rec, column - 65);
        return {};
    }
}

}  // namespace zv::columns
