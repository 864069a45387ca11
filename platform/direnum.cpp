/*
 * Turns stat results into FileFacts records of attribute bits, sizes and times, taking every fact
 * except is_symlink from a link's resolved target. StatAt tries statx to get the birth time and
 * falls back to fstatat. The process-wide g_no_statx remembers that fallback once the kernel lacks
 * statx. FactsAt stats the entry itself, then its target, and fills the record through
 * FillFromMode. ReadDirectory collects every name first, then stats each one relative to the open
 * folder descriptor. An entry that cannot be stat'ed for a reason other than ENOENT gets a record
 * built from its directory-entry type.
 */
#include "platform/direnum.h"

#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zv::plat {
namespace {

struct RawFacts {
    mode_t mode = 0;
    std::uint64_t size = 0;
    std::int64_t created = 0, modified = 0, accessed = 0;
};

std::atomic<bool> g_no_statx{false};

// statx where the kernel has it (for the birth time), fstatat otherwise.
bool StatAt(int dirfd, const char *name, bool follow, RawFacts &out) {
    const int flags = follow ? 0 : AT_SYMLINK_NOFOLLOW;
    if (!g_no_statx.load(std::memory_order_relaxed)) {
        struct statx sx {};
        if (::statx(dirfd, name, flags | AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
            out.mode = sx.stx_mode;
            out.size = sx.stx_size;
            out.modified = sx.stx_mtime.tv_sec;
            out.accessed = sx.stx_atime.tv_sec;
            // A file system that keeps no birth time leaves STATX_BTIME clear in the mask, so
            // created is 0.
            out.created = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : 0;
            return true;
        }
        // Any failure other than ENOSYS belongs to the entry itself and is returned with errno
        // intact. Only ENOSYS switches this and every later call to fstatat.
        if (errno != ENOSYS) return false;
        g_no_statx.store(true, std::memory_order_relaxed);
    }
    struct stat st {};
    if (::fstatat(dirfd, name, &st, flags) != 0) return false;
    out.mode = st.st_mode;
    out.size = static_cast<std::uint64_t>(st.st_size);
    out.modified = st.st_mtim.tv_sec;
    out.accessed = st.st_atim.tv_sec;
    out.created = 0;
    return true;
}

std::uint32_t AttributesForMode(mode_t mode, std::string_view name) {
    std::uint32_t attr = 0;
    if (S_ISDIR(mode)) attr |= kAttrDirectory;
    if (!(mode & S_IWUSR)) attr |= kAttrReadOnly;
    // Example: ".profile" is hidden, while "." and ".." are not.
    if (name.starts_with('.') && name != "." && name != "..") attr |= kAttrHidden;
    // An unresolved link keeps the link mode and so gets the system bit, like FIFOs, devices and
    // sockets.
    if (!S_ISREG(mode) && !S_ISDIR(mode)) attr |= kAttrSystem;
    return attr;
}

void FillFromMode(FileFacts &f, mode_t mode) {
    f.attributes = AttributesForMode(mode, f.name);
    f.is_dir = S_ISDIR(mode);
    f.is_regular = S_ISREG(mode);
    // ORed so that a link already marked by FactsAt stays marked after its target's mode is
    // applied.
    f.is_symlink = f.is_symlink || S_ISLNK(mode);
    f.is_special = S_ISFIFO(mode) || S_ISCHR(mode) || S_ISBLK(mode) || S_ISSOCK(mode);
}

// Facts of dirfd/name (dirfd may be AT_FDCWD with a whole path as name).
std::optional<FileFacts> FactsAt(int dirfd, const char *name, std::string display_name) {
    RawFacts raw;
    if (!StatAt(dirfd, name, false, raw)) return std::nullopt;
    FileFacts f;
    f.is_symlink = S_ISLNK(raw.mode);
    if (f.is_symlink) {
        RawFacts target;
        // When the target cannot be stat'ed, raw keeps the link's own facts.
        if (StatAt(dirfd, name, true, target)) raw = target;  // else a dangling link
    }
    f.name = std::move(display_name);
    FillFromMode(f, raw.mode);
    // Only regular files and unresolved links report a size, the latter their own link size.
    // Folders and special files report 0.
    f.size = S_ISREG(raw.mode) || S_ISLNK(raw.mode) ? raw.size : 0;
    f.created = raw.created;
    f.modified = raw.modified;
    f.accessed = raw.accessed;
    return f;
}

// The mode d_type implies, for entries that cannot be examined; their
// permissions are unknown, so they are not called read-only.
mode_t ModeFromDirentType(unsigned char type) {
    switch (type) {
        case DT_DIR: return S_IFDIR | S_IWUSR;
        case DT_REG: return S_IFREG | S_IWUSR;
        case DT_LNK: return S_IFLNK | S_IWUSR;
        case DT_FIFO: return S_IFIFO | S_IWUSR;
        case DT_CHR: return S_IFCHR | S_IWUSR;
        case DT_BLK: return S_IFBLK | S_IWUSR;
        case DT_SOCK: return S_IFSOCK | S_IWUSR;
        default: return S_IWUSR;
    }
}

// Example: "/a/b/" trims to "/a/b", finds the slash before b and gives "b". Both "/" and "///"
// give "/", and a name with no slash is returned whole.
std::string LastComponent(const std::string &path) {
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    const std::size_t slash = path.rfind('/', end - 1);
    if (end == 1 && path[0] == '/') return "/";
    return slash == std::string::npos ? path.substr(0, end) : path.substr(slash + 1, end - slash - 1);
}

}  // namespace

std::uint32_t AttributesFor(const struct stat &st, std::string_view name) {
    return AttributesForMode(st.st_mode, name);
}

std::optional<FileFacts> StatPath(const std::string &path, int *error_code) {
    if (path.empty()) {
        if (error_code) *error_code = ENOENT;
        return std::nullopt;
    }
    auto facts = FactsAt(AT_FDCWD, path.c_str(), LastComponent(path));
    // When facts is empty, errno still holds the failure of the last stat call.
    if (error_code) *error_code = facts ? 0 : errno;
    return facts;
}

std::optional<std::vector<FileFacts>> ReadDirectory(const std::string &folder, int *error_code) {
    auto fail = [&](int err) -> std::optional<std::vector<FileFacts>> {
        if (error_code) *error_code = err;
        return std::nullopt;
    };
    // Reading a folder moves its last-access time; O_NOATIME (allowed to the
    // owner and to root) leaves it as it was.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOATIME);
    // O_NOATIME is refused with EPERM on a folder the caller does not own, so the open is then
    // repeated without it.
    if (fd < 0 && errno == EPERM) fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(errno);
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        const int err = errno;
        ::close(fd);
        return fail(err);
    }
    std::vector<std::pair<std::string, unsigned char>> names;
    for (;;) {
        // readdir returns null both at the end and on error; only errno, cleared before each call,
        // tells them apart.
        errno = 0;
        const dirent *e = ::readdir(dir);
        if (!e) break;
        const std::string_view n = e->d_name;
        if (n != "." && n != "..") names.emplace_back(n, e->d_type);
    }
    if (errno != 0) {
        const int err = errno;
        ::closedir(dir);
        return fail(err);
    }
    std::vector<FileFacts> entries;
    entries.reserve(names.size());
    for (auto &[name, type] : names) {
        // Names are stat'ed relative to fd, which stays open until closedir closes it along with
        // dir.
        auto facts = FactsAt(fd, name.c_str(), name);
        // An entry that has vanished (ENOENT) is dropped. Any other failure keeps the entry with a
        // mode taken from d_type, which includes S_IWUSR, so it is never marked read-only.
        if (facts) {
            entries.push_back(std::move(*facts));
        } else if (errno != ENOENT) {
            // Known by name only (say, in a folder we may list but not search).
            FileFacts f;
            f.name = std::move(name);
            FillFromMode(f, ModeFromDirentType(type));
            entries.push_back(std::move(f));
        }
    }
    ::closedir(dir);
    if (error_code) *error_code = 0;
    return entries;
}

}  // namespace zv::plat
