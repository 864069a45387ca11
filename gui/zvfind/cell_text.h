// What a person sees in a cell: the column texts are bytes (file names as the
// file system holds them, metadata as the engine wrote it) and become text
// here, never by cutting inside a UTF-8 sequence.
#pragma once

#include <QString>

#include <cstddef>
#include <string_view>

namespace zv::find {

inline constexpr std::size_t kCellCharacters = 255;  // a metadata cell of the list
inline constexpr std::size_t kWholeCell = static_cast<std::size_t>(-1);

struct CellText {
    QString text;
    bool decoded = false;  // non-ASCII text was decoded from UTF-8
};

// Names and locations: UTF-8 decoded; bytes that are not valid UTF-8 show as
// Windows-1252 characters, control characters as ".".
CellText FileSystemCell(std::string_view bytes);

// Metadata: when unicode is on, UTF-8 decoded (bytes that are not valid
// UTF-8 show "?"); otherwise every byte above 0x7F shows "?". Cut to at most
// max_chars characters.
CellText MetadataCell(std::string_view bytes, bool unicode, std::size_t max_chars);

// Bytes read as Windows-1252 (the header column).
QString Windows1252(std::string_view bytes);

// The cell of a column: names, location and the header by their own rules,
// every other column as metadata.
CellText ColumnCell(int column, std::string_view bytes, bool unicode, std::size_t max_chars);

}  // namespace zv::find
