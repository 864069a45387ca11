// The compiled-in pattern table: signatures at the start of a file, at other
// places that the pattern locates, or texts searched near the start. Its
// order is the order of trial. Generated from data/patterns.tsv by
// gen/gen_tables.py.
#pragma once

#include <cstdint>

namespace zv::knowledge {

inline constexpr int kPatternBytes = 32;
// The variant byte of a floating-header pattern.
inline constexpr uint8_t kFloatingVariant = 32;

enum PatternKind : uint8_t {
    kAtOffset = 0,         // at a fixed position from the start
    kBeforeEnd = 1,        // offset is the distance from the end
    kLittleEndianPtr = 2,  // offset holds a 32-bit little-endian position
    kBigEndianPtr = 3,     // the same, big-endian
    kTextCase = 4,         // text within the first offset bytes, case-sensitive
    kTextNoCase = 5,       // the same, any letter case
};

struct PatternRecord {
    int32_t format;    // records with 0 or less are skipped
    uint8_t variant;   // tells the interpreter which pattern matched
    int32_t priority;  // 1..10, highest first; not read at run time
    uint8_t kind;      // PatternKind; any other value is placed like kind 0
    int32_t offset;    // 0 makes a header pattern
    uint32_t mask;     // bit k: byte k takes part in the comparison
    uint8_t bytes[kPatternBytes];
};

extern const int kPatternCount;
extern const PatternRecord kPatternTable[];

inline bool IsHeaderPattern(const PatternRecord &p) { return p.offset == 0; }
inline bool IsTextPattern(const PatternRecord &p) {
    return p.offset != 0 && (p.kind == kTextCase || p.kind == kTextNoCase);
}

}  // namespace zv::knowledge
