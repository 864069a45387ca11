/*
 * Opens a file under examination only after checking, first by name and then by descriptor, that
 * it is a regular file, and reads from it by offset. On destruction it writes back the access time
 * captured at open, unless read-only mode is set. ReadFileStart and ReadWholeFile each hold an
 * EvidenceFile for one call and fill a vector through ReadStart, which loops over ReadAt.
 */
#include "tools/zvwdir/evidence_read.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zv::wdir {

EvidenceFile::EvidenceFile(const std::string &path, bool read_only_mode) : read_only_mode_(read_only_mode) {
    // O_NONBLOCK and the check after the open cover a FIFO that takes the
    // file's place between the two.
    struct stat named {};
    // stat follows symbolic links, and so does open, so a link to a regular file is accepted; the
    // fstat below checks what was actually opened.
    if (::stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return;
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    // O_NOATIME keeps the read from moving the access time at all; the kernel refuses it with
    // EPERM when the caller does not own the file, hence the plain retry.
    fd_ = ::open(path.c_str(), kFlags | O_NOATIME);
    if (fd_ < 0 && errno == EPERM) fd_ = ::open(path.c_str(), kFlags);
    if (fd_ < 0) return;
    // st_ keeps this descriptor's status: its st_atim is what the destructor writes back and its
    // st_size is what size() reports.
    if (::fstat(fd_, &st_) != 0 || !S_ISREG(st_.st_mode)) {
        ::close(fd_);
        fd_ = -1;
    }
}

EvidenceFile::~EvidenceFile() {
    if (fd_ < 0) return;
    if (!read_only_mode_) {
        // UTIME_OMIT leaves the modification time as it is, so only the access time captured at
        // open is written back.
        const timespec times[2] = {st_.st_atim, {0, UTIME_OMIT}};
        ::futimens(fd_, times);
    }
    ::close(fd_);
}

long EvidenceFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
    for (;;) {
        const ssize_t n = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
        // A read interrupted by a signal is retried at the same offset; any other failure returns
        // -1 to the caller.
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}

namespace {

// Up to count bytes from the start; false on a read error.
bool ReadStart(const EvidenceFile &file, std::vector<std::uint8_t> &out, std::size_t count) {
    // The vector is sized to count first so each ReadAt writes straight into it, then shrunk to
    // what was read: count 512 on a 100-byte file leaves 100 bytes.
    out.resize(count);
    std::size_t done = 0;
    while (done < count) {
        const long n = file.ReadAt(done, std::span<std::uint8_t>(out.data() + done, count - done));
        if (n < 0) return false;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    out.resize(done);
    return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadFileStart(const std::string &path, std::size_t max_bytes,
                                                        bool read_only_mode) {
    EvidenceFile file(path, read_only_mode);
    if (!file.ok()) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    if (!ReadStart(file, bytes, max_bytes)) return std::nullopt;
    return bytes;
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string &path, std::uint64_t limit,
                                                        bool read_only_mode) {
    EvidenceFile file(path, read_only_mode);
    // The limit is exclusive, so a file of exactly limit bytes is refused, and the size is the one
    // seen at open, so a file that grows later is read only up to that size.
    if (!file.ok() || file.size() >= limit) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    if (!ReadStart(file, bytes, static_cast<std::size_t>(file.size()))) return std::nullopt;
    return bytes;
}

}  // namespace zv::wdir
