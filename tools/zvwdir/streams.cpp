/*
 * Presents a file's user-namespace extended attributes as named streams. StreamNames lists the
 * readable ones, SplitStreamPath turns "file:name" into a file and an attribute name, and
 * ReadStreamValue uses that split to fetch one value.
 */
#include "tools/zvwdir/streams.h"

#include <sys/xattr.h>

#include <cerrno>

namespace zv::wdir {
namespace {

constexpr std::string_view kUserPrefix = "user.";
// Linux hands out at most 64 KiB per value.
constexpr std::size_t kValueLimit = 64 * 1024;

bool HasAttribute(const std::string &path, const std::string &name) {
    // With a null buffer and size 0, getxattr returns the value's length, so any result of 0 or
    // more means the attribute exists and can be read.
    return ::getxattr(path.c_str(), name.c_str(), nullptr, 0) >= 0;
}

std::vector<char> AttributeList(const std::string &path) {
    // The size is asked for first and the list fetched after; ERANGE between the two calls means
    // it grew, and up to four attempts are made.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
        if (size <= 0) return {};
        std::vector<char> list(static_cast<std::size_t>(size));
        const ssize_t got = ::listxattr(path.c_str(), list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<std::size_t>(got));
            return list;
        }
        if (errno != ERANGE) return {};  // the list grew meanwhile: ask again
    }
    return {};
}

}  // namespace

std::vector<std::string> StreamNames(const std::string &path) {
    const std::vector<char> list = AttributeList(path);
    std::vector<std::string> names;
    std::size_t start = 0;
    // The list is a run of NUL-terminated names; the limit counts only names kept.
    while (start < list.size() && names.size() < kStreamsPerEntry) {
        std::size_t end = start;
        while (end < list.size() && list[end] != '\0') ++end;
        std::string name(list.data() + start, end - start);
        start = end + 1;
        // Names outside "user." and the bare "user." itself are skipped.
        if (name.size() <= kUserPrefix.size() || name.compare(0, kUserPrefix.size(), kUserPrefix) != 0) continue;
        if (HasAttribute(path, name)) names.push_back(std::move(name));
    }
    return names;
}

std::optional<StreamPath> SplitStreamPath(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t colon = path.rfind(':');
    // The colon must lie after the last slash, not open the file name, and not end the path:
    // "dir/a.txt:note" splits, "a:b/c" and "dir/:x" do not.
    if (colon == std::string::npos || colon <= name_start || colon + 1 == path.size()) return std::nullopt;
    StreamPath out{path.substr(0, colon), path.substr(colon + 1)};
    // The name is tried as given, then with "user." in front, so "note" finds "user.note".
    if (HasAttribute(out.file, out.attribute)) return out;
    out.attribute.insert(0, kUserPrefix);
    if (HasAttribute(out.file, out.attribute)) return out;
    return std::nullopt;
}

std::optional<std::vector<unsigned char>> ReadStreamValue(const std::string &path) {
    const auto parts = SplitStreamPath(path);
    if (!parts) return std::nullopt;
    std::vector<unsigned char> value(kValueLimit);
    // A value larger than the buffer fails with ERANGE and yields nullopt.
    const ssize_t n = ::getxattr(parts->file.c_str(), parts->attribute.c_str(), value.data(), value.size());
    if (n < 0) return std::nullopt;
    value.resize(static_cast<std::size_t>(n));
    return value;
}

}  // namespace zv::wdir
