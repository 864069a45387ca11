// The hexadecimal dump: how many lines and bytes fit a pane, the text of one
// line, and the mapping of 64-bit line numbers onto a scroll bar.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zv::hex {

inline constexpr int kMinGroups = 1;
inline constexpr int kMaxGroups = 15;  // 120 bytes a line
inline constexpr int kMaxBytesPerLine = kMaxGroups * 8;

struct Layout {
    int linesPerPage = 8;
    int bytesPerLine = 16;
    uint64_t totalLines = 0;
};

// Lines and bytes for a display of width x height pixels in a font of average
// character width charWidth and line height lineHeight: lines = height /
// lineHeight; groups of 8 bytes = ((width / charWidth) - 11) / 38, kept
// within 1..15.
Layout ComputeLayout(int width, int height, int charWidth, int lineHeight, uint64_t fileSize);

// Total lines of a file at bytesPerLine bytes a line.
uint64_t TotalLines(uint64_t fileSize, int bytesPerLine);

// One line: the offset as "0x%06llX", two spaces, the bytes as "%02X"
// (spaces past the bytes read), "-" after every eighth byte when more bytes
// follow on the line, else a space; one more space; the character column
// (0x20-0x7E and 0xA0-0xFF as themselves, a space for anything else) with
// the same "-" marks. The result is Latin-1: bytes 0xA0-0xFF stand for the
// characters of that code, as in Windows-1252.
std::string BuildLine(uint64_t offset, std::span<const uint8_t> bytes, int bytesPerLine);

// The scroll bar holds an int. Lines beyond its reach are scaled onto it.
struct ScrollMap {
    uint64_t maxTop = 0;  // the last line that can be at the top
    int barMax() const;
    int ToBar(uint64_t top) const;
    uint64_t FromBar(int position) const;
};

}  // namespace zv::hex
