/*
 * Turns file bytes into a QString for display and finds cut points that keep UTF-8 characters
 * whole. Both use SequenceLength, which recognises only multi-byte sequences. ASCII bytes and
 * every invalid byte therefore go through Cp1252, whose table keeps the five unassigned bytes as
 * their C1 code instead of dropping them.
 */
#include "previewers/common/display_text.h"

#include <array>
#include <cstdint>

namespace zv::preview {
namespace {

// Windows-1252 0x80..0x9F; the five unassigned bytes keep their C1 code.
constexpr std::array<char16_t, 32> kCp1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t Cp1252(uint8_t b) { return (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : char16_t(b); }

// Length of the valid UTF-8 sequence at text[i] (2 to 4), or 0.
std::size_t SequenceLength(std::string_view text, std::size_t i, char32_t *code = nullptr) {
    const auto at = [&](std::size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t b = at(i);
    std::size_t n;
    char32_t c;
    // Lead bytes C0, C1 and F5..FF are refused here, which rules out overlong two-byte forms.
    // Three- and four-byte overlongs, surrogates and values above U+10FFFF are refused after
    // decoding.
    if (b >= 0xC2 && b <= 0xDF) { n = 2; c = b & 0x1F; }
    else if (b >= 0xE0 && b <= 0xEF) { n = 3; c = b & 0x0F; }
    else if (b >= 0xF0 && b <= 0xF4) { n = 4; c = b & 0x07; }
    else return 0;
    if (i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((at(i + k) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (at(i + k) & 0x3F);
    }
    if ((n == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)))
        return 0;
    if (code) *code = c;
    return n;
}

}  // namespace

QString DecodeFileText(std::string_view bytes) {
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    for (std::size_t i = 0; i < bytes.size();) {
        const uint8_t b = static_cast<uint8_t>(bytes[i]);
        char32_t code = 0;
        // Bytes below 0x80 skip decoding and reach Cp1252, which returns them unchanged.
        if (b >= 0x80) {
            if (const std::size_t n = SequenceLength(bytes, i, &code)) {
                out += QString::fromUcs4(&code, 1);
                i += n;
                continue;
            }
        }
        out += QChar(Cp1252(b));
        ++i;
    }
    return out;
}

std::size_t CutAtCharacter(std::string_view bytes, std::size_t limit) {
    if (bytes.size() <= limit) return bytes.size();
    // Step back over a sequence that would be split by the cut.
    for (std::size_t back = 1; back <= 3 && back <= limit; ++back) {
        const std::size_t start = limit - back;
        // Looks back at most three bytes for a valid sequence start; if that sequence crosses
        // limit, the cut moves before it. For 61 C3 A9 62 with limit 2, start 1 holds C3 A9 and 1
        // + 2 > 2, so the result is 1.
        if (const std::size_t n = SequenceLength(bytes, start)) return start + n > limit ? start : limit;
    }
    return limit;
}

}  // namespace zv::preview
