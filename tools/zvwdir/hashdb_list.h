// The legal hash databases in the program's folder (*.zvh and *.hash, except
// the engine's own zvengine.zvh): title and entry count of each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/zvwdir/pager.h"

namespace zv::wdir {

struct HashDatabaseInfo {
    std::string name;
    std::string title;
    std::uint32_t entries = 0;
};

std::vector<HashDatabaseInfo> FindHashDatabases(const std::string &folder);

// The list as the console shows it (nothing when no database is listed).
void PrintHashDatabases(const std::vector<HashDatabaseInfo> &databases, Pager &out);

// One database's line: title, "[name]" ending in the 69th position, count.
std::string HashDatabaseLine(const HashDatabaseInfo &db);

}  // namespace zv::wdir
