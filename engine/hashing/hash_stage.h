// The hash matching stage: the list of database files in the install folder
// and the look-up of the file under examination in them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zv::engine {

inline constexpr std::size_t kMaxHashDatabases = 50;
// Never consulted: the engine's own file of that name.
inline constexpr std::string_view kSkippedDatabaseName = "zvengine.zvh";

// The database file names of a folder, at most 50: "*.zvh" names first, then
// "*.hash" names, each group taken in name order; the kept names sorted
// ignoring case. Only regular files count; hidden names and
// "zvengine.zvh" (any case) are skipped.
std::vector<std::string> ListHashDatabases(const std::string &folder);

// Builds the list from the install folder anew (BuildHashListOnce builds it
// once per process); used when the install folder changes under a test.
void RebuildHashList();

// The names in the list now.
std::vector<std::string> HashListNames();

}  // namespace zv::engine
