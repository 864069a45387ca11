// Text helpers shared by the photo and audio tag readers: values that tags
// store as single-byte text (Exif ASCII, ID3 ISO-8859-1) become UTF-8 before
// they reach a field, and blanks around them go.
#pragma once

#include <string>
#include <string_view>

#include "platform/utf.h"

namespace zv::interp {

// Text that is already valid UTF-8 (many writers put UTF-8 where a tag
// promises ISO-8859-1) stays as it is; anything else is read as ISO-8859-1.
inline std::string Latin1OrUtf8(std::string_view raw) {
    if (zv::plat::IsValidUtf8(raw)) return std::string(raw);
    std::string out;
    out.reserve(raw.size() * 2);
    for (const char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out.push_back(c);
        } else {
            out.push_back(static_cast<char>(0xC0 | byte >> 6));
            out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return out;
}

// The text without blanks (spaces, and the zeros that fixed-width fields are
// padded with) at either end.
inline std::string_view TrimBlanks(std::string_view text) {
    constexpr std::string_view kBlanks(" \0", 2);
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace zv::interp
