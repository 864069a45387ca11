// The knowledge base's string tables: content types, storage methods and
// platforms (the texts behind the format masks), and the labels and value
// legends of metadata kinds. Generated from engine/knowledge/data/strings.tsv.
#pragma once

namespace zv::knowledge {

inline constexpr int kStringEntrySize = 32;  // 31 characters and a NUL

inline constexpr int kContentTypeCount = 33;
inline constexpr int kStorageMethodCount = 12;
inline constexpr int kPlatformCount = 18;
inline constexpr int kTextLabelCount = 43;   // text metadata kinds 0..42
inline constexpr int kNumberKindCount = 48;  // number metadata kinds 1..48

extern const char kContentTypes[kContentTypeCount][kStringEntrySize];
extern const char kStorageMethods[kStorageMethodCount][kStringEntrySize];
extern const char kPlatforms[kPlatformCount][kStringEntrySize];
extern const char kTextLabels[kTextLabelCount][kStringEntrySize];
// Indexed by kind; entry 0 is unused and empty.
extern const char kNumberLabels[kNumberKindCount + 1][kStringEntrySize];
// Value legends by kind, stored as printf formats without arguments ("%%"
// for a percent sign); entry 0 is unused and empty.
extern const char *const kNumberHints[kNumberKindCount + 1];

// Entry `index` of string table 1 (content types), 2 (storage methods),
// 3 (platforms) or 4 (text labels); nullptr for another table or an index
// out of range.
const char *StringTableEntry(int table, int index);

}  // namespace zv::knowledge
