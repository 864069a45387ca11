// Bytes of a file as text to show: valid UTF-8 sequences as the characters
// they encode, every other byte as its Windows-1252 character.
#pragma once

#include <QString>
#include <cstddef>
#include <string_view>

namespace zv::preview {

QString DecodeFileText(std::string_view bytes);

// The longest prefix of bytes of at most limit bytes that does not end
// inside a valid UTF-8 sequence.
std::size_t CutAtCharacter(std::string_view bytes, std::size_t limit);

}  // namespace zv::preview
