// Byte value distribution: counting the bytes of a file, the bar heights on
// a logarithmic scale, and the pixel geometry of the three graphs.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace zv::bvd {

inline constexpr uint32_t kCounterLimit = 0xFFFFFFFFu;

struct Counts {
    std::array<uint32_t, 256> values{};
    std::array<uint32_t, 32> groups{};  // group g: values 8g to 8g + 7
    bool groupsFull = false;            // a group counter reached the limit
};

// Adds the bytes to the counters. A group counter stops with the first one
// that reaches the limit; counting as a whole stops (false) when a value
// counter reaches it.
bool CountBytes(Counts &counts, std::span<const uint8_t> bytes);

struct Heights {
    std::array<uint8_t, 256> values{};
    std::array<uint8_t, 32> groups{};
    std::array<uint8_t, 32> means{};  // ceil(sum of the group's eight value heights / 8)
};

// Height = ln(count) / M * 255, M the largest ln(count) (at least 0);
// a count of 0 gives 0, any other count at least 1 (also when M is 0).
Heights ComputeHeights(const Counts &counts);

struct Geometry {
    int barWidth = 1;  // w
    int step = 1;      // s
    int height = 256;  // H
};

// For a display of X by Y pixels and a text height t.
Geometry ComputeGeometry(int width, int height, int textHeight);

}  // namespace zv::bvd
