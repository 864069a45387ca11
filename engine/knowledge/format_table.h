// The compiled-in format table. A FormatNumber is an index into it.
//
// The table is generated at build time from engine/knowledge/data/formats.tsv
// by engine/knowledge/gen/gen_tables.py.
#pragma once

#include "engine/api/zvengine.h"

namespace zv::knowledge {

inline constexpr int kFormatCount = ZV_FORMAT_COUNT;  // 4877

// Records of the table, each exactly as GetDescriptionEXP hands it out.
extern const FormatDescription kFormatTable[kFormatCount];

inline constexpr bool IsFormatNumber(int n) { return n >= 0 && n < kFormatCount; }

// Record n; n must satisfy IsFormatNumber.
inline const FormatDescription &FormatRecord(int n) { return kFormatTable[n]; }

// The parent format number of a record (bits 1..31 of its parent field) and
// the flag carried in bit 0.
inline int ParentFormat(const FormatDescription &d) {
    return static_cast<int>(static_cast<uint32_t>(d.nParent) >> 1);
}
inline bool ParentFlag(const FormatDescription &d) { return (d.nParent & 1) != 0; }

// True when any header or inter-file pattern names `format`. Used to infer a
// best accuracy of 2 for records that do not state one.
bool AnyPatternNames(int format);

}  // namespace zv::knowledge
