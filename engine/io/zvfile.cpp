/*
 * The reader behind the engine's zv* calls. It opens a path or wraps an image held in memory, then
 * serves reads by position from a header cache, a 64 KiB window over the descriptor, or the image,
 * according to its mode. zvOpenFile or zvOpenImage sets the mode, size and position. zvSeek and
 * zvRead move position and rawPosition together. zvCloseFile restores the last-access time and
 * returns the reader to Closed, where reads give nothing. Most public calls run their body through
 * Guarded with a label, a detail and a result value.
 */
#include "engine/io/zvfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "engine/pipeline/guard.h"

namespace zv::io {
namespace {

// Reads shorter than this are copied out of one window of this size; longer reads go to pread
// directly and leave the window as it is.
constexpr uint32_t kWindowSize = 64 * 1024;

// Opens a path for reading without changing its last-access time where the
// kernel lets us (O_NOATIME needs ownership), and without blocking on a FIFO:
// anything that is not a regular file is closed again unread.
int OpenForReading(const std::string &path, int &error) {
    const int base = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    // EPERM is the only failure retried, and then without O_NOATIME; any other errno is final and
    // is left in error.
    int fd = ::open(path.c_str(), base | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = ::open(path.c_str(), base);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // A directory, FIFO or device is refused with ENODEV.
        error = S_ISREG(st.st_mode) ? errno : ENODEV;
        ::close(fd);
        return -1;
    }
    // Regular files never block; clear the flag so reads behave normally.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Reads up to length bytes at offset, going on after short reads; stops at
// the end of the file or on an error.
std::size_t ReadAt(ZVFILE &file, uint8_t *dest, std::size_t length, uint64_t offset) {
    std::size_t done = 0;
    while (done < length) {
        // pread leaves the descriptor's own offset untouched, so file.position is the only
        // position there is. For example, asking for 10 bytes when the first call returns 6 makes
        // the next call ask for 4 at offset + 6.
        const ssize_t n = ::pread(file.fd, dest + done, length - done,
                                  static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            // The bytes gathered before the error are still returned; only lastError records the
            // failure.
            file.lastError = errno;
            break;
        }
        if (n == 0) break;  // the file shrank, or the end
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::size_t ReadFromDescriptor(ZVFILE &file, uint8_t *dest, std::size_t length) {
    const uint64_t pos = file.position;
    // A large read skips the window, so a window filled earlier stays valid for the small reads
    // that follow.
    if (length >= kWindowSize) return ReadAt(file, dest, length, pos);
    // With windowStart 0 and windowLength 65536, a 10-byte read at 65530 ends at 65540, which
    // misses the window and refills it from 65530.
    const bool inside = pos >= file.windowStart &&
                        pos + length <= file.windowStart + file.windowLength;
    if (!inside) {
        file.window.resize(kWindowSize);
        file.windowStart = pos;
        file.windowLength = static_cast<uint32_t>(ReadAt(file, file.window.data(), kWindowSize, pos));
    }
    // A window that was cut short by the end of the file can hold fewer bytes than pos needs; the
    // read then yields 0 rather than copying past them.
    const uint64_t available = file.windowStart + file.windowLength > pos
                                   ? file.windowStart + file.windowLength - pos
                                   : 0;
    const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(length, available));
    if (n) std::memcpy(dest, file.window.data() + (pos - file.windowStart), n);
    return n;
}

// A length of 0 makes every later small read miss and refill, which is needed whenever the
// descriptor changes.
void ForgetWindow(ZVFILE &file) {
    file.windowStart = 0;
    file.windowLength = 0;
}

}  // namespace

ZVFILE::~ZVFILE() {
    if (fd >= 0) ::close(fd);
}

int zvOpenFile(ZVFILE &file, const FileIdRecord &rec) {
    return zv::engine::Guarded("zvOpenFile() Part C", file.path, "open()", 25, [&]() -> int {
        if (file.fd >= 0) ::close(file.fd);
        file.fd = -1;
        file.mode = ReaderMode::Closed;
        file.rawPosition = file.position = 0;
        file.haveAccessTime = false;
        ForgetWindow(file);
        file.readOnly = (rec.dwAccess & ZV_ACCESS_READ_ONLY) != 0;
        // An empty path succeeds with the reader Closed, so every read answers 0.
        if (file.path.empty()) return 0;
        file.mode = ReaderMode::Ordinary;
        const int fd = OpenForReading(file.path, file.lastError);
        if (fd < 0) return 2;
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            file.lastError = errno;
            ::close(fd);
            return 2;
        }
        file.fd = fd;
        // The access time is kept so that zvCloseFile can put it back.
        file.accessTime = st.st_atim;
        file.haveAccessTime = true;
        // The size is fixed at open. zvRead clips every read to it, even if the file grows later.
        file.fileSize = static_cast<uint64_t>(st.st_size);
        file.lastError = 0;
        return 0;
    });
}

// Only the pointer is kept: the image must stay alive while it is read. The descriptor and cache
// are left untouched.
void zvOpenImage(ZVFILE &file, const uint8_t *image, uint64_t size) {
    file.mode = ReaderMode::Image;
    file.image = image;
    file.fileSize = size;
    file.rawPosition = file.position = 0;
}

int zvReopenForSecondRead(ZVFILE &file) {
    return zv::engine::Guarded("zvSeek()", file.path, "0", 25, [&]() -> int {
        int error = 0;
        // The new descriptor is opened before the old one is closed, so a failure leaves the
        // reader working in its previous mode.
        const int fd = OpenForReading(file.path, error);
        if (fd < 0) {
            file.lastError = error;
            return 1;
        }
        if (file.fd >= 0) ::close(file.fd);
        file.fd = fd;
        file.mode = ReaderMode::SecondRead;
        file.rawPosition = file.position = 0;
        ForgetWindow(file);
        return 0;
    });
}

std::size_t zvRead(void *dest, std::size_t size, std::size_t count, ZVFILE *file) {
    if (dest == nullptr || size == 0 || count == 0 || file == nullptr) return 0;
    return zv::engine::Guarded("zvRead()", "",
                               [&] { return std::to_string(size) + ", " + std::to_string(count); },
                               std::size_t{0}, [&]() -> std::size_t {
        if (file->position >= file->fileSize) return 0;
        // This guards size * count from overflowing.
        if (count > SIZE_MAX / size) return 0;
        const uint64_t left = file->fileSize - file->position;
        // With fileSize 100 and position 90, a request of 4 × 5 = 20 bytes reads 10.
        const std::size_t length = static_cast<std::size_t>(std::min<uint64_t>(size * count, left));
        auto *out = static_cast<uint8_t *>(dest);
        std::size_t n = 0;
        switch (file->mode) {
        case ReaderMode::Ordinary:
        case ReaderMode::SecondRead:
            // The cache serves only a read lying wholly inside it; a read that straddles its end
            // goes to the descriptor.
            if (file->cache && file->position < file->cacheLength &&
                file->position + length <= file->cacheLength) {
                std::memcpy(out, file->cache + file->position, length);
                n = length;
            } else if (file->fd >= 0) {
                n = ReadFromDescriptor(*file, out, length);
            }
            break;
        case ReaderMode::Image:
            if (file->image) {
                std::memcpy(out, file->image + file->position, length);
                n = length;
            }
            break;
        case ReaderMode::Closed:
            break;
        }
        // Position moves by the bytes actually read, so a short read leaves it where reading
        // stopped.
        file->position += n;
        file->rawPosition += n;
        return n;
    });
}

int zvSeek(ZVFILE &file, uint64_t offset, int origin, const FileIdRecord &, uint32_t) {
    return zv::engine::Guarded("zvSeek()", file.path, [&] { return std::to_string(offset); }, 25, [&]() -> int {
        const uint64_t size = file.fileSize;
        switch (file.mode) {
        case ReaderMode::Ordinary:
        case ReaderMode::SecondRead:
            // Bounds are the file's 64-bit size, so files past 4 GiB seek
            // correctly.
            if (origin == 0) {
                // Seeking past the end clamps to the size and reports 1.
                if (offset > size) { file.position = size; return 1; }
                file.position = offset;
            } else if (origin == 1) {
                // Testing offset > size first keeps size - offset from underflowing. With size
                // 100, position 90 and offset 20, 90 > 80, so position becomes 100 and the answer
                // is 1.
                if (offset > size || file.position > size - offset) { file.position = size; return 1; }
                file.position += offset;
            } else if (origin == 2) {
                // Origin 2 counts back from the end: offset 30 of 100 gives 70. Going before the
                // start clamps to 0.
                if (offset > size) { file.position = 0; return 1; }
                file.position = size - offset;
            } else {
                return 22;
            }
            file.rawPosition = file.position;
            return 0;
        case ReaderMode::Image:
            if (origin == 0) {
                file.position = offset;  // reads past the end return nothing
            } else if (origin == 1) {
                // In image mode a relative seek past the end fails with 3 and leaves the position
                // unmoved.
                if (offset > size || file.position > size - offset) return 3;
                file.position += offset;
            } else if (origin == 2) {
                if (offset > size) return 24;
                file.position = size - offset;
            } else {
                return 22;
            }
            file.rawPosition = file.position;
            return 0;
        case ReaderMode::Closed:
            break;
        }
        // A Closed reader cannot seek.
        return 22;
    });
}

std::size_t zvGETS(char *dest, std::size_t n, ZVFILE &file) {
    if (dest == nullptr || n <= 1) return 0;
    // At most n - 1 bytes are read. It neither stops at a line end nor writes a terminator; the
    // count read is the answer.
    return zvRead(dest, 1, n - 1, &file);
}

int zvGETC(ZVFILE &file) {
    if (file.mode == ReaderMode::Image) {
        // This path bypasses zvRead and Guarded. The end, like a failed read below, answers 0, the
        // same as a zero byte.
        if (file.image == nullptr || file.position >= file.fileSize) return 0;
        ++file.rawPosition;
        return file.image[file.position++];
    }
    uint8_t byte = 0;
    return zvRead(&byte, 1, 1, &file) == 1 ? byte : 0;
}

int zvEOF(ZVFILE &file) {
    // A Closed reader always counts as at its end.
    if (file.mode == ReaderMode::Closed) return 1;
    return file.position >= file.fileSize ? 1 : 0;
}

uint64_t zvTELL(ZVFILE &file) {
    return file.mode == ReaderMode::Closed ? 0 : file.position;
}

int zvCloseFile(ZVFILE &file) {
    return zv::engine::Guarded("zvCloseFile()", file.path, "", 25, [&]() -> int {
        if (file.fd >= 0) {
            // Put the last-access time back if reading moved it (only where
            // O_NOATIME was refused); touching it needlessly would change
            // the file's change time. Read-only mode never writes anything.
            if (!file.readOnly && file.haveAccessTime) {
                struct stat now {};
                if (::fstat(file.fd, &now) == 0 &&
                    (now.st_atim.tv_sec != file.accessTime.tv_sec ||
                     now.st_atim.tv_nsec != file.accessTime.tv_nsec)) {
                    // UTIME_OMIT leaves the modification time alone; only the access time is
                    // written back.
                    const struct timespec times[2] = {file.accessTime, {0, UTIME_OMIT}};
                    ::futimens(file.fd, times);  // fails silently without the right
                }
            }
            ::close(file.fd);
            file.fd = -1;
        }
        file.mode = ReaderMode::Closed;
        file.image = nullptr;
        // The cache pointer is dropped, so a reopened reader never serves stale bytes from it.
        file.cache = nullptr;
        file.cacheLength = 0;
        file.haveAccessTime = false;
        ForgetWindow(file);
        return 0;
    });
}

std::FILE *OpenDBFile(const std::string &folder, const char *name) {
    return zv::engine::Guarded("OpenDBFile()", "pFilename", "pPath", static_cast<std::FILE *>(nullptr),
                               [&]() -> std::FILE * {
        // The folder is joined to the name with no separator, so folder must already end with '/'.
        // The "e" in the mode is glibc's close-on-exec flag.
        const std::string path = folder + (name ? name : "");
        return std::fopen(path.c_str(), "rbe");
    });
}

}  // namespace zv::io
