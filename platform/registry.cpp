/*
 * Keeps settings in a text file laid out like a registry export: a header line, then "[root\path]"
 * key lines, each followed by "name=data" value lines. HiveContents::Parse turns such text into a
 * flat list of keys, each holding its whole path and its values, and Serialize writes them back in
 * sorted order. Every read (ReadHive, GetValue and the other getters) reads and parses the whole
 * file again and takes no lock. Every write goes through UpdateHive: it locks a ".lock" file
 * beside the hive, reads and parses, applies one change, and puts a complete new file in place by
 * rename.
 */
#include "platform/registry.h"

#include "platform/utf.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unordered_map>
#include <utility>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zv::plat {
namespace {

// Parse accepts either header as the first line that is not blank or a ';' comment; Serialize
// always writes this one.
constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeader4 = "REGEDIT4";
// 64 << 20 is 67,108,864 bytes. ReadWholeFile stops soon after passing it, and Parse refuses any
// text longer than this.
constexpr std::size_t kMaxHiveBytes = 64u << 20;  // anything larger is not a settings file
// Keys nest at most this deep, as in the Windows registry. Every key stores
// its whole path, so a deeper one would cost memory and time by the square
// of its depth.
constexpr std::size_t kMaxKeyDepth = 512;
// At most this many path components stored over all keys of a hive (a few
// hundred keys a handful deep is a large settings file): a text of deep keys
// with distinct parents would otherwise make memory grow with the square of
// their depth.
constexpr std::size_t kMaxStoredComponents = 1u << 20;

// Any hive other than CurrentUser gets the local-machine name. Every key line in the file must
// begin with this name, and Serialize writes it before each key.
std::string_view RootName(Hive hive) {
    return hive == Hive::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

// Folds ASCII only. Bytes of multi-byte UTF-8 characters pass unchanged, so non-ASCII letters
// compare with their case.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

// Compares as unsigned bytes after folding, so bytes from 0x80 up sort after every ASCII letter. A
// proper prefix sorts first: "ab" comes before "AbC".
int CompareNoCase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(LowerAscii(a[i]));
        const auto cb = static_cast<unsigned char>(LowerAscii(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Empty components are dropped: "a\\\\b\\" gives {a, b}, and "" or "\\" gives an empty list. The
// loop runs while start <= size so the part after the last backslash is taken. start = end + 1
// then passes the size and ends the loop.
std::vector<std::string> SplitKey(std::string_view key) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= key.size()) {
        const std::size_t end = std::min(key.find('\\', start), key.size());
        if (end > start) parts.emplace_back(key.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool SamePath(const std::vector<std::string> &a, const std::vector<std::string> &b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!EqualNoCase(a[i], b[i])) return false;
    return true;
}

// True when path lies below (or is) prefix.
bool IsWithin(const std::vector<std::string> &path, const std::vector<std::string> &prefix) {
    // An empty prefix matches every path, which is how Subkeys("") finds the top-level keys and
    // how key prefixes are tested in DeleteKey.
    if (path.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (!EqualNoCase(path[i], prefix[i])) return false;
    return true;
}

// ---- text format ---------------------------------------------------------

std::string Quote(std::string_view text) {
    // The four escapes written here are exactly the ones Unquote decodes, so Quote followed by
    // Unquote gives the text back unchanged.
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    out += '"';
    return out;
}

// Reads a quoted text at the start of s; returns the rest after the closing
// quote. Unknown escapes keep their backslash, so a hand-written "C:\x" reads
// as written.
std::optional<std::string_view> Unquote(std::string_view s, std::string &out) {
    // out holds the decoded text only when a value is returned. A text without a closing quote
    // yields nullopt even though out was partly filled.
    if (s.empty() || s[0] != '"') return std::nullopt;
    out.clear();
    for (std::size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') return s.substr(i + 1);
        // A backslash that is the last byte is copied as an ordinary character; the loop then ends
        // without finding a closing quote.
        if (c == '\\' && i + 1 < s.size()) {
            const char n = s[++i];
            switch (n) {
                case '\\': out += '\\'; break;
                case '"': out += '"'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                default: out += '\\'; out += n;
            }
        } else {
            out += c;
        }
    }
    return std::nullopt;  // no closing quote
}

// Only space, tab and, at the end, '\r' are removed, which lets files with CRLF line ends parse
// like LF ones.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = LowerAscii(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// max_digits keeps the result within 32 bits, since 8 digits reach at most 0xffffffff. No sign and
// no "0x" prefix are accepted. Example: "0000002A" gives 42.
std::optional<std::uint32_t> ParseHexNumber(std::string_view s, std::size_t max_digits) {
    if (s.empty() || s.size() > max_digits) return std::nullopt;
    std::uint32_t v = 0;
    for (char c : s) {
        const int d = HexDigit(c);
        if (d < 0) return std::nullopt;
        v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    return v;
}

// "01,02, ff" (whitespace allowed around bytes; empty means no bytes).
std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::string_view s) {
    // Each element may have one or two hex digits. An empty element, as in "01,,02" or a trailing
    // "01,", fails because ParseHexNumber refuses empty text. Example: " 01, ff " gives {0x01,
    // 0xff}.
    std::vector<std::uint8_t> bytes;
    s = Trim(s);
    if (s.empty()) return bytes;
    std::size_t start = 0;
    // The loop runs while start <= size so that the element after the last comma is read.
    while (start <= s.size()) {
        const std::size_t end = std::min(s.find(',', start), s.size());
        const auto v = ParseHexNumber(Trim(s.substr(start, end - start)), 2);
        if (!v) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(*v));
        start = end + 1;
    }
    return bytes;
}

// A trailing odd byte is ignored and trailing U+0000 characters are removed. Example: 41,00,00,00
// gives "A".
std::string Utf16LeBytesToText(const std::vector<std::uint8_t> &data) {
    std::u16string wide;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2)
        wide += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    while (!wide.empty() && wide.back() == 0) wide.pop_back();
    return Utf16ToUtf8(wide);
}

// The data after "name=" (continuation lines already joined).
std::optional<RegistryValue> ParseData(std::string_view data) {
    // Accepts three forms: a quoted string, "dword:" followed by 1 to 8 hex digits, or a byte list
    // after "hex:" or "hex(N):". Anything else yields nullopt.
    RegistryValue v;
    // After the closing quote only spaces or tabs may follow; anything else, such as a second
    // string, is refused.
    if (!data.empty() && data[0] == '"') {
        std::string text;
        const auto rest = Unquote(data, text);
        if (!rest || !Trim(*rest).empty()) return std::nullopt;
        v.type = static_cast<std::uint32_t>(ValueType::String);
        v.text = std::move(text);
        return v;
    }
    // The digits must follow the colon directly. Trailing blanks were trimmed by the caller, but
    // "dword: 1" fails.
    if (data.starts_with("dword:")) {
        const auto n = ParseHexNumber(data.substr(6), 8);
        if (!n) return std::nullopt;
        v.type = static_cast<std::uint32_t>(ValueType::Dword);
        v.dword = *n;
        return v;
    }
    std::uint32_t type = static_cast<std::uint32_t>(ValueType::Binary);
    std::string_view bytes;
    if (data.starts_with("hex:")) {
        bytes = data.substr(4);
    } else if (data.starts_with("hex(")) {
        // Example: "hex(7):00,00" closes at index 5, so the code text is "7" and the bytes are
        // "00,00".
        const std::size_t close = data.find("):");
        if (close == std::string_view::npos) return std::nullopt;
        const auto code = ParseHexNumber(data.substr(4, close - 4), 8);
        if (!code) return std::nullopt;
        type = *code;
        bytes = data.substr(close + 2);
    } else {
        return std::nullopt;
    }
    auto parsed = ParseHexBytes(bytes);
    if (!parsed) return std::nullopt;
    v.type = type;
    // A hex(...) value whose code is Dword's and that holds exactly four bytes is read
    // little-endian: 78,56,34,12 gives 0x12345678.
    if (type == static_cast<std::uint32_t>(ValueType::Dword) && parsed->size() == 4) {
        v.dword = (*parsed)[0] | ((*parsed)[1] << 8) | ((*parsed)[2] << 16) |
                  (static_cast<std::uint32_t>((*parsed)[3]) << 24);
    } else if (type == static_cast<std::uint32_t>(ValueType::String)) {
        v.text = Utf16LeBytesToText(*parsed);
    } else {
        // Every other code keeps the raw bytes. A Dword-coded list that does not have four bytes
        // becomes Binary, so GetDword never sees it.
        if (type == static_cast<std::uint32_t>(ValueType::Dword))
            v.type = static_cast<std::uint32_t>(ValueType::Binary);  // not four bytes
        v.data = std::move(*parsed);
    }
    return v;
}

// prefix_len is the length of the line before the tag, and col tracks the output column. Before
// each byte, once col passes 76, a backslash, newline and two-space indent are written, which
// Parse joins back. Each byte adds 3 columns with its comma, the last one 2. Wrapping happens only
// before a byte, so no line ends in a backslash after the last byte.
void AppendHex(std::string &out, std::size_t prefix_len, std::string_view tag,
               const std::vector<std::uint8_t> &data) {
    static const char digits[] = "0123456789abcdef";
    out += tag;
    std::size_t col = prefix_len + tag.size();
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (col > 76) {
            out += "\\\n  ";
            col = 2;
        }
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
        col += 2;
        if (i + 1 < data.size()) {
            out += ',';
            ++col;
        }
    }
}

std::string FormatValue(const RegistryValue &v) {
    // An empty name is the key's default value and is written as "@", the form Parse reads back
    // with an empty name.
    std::string line = v.name.empty() ? "@" : Quote(v.name);
    line += '=';
    if (v.type == static_cast<std::uint32_t>(ValueType::String)) {
        line += Quote(v.text);
    } else if (v.type == static_cast<std::uint32_t>(ValueType::Dword)) {
        // "dword:" plus 8 digits plus the terminator needs 15 bytes.
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", v.dword);
        line += buf;
    } else if (v.type == static_cast<std::uint32_t>(ValueType::Binary)) {
        AppendHex(line, line.size(), "hex:", v.data);
    } else {
        // The type is written in hex, the base ParseData reads "hex(N)" in. "hex(" plus at most 8
        // digits plus "):" and the terminator need 15 bytes.
        char tag[24];
        std::snprintf(tag, sizeof tag, "hex(%x):", v.type);
        AppendHex(line, line.size(), tag, v.data);
    }
    return line;
}

// ---- files -----------------------------------------------------------------

class Fd {
public:
    // Owns one descriptor, closes it on destruction, and cannot be copied.
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Hands the descriptor back without closing it, so that a caller can call close itself and
    // check its result.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Missing (the file does not exist) is kept apart from Failed, so UpdateHive can start a new hive
// but never overwrites a file it could not read.
enum class ReadStatus { Ok, Missing, Failed };

ReadStatus ReadWholeFile(const std::string &path, std::string &out) {
    out.clear();
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return errno == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ReadStatus::Failed;
        }
        if (n == 0) return ReadStatus::Ok;
        out.append(buf, static_cast<std::size_t>(n));
        // The text is then longer than kMaxHiveBytes, so Parse fails with "file too large".
        if (out.size() > kMaxHiveBytes) return ReadStatus::Ok;  // parsing will refuse it
    }
}

// Keeps writing after partial writes and retries on EINTR; any other error returns false with part
// of the data written.
bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// "a" gives ".", "/a" gives "/", "/x/y/z" gives "/x/y". Both "." and "/" are their own parents,
// which ends the recursion in MakeFolders.
std::string ParentFolder(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Creates missing parents first, deepest last. An existing path succeeds only if it is a
// directory. EEXIST counts as success, for a folder made by someone else between the stat and the
// mkdir.
bool MakeFolders(const std::string &folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const std::string parent = ParentFolder(folder);
    if (parent != folder && !MakeFolders(parent)) return false;
    return ::mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST;
}

// Syncs the folder so that a rename just done in it is on disk. Failures are ignored.
void SyncFolder(const std::string &folder) {
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) ::fsync(fd.get());
}

// Moves an unparsable hive to "<path>.corrupt-YYYYMMDD-HHMMSS[-N]" without
// ever replacing an existing file. Returns the new name, or "" on failure.
std::string SetAside(const std::string &path) {
    // The stamp uses local time, so two calls in the same second share a base and the loop moves
    // on to the "-N" names.
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    const std::string base = path + ".corrupt-" + stamp;
    // Tries base, then base-1 up to base-999, before giving up with "".
    for (int n = 0; n < 1000; ++n) {
        const std::string target = n == 0 ? base : base + "-" + std::to_string(n);
        // RENAME_NOREPLACE fails with EEXIST instead of replacing, so the test for a free name and
        // the move are one step.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return target;
        if (errno == EEXIST) continue;
        // EINVAL or ENOSYS mean this flag is not supported; every other error ends the attempt.
        if (errno != EINVAL && errno != ENOSYS) return "";
        // File systems without RENAME_NOREPLACE: link refuses existing names too.
        if (::link(path.c_str(), target.c_str()) == 0) {
            ::unlink(path.c_str());
            return target;
        }
        if (errno != EEXIST) return "";
    }
    return "";
}

// Writes text to a new file beside path and renames it over path.
bool ReplaceFile(const std::string &path, const std::string &folder, std::string_view text,
                 mode_t mode) {
    // The temporary file lies beside path so that the rename stays on one file system and readers
    // see either the whole old file or the whole new one.
    std::string temp = path + ".tmp-XXXXXX";
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0) return false;
    // The chain stops at the first failing step: set the mode, write, fsync, close, rename. The
    // close goes through release so its error is checked and the Fd does not close the descriptor
    // again.
    const bool ok = ::fchmod(fd.get(), mode) == 0 && WriteAll(fd.get(), text) &&
                    ::fsync(fd.get()) == 0 && ::close(fd.release()) == 0 &&
                    ::rename(temp.c_str(), path.c_str()) == 0;
    // After any failure the temporary file is removed; path itself has not changed.
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    SyncFolder(folder);
    return true;
}

// HOME wins when set and not empty. Otherwise the password entry for the user is used; "" means
// neither gave a folder.
std::string HomeFolder() {
    if (const char *home = std::getenv("HOME"); home && *home) return home;
    struct passwd pw {};
    struct passwd *found = nullptr;
    char buf[4096];
    if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &found) == 0 && found && pw.pw_dir)
        return pw.pw_dir;
    return "";
}

// An empty variable counts as unset.
const char *NonEmptyEnv(const char *name) {
    const char *v = std::getenv(name);
    return (v && *v) ? v : nullptr;
}

RegistryValue MakeValue(std::string_view name, ValueType type) {
    RegistryValue v;
    v.name = std::string(name);
    v.type = static_cast<std::uint32_t>(type);
    return v;
}

// Names and string data that contain NUL are refused before the hive file is touched.
bool IsWritableName(std::string_view text) { return text.find('\0') == std::string_view::npos; }

// A key that can be written: one to kMaxKeyDepth components, and nothing
// that would break its line in the file.
bool IsWritableKey(std::string_view key) {
    // Depth counts only non-empty components, so "a\\\\b" has depth 2 and is written as "a\\b".
    // NUL, '\n' and '\r' are refused because a key line is written without escapes.
    const std::size_t depth = SplitKey(key).size();
    return depth > 0 && depth <= kMaxKeyDepth &&
           key.find_first_of(std::string_view("\0\n\r", 3)) == std::string_view::npos;
}

// A key path or value name folded to lower case, to index them ignoring case.
void AppendFolded(std::string &out, std::string_view text) {
    for (char c : text) out += LowerAscii(c);
}

}  // namespace

// ---- HiveContents -------------------------------------------------------------

std::optional<HiveContents> HiveContents::Parse(std::string_view text, Hive hive,
                                                std::string *error) {
    // Returns nullopt, with a reason in *error when error is given, for anything that is not a
    // complete hive text. On success keys_ holds every key named in the text together with all of
    // its parents.
    HiveContents hc;
    std::string converted;
    // A UTF-8 byte order mark is skipped.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    } else if (text.starts_with("\xFF\xFE")) {  // UTF-16LE, as the Windows editor exports
        std::u16string wide;
        for (std::size_t i = 2; i + 1 < text.size(); i += 2)
            wide += static_cast<char16_t>(static_cast<unsigned char>(text[i]) |
                                          (static_cast<unsigned char>(text[i + 1]) << 8));
        converted = Utf16ToUtf8(wide);
        text = converted;
    }
    auto fail = [&](std::size_t line, const char *what) -> std::optional<HiveContents> {
        if (error) *error = "line " + std::to_string(line) + ": " + what;
        return std::nullopt;
    };
    // The size is checked after conversion, so a UTF-16 file is judged by its UTF-8 length.
    if (text.size() > kMaxHiveBytes) return fail(0, "file too large");

    bool seen_header = false;
    // current points into hc.keys_. It is null before the first key line and after a line for the
    // root key, which in_root tells apart.
    Key *current = nullptr;
    bool in_root = false;
    // Keys by folded path and values by folded key path, NUL and folded name,
    // each to its position: a large hive parses in linear time, where a search
    // of every key and value so far made it quadratic.
    std::unordered_map<std::string, std::size_t> key_at, value_at;
    // The folded path of current, used as the start of every value index key.
    std::string current_folded;
    std::size_t stored_components = 0;
    std::size_t line_no = 0;
    std::size_t pos = 0;
    const std::string root = std::string(RootName(hive));
    // Each pass reads one line. A value line may consume more lines through its continuation
    // backslashes.
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        ++line_no;
        // A value that spans continued lines is reported at the line where it starts.
        const std::size_t first_line = line_no;
        // Blank lines and ';' comments are skipped everywhere, before the header too.
        if (line.empty() || line[0] == ';') continue;
        if (!seen_header) {
            // The first meaningful line must be one of the two headers exactly, after trimming.
            if (line != kHeader5 && line != kHeader4) return fail(line_no, "not a registry file");
            seen_header = true;
            continue;
        }
        if (line[0] == '[') {
            // The last ']' closes the line, so a key name may contain ']'; only blanks may follow
            // it.
            const std::size_t close = line.rfind(']');
            if (close == std::string_view::npos || !Trim(line.substr(close + 1)).empty())
                return fail(line_no, "key line without ']'");
            const std::string_view path = line.substr(1, close - 1);
            // A "[-...]" line would delete a key when imported, which has no meaning in a stored
            // hive.
            if (path.starts_with('-')) return fail(line_no, "key deletions do not belong in a hive");
            // The path must start with the root name, ignoring case, followed by a backslash or
            // nothing. For CurrentUser, "[HKEY_CURRENT_USERX]" and "[HKEY_LOCAL_MACHINE\\a]" both
            // fail.
            if (!EqualNoCase(path.substr(0, std::min(path.size(), root.size())), root) ||
                (path.size() > root.size() && path[root.size()] != '\\'))
                return fail(line_no, "key outside this hive");
            // Example: "HKEY_CURRENT_USER\\Software\\Tool" gives "Software\\Tool", and the bare
            // root name gives "".
            const std::string_view rel = path.substr(std::min(path.size(), root.size() + 1));
            // The root itself is not stored as a key; values that follow it are refused.
            if (rel.empty()) {
                current = nullptr;
                in_root = true;
                continue;
            }
            // "a\\\\b" and "a\\" are refused here, because SplitKey would quietly drop their empty
            // parts.
            if (rel.find("\\\\") != std::string_view::npos || rel.back() == '\\')
                return fail(line_no, "empty key name");
            in_root = false;
            const std::vector<std::string> parts = SplitKey(rel);
            if (parts.size() > kMaxKeyDepth) return fail(line_no, "key nested too deep");
            // The key with every missing parent, as CreateKey makes them.
            std::string folded;
            std::size_t at = 0;
            // Each prefix of the path is looked up once. A new one is stored and costs n + 1
            // components. Example: [..\\a\\b\\c] with none present adds a, a\\b and a\\b\\c for 1
            // + 2 + 3 = 6.
            for (std::size_t n = 0; n < parts.size(); ++n) {
                if (n > 0) folded += '\\';
                AppendFolded(folded, parts[n]);
                const auto [slot, added] = key_at.try_emplace(folded, hc.keys_.size());
                // Only new keys are counted, and the limit is checked before the key is stored.
                if (added && (stored_components += n + 1) > kMaxStoredComponents)
                    return fail(line_no, "too many keys");
                if (added)
                    hc.keys_.push_back(Key{std::vector<std::string>(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(n + 1)), {}});
                // After the last pass, at is the index of the full key, whether it was new or
                // found.
                at = slot->second;
            }
            // The pointer is taken after this line's push_back calls, and value lines never add
            // keys, so it stays valid until the next key line sets it again.
            current = &hc.keys_[at];
            current_folded = std::move(folded);
            continue;
        }
        // name=data
        if (!current) return fail(line_no, in_root ? "value at the hive's root" : "value before any key");
        std::string name;
        std::string_view rest;
        // '@' stands for the default value, whose name stays empty.
        if (line[0] == '@') {
            rest = line.substr(1);
        } else {
            const auto after = Unquote(line, name);
            if (!after) return fail(line_no, "value name not quoted");
            rest = *after;
        }
        rest = Trim(rest);
        // Blanks may surround the '='.
        if (rest.empty() || rest[0] != '=') return fail(line_no, "'=' missing");
        rest = Trim(rest.substr(1));
        std::string joined;
        // Only byte lists are continued. Each following line is trimmed and appended without its
        // trailing backslash: "hex:01,\\" then "  02" gives "hex:01,02".
        if (rest.starts_with("hex")) {
            // Byte lists continue on the next line after a trailing backslash.
            joined = std::string(rest);
            while (!joined.empty() && joined.back() == '\\') {
                joined.pop_back();
                // A backslash at the end of the last line leaves the list unfinished.
                if (pos >= text.size()) return fail(line_no, "byte list cut off");
                end = text.find('\n', pos);
                if (end == std::string_view::npos) end = text.size();
                joined += Trim(text.substr(pos, end - pos));
                pos = end + 1;
                ++line_no;
            }
            rest = joined;
        }
        // "name=-" would delete the value when imported, so it is refused like key deletions.
        if (rest == "-") return fail(first_line, "value deletions do not belong in a hive");
        auto value = ParseData(rest);
        if (!value) return fail(first_line, "value data not understood");
        value->name = std::move(name);
        auto &vals = current->values;
        // The NUL between path and name keeps key "a" with name "b\\c" apart from key "a\\b" with
        // name "c".
        std::string value_key = current_folded;
        value_key += '\0';
        AppendFolded(value_key, value->name);
        // A name repeated within one key, ignoring case, replaces the earlier value in its place.
        // Repeated key lines therefore merge into one key.
        const auto [slot, added] = value_at.try_emplace(std::move(value_key), vals.size());
        if (added) vals.push_back(std::move(*value));
        else vals[slot->second] = std::move(*value);
    }
    // Empty text gives an empty hive, as does text of only spaces, tabs or '\r'. Text made only of
    // newlines or comments has no header and fails, because Trim does not remove '\n'.
    if (!seen_header && !Trim(text).empty()) return fail(line_no, "not a registry file");
    return hc;
}

// Keys are sorted by component, ignoring case, with a parent before its children. "a", "A\\b" and
// "b" come out in that order. Every key gets a line, even without values, so keys with no values
// are kept.
std::string HiveContents::Serialize(Hive hive) const {
    std::vector<const Key *> order;
    for (const auto &k : keys_) order.push_back(&k);
    std::sort(order.begin(), order.end(), [](const Key *a, const Key *b) {
        const std::size_t n = std::min(a->path.size(), b->path.size());
        for (std::size_t i = 0; i < n; ++i)
            if (int c = CompareNoCase(a->path[i], b->path[i]); c != 0) return c < 0;
        return a->path.size() < b->path.size();
    });
    std::string out = std::string(kHeader5) + "\n\n";
    for (const Key *k : order) {
        out += '[';
        out += RootName(hive);
        for (const auto &part : k->path) {
            out += '\\';
            out += part;
        }
        out += "]\n";
        // The default value first, as the editor writes it.
        for (const auto &v : k->values)
            if (v.name.empty()) out += FormatValue(v) + "\n";
        // Named values follow in the order they are stored.
        for (const auto &v : k->values)
            if (!v.name.empty()) out += FormatValue(v) + "\n";
        out += '\n';
    }
    return out;
}

// Scans every key. An empty path matches nothing, since the root is never stored as a key.
HiveContents::Key *HiveContents::Find(std::string_view key) {
    const auto path = SplitKey(key);
    if (path.empty()) return nullptr;
    for (auto &k : keys_)
        if (SamePath(k.path, path)) return &k;
    return nullptr;
}

// Uses the non-const version, which changes nothing.
const HiveContents::Key *HiveContents::Find(std::string_view key) const {
    return const_cast<HiveContents *>(this)->Find(key);
}

bool HiveContents::KeyExists(std::string_view key) const { return Find(key) != nullptr; }

// Finds the first value whose name matches, ignoring case. An empty name finds the default value.
const RegistryValue *HiveContents::FindValue(std::string_view key, std::string_view name) const {
    const Key *k = Find(key);
    if (!k) return nullptr;
    for (const auto &v : k->values)
        if (EqualNoCase(v.name, name)) return &v;
    return nullptr;
}

// Only direct children are listed, with the spelling they were stored with, sorted ignoring case.
std::vector<std::string> HiveContents::Subkeys(std::string_view key) const {
    const auto path = SplitKey(key);
    std::vector<std::string> names;
    for (const auto &k : keys_)
        if (k.path.size() == path.size() + 1 && IsWithin(k.path, path)) names.push_back(k.path.back());
    std::sort(names.begin(), names.end(),
              [](const std::string &a, const std::string &b) { return CompareNoCase(a, b) < 0; });
    return names;
}

// Returns a copy in stored order, or an empty list for a key that does not exist.
std::vector<RegistryValue> HiveContents::Values(std::string_view key) const {
    const Key *k = Find(key);
    return k ? k->values : std::vector<RegistryValue>{};
}

// Adds every missing prefix, parents first, and returns true if anything was added. An empty key
// adds nothing and returns false. Depth is not checked here, so callers check it first.
bool HiveContents::CreateKey(std::string_view key) {
    const auto path = SplitKey(key);
    bool changed = false;
    for (std::size_t n = 1; n <= path.size(); ++n) {
        std::vector<std::string> prefix(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(n));
        const bool exists = std::any_of(keys_.begin(), keys_.end(),
                                        [&](const Key &k) { return SamePath(k.path, prefix); });
        if (!exists) {
            keys_.push_back(Key{std::move(prefix), {}});
            changed = true;
        }
    }
    return changed;
}

// Returns false for a key that cannot be written or a value equal to the stored one, and true when
// a value was added or replaced.
bool HiveContents::SetValue(std::string_view key, RegistryValue value) {
    if (!IsWritableKey(key)) return false;
    // The key now exists and its path is not empty, so Find below cannot return null.
    CreateKey(key);
    Key *k = Find(key);
    for (auto &v : k->values) {
        if (EqualNoCase(v.name, value.name)) {
            // Every field is compared, including fields not used by the type, since all of them
            // are written back to the file.
            if (v.type == value.type && v.text == value.text && v.dword == value.dword &&
                v.data == value.data)
                return false;
            value.name = v.name;  // keep the spelling the value was created with
            v = std::move(value);
            return true;
        }
    }
    k->values.push_back(std::move(value));
    return true;
}

// Removes every value whose name matches, ignoring case, and reports whether any was removed.
bool HiveContents::DeleteValue(std::string_view key, std::string_view name) {
    Key *k = Find(key);
    if (!k) return false;
    const auto removed = std::erase_if(k->values, [&](const RegistryValue &v) { return EqualNoCase(v.name, name); });
    return removed > 0;
}

// Removes the key and every key below it; its parent stays. An empty key is refused, so the whole
// hive cannot be deleted this way.
bool HiveContents::DeleteKey(std::string_view key) {
    const auto path = SplitKey(key);
    if (path.empty()) return false;
    return std::erase_if(keys_, [&](const Key &k) { return IsWithin(k.path, path); }) > 0;
}

// ---- hive files ------------------------------------------------------------

std::string HivePath(Hive hive) {
    // The local-machine hive comes from an environment variable when it is set, otherwise from a
    // fixed system path.
    if (hive == Hive::LocalMachine) {
        const char *file = NonEmptyEnv("VARNIX_SYSTEM_REGISTRY");
        return file ? file : "/etc/KOVA/Varnix/registry.reg";
    }
    // The current-user hive comes from its own environment variable, otherwise from the config
    // folder, otherwise from HOME/.config. "" means no location could be found.
    if (const char *file = NonEmptyEnv("VARNIX_REGISTRY")) return file;
    std::string config;
    if (const char *xdg = NonEmptyEnv("XDG_CONFIG_HOME")) {
        config = xdg;
    } else {
        const std::string home = HomeFolder();
        if (home.empty()) return "";
        config = home + "/.config";
    }
    return config + "/KOVA/Varnix/registry.reg";
}

// A missing, unreadable or unparsable file gives an empty hive, so readers cannot tell these cases
// apart.
HiveContents ReadHive(Hive hive) {
    const std::string path = HivePath(hive);
    std::string text;
    if (path.empty() || ReadWholeFile(path, text) != ReadStatus::Ok) return {};
    auto parsed = HiveContents::Parse(text, hive);
    return parsed ? std::move(*parsed) : HiveContents{};
}

// Reads and parses the whole file on each call. A value that was read is returned as a copy.
std::optional<RegistryValue> GetValue(Hive hive, std::string_view key, std::string_view value) {
    const HiveContents hc = ReadHive(hive);
    const RegistryValue *v = hc.FindValue(key, value);
    if (!v) return std::nullopt;
    return *v;
}

// The stored type must be Dword. Four-byte hex(...) data with Dword's code was already turned into
// a Dword by ParseData.
std::optional<std::uint32_t> GetDword(Hive hive, std::string_view key, std::string_view value) {
    const auto v = GetValue(hive, key, value);
    if (!v || v->type != static_cast<std::uint32_t>(ValueType::Dword)) return std::nullopt;
    return v->dword;
}

std::optional<std::string> GetString(Hive hive, std::string_view key, std::string_view value) {
    auto v = GetValue(hive, key, value);
    if (!v || v->type != static_cast<std::uint32_t>(ValueType::String)) return std::nullopt;
    return std::move(v->text);
}

// Only values of type Binary are returned; data stored under other hex(N) codes is not.
std::optional<std::vector<std::uint8_t>> GetBinary(Hive hive, std::string_view key,
                                                   std::string_view value) {
    auto v = GetValue(hive, key, value);
    if (!v || v->type != static_cast<std::uint32_t>(ValueType::Binary)) return std::nullopt;
    return std::move(v->data);
}

bool KeyExists(Hive hive, std::string_view key) { return ReadHive(hive).KeyExists(key); }

std::vector<std::string> ListSubkeys(Hive hive, std::string_view key) {
    return ReadHive(hive).Subkeys(key);
}

std::vector<RegistryValue> ListValues(Hive hive, std::string_view key) {
    return ReadHive(hive).Values(key);
}

// Only the current-user hive can be written. The lock file stays open across read, change and
// write, so every UpdateHive call on the same file, in any process, waits for the ones before it.
// The lock ends when lock closes on return.
bool UpdateHive(Hive hive, const std::function<bool(HiveContents &)> &change) {
    if (hive != Hive::CurrentUser) return false;
    const std::string path = HivePath(hive);
    if (path.empty()) return false;
    const std::string folder = ParentFolder(path);
    if (!MakeFolders(folder)) return false;

    Fd lock(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock.get() < 0) return false;
    while (::flock(lock.get(), LOCK_EX) != 0)
        if (errno != EINTR) return false;

    std::string text;
    const ReadStatus status = ReadWholeFile(path, text);
    // Missing goes on with empty text, which parses as an empty hive.
    if (status == ReadStatus::Failed) return false;  // never replace what we could not read
    std::string why;
    std::optional<HiveContents> contents = HiveContents::Parse(text, hive, &why);
    const bool corrupt = !contents;
    // An unparsable file is not merged. The change is applied to an empty hive instead.
    if (corrupt) contents.emplace();
    // When change reports no change nothing is written and the result is true; an unparsable file
    // then stays where it is.
    if (!change(*contents)) return true;

    mode_t mode = 0600;
    struct stat st {};
    // A new file gets 0600; an existing one keeps its permission bits.
    if (status == ReadStatus::Ok && ::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
    // The unreadable file is moved aside before anything replaces it. If that fails, nothing is
    // written.
    if (corrupt) {
        const std::string aside = SetAside(path);
        if (aside.empty()) return false;
        std::fprintf(stderr,
                     "WARNING: The settings file %s could not be read (%s); it was moved to %s "
                     "and new settings are started.\n",
                     path.c_str(), why.c_str(), aside.c_str());
    }
    return ReplaceFile(path, folder, contents->Serialize(hive), mode);
}

bool CreateKey(Hive hive, std::string_view key) {
    if (!IsWritableKey(key)) return false;
    // The key is checked before the lock is taken, so a refused key never touches the file.
    return UpdateHive(hive, [&](HiveContents &hc) { return hc.CreateKey(key); });
}

bool SetDword(Hive hive, std::string_view key, std::string_view value, std::uint32_t data) {
    if (!IsWritableName(value) || !IsWritableKey(key)) return false;
    RegistryValue v = MakeValue(value, ValueType::Dword);
    v.dword = data;
    // v is captured by reference, and SetValue receives its own copy.
    return UpdateHive(hive, [&](HiveContents &hc) { return hc.SetValue(key, v); });
}

bool SetString(Hive hive, std::string_view key, std::string_view value, std::string_view data) {
    if (!IsWritableName(value) || !IsWritableName(data) || !IsWritableKey(key)) return false;
    RegistryValue v = MakeValue(value, ValueType::String);
    v.text = std::string(data);
    return UpdateHive(hive, [&](HiveContents &hc) { return hc.SetValue(key, v); });
}

bool SetBinary(Hive hive, std::string_view key, std::string_view value,
               std::span<const std::uint8_t> data) {
    if (!IsWritableName(value) || !IsWritableKey(key)) return false;
    RegistryValue v = MakeValue(value, ValueType::Binary);
    v.data.assign(data.begin(), data.end());
    return UpdateHive(hive, [&](HiveContents &hc) { return hc.SetValue(key, v); });
}

bool DeleteValue(Hive hive, std::string_view key, std::string_view value) {
    // No check on key or name here. When nothing matches, UpdateHive writes nothing and still
    // returns true.
    return UpdateHive(hive, [&](HiveContents &hc) { return hc.DeleteValue(key, value); });
}

bool DeleteKey(Hive hive, std::string_view key) {
    // Depth and forbidden characters are checked as for writes; DeleteKey then removes the whole
    // subtree.
    if (!IsWritableKey(key)) return false;
    return UpdateHive(hive, [&](HiveContents &hc) { return hc.DeleteKey(key); });
}

}  // namespace zv::plat
