/*
 * Turns column bytes into cell text by one of three rules chosen per column: names and locations
 * go through the platform's display conversion, the header column maps each byte to one
 * Windows-1252 character, and every other column is metadata, either ASCII with '?' for high bytes
 * or UTF-8 checked sequence by sequence so a cut never lands inside one.
 */
#include "gui/zvfind/cell_text.h"

#include <string>

#include "gui/columns/column_catalogue.h"
#include "platform/utf.h"

namespace zv::find {
namespace {

// Windows-1252 at 0x80..0x9F; the five unassigned bytes keep their C1 code.
constexpr char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Every byte below 0x80 counts as ASCII; an empty view is ASCII too.
bool IsAscii(std::string_view bytes) {
    for (unsigned char c : bytes)
        if (c >= 0x80) return false;
    return true;
}

// Length of the valid UTF-8 sequence at i, or 0.
std::size_t SequenceAt(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    std::size_t n = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((b(i + k) & 0xC0) != 0x80) return 0;
    if (n == 3 && ((c == 0xE0 && b(i + 1) < 0xA0) || (c == 0xED && b(i + 1) >= 0xA0))) return 0;
    if (n == 4 && ((c == 0xF0 && b(i + 1) < 0x90) || (c == 0xF4 && b(i + 1) >= 0x90))) return 0;
    return n;
}

}  // namespace

// Bytes below 0x80 and from 0xA0 up keep their own value as the character; only 0x80 to 0x9F go
// through the table.
QString Windows1252(std::string_view bytes) {
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    for (unsigned char c : bytes)
        out += (c >= 0x80 && c < 0xA0) ? QChar(kHigh1252[c - 0x80]) : QChar(static_cast<char16_t>(c));
    return out;
}

CellText FileSystemCell(std::string_view bytes) {
    const std::string shown = plat::ToDisplayText(bytes);
    // decoded is true whenever any byte is 0x80 or above, whatever the shown text turns out to be.
    return {QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size())), !IsAscii(bytes)};
}

CellText MetadataCell(std::string_view bytes, bool unicode, std::size_t max_chars) {
    CellText cell;
    std::size_t chars = 0;
    if (!unicode || IsAscii(bytes)) {
        std::string out;
        for (unsigned char c : bytes) {
            // Each byte counts as one character, so max_chars 0 gives an empty cell and kWholeCell
            // never cuts.
            if (chars++ >= max_chars) break;
            out += c >= 0x80 ? '?' : static_cast<char>(c);
        }
        cell.text = QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
        return cell;
    }
    cell.decoded = true;
    // A valid sequence of up to four bytes counts as one character and a bad byte as one '?': 'h',
    // 0xFF, then C3 A9 with max_chars 2 gives "h?".
    for (std::size_t i = 0; i < bytes.size() && chars < max_chars; ++chars) {
        const std::size_t n = SequenceAt(bytes, i);
        if (n == 0) {
            cell.text += QLatin1Char('?');
            ++i;
            continue;
        }
        cell.text += QString::fromUtf8(bytes.data() + i, static_cast<qsizetype>(n));
        i += n;
    }
    return cell;
}

CellText ColumnCell(int column, std::string_view bytes, bool unicode, std::size_t max_chars) {
    using namespace zv::columns;
    switch (column) {
    case col::kFilenameExt: case col::kDosName: case col::kName: case col::kExtension: case col::kLocation:
        return FileSystemCell(bytes);
    case col::kAsciiHeader: return {Windows1252(bytes), false};
    default: return MetadataCell(bytes, unicode, max_chars);
    }
}

}  // namespace zv::find
