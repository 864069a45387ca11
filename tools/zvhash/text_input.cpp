/*
 * Low-level helpers for the readers: an owning descriptor, whole-range reads and writes, a
 * buffered line reader, a comma-separated field splitter, hex and decimal parsers, ASCII
 * case-insensitive comparison and path lookup. LineReader reads by offset with pread into one
 * buffer, moving the unread rest to the front before each refill. The views it hands out, and the
 * Field views SplitFields makes from them, point into that buffer and are valid only until the
 * next call to Next.
 */
#include "tools/zvhash/text_input.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/utf.h"

namespace zv::zvhash {

UniqueFd &UniqueFd::operator=(UniqueFd &&other) noexcept {
    if (this != &other) {
        // The old descriptor is closed before taking the other's; the self check keeps a self-move
        // from closing the descriptor it would then keep.
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

int UniqueFd::release() { return std::exchange(fd_, -1); }

UniqueFd OpenRegularFile(const std::string &path) {
    // O_NONBLOCK keeps open from hanging on a FIFO before the type check below; O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) return fd;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return UniqueFd();
    if (!S_ISREG(st.st_mode)) {
        // errno is set so that a reported errno names a folder as such and any other non-regular
        // file as an invalid argument.
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return UniqueFd();
    }
    // Regular files never block; reads go on normally.
    ::fcntl(fd.get(), F_SETFL, 0);
    return fd;
}

std::size_t ReadAt(int fd, void *dest, std::size_t length, uint64_t offset) {
    auto *out = static_cast<char *>(dest);
    std::size_t done = 0;
    while (done < length) {
        // A short read continues from where it stopped and EINTR retries; end of file or another
        // error stops with the count so far, so callers compare the result with length.
        const ssize_t n = ::pread(fd, out + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool WriteAll(int fd, const void *src, std::size_t length) {
    const auto *in = static_cast<const char *>(src);
    while (length > 0) {
        const ssize_t n = ::write(fd, in, length);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure, so the loop cannot spin.
        if (n <= 0) return false;
        in += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

// ---- lines --------------------------------------------------------------------

namespace {
constexpr std::size_t kChunk = 1 << 20;
}

// The buffer holds one 1 MiB chunk plus kMaxLine and two more bytes, room for a longest line with
// its CR and LF.
LineReader::LineReader(int fd, uint64_t startOffset) : fd_(fd), offset_(startOffset), buffer_(kChunk + kMaxLine + 2) {}

// Moves the unread rest to the front and reads more behind it.
bool LineReader::Fill() {
    // After end of file or an error Fill does nothing more and returns false.
    if (eof_) return false;
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    // The break at the end makes one pread per call; the loop repeats only on EINTR.
    while (end_ < buffer_.size()) {
        const ssize_t n = ::pread(fd_, buffer_.data() + end_, buffer_.size() - end_, static_cast<off_t>(offset_));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // A read error is kept and also ends input, so Next can report Error instead of End.
            error_ = errno;
            eof_ = true;
            return false;
        }
        if (n == 0) {
            eof_ = true;
            break;
        }
        end_ += static_cast<std::size_t>(n);
        offset_ += static_cast<uint64_t>(n);
        break;
    }
    return true;
}

LineReader::Result LineReader::Next(std::string_view &line) {
    bool tooLong = false;
    std::size_t scanned = 0;  // bytes of the current line already known to hold no LF
    for (;;) {
        const char *start = buffer_.data() + begin_;
        const std::size_t avail = end_ - begin_;
        // The search starts past the bytes already scanned, so a refill does not rescan bytes
        // known to hold no LF.
        const void *lf = std::memchr(start + scanned, '\n', avail - scanned);
        if (lf != nullptr) {
            const std::size_t len = static_cast<std::size_t>(static_cast<const char *>(lf) - start);
            begin_ += len + 1;
            ++line_;
            // len still counts a CR, so kMaxLine + 1 bytes may fit once a trailing CR is dropped;
            // the check below decides, e.g. with kMaxLine 100 a 101-byte line ending in CR yields
            // 100 bytes, while 101 bytes without CR is TooLong.
            if (tooLong || len > kMaxLine + 1) return Result::TooLong;
            std::size_t n = len;
            if (n > 0 && start[n - 1] == '\r') --n;
            if (n > kMaxLine) return Result::TooLong;
            line = std::string_view(start, n);
            return Result::Line;
        }
        // More than kMaxLine + 1 bytes with no LF can never be a valid line, so the held bytes are
        // dropped and only the line end is sought; the line then counts once as TooLong.
        if (avail > kMaxLine + 1) {
            // Far too long: drop what is held and look for the line's end.
            tooLong = true;
            begin_ = end_;
            scanned = 0;
        } else {
            scanned = avail;
        }
        const std::size_t before = end_ - begin_;
        // Fill returning false or adding no bytes means no more input is coming.
        if (!Fill() || end_ - begin_ == before) {
            // The error is checked first so a failed read is never taken for a clean end.
            if (error_ != 0) return Result::Error;
            if (end_ == begin_ && !tooLong) return Result::End;
            // The last line has no line end.
            const char *last = buffer_.data() + begin_;
            std::size_t n = end_ - begin_;
            begin_ = end_;
            ++line_;
            if (tooLong) return Result::TooLong;
            if (n > 0 && last[n - 1] == '\r') --n;
            line = std::string_view(last, n);
            return Result::Line;
        }
    }
}

// ---- fields -------------------------------------------------------------------

bool SplitFields(std::string_view line, std::vector<Field> &fields) {
    fields.clear();
    std::size_t i = 0;
    for (;;) {
        // A quoted field ends at the first quote followed by a comma or the line end; quotes
        // inside stay in the text, e.g. "a"b",c gives a"b and c. Doubled quotes are not unescaped.
        if (i < line.size() && line[i] == '"') {
            std::size_t close = i + 1;
            for (;;) {
                close = line.find('"', close);
                if (close == std::string_view::npos) return false;
                if (close + 1 == line.size() || line[close + 1] == ',') break;
                ++close;
            }
            fields.push_back({line.substr(i + 1, close - i - 1), true});
            i = close + 1;
        } else {
            // An unquoted field runs to the next comma, keeping any quotes in it.
            const std::size_t comma = std::min(line.find(',', i), line.size());
            fields.push_back({line.substr(i, comma - i), false});
            i = comma;
        }
        // A trailing comma makes one more pass that adds an empty field, e.g. "a," gives two
        // fields; an empty line gives one empty field.
        if (i >= line.size()) return true;
        ++i;  // the comma
    }
}

namespace {

// Value of each byte as a hexadecimal digit; 0xFF for none.
constexpr std::array<uint8_t, 256> kHexValue = [] {
    std::array<uint8_t, 256> table{};
    table.fill(0xFF);
    for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<uint8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<uint8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<uint8_t>(c - 'A' + 10);
    return table;
}();

}  // namespace

bool ParseHex(std::string_view text, std::span<uint8_t> out) {
    if (text.size() != out.size() * 2) return false;
    uint8_t bad = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // A non-hex byte maps to 0xFF, whose high bits mark the result bad; out is still filled,
        // so it holds garbage when false is returned.
        const uint8_t hi = kHexValue[static_cast<uint8_t>(text[2 * i])];
        const uint8_t lo = kHexValue[static_cast<uint8_t>(text[2 * i + 1])];
        bad |= static_cast<uint8_t>((hi | lo) & 0xF0);
        out[i] = static_cast<uint8_t>(hi << 4 | (lo & 0x0F));
    }
    return bad == 0;
}

std::optional<uint64_t> ParseDecimal(std::string_view text) {
    // At most 19 digits keeps v * 10 + d within 64 bits, since nineteen nines is below 2^64; a
    // 20-digit value is refused even if it would fit. Signs and spaces are refused.
    if (text.empty() || text.size() > 19) return std::nullopt;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    return v;
}

namespace {
// ASCII letters only; other bytes, including UTF-8 sequences, must match exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
    if (part.empty()) return true;
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
        if (EqualsIgnoringCase(text.substr(i, part.size()), part)) return true;
    return false;
}

std::string FolderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    // The folder keeps its trailing slash so folder + name rebuilds the path; no slash gives an
    // empty folder, which FindIgnoringCase reads as the current one.
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string FileNameOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::optional<std::string> FindIgnoringCase(const std::string &folder, std::string_view name) {
    const std::string exact = folder + std::string(name);
    struct stat st {};
    // An exact name wins without reading the folder; directories are never returned.
    if (::stat(exact.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return exact;
    DIR *dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return std::nullopt;
    std::vector<std::string> found;
    while (const dirent *entry = ::readdir(dir))
        if (EqualsIgnoringCase(entry->d_name, name)) found.emplace_back(entry->d_name);
    ::closedir(dir);
    // Several names may differ only in case; sorting makes the pick repeatable, the bytewise
    // smallest that is not a directory.
    std::sort(found.begin(), found.end());
    for (const auto &candidate : found) {
        const std::string path = folder + candidate;
        if (::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return path;
    }
    return std::nullopt;
}

std::string_view CutText(std::string_view text, std::size_t maxBytes) {
    return text.substr(0, zv::plat::Utf8CutLength(text, maxBytes));
}

}  // namespace zv::zvhash
