// Directory enumeration and the file-system facts of single paths, in the
// terms the engine and its clients use: attribute bits, sizes and times.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct stat;

namespace zv::plat {

inline constexpr std::uint32_t kAttrReadOnly = 1;    // the owner lacks write permission
inline constexpr std::uint32_t kAttrHidden = 2;      // the name begins with "."
inline constexpr std::uint32_t kAttrSystem = 4;      // neither a regular file nor a folder
inline constexpr std::uint32_t kAttrDirectory = 16;  // a folder
inline constexpr std::uint32_t kAttrArchive = 32;    // never set on Linux

// Facts of one entry. For a symbolic link that resolves, every fact except
// is_symlink describes what it points to (a link to a file lists as that
// file); a link that does not resolve describes the link itself and is
// neither file, folder nor special. Walkers must not descend into symbolic
// links: use EnterAsFolder().
struct FileFacts {
    std::string name;  // the last component, bytes as the file system holds them
    std::uint32_t attributes = 0;
    std::uint64_t size = 0;
    std::int64_t created = 0;  // seconds since 1970; 0 when the file system keeps no birth time
    std::int64_t modified = 0;
    std::int64_t accessed = 0;
    bool is_dir = false;
    bool is_regular = false;
    bool is_symlink = false;
    bool is_special = false;  // FIFO, device or socket: listed, never read

    bool EnterAsFolder() const { return is_dir && !is_symlink; }
};

// The attribute bits (read-only 1, hidden 2, system 4, directory 16) for an
// entry of that mode and name. The names
// "." and ".." are not hidden.
std::uint32_t AttributesFor(const struct stat &st, std::string_view name);

// The facts of one path (statx, following a final symbolic link as above).
// nullopt when the path does not exist or cannot be examined; error_code,
// when given, receives errno.
std::optional<FileFacts> StatPath(const std::string &path, int *error_code = nullptr);

// Every entry of a folder except "." and "..", in the order the file system
// returns them. The whole folder is read before this returns. nullopt when
// the folder cannot be read; error_code, when given, receives errno. Entries
// that vanish while the folder is read are left out.
std::optional<std::vector<FileFacts>> ReadDirectory(const std::string &folder, int *error_code = nullptr);

}  // namespace zv::plat
