// Placing and comparing the records of the pattern table against the file
// under examination: shared by the pattern pass, the fuzzy stage and the
// floating-header stage, and open to the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/knowledge/pattern_table.h"
#include "engine/pipeline/scan_work.h"

namespace zv::knowledge {

// The 32-byte comparison: every masked byte k of the pattern equals byte k
// of the window, and lies at most at the end of the file (position + k <=
// fileSize; the position equal to the size compares against the zero fill
// that follows the data in the window).
bool WindowMatches(const PatternRecord &p, const uint8_t *window, uint64_t position, uint64_t fileSize);

// Places the 32-byte window of a record of kind 0 to 3 with a non-zero
// offset (fixed position, distance before the end, behind a pointer) and
// reads it, zero-filled after the data. False when the position lies outside
// the file or nothing could be read.
bool ReadPlacedWindow(engine::ScanWork &work, const PatternRecord &p, uint8_t (&window)[kPatternBytes],
                      uint64_t &position);

// The text of a pattern: its bytes up to the first byte whose mask bit is
// clear, upper-cased when `upper`.
std::string PatternText(const PatternRecord &p, bool upper);

// Whether record `index` matches the file at its placement (ST1 and ST2
// decide whether header and inter-file records take part at all).
bool PatternMatches(engine::ScanWork &work, int index);

// The pattern pass walks the first-byte index. The plain walk over the whole
// table gives the same answers more slowly; it is switched on only to be
// measured against the index (bench/matching_bench.cpp).
void UsePlainPatternWalk(bool plain);

// Every record that matches, in the order the pattern pass tries them:
// through the index by the file's first byte, or plainly over the whole
// table. Both must give the same list.
std::vector<int> MatchingPatterns(engine::ScanWork &work, bool indexed);

}  // namespace zv::knowledge
