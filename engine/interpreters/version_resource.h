// The version resource of Windows and OS/2 programs (VS_VERSIONINFO): a tree
// of nodes, each a 16-bit length, a 16-bit value length, (in the 32-bit form)
// a 16-bit type, a zero-terminated key and a value, every part aligned to four
// bytes. The root "VS_VERSION_INFO" holds the fixed file information (file
// and product version numbers); its child "StringFileInfo" holds string
// tables of key/value texts (CompanyName, FileDescription, ...).
//
// The 32-bit form (PE images) has UTF-16LE keys and texts; the 16-bit form
// (NE images) has 8-bit ones and no type field.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/interpreters/byte_view.h"

namespace zv::interp {

class Interpretation;

enum class VersionForm { Wide32, Narrow16 };

struct VersionInfo {
    bool hasFixedInfo = false;
    uint32_t fileVersionHigh = 0;     // major << 16 | minor
    uint32_t fileVersionLow = 0;      // build << 16 | revision
    uint32_t productVersionHigh = 0;
    uint32_t productVersionLow = 0;
    // The entries of the first string table, key and value as UTF-8 (8-bit
    // texts of the 16-bit form are kept as they are), in file order.
    std::vector<std::pair<std::string, std::string>> strings;
};

// Parses a version resource that begins at the start of block. Nodes whose
// lengths leave their parent are cut to it; a node too short for its own
// header ends the walk. Returns false when the block does not begin with a
// "VS_VERSION_INFO" node.
bool ParseVersionResource(ByteView block, VersionForm form, VersionInfo &info);

// Stores the version numbers in number slots 0 to 3 (file version, its
// extension, product version, its extension) and the string entries as text
// fields at the cursor: CompanyName as Company, FileDescription as
// Description and so on; other keys as "key=value". Empty and blank values
// are left out.
void StoreVersionInfo(Interpretation &call, const VersionInfo &info);

// Looks for a version resource of the given form in the first `window` bytes
// of the file by its root key, for images whose resource tables do not lead
// to one; true when one was found and stored.
bool FindAndStoreVersionResource(Interpretation &call, VersionForm form, uint64_t window);

// Reads and stores the version resource whose data begins at a file offset;
// true when one was found there.
bool ReadVersionResourceAt(Interpretation &call, VersionForm form, uint64_t offset, uint64_t length);

}  // namespace zv::interp
