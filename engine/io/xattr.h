// Extended attributes, the Linux counterpart of a file's named streams: the
// names a file carries, and the value of one of them read into memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::io {

// The largest attribute value the engine examines, as an image in memory.
// Linux hands out at most 64 KiB per value; anything larger (a file system
// that allows more) is refused as unreadable rather than held in memory.
inline constexpr std::size_t kStreamImageLimit = 1024 * 1024;

// The names of the file's extended attributes whose values this process may
// read, in the order the file system lists them. Names of namespaces the
// process may not read (trusted.*, security.* under some modules) are left
// out. Empty when the file has none, the file system keeps none, or the
// list cannot be read.
std::vector<std::string> ReadableAttributeNames(const std::string &path);

// The attribute that `name` means on the file: `name` itself or, failing
// that, "user." + name. nullopt when the file has neither.
std::optional<std::string> ResolveAttributeName(const std::string &path, std::string_view name);

struct AttributeValue {
    std::vector<uint8_t> bytes;  // the value, when error is 0
    uint64_t size = 0;           // its length as the file system states it
    int error = 0;               // 0, E2BIG when size is above the limit, or getxattr's errno
};

// The value of one attribute, read whole into memory when it is no larger
// than limit.
AttributeValue ReadAttributeValue(const std::string &path, const std::string &name, std::size_t limit);

}  // namespace zv::io
