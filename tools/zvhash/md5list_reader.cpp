// "HASH" lists: a fixed header and 18-byte entries (MD5 and two
// classification bytes).
#include <sys/stat.h>

#include <cstdio>

#include "tools/zvhash/readers.h"

namespace zv::zvhash {
namespace {
// Header layout: the little-endian entry count at byte 16, the title at 1028, and the fixed-size
// entries from 1152 on.
constexpr uint64_t kCountAt = 16;
constexpr uint64_t kTitleAt = 1028;
constexpr uint64_t kEntriesAt = 1152;
constexpr std::size_t kTitleBytes = 62;
}  // namespace

// Reads up to 62 title bytes and stops at the first NUL. A short read keeps only what was read. A
// title filling all 62 bytes has no terminator and is taken whole.
std::string Md5ListTitle(int fd) {
    char title[kTitleBytes] = {};
    const std::size_t got = ReadAt(fd, title, sizeof title, kTitleAt);
    std::size_t n = 0;
    while (n < got && title[n] != '\0') ++n;
    return std::string(title, n);
}

bool ReadMd5List(const std::string &path, int fd, ReadTarget &target, std::string &error) {
    uint8_t countBytes[4] = {};
    struct stat st {};
    // A file too short to hold the four count bytes, or a failing fstat, is both reported as a
    // file cut inside its header.
    if (ReadAt(fd, countBytes, 4, kCountAt) != 4 || ::fstat(fd, &st) != 0) {
        error = "ERROR: " + path + " is cut short: it ends inside its header!\a\n";
        return false;
    }
    const uint32_t count = static_cast<uint32_t>(countBytes[0]) | static_cast<uint32_t>(countBytes[1]) << 8 |
                           static_cast<uint32_t>(countBytes[2]) << 16 | static_cast<uint32_t>(countBytes[3]) << 24;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // This is the number of whole entries the file size allows. For example, a file of 1152 +
    // 18*10 + 5 bytes holds 10. A header count above that is refused before any entry is read.
    const uint64_t held = size > kEntriesAt ? (size - kEntriesAt) / hashdb::kMd5ListEntrySize : 0;
    if (held < count) {
        error = "ERROR: " + path + " is cut short: its header counts " + std::to_string(count) +
                " entries, the file holds " + std::to_string(held) + "!\a\n";
        return false;
    }
    // Entries are read 4096 at a time into one buffer reused for every chunk; the last chunk may
    // be shorter.
    std::vector<uint8_t> chunk(hashdb::kMd5ListEntrySize * 4096);
    for (uint32_t first = 0; first < count;) {
        const uint32_t n = std::min<uint32_t>(count - first, 4096);
        const std::size_t bytes = n * hashdb::kMd5ListEntrySize;
        if (ReadAt(fd, chunk.data(), bytes, kEntriesAt + static_cast<uint64_t>(first) * hashdb::kMd5ListEntrySize) !=
            bytes) {
            error = "ERROR: Unable to read " + path + "!\a\n";
            return false;
        }
        for (uint32_t i = 0; i < n; ++i) {
            const std::span<const uint8_t, hashdb::kMd5ListEntrySize> raw(
                chunk.data() + i * hashdb::kMd5ListEntrySize, hashdb::kMd5ListEntrySize);
            target.progress.Count();
            // A non-zero classification marks a known bad file, as the engine
            // reads the same list: it stays bad in the converted database.
            if (raw[16] != 0 || raw[17] != 0) {
                char text[64];
                std::snprintf(text, sizeof text, "\nUnknown classification: %d, %d\n", raw[16], raw[17]);
                target.diagnostics.Notice(text);
            }
            // A false from target.add stops the read and returns false without setting error.
            if (!target.add(hashdb::DecodeMd5ListEntry(raw))) return false;
        }
        first += n;
    }
    return true;
}

}  // namespace zv::zvhash
