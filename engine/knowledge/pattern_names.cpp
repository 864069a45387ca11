#include "engine/knowledge/format_table.h"

namespace zv::knowledge {

// The pattern table is not compiled in yet, so no pattern names any format.
bool AnyPatternNames(int /*format*/) { return false; }

}  // namespace zv::knowledge
