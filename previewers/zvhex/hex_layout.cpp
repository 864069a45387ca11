/*
 * Lays out a hexadecimal dump: ComputeLayout turns pixel sizes into lines per page and bytes per
 * line, BuildLine formats one line from bytes already read, and ScrollMap converts between 64-bit
 * top lines and the int range of a scroll bar. None of these read the file or keep state between
 * calls.
 */
#include "previewers/zvhex/hex_layout.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace zv::hex {

uint64_t TotalLines(uint64_t fileSize, int bytesPerLine) {
    // A bytesPerLine of zero or less counts as 1, so the division is always defined; 100 bytes at
    // 16 a line give 6 full lines plus one partial, 7 in all.
    const uint64_t per = static_cast<uint64_t>(std::max(1, bytesPerLine));
    return fileSize / per + (fileSize % per ? 1 : 0);
}

Layout ComputeLayout(int width, int height, int charWidth, int lineHeight, uint64_t fileSize) {
    Layout layout;
    layout.linesPerPage = lineHeight > 0 ? std::max(0, height) / lineHeight : 0;
    const int columns = charWidth > 0 ? std::max(0, width) / charWidth : 0;
    // Each group of 8 bytes takes 38 columns and the offset 11. For 800 pixels at 8 a character,
    // 100 columns give (100 - 11) / 38 = 2 groups, 16 bytes. Narrow panes give a negative or zero
    // quotient and still get 1 group.
    const int groups = std::clamp((columns - 11) / 38, kMinGroups, kMaxGroups);
    layout.bytesPerLine = groups * 8;
    layout.totalLines = TotalLines(fileSize, layout.bytesPerLine);
    return layout;
}

std::string BuildLine(uint64_t offset, std::span<const uint8_t> bytes, int bytesPerLine) {
    // Any width outside 8..120 is forced into range, so the 32-byte offset buffer and the caller's
    // 120-byte read buffer always suffice.
    bytesPerLine = std::clamp(bytesPerLine, 8, kMaxBytesPerLine);
    const std::size_t count = std::min(bytes.size(), static_cast<std::size_t>(bytesPerLine));
    char text[32];
    std::snprintf(text, sizeof text, "0x%06llX  ", static_cast<unsigned long long>(offset));
    std::string line = text;
    line.reserve(line.size() + static_cast<std::size_t>(bytesPerLine) * 4 + 32);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // With 10 bytes read on a 16-byte line, byte 7 gets a "-" because byte 8 follows, and byte 15
    // gets a space.
    auto groupMark = [&](std::size_t j) { return j % 8 == 7 && j + 1 < count; };
    for (std::size_t j = 0; j < static_cast<std::size_t>(bytesPerLine); ++j) {
        if (j < count) {
            line += kDigits[bytes[j] >> 4];
            line += kDigits[bytes[j] & 0xF];
        } else {
            line += "  ";
        }
        line += groupMark(j) ? '-' : ' ';
    }
    line += ' ';
    for (std::size_t j = 0; j < static_cast<std::size_t>(bytesPerLine); ++j) {
        const uint8_t b = j < count ? bytes[j] : 0;
        const bool shown = j < count && ((b >= 0x20 && b <= 0x7E) || b >= 0xA0);
        line += shown ? static_cast<char>(b) : ' ';
        if (groupMark(j)) line += '-';
    }
    return line;
}

int ScrollMap::barMax() const {
    return maxTop > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(maxTop);
}

int ScrollMap::ToBar(uint64_t top) const {
    top = std::min(top, maxTop);
    if (maxTop <= static_cast<uint64_t>(INT_MAX)) return static_cast<int>(top);
    // The 128-bit product keeps top * INT_MAX from overflowing: maxTop 2^32 and top 2^31 give
    // INT_MAX / 2.
    return static_cast<int>(static_cast<unsigned __int128>(top) * INT_MAX / maxTop);
}

uint64_t ScrollMap::FromBar(int position) const {
    const uint64_t p = static_cast<uint64_t>(std::clamp(position, 0, barMax()));
    if (maxTop <= static_cast<uint64_t>(INT_MAX)) return p;
    // Rounded up, so that ToBar(FromBar(p)) == p.
    return static_cast<uint64_t>((static_cast<unsigned __int128>(p) * maxTop + (INT_MAX - 1)) / INT_MAX);
}

}  // namespace zv::hex
