#include "platform/wildcard.h"

#include <cstddef>

namespace zv::plat {
namespace {

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Length of the character at text[i]: a valid UTF-8 sequence as a whole,
// any other byte alone.
std::size_t CharLength(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t len = 1;
    if (lead >= 0xC2 && lead <= 0xDF) len = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) len = 3;
    else if (lead >= 0xF0 && lead <= 0xF4) len = 4;
    if (i + len > text.size()) return 1;
    for (std::size_t k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
    return len;
}

// "*" and "?" only. Greedy with one remembered star: when a later part fails,
// the last star takes one more character. Earlier stars never need to be
// revisited, so the work is bounded by pattern length times name length.
bool MatchStars(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0;
    std::size_t star_p = std::string_view::npos, star_n = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star_p = ++p;
            star_n = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            n += CharLength(name, n);
            ++p;
        } else if (p < pattern.size() && Fold(pattern[p]) == Fold(name[n])) {
            ++p;
            ++n;
        } else if (star_p != std::string_view::npos) {
            star_n += CharLength(name, star_n);
            n = star_n;
            p = star_p;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

bool MatchDosPattern(std::string_view pattern, std::string_view name) {
    if (pattern.ends_with(".*")) {
        return MatchStars(pattern, name) || MatchStars(pattern.substr(0, pattern.size() - 2), name);
    }
    if (pattern.ends_with('.')) {
        const std::string_view stem = pattern.substr(0, pattern.size() - 1);
        if (stem.find('.') == std::string_view::npos && name.find('.') != std::string_view::npos)
            return false;
        return MatchStars(stem, name);
    }
    return MatchStars(pattern, name);
}

}  // namespace zv::plat
