// What the finder does to listed files, apart from the window: wiping,
// the new name that fixes an extension, renaming without replacing, and
// copying evidence out. Each reports failure as an errno value.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::find {

enum class WipePattern { EmptyDiskSpace, RandomData, UninitializedRam, Zeroes };

inline constexpr std::size_t kWipeBlock = 65536;

// Overwrites the regular file at path from its start to exactly its size
// with the pattern, in blocks of 65,536 bytes, flushes it and puts its access
// and modification times back. Symbolic links, folders, FIFOs, devices and
// paths that name no file are refused. Returns 0 or an errno value
// (EINVAL for a file that is not a regular one).
int WipeFile(const std::string &path, WipePattern pattern);

// The valid extensions as the "Valid File Extensions" column lists them
// ("jpg, jpeg, jpe"): at most eight, lowered, up to an empty entry or one
// beginning with "*".
std::vector<std::string> ValidExtensionList(std::string_view text);

// The extension that comes next for a file whose current extension is
// current: the first when current is not in the list, else the one after it
// (after the last, the first). nullopt when nothing changes (an empty list,
// or current is the only entry).
std::optional<std::string> NextExtension(const std::vector<std::string> &valid, std::string_view current);

// The extension of the last component of path ("" when its name holds no
// "." after its first character), and the path without it (and its ".").
struct PathParts {
    std::string stem;       // path up to the extension's "."
    std::string extension;  // without the "."
};
PathParts SplitExtension(const std::string &path);

// Renames from to to, never replacing anything. Returns 0, EEXIST when to
// exists, or another errno. A file system without RENAME_NOREPLACE is served
// by link and unlink.
int RenameNoReplace(const std::string &from, const std::string &to);

// Fixes the extension of the file at path: renames it to stem.next, or
// "stem (k).next" for the first free k up to 99,999. On success new_path
// holds the new path. Returns 0, -1 when the file keeps its name, or errno.
int FixExtension(const std::string &path, std::string_view valid_extensions, std::string &new_path);

// Copies path (a file, a folder with everything in it, or a symbolic link
// as a link) into folder. Sources are read without changing their access
// times (put back unless read_only_mode). Modification times are kept; a
// target that could not be written whole is removed. replace is asked for
// each target that exists (nothing is replaced without a yes); progress is
// called with the bytes copied so far and returns false to cancel.
struct CopyCallbacks {
    std::function<bool(const std::string &target)> replace;
    std::function<bool(std::uint64_t bytes)> progress;
};
int CopyInto(const std::string &path, const std::string &folder, bool read_only_mode, const CopyCallbacks &callbacks);

// The last component of a path.
std::string FileNameOf(const std::string &path);

}  // namespace zv::find
