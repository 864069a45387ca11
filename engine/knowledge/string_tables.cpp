/*
 * Looks up one entry of string tables 1 to 4 by number, bounds-checking the index against that
 * table's count and answering nullptr otherwise.
 */
#include "engine/knowledge/string_tables.h"

namespace zv::knowledge {

const char *StringTableEntry(int table, int index) {
    // The negative check is made once here, so each case below tests only the upper bound.
    if (index < 0) return nullptr;
    switch (table) {
    case 1: return index < kContentTypeCount ? kContentTypes[index] : nullptr;
    case 2: return index < kStorageMethodCount ? kStorageMethods[index] : nullptr;
    case 3: return index < kPlatformCount ? kPlatforms[index] : nullptr;
    case 4: return index < kTextLabelCount ? kTextLabels[index] : nullptr;
    default: return nullptr;
    }
}

}  // namespace zv::knowledge
