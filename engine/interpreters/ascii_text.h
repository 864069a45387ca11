// Comparisons of ASCII text that ignore the case of its letters, for the
// names, keys and markers that file formats define in ASCII. Bytes outside
// A-Z compare as they are, whatever the process's locale.
#pragma once

#include <algorithm>
#include <string_view>

namespace zv::interp {

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// A letter, a digit or '_' of ASCII: a byte that continues a word of a
// program's source.
constexpr bool AsciiWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

constexpr bool SameAsciiLetter(char x, char y) { return AsciiLower(x) == AsciiLower(y); }

constexpr bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SameAsciiLetter);
}

constexpr bool StartsWithNoCase(std::string_view text, std::string_view head) {
    return text.size() >= head.size() && EqualNoCase(text.substr(0, head.size()), head);
}

constexpr bool EndsWithNoCase(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && EqualNoCase(text.substr(text.size() - tail.size()), tail);
}

inline bool ContainsNoCase(std::string_view haystack, std::string_view needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(), SameAsciiLetter) !=
           haystack.end();
}

}  // namespace zv::interp
