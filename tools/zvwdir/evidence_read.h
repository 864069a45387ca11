// The lister's own reads of a file under examination (the first bytes for
// the header columns, the whole file for /BY). Only regular files are
// opened; the last-access time is put back afterwards unless read-only mode
// forbids touching the file's metadata.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zv::wdir {

// An open regular file whose last-access time goes back on close (unless
// read-only mode forbids touching its metadata). FIFOs and devices are never
// opened: opening a FIFO would release a writer waiting for its reader (and
// lose what it writes), opening a device may act on the device.
class EvidenceFile {
public:
    EvidenceFile(const std::string &path, bool read_only_mode);
    ~EvidenceFile();
    EvidenceFile(const EvidenceFile &) = delete;
    EvidenceFile &operator=(const EvidenceFile &) = delete;

    bool ok() const { return fd_ >= 0; }
    std::uint64_t size() const { return static_cast<std::uint64_t>(st_.st_size); }
    // Up to buffer.size() bytes from offset: the count read, 0 at the end,
    // -1 on a read error.
    long ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const;

private:
    int fd_ = -1;
    struct stat st_ {};
    bool read_only_mode_;
};

// Up to max_bytes from the start of the file; nullopt when it cannot be
// opened or read.
std::optional<std::vector<std::uint8_t>> ReadFileStart(const std::string &path, std::size_t max_bytes,
                                                        bool read_only_mode);

// The whole file, when it is below limit bytes; nullopt when it cannot be
// opened or read, or is too large.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string &path, std::uint64_t limit,
                                                        bool read_only_mode);

}  // namespace zv::wdir
