// Helpers shared by the sound, music and movie interpreters: a text field
// read from a fixed offset of the file, and play times computed without
// overflow from counts and rates of any width.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

#include "engine/interpreters/interpretation.h"

namespace zv::interp {

// Reads a text of at most maxLength characters (plain mode: a zero or a
// control character ends it) at offset and stores it at the text cursor with
// the given kind when it is not empty. Returns the reader's position after
// the read: after maxLength characters, or after the character that ended
// the text.
inline uint64_t TextFieldAt(Interpretation &call, uint64_t offset, std::size_t maxLength, TextFieldKind kind) {
    std::array<char, 257> text{};
    ReadTextField(call.reader, call.rec, offset, std::min<std::size_t>(maxLength, 256), text, TextMode::Plain,
                  call.rec.dwReplaceCRLF);
    const uint64_t after = io::zvTELL(call.reader);
    if (text[0] != '\0') call.TextAtCursor(kind, text.data());
    return after;
}

// units / perSecond in hundredths of a second, rounded down, computed in 128
// bits; 0 when perSecond is 0, and capped at the largest value a slot holds.
inline uint32_t Hundredths(uint64_t units, uint64_t perSecond) {
    if (perSecond == 0) return 0;
    const unsigned __int128 value = static_cast<unsigned __int128>(units) * 100 / perSecond;
    constexpr uint32_t kMost = std::numeric_limits<uint32_t>::max();
    return value > kMost ? kMost : static_cast<uint32_t>(value);
}

// count per `seconds` (given as units / perSecond) in hundredths, rounded to
// the nearest: a frame rate from a frame count and a duration.
inline uint32_t HundredthsPerSecond(uint64_t count, uint64_t units, uint64_t perSecond) {
    if (units == 0 || perSecond == 0) return 0;
    const unsigned __int128 scaled = static_cast<unsigned __int128>(count) * perSecond * 100;
    const unsigned __int128 value = (scaled + units / 2) / units;
    constexpr uint32_t kMost = std::numeric_limits<uint32_t>::max();
    return value > kMost ? kMost : static_cast<uint32_t>(value);
}

}  // namespace zv::interp
