// The extension stage's comparison of one extension entry of the format
// table with a file's extension.
#pragma once

#include <string_view>

namespace zv::knowledge {

// Equal ignoring letter case, or equal position by position wherever the
// entry does not hold "?" (letters then compared exactly), over the same
// length. An empty entry or extension never matches.
bool ExtensionEntryMatches(std::string_view entry, std::string_view ext);

}  // namespace zv::knowledge
