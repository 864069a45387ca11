/*
 * Counts the bytes of a file into 256 value counters and 32 group counters, then turns the
 * finished counts into bar heights on a log scale. It also sizes the three graphs from the
 * widget's pixel size. CountBytes may be called once per block until it returns false or the data
 * ends.
 */
#include "previewers/zvbvd/bvd_counts.h"

#include <algorithm>
#include <cmath>

namespace zv::bvd {

bool CountBytes(Counts &counts, std::span<const uint8_t> bytes) {
    for (const uint8_t b : bytes) {
        const uint32_t value = ++counts.values[b];
        // A group counter is the sum of its eight value counters, so it reaches the limit no later
        // than any of them; once one does, groupsFull stops all group counting.
        if (!counts.groupsFull && ++counts.groups[b >> 3] == kCounterLimit) counts.groupsFull = true;
        if (value == kCounterLimit) return false;
    }
    return true;
}

namespace {

template <std::size_t N>
std::array<uint8_t, N> LogHeights(const std::array<uint32_t, N> &counts) {
    double most = 0;
    for (const uint32_t c : counts)
        if (c > 0) most = std::max(most, std::log(static_cast<double>(c)));
    std::array<uint8_t, N> heights{};
    for (std::size_t i = 0; i < N; ++i) {
        if (counts[i] == 0) continue;
        // With a largest count of 256 and a count of 16: ln 16 / ln 256 = 0.5, and 0.5 × 255 =
        // 127.5, which is cut to 127.
        const double h = most > 0 ? std::log(static_cast<double>(counts[i])) / most * 255.0 : 0.0;
        heights[i] = static_cast<uint8_t>(std::clamp(static_cast<int>(h), 1, 255));
    }
    return heights;
}

}  // namespace

Heights ComputeHeights(const Counts &counts) {
    Heights h;
    h.values = LogHeights(counts.values);
    h.groups = LogHeights(counts.groups);
    for (std::size_t g = 0; g < 32; ++g) {
        int sum = 0;
        for (std::size_t k = 0; k < 8; ++k) sum += h.values[g * 8 + k];
        h.means[g] = static_cast<uint8_t>(std::min(255, (sum + 7) / 8));
    }
    return h;
}

Geometry ComputeGeometry(int width, int height, int textHeight) {
    Geometry g;
    g.barWidth = std::max(1, (width - 8) / 256);
    const int room = height - textHeight - 5;
    // Rounds up so that 256 rows fit the room. With room 100: (256 + 99) / 100 = 3, so H = 85.
    // With room 50 the result 6 is clamped to 4, so H = 64.
    g.step = room > 0 ? std::clamp((256 + room - 1) / room, 1, 4) : 1;
    g.height = 256 / g.step;
    return g;
}

}  // namespace zv::bvd
