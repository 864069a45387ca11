// Where a program or library lies: the install folder of the product holds
// the programs, the engine, the plug-ins and the data files side by side.
#pragma once

#include <string>

namespace zv::plat {

// Folder of the running program (from /proc/self/exe, links resolved),
// ending with "/"; empty when it cannot be found.
std::string OwnExecutableFolder();

// Folder of the library or program that holds address (via dladdr, links
// resolved), ending with "/"; empty when address lies in no loaded module.
std::string ModuleFolderOf(const void *address);

}  // namespace zv::plat
