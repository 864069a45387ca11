// Opening the file to preview without changing it: read-only, without
// updating its access time where the kernel allows, never blocking on a FIFO,
// and refusing anything but a regular file so that FIFOs, devices and
// sockets are never read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zv::preview {

// The path argument of PreviewFile as the plug-in keeps it: the whole path,
// or nothing when it is null, empty or longer than PATH_MAX allows.
std::optional<std::string> AcceptPath(const char *path);

class PreviewFileHandle {
public:
    // Opens path with O_RDONLY | O_NOATIME | O_NONBLOCK | O_CLOEXEC, falling
    // back to no O_NOATIME when the kernel refuses it (not the owner), and
    // keeps it only when fstat shows a regular file.
    static std::optional<PreviewFileHandle> Open(const std::string &path);

    PreviewFileHandle(PreviewFileHandle &&other) noexcept;
    PreviewFileHandle &operator=(PreviewFileHandle &&other) noexcept;
    PreviewFileHandle(const PreviewFileHandle &) = delete;
    PreviewFileHandle &operator=(const PreviewFileHandle &) = delete;
    ~PreviewFileHandle();

    uint64_t size() const { return size_; }
    // Reads up to out.size() bytes at offset; returns the count read (0 at
    // the end or on error).
    std::size_t ReadAt(uint64_t offset, std::span<uint8_t> out) const;

private:
    PreviewFileHandle(int fd, uint64_t size) : fd_(fd), size_(size) {}
    int fd_ = -1;
    uint64_t size_ = 0;
};

}  // namespace zv::preview
