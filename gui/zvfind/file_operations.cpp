/*
 * Carries out the finder's file actions on POSIX calls, each returning 0 or an errno value.
 * WipeFile and CopyFile both write through WriteAll, which handles partial writes and EINTR at
 * explicit offsets. Both hold descriptors in the Fd guard, so every early return closes them.
 * FixExtension chains SplitExtension, ValidExtensionList and NextExtension to choose a name, then
 * claims it with RenameNoReplace. CopyInto walks folders recursively through CopyEntry, which asks
 * before replacing and hands regular files to CopyFile.
 */
#include "gui/zvfind/file_operations.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>

#include "platform/direnum.h"

namespace zv::find {
namespace {

// Only A to Z are lowered; every other byte, including UTF-8 sequences, passes unchanged.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    // Closes now; the errno of a failed close, else 0.
    int Close() {
        // fd_ is cleared before closing, so the destructor cannot close the same number a second
        // time.
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

bool Exists(const std::string &path) {
    struct stat st {};
    // lstat is used, so a dangling symbolic link still counts as existing and its name is not
    // reused.
    return ::lstat(path.c_str(), &st) == 0;
}

int WriteAll(int fd, const char *data, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes with data still left would loop forever, so it is reported as EIO.
        if (n <= 0) return n < 0 ? errno : EIO;
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return 0;
}

int CopyFile(const std::string &from, const std::string &to, const struct stat &source, bool read_only_mode,
             const CopyCallbacks &cb, std::uint64_t &copied) {
    constexpr int kRead = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW;
    // O_NOATIME needs ownership of the file or privilege. On EPERM the file is opened again
    // without it. O_NONBLOCK keeps a FIFO swapped in at the path from blocking the open, and
    // O_NOFOLLOW refuses a link.
    int fd = ::open(from.c_str(), kRead | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = ::open(from.c_str(), kRead);
    if (fd < 0) return errno;
    Fd in(fd);
    struct stat st {};
    // The descriptor's own type is checked, because the path may have changed since CopyEntry's
    // lstat.
    if (::fstat(in.get(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    // Permission bits come from the source's lstat, less the process umask. O_NOFOLLOW refuses to
    // write through a link that sits at the target.
    Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, source.st_mode & 07777));
    if (out.get() < 0) return errno;
    int error = 0;
    std::unique_ptr<char[]> buffer(new char[kWipeBlock]);
    for (std::uint64_t offset = 0;;) {
        // The read uses an explicit offset; a read of 0 bytes marks the end of the file.
        const ssize_t n = ::pread(in.get(), buffer.get(), kWipeBlock, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0) break;
        if ((error = WriteAll(out.get(), buffer.get(), static_cast<std::size_t>(n), offset)) != 0) break;
        offset += static_cast<std::uint64_t>(n);
        copied += static_cast<std::uint64_t>(n);
        // copied is shared through the whole recursive CopyInto, so progress sees the running
        // total across all files. Returning false stops the copy with ECANCELED.
        if (cb.progress && !cb.progress(copied)) {
            error = ECANCELED;
            break;
        }
    }
    // Only a completely written file is synced and given the source's access and modification
    // times.
    if (error == 0 && ::fsync(out.get()) != 0) error = errno;
    if (error == 0) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out.get(), times);
    }
    const int close_error = out.Close();
    // A failed close is reported only when nothing failed earlier.
    if (error == 0) error = close_error;
    if (!read_only_mode) {
        // Unless read_only_mode is set, the source's access time is put back and its modification
        // time is left alone.
        const struct timespec back[2] = {st.st_atim, {0, UTIME_OMIT}};
        ::futimens(in.get(), back);
    }
    // Any failure, including a cancel, removes the partly written target.
    if (error != 0) ::unlink(to.c_str());
    return error;
}

int CopyEntry(const std::string &from, const std::string &to, bool read_only_mode, const CopyCallbacks &cb,
              std::uint64_t &copied) {
    struct stat st {};
    // lstat is used, so a symbolic link is copied as a link and never followed.
    if (::lstat(from.c_str(), &st) != 0) return errno;
    struct stat existing {};
    const bool exists = ::lstat(to.c_str(), &existing) == 0;
    if (S_ISDIR(st.st_mode)) {
        // A non-folder standing where a folder must go is removed only after replace answers yes.
        // A no skips the folder and everything in it, returning success.
        if (exists && !S_ISDIR(existing.st_mode)) {
            if (!cb.replace || !cb.replace(to)) return 0;
            if (::unlink(to.c_str()) != 0) return errno;
        }
        // An existing folder is merged into: its entries stay and mkdir is skipped.
        if (!exists || !S_ISDIR(existing.st_mode))
            if (::mkdir(to.c_str(), 0700) != 0) return errno;
        auto entries = plat::ReadDirectory(from);
        // An unreadable folder is reported as EACCES, whatever the cause.
        if (!entries) return EACCES;
        for (const auto &entry : *entries) {
            const int error = CopyEntry(from + "/" + entry.name, to + "/" + entry.name, read_only_mode, cb, copied);
            // The first failing entry stops the whole walk; entries already copied stay.
            if (error != 0) return error;
        }
        ::chmod(to.c_str(), st.st_mode & 07777);
        // Mode and times are set after the contents. Writing entries into the folder would change
        // its modification time, and the 0700 mode lets entries be created even when the source
        // folder is read-only.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW);
        return 0;
    }
    if (exists) {
        // Declining leaves the target as it is and counts as success, so the walk moves on.
        if (!cb.replace || !cb.replace(to)) return 0;
        // A file or link is never put in place of an existing folder.
        if (S_ISDIR(existing.st_mode)) return EISDIR;
    }
    if (S_ISLNK(st.st_mode)) {
        std::string target(4096, '\0');
        const ssize_t n = ::readlink(from.c_str(), target.data(), target.size());
        if (n < 0) return errno;
        target.resize(static_cast<std::size_t>(n));
        // An existing file or link at the target is removed first, because symlink will not
        // overwrite.
        if (exists && ::unlink(to.c_str()) != 0) return errno;
        if (::symlink(target.c_str(), to.c_str()) != 0) return errno;
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW);
        return 0;
    }
    if (!S_ISREG(st.st_mode)) return EINVAL;  // FIFOs and devices are never read
    return CopyFile(from, to, st, read_only_mode, cb, copied);
}

}  // namespace

std::string FileNameOf(const std::string &path) {
    const auto slash = path.rfind('/');
    // "/a/b.txt" gives "b.txt"; a path without a slash is returned whole.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int WipeFile(const std::string &path, WipePattern pattern) {
    struct stat before {};
    if (::lstat(path.c_str(), &before) != 0) return errno;
    if (S_ISDIR(before.st_mode)) return EISDIR;
    if (!S_ISREG(before.st_mode)) return EINVAL;
    // The file is opened without following links and is then compared by inode and device with the
    // earlier lstat, so the file written is the one that was checked.
    Fd file(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) return errno;
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode) || st.st_ino != before.st_ino || st.st_dev != before.st_dev) return EINVAL;
    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[kWipeBlock]);
    if (!block) return ENOMEM;
    switch (pattern) {
    // The pattern block is filled once and reused for every write.
    case WipePattern::EmptyDiskSpace: std::memset(block.get(), 0xFD, kWipeBlock); break;
    case WipePattern::UninitializedRam: std::memset(block.get(), 0xCD, kWipeBlock); break;
    case WipePattern::Zeroes: std::memset(block.get(), 0x00, kWipeBlock); break;
    case WipePattern::RandomData: {
        // One random block, seeded from the clock at this file, serves the whole file.
        std::mt19937 random(static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
        for (std::size_t i = 0; i < kWipeBlock; ++i) block[i] = static_cast<unsigned char>(random() % 256);
        break;
    }
    }
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    for (std::uint64_t offset = 0; offset < size;) {
        // The last write is cut to the bytes that remain. A 70,000-byte file gets 65,536 bytes and
        // then 4,464, so its size never grows.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kWipeBlock, size - offset));
        if (const int error = WriteAll(file.get(), reinterpret_cast<const char *>(block.get()), n, offset)) return error;
        offset += n;
    }
    if (::fsync(file.get()) != 0) return errno;
    // The times come from the fstat taken before the writes.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(file.get(), times) != 0) return errno;
    // The result is the close's own errno, or 0 when the close succeeds.
    return file.Close();
}

std::vector<std::string> ValidExtensionList(std::string_view text) {
    std::vector<std::string> list;
    // Entries are split on ", " exactly. "JPG, jpeg, *" gives {"jpg", "jpeg"}, while "jpg,jpeg"
    // stays a single entry.
    while (list.size() < 8) {
        const auto comma = text.find(", ");
        const std::string_view entry = text.substr(0, comma);
        if (entry.empty() || entry[0] == '*') break;
        list.push_back(Lower(entry));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 2);
    }
    return list;
}

std::optional<std::string> NextExtension(const std::vector<std::string> &valid, std::string_view current) {
    if (valid.empty()) return std::nullopt;
    const std::string lowered = Lower(current);
    for (std::size_t j = 0; j < valid.size(); ++j) {
        // The comparison is case-blind. With {"jpg", "jpeg", "jpe"}, "JPEG" gives "jpe", "jpe"
        // wraps around to "jpg", and "png" gives "jpg".
        if (valid[j] != lowered) continue;
        if (valid.size() == 1) return std::nullopt;
        return valid[(j + 1) % valid.size()];
    }
    return valid.front();
}

PathParts SplitExtension(const std::string &path) {
    const auto slash = path.rfind('/');
    const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = path.rfind('.');
    // A dot in a folder name, or a name that begins with a dot, gives no extension. "/a.b/c" and
    // "/x/.rc" have none, and "/x/a.tar.gz" splits into "/x/a.tar" and "gz".
    if (dot == std::string::npos || dot <= name_start) return {path, {}};
    return {path.substr(0, dot), path.substr(dot + 1)};
}

int RenameNoReplace(const std::string &from, const std::string &to) {
    // renameat2 is called through syscall. EINVAL or ENOSYS means the kernel or file system lacks
    // the flag, and the fallback below takes over.
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // link fails with EEXIST when to exists, so the fallback never replaces anything either.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    if (::unlink(from.c_str()) != 0) {
        const int error = errno;
        ::unlink(to.c_str());
        return error;
    }
    return 0;
}

int FixExtension(const std::string &path, std::string_view valid_extensions, std::string &new_path) {
    const PathParts parts = SplitExtension(path);
    const auto next = NextExtension(ValidExtensionList(valid_extensions), parts.extension);
    if (!next) return -1;
    struct stat st {};
    // The file must still exist before names are tried; otherwise its lstat errno is returned.
    if (::lstat(path.c_str(), &st) != 0) return errno;
    for (int k = 0; k <= 99999; ++k) {
        // With k 0 the plain name is tried, then " (1)", " (2)" and so on. If "photo.jpg" is
        // taken, "photo.png" becomes "photo (1).jpg".
        const std::string candidate = k == 0 ? parts.stem + "." + *next : parts.stem + " (" + std::to_string(k) + ")." + *next;
        // The existence check only skips names that are plainly taken; RenameNoReplace still
        // refuses one taken in the meantime.
        if (Exists(candidate)) continue;
        const int error = RenameNoReplace(path, candidate);
        if (error == EEXIST) continue;  // taken meanwhile: try the next number
        if (error == 0) new_path = candidate;
        return error;
    }
    return EEXIST;
}

int CopyInto(const std::string &path, const std::string &folder, bool read_only_mode, const CopyCallbacks &callbacks) {
    std::uint64_t copied = 0;
    std::string target = folder;
    // A slash is added only when folder lacks one, so "/out" and "/out/" give the same target.
    if (target.empty() || target.back() != '/') target += '/';
    return CopyEntry(path, target + FileNameOf(path), read_only_mode, callbacks, copied);
}

}  // namespace zv::find
