/*
 * Checks the host's path argument and wraps a read-only descriptor of a regular file, together
 * with its size taken at open time. The handle owns the descriptor and can only be moved. A move
 * leaves the source at -1, so only one destructor closes the descriptor. ReadAt reads by position
 * with pread, so reads never depend on or move a shared file offset.
 */
#include "previewers/common/preview_file.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zv::preview {

std::optional<std::string> AcceptPath(const char *path) {
    if (path == nullptr) return std::nullopt;
    // strnlen stops at PATH_MAX, so a string without a terminator within that span is never read
    // further. A length of PATH_MAX or more is refused.
    const std::size_t length = ::strnlen(path, PATH_MAX);
    if (length == 0 || length >= PATH_MAX) return std::nullopt;
    return std::string(path, length);
}

std::optional<PreviewFileHandle> PreviewFileHandle::Open(const std::string &path) {
    constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(path.c_str(), kFlags | O_NOATIME);
    // open with O_NOATIME fails with EPERM when the caller does not own the file, so it is retried
    // with the same flags minus O_NOATIME.
    if (fd < 0 && errno == EPERM) fd = ::open(path.c_str(), kFlags);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    // The size is taken once from fstat, so later growth of the file does not show in size().
    return PreviewFileHandle(fd, static_cast<uint64_t>(st.st_size));
}

PreviewFileHandle::PreviewFileHandle(PreviewFileHandle &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

PreviewFileHandle &PreviewFileHandle::operator=(PreviewFileHandle &&other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
    }
    return *this;
}

PreviewFileHandle::~PreviewFileHandle() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t PreviewFileHandle::ReadAt(uint64_t offset, std::span<uint8_t> out) const {
    std::size_t done = 0;
    while (done < out.size()) {
        // The position is cast to off_t below, so reading stops once it would pass LLONG_MAX,
        // returning what was read so far.
        if (offset + done > static_cast<uint64_t>(LLONG_MAX)) break;
        const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        // 0 means end of file. An error other than EINTR also ends the loop, returning the partial
        // count.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace zv::preview
