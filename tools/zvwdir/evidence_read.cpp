#include "tools/zvwdir/evidence_read.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zv::wdir {
namespace {

// An open regular file whose last-access time goes back on close.
class EvidenceFile {
public:
    EvidenceFile(const std::string &path, bool read_only_mode) : read_only_mode_(read_only_mode) {
        // Only a regular file is opened: opening a FIFO would release a
        // writer waiting for its reader (and lose what it writes), opening a
        // device may act on the device. O_NONBLOCK and the check after the
        // open cover a FIFO that takes the file's place in between.
        struct stat named {};
        if (::stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return;
        constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
        fd_ = ::open(path.c_str(), kFlags | O_NOATIME);
        if (fd_ < 0 && errno == EPERM) fd_ = ::open(path.c_str(), kFlags);
        if (fd_ < 0) return;
        if (::fstat(fd_, &st_) != 0 || !S_ISREG(st_.st_mode)) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~EvidenceFile() {
        if (fd_ < 0) return;
        if (!read_only_mode_) {
            const timespec times[2] = {st_.st_atim, {0, UTIME_OMIT}};
            ::futimens(fd_, times);
        }
        ::close(fd_);
    }
    EvidenceFile(const EvidenceFile &) = delete;
    EvidenceFile &operator=(const EvidenceFile &) = delete;

    bool ok() const { return fd_ >= 0; }
    std::uint64_t size() const { return static_cast<std::uint64_t>(st_.st_size); }

    // Reads up to count bytes from the start; false on a read error.
    bool Read(std::vector<std::uint8_t> &out, std::size_t count) const {
        out.resize(count);
        std::size_t done = 0;
        while (done < count) {
            const ssize_t n = ::pread(fd_, out.data() + done, count - done, static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        out.resize(done);
        return true;
    }

private:
    int fd_ = -1;
    struct stat st_ {};
    bool read_only_mode_;
};

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadFileStart(const std::string &path, std::size_t max_bytes,
                                                        bool read_only_mode) {
    EvidenceFile file(path, read_only_mode);
    if (!file.ok()) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    if (!file.Read(bytes, max_bytes)) return std::nullopt;
    return bytes;
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string &path, std::uint64_t limit,
                                                        bool read_only_mode) {
    EvidenceFile file(path, read_only_mode);
    if (!file.ok() || file.size() >= limit) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    if (!file.Read(bytes, static_cast<std::size_t>(file.size()))) return std::nullopt;
    return bytes;
}

}  // namespace zv::wdir
