// The lister's own reads of a file under examination (the first bytes for
// the header columns, the whole file for /BY). Only regular files are
// opened; the last-access time is put back afterwards unless read-only mode
// forbids touching the file's metadata.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zv::wdir {

// Up to max_bytes from the start of the file; nullopt when it cannot be
// opened or read.
std::optional<std::vector<std::uint8_t>> ReadFileStart(const std::string &path, std::size_t max_bytes,
                                                        bool read_only_mode);

// The whole file, when it is below limit bytes; nullopt when it cannot be
// opened or read, or is too large.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string &path, std::uint64_t limit,
                                                        bool read_only_mode);

}  // namespace zv::wdir
