#include "engine/io/xattr.h"

#include <sys/xattr.h>

#include <cerrno>

namespace zv::io {
namespace {

// A value or list may change between asking its size and reading it; a few
// retries settle that race, after which the read counts as failed.
constexpr int kRaceRetries = 4;

// getxattr that tells "present" from "absent" without reading the value.
bool HasAttribute(const std::string &path, const std::string &name) {
    return ::getxattr(path.c_str(), name.c_str(), nullptr, 0) >= 0;
}

}  // namespace

std::vector<std::string> ReadableAttributeNames(const std::string &path) {
    std::vector<char> list;
    for (int attempt = 0; attempt < kRaceRetries; ++attempt) {
        const ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
        if (size <= 0) return {};
        list.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::listxattr(path.c_str(), list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) return {};
        list.clear();
    }
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = start;
        while (end < list.size() && list[end] != '\0') ++end;
        std::string name(list.data() + start, end - start);
        // A name whose value the process may not read is skipped silently.
        if (!name.empty() && HasAttribute(path, name)) names.push_back(std::move(name));
        start = end + 1;
    }
    return names;
}

std::optional<std::string> ResolveAttributeName(const std::string &path, std::string_view name) {
    if (name.empty()) return std::nullopt;
    std::string exact(name);
    if (HasAttribute(path, exact)) return exact;
    std::string user = "user." + exact;
    if (HasAttribute(path, user)) return user;
    return std::nullopt;
}

AttributeValue ReadAttributeValue(const std::string &path, const std::string &name, std::size_t limit) {
    AttributeValue value;
    for (int attempt = 0; attempt < kRaceRetries; ++attempt) {
        const ssize_t size = ::getxattr(path.c_str(), name.c_str(), nullptr, 0);
        if (size < 0) {
            value.error = errno;
            return value;
        }
        value.size = static_cast<uint64_t>(size);
        if (value.size > limit) {
            value.error = E2BIG;
            return value;
        }
        // One byte more than announced shows a value that grew meanwhile.
        value.bytes.resize(static_cast<std::size_t>(size) + 1);
        const ssize_t got = ::getxattr(path.c_str(), name.c_str(), value.bytes.data(), value.bytes.size());
        if (got >= 0 && got <= size) {
            value.bytes.resize(static_cast<std::size_t>(got));
            value.size = static_cast<uint64_t>(got);
            return value;
        }
        if (got < 0 && errno != ERANGE) {
            value.error = errno;
            value.bytes.clear();
            return value;
        }
    }
    value.error = ERANGE;
    value.bytes.clear();
    return value;
}

}  // namespace zv::io
