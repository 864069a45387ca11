// The byte value distribution of a file: counts, the logarithmic profile and
// the gap, open to the tests.
#pragma once

#include <array>
#include <cstdint>

#include "engine/pipeline/scan_work.h"

namespace zv::knowledge {

using ByteCounts = std::array<uint32_t, 256>;

struct ByteProfile {
    std::array<uint8_t, 256> value{};  // P(v)
    int32_t gap = 65536;               // 65536 minus the sum of P(v)
};

// Counts the byte values of the file from its start over the search budget:
// in large blocks, or one zvGETC per byte (the same counts, slower).
ByteCounts CountBytes(engine::ScanWork &work, bool blockwise);

// The stage counts in blocks. Counting one zvGETC per byte gives the same
// counts more slowly; it is switched on only to be measured against the
// blocks (bench/matching_bench.cpp).
void UseByteByByteCounting(bool perByte);

// P(v) = floor(255 * ln c(v) / M), M the largest ln c(v) (at least 0);
// 0 when c(v) is 0 and at least 1 when c(v) > 0.
ByteProfile MakeProfile(const ByteCounts &counts);

// The first envelope record (table order) that the profile fits, or -1.
int FirstFittingEnvelope(const ByteProfile &profile, int from = 0);

}  // namespace zv::knowledge
