// A file's named streams as the lister sees them: its extended attributes in
// the user namespace. A stream is listed under the path "file:name"; the
// engine examines the attribute's value in memory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace zv::wdir {

// At most this many streams of one entry are examined.
inline constexpr std::size_t kStreamsPerEntry = 10;

// The names of the user-namespace attributes of path whose values can be
// read, in the order the file system lists them, at most kStreamsPerEntry.
std::vector<std::string> StreamNames(const std::string &path);

// The parts of a stream path "file:name" when file exists and has the
// attribute name or "user." + name: the file's path and the attribute's
// full name. nullopt otherwise (the path names no stream).
struct StreamPath {
    std::string file;
    std::string attribute;
};
std::optional<StreamPath> SplitStreamPath(const std::string &path);

// The value of a stream named by its path "file:name"; nullopt when it
// cannot be read.
std::optional<std::vector<unsigned char>> ReadStreamValue(const std::string &path);

}  // namespace zv::wdir
