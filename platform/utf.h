// Text conversions between the engine's narrow texts (UTF-8, or whatever
// bytes a file name holds) and its wide texts (UTF-16), and cutting texts into
// fixed-size buffers without splitting a character.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace zv::plat {

// UTF-16 to correct UTF-8: a surrogate pair becomes one four-byte sequence, a
// lone surrogate becomes U+FFFD. Use it for texts that are shown.
std::string Utf16ToUtf8(std::u16string_view text);

// UTF-8 to UTF-16 for paths. A byte that is not part of a valid sequence is
// kept as the lone surrogate U+DC00 + byte, so that PathFromUtf16 gives the
// same bytes back: a file name that is not valid UTF-8 survives the round trip.
std::u16string PathToUtf16(std::string_view path);

// UTF-16 to the bytes of a path: the inverse of PathToUtf16. Lone surrogates
// U+DC80..U+DCFF become the byte they carry; other lone surrogates U+FFFD.
std::string PathFromUtf16(std::u16string_view path);

// True when text is entirely valid UTF-8 (no overlongs, no surrogates).
bool IsValidUtf8(std::string_view text);

// Length of the longest prefix of text that has at most max_bytes bytes and
// does not end inside a UTF-8 sequence. Bytes that are not valid UTF-8 count
// as characters of one byte each.
std::size_t Utf8CutLength(std::string_view text, std::size_t max_bytes);

// Copies text into dest (always NUL-terminated when dest is not empty), cut
// at a character boundary to at most dest.size() - 1 bytes. Returns the
// number of bytes copied, terminator excluded.
std::size_t CopyCut(std::span<char> dest, std::string_view text);

// Same, into a fixed array.
template <std::size_t N>
std::size_t CopyCut(char (&dest)[N], std::string_view text) {
    return CopyCut(std::span<char>(dest, N), text);
}

// Length of a NUL-terminated text inside a fixed buffer (never past its end).
std::size_t BoundedLength(std::span<const char> buffer);
template <std::size_t N>
std::string_view FixedText(const char (&buffer)[N]) {
    return std::string_view(buffer, BoundedLength(std::span<const char>(buffer, N)));
}

// A text from a file made safe for a terminal: control characters, ESC and
// DEL become ".", and bytes that are not valid UTF-8 are read as
// Windows-1252 characters, so the result is always valid UTF-8.
std::string ToDisplayText(std::string_view raw);

// Number of characters (code points; invalid bytes count one each).
std::size_t Utf8Length(std::string_view text);

}  // namespace zv::plat
