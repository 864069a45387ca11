/*
 * Converts between UTF-8 and UTF-16, checks and measures UTF-8, cuts it at character boundaries,
 * and turns raw bytes into text that can be shown. All the public functions share one decoder,
 * DecodeOne. It accepts only shortest-form sequences up to U+10FFFF outside the surrogate range.
 * Each caller decides what an invalid byte becomes: a lone surrogate in paths, a one-byte
 * character when cutting or counting, or a Windows-1252 character or "." for display.
 * AppendCodePoint is the matching encoder, and FromUtf16 serves both the display direction and the
 * path direction through its template flag.
 */
#include "platform/utf.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace zv::plat {
namespace {

// Encodes by range: below 0x80 one byte, below 0x800 two, below 0x10000 three, otherwise four. For
// example, U+20AC gives E2 82 AC.
void AppendCodePoint(std::string &out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Decodes one UTF-8 sequence at text[pos]. Returns its length (1..4) and the
// code point, or 0 when the bytes there do not form a valid sequence.
std::size_t DecodeOne(std::string_view text, std::size_t pos, char32_t &cp) {
    const auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t len;
    // min is the smallest code point each length may carry. A smaller result is an overlong form,
    // such as C0 80 for U+0000, and is rejected below.
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2; cp = b0 & 0x1F; min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3; cp = b0 & 0x0F; min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4; cp = b0 & 0x07; min = 0x10000;
    } else {
        return 0;
    }
    // A lead byte whose sequence would run past the end counts as invalid, so nothing beyond the
    // text is read.
    if (pos + len > text.size()) return 0;
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(text[pos + i]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Surrogates are refused even when well formed: ED A0 80 decodes to U+D800 and returns 0.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// Windows-1252 code points of the bytes 0x80..0x9F (0 where undefined).
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// kPathBytes turns on the path rule: the lone surrogates U+DC80..U+DCFF that PathToUtf16 makes
// from invalid bytes become those bytes again instead of U+FFFD.
template <bool kPathBytes>
std::string FromUtf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Example pair D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            const char32_t cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            AppendCodePoint(out, cp);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            if (kPathBytes && u >= 0xDC80 && u <= 0xDCFF) {
                // u - 0xDC00 lies in 0x80..0xFF, which is the byte PathToUtf16 stored.
                out.push_back(static_cast<char>(u - 0xDC00));
            } else {
                AppendCodePoint(out, 0xFFFD);
            }
        } else {
            AppendCodePoint(out, u);
        }
    }
    return out;
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) { return FromUtf16<false>(text); }

std::string PathFromUtf16(std::u16string_view path) { return FromUtf16<true>(path); }

std::u16string PathToUtf16(std::string_view path) {
    std::u16string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size();) {
        char32_t cp = 0;
        const std::size_t len = DecodeOne(path, i, cp);
        if (len == 0) {
            // DecodeOne returns 1 for every ASCII byte, so an invalid byte here is always 0x80 or
            // more and lands in U+DC80..U+DCFF. For example, a lone 0xE9 becomes U+DCE9.
            out.push_back(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(path[i])));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // Splits the code point into a surrogate pair. For U+1F600, 0xF600 remains after
            // subtracting 0x10000, giving D800 + 0x3D and DC00 + 0x200.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t len = DecodeOne(text, i, cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::size_t Utf8CutLength(std::string_view text, std::size_t max_bytes) {
    // Text that already fits is returned whole without being decoded.
    if (text.size() <= max_bytes) return text.size();
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp = 0;
        std::size_t len = DecodeOne(text, pos, cp);
        // An invalid byte is stepped over as a one-byte character, so the walk always advances.
        if (len == 0) len = 1;
        // Stops before the first character that would cross max_bytes. For "aé" (61 C3 A9) with
        // max_bytes 2, the result is 1.
        if (pos + len > max_bytes) break;
        pos += len;
    }
    return pos;
}

std::size_t CopyCut(std::span<char> dest, std::string_view text) {
    if (dest.empty()) return 0;
    // One byte of dest is kept for the terminator, so a dest of size 1 receives only the NUL.
    const std::size_t n = Utf8CutLength(text, dest.size() - 1);
    if (n) std::memmove(dest.data(), text.data(), n);
    dest[n] = '\0';
    return n;
}

std::size_t BoundedLength(std::span<const char> buffer) {
    // memchr never looks past buffer.size(), so a buffer without a NUL reports its full size.
    const void *nul = std::memchr(buffer.data(), 0, buffer.size());
    return nul ? static_cast<std::size_t>(static_cast<const char *>(nul) - buffer.data())
               : buffer.size();
}

std::string ToDisplayText(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size();) {
        char32_t cp = 0;
        std::size_t len = DecodeOne(raw, i, cp);
        // Invalid bytes are always 0x80 or more. Bytes 0x80..0x9F take their Windows-1252
        // character, or "." where the table holds 0. Bytes 0xA0..0xFF become the code point of the
        // same number, so a lone 0x93 gives U+201C and a lone 0xE9 gives U+00E9.
        if (len == 0) {
            const auto b = static_cast<unsigned char>(raw[i]);
            char16_t mapped = b;
            if (b >= 0x80 && b <= 0x9F) mapped = kCp1252High[b - 0x80];
            if (mapped == 0) {
                out.push_back('.');
            } else {
                AppendCodePoint(out, mapped);
            }
            ++i;
            continue;
        }
        // A valid character that is a C0 control (ESC included), DEL or a C1 control becomes ".";
        // every other sequence is copied byte for byte.
        if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
            out.push_back('.');
        } else {
            out.append(raw.substr(i, len));
        }
        i += len;
    }
    return out;
}

std::size_t Utf8Length(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        char32_t cp = 0;
        const std::size_t len = DecodeOne(text, i, cp);
        // An invalid byte counts as one character and is skipped alone.
        i += len ? len : 1;
    }
    return count;
}

}  // namespace zv::plat
