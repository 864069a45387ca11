// File name patterns with their DOS meaning.
#pragma once

#include <string_view>

namespace zv::plat {

// True when name matches pattern: "*" stands for any run of characters, "?"
// for exactly one character (a whole UTF-8 sequence), ASCII letters compare
// ignoring case, everything else byte for byte. As in DOS, "*.*" matches every
// name (also names without a dot), a pattern ending in ".*" also matches the
// name without that extension ("readme.*" matches "readme"), and "*." matches
// names without an extension. Runs in time proportional to the product of
// the lengths at worst.
bool MatchDosPattern(std::string_view pattern, std::string_view name);

}  // namespace zv::plat
