// The guarded reader through which every stage reads the file under
// examination: an ordinary descriptor, a second read on a freshly opened
// descriptor (used when the first read came back short), or an image of the
// file in memory. Reads that lie inside the first block of the file are served
// from the identify call's header buffer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "engine/api/zvengine.h"

namespace zv::io {

enum class ReaderMode : uint32_t { Closed = 0, Ordinary = 1, SecondRead = 2, Image = 3 };

inline constexpr uint32_t kHeaderCacheSize = 8192;

struct ZVFILE {
    ReaderMode mode = ReaderMode::Closed;
    int fd = -1;
    std::string path;             // the path that is opened; named in fault reports
    uint64_t fileSize = 0;
    uint64_t rawPosition = 0;     // bytes consumed from the source
    uint64_t position = 0;        // logical read position
    const uint8_t *image = nullptr;
    uint32_t cacheLength = 0;
    const uint8_t *cache = nullptr;  // the identify call's first-read buffer
    bool readOnly = false;        // never write the file's metadata
    bool haveAccessTime = false;
    struct timespec accessTime {};
    int lastError = 0;            // errno of the last failed open or read
    // A small read-ahead window so that byte-wise readers do not cost one
    // system call per byte.
    std::vector<uint8_t> window;
    uint64_t windowStart = 0;
    uint32_t windowLength = 0;

    ZVFILE() = default;
    ZVFILE(const ZVFILE &) = delete;
    ZVFILE &operator=(const ZVFILE &) = delete;
    ~ZVFILE();
};

// Opens file.path for reading. Returns 0 opened, 2 could not be opened (or is
// not a regular file: FIFOs, devices and sockets are never read), 25 fault.
int zvOpenFile(ZVFILE &file, const FileIdRecord &rec);

// Serves an image of the file from memory.
void zvOpenImage(ZVFILE &file, const uint8_t *image, uint64_t size);

// Reads size * count bytes at the position; returns the number read.
std::size_t zvRead(void *dest, std::size_t size, std::size_t count, ZVFILE *file);

// origin 0 from the start, 1 from the position, 2 that many bytes before the
// end. expected is the length the caller is about to read (0 when unknown).
// Returns 0 done; nonzero when the target is outside the file.
int zvSeek(ZVFILE &file, uint64_t offset, int origin, const FileIdRecord &rec, uint32_t expected);

// Reads n - 1 bytes; writes no terminator and does not stop at line ends.
std::size_t zvGETS(char *dest, std::size_t n, ZVFILE &file);
int zvGETC(ZVFILE &file);
int zvEOF(ZVFILE &file);
uint64_t zvTELL(ZVFILE &file);
int zvCloseFile(ZVFILE &file);

// Leaves the first descriptor and reads again from a freshly opened one.
int zvReopenForSecondRead(ZVFILE &file);

// Opens one of the engine's own data files ("zvengine.zvb" and the like):
// folder (ending with "/") and name joined. nullptr when it cannot be opened.
std::FILE *OpenDBFile(const std::string &folder, const char *name);

}  // namespace zv::io
