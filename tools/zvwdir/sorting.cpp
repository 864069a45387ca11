/*
 * Sorts the entries of one folder by a chosen column while holding only a small index in memory.
 * Add writes each whole record to a numbered slot of an unlinked swap file and keeps, per entry,
 * its slot, size, directory flag, the key value, and prefixes of the key text and name in one
 * shared arena. Emit orders the index with CompareItems, which settles most pairs from those
 * prefixes and otherwise reads both records back and asks SortColumns::Compare. The swap file and
 * SortColumns::Value are shared by both paths, so the fast and the full comparison agree.
 */
#include "tools/zvwdir/sorting.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "platform/utf.h"

namespace zv::wdir {
namespace {

using plat::FixedText;

// Width of one swap slot: slot n starts at byte n * kRecordSize.
constexpr std::size_t kRecordSize = sizeof(FileIdRecord);
// Bytes of the key and of the name kept in memory per entry.
constexpr std::size_t kPrefixBytes = 48;

// Number kinds compared by the number columns 26 to 65.
constexpr std::array<int, 40> kNumberKinds = {1,  2,  3,  4,  5,  6,  7,  8,  9,  12, 13, 15, 16, 19,
                                              21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 20, 33, 34,
                                              35, 36, 37, 38, 39, 40, 42, 43, 44, 45, 46, 47};

// Only ASCII letters fold; bytes from 0x80 up pass through unchanged, so UTF-8 sequences stay
// intact.
char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string Folded(std::string_view text) {
    std::string out(text);
    for (char &c : out) c = Fold(c);
    return out;
}

SortValue Number(std::uint64_t n) { return {SortValue::Kind::Number, n, {}}; }
SortValue Signed(std::int32_t n) {
    // Flipping the sign bit of the sign-extended value makes unsigned order match signed order: -1
    // becomes 0x7FFF…FF and 0 becomes 0x8000…00, so negative times sort first.
    return Number(static_cast<std::uint64_t>(static_cast<std::int64_t>(n)) ^ 0x8000000000000000ull);
}
SortValue Text(std::string text) { return {SortValue::Kind::Text, 0, std::move(text)}; }
SortValue Bytes(const std::uint8_t *bytes, std::size_t n) {
    return Text(std::string(reinterpret_cast<const char *>(bytes), n));
}

// Each attribute owns one bit of the rank, so any directory outranks every non-directory; a hidden
// read-only file ranks 4|2 = 6.
std::uint32_t AttributeRank(std::uint32_t attrs) {
    // Directory, archive, hidden, read-only, system, in that precedence.
    return (attrs & ZV_ATTR_DIRECTORY ? 16u : 0u) | (attrs & ZV_ATTR_ARCHIVE ? 8u : 0u) |
           (attrs & ZV_ATTR_HIDDEN ? 4u : 0u) | (attrs & ZV_ATTR_READONLY ? 2u : 0u) |
           (attrs & ZV_ATTR_SYSTEM ? 1u : 0u);
}

// The first field of that kind wins even when it holds 0; with no such field the result is 0, so
// it ties with a stored 0.
std::uint32_t FirstNumber(const FileIdRecord &rec, int kind) {
    for (const auto &field : rec.NumberFields)
        if (field.nKind == kind) return static_cast<std::uint32_t>(field.nValue);
    return 0;
}

std::string_view FirstText(const FileIdRecord &rec, int kind) {
    // Empty slots are skipped, so a kind whose first field is blank still finds a later filled
    // one.
    for (const auto &field : rec.TextFields)
        if (field.nKind == kind && field.szText[0] != '\0') return FixedText(field.szText);
    return {};
}

bool IsDir(const FileIdRecord &rec) { return (rec.dwAttributes & ZV_ATTR_DIRECTORY) != 0; }

// The group rule: <0 when a goes first because of its kind.
int GroupOrder(int group, bool a_dir, bool b_dir) {
    // Returns 0 when grouping is off or both sides are of the same kind. With group +1 and a
    // directory against a file, dirs_first is -1, so the directory goes first; group -1 negates
    // this to 1.
    if (group == 0 || a_dir == b_dir) return 0;
    const int dirs_first = a_dir ? -1 : 1;
    return group > 0 ? dirs_first : -dirs_first;
}

}  // namespace

int CompareSortValues(const SortValue &a, const SortValue &b) {
    // A missing value on either side counts as a tie, so the next tie-breaker decides.
    if (a.kind == SortValue::Kind::None || b.kind == SortValue::Kind::None) return 0;
    if (a.kind == SortValue::Kind::Number) return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
    const int c = a.text.compare(b.text);  // char_traits<char>::compare is unsigned
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::string SortColumns::EngineString(int table, int index) const { return strings_ ? strings_(table, index) : ""; }

// Each column maps to a number, a case-folded text or raw bytes; unknown columns yield None and
// never decide.
SortValue SortColumns::Value(int column, const FileIdRecord &rec, std::uint64_t size) const {
    switch (column) {
    // Name and extension are joined with a dot before folding, so "Readme" and "TXT" compare as
    // "readme.txt".
    case 1: return Text(Folded(std::string(FixedText(rec.szName)) + "." + std::string(FixedText(rec.szExt))));
    case 2: return Text(Folded(FixedText(rec.szShortName)));
    case 3: return Text(Folded(FixedText(rec.szName)));
    case 4: return Text(Folded(FixedText(rec.szExt)));
    case 5: return Text(Folded(FixedText(rec.szPath)));
    // A nonzero size from the caller replaces the record's own field.
    case 6: return Number(size != 0 ? size : rec.dwFileSize);
    case 7: return Signed(static_cast<std::int32_t>(rec.dwCreated));
    case 8: return Signed(static_cast<std::int32_t>(rec.dwModified));
    case 9: return Signed(static_cast<std::int32_t>(rec.dwAccessed));
    case 10: return Number(AttributeRank(rec.dwAttributes));
    case 11: return Text(Folded(FixedText(rec.szDescription)));
    case 12: return Text(Folded(FixedText(rec.szSummary)));
    case 13: case 14: case 17: case 18: case 19: {
        // Without a description for the record's format these columns are None and tie.
        const FormatDescription *d = descriptions_ ? descriptions_(rec.nFormat) : nullptr;
        if (d == nullptr) return {};
        std::string out;
        if (column == 13) {
            for (const auto &e : d->Extensions) {
                std::string ext(FixedText(e.szExt));
                // resize pads short extensions and cuts long ones to 15 bytes, so each list
                // compares extension by extension: "jpg" occupies its 3 letters and 12 blanks.
                ext.resize(15, ' ');
                out += ext;
            }
        } else if (column == 14) {
            // Each MIME type is followed by \x01, which sorts below printable bytes, so a list
            // that is a prefix of another sorts first.
            for (const auto &m : d->MimeTypes) out.append(FixedText(m.szMime)).push_back('\x01');
        } else {
            // Column 17 reads table 3 with nPlatforms, 18 table 2 with nStorage, 19 table 1 with
            // nContent.
            const int table = column == 17 ? 3 : column == 18 ? 2 : 1;
            const std::int32_t mask = column == 17 ? d->nPlatforms : column == 18 ? d->nStorage : d->nContent;
            // String 0 stands for an empty mask; bit b adds string b + 1, so mask 0b101 gives
            // strings 1 and 3 joined in bit order.
            if (mask == 0) out = EngineString(table, 0);
            for (int bit = 0; bit < 32; ++bit)
                if (static_cast<std::uint32_t>(mask) >> bit & 1u) out += EngineString(table, bit + 1);
        }
        return Text(Folded(out));
    }
    case 15: return Signed(rec.nAccuracy);
    case 16: {
        std::string out;
        // Each filled text field is preheaded by its kind's string from table 4 and ended by \x01.
        for (const auto &field : rec.TextFields) {
            if (field.szText[0] == '\0') continue;
            out += EngineString(4, field.nKind);
            out.append(FixedText(field.szText)).push_back('\x01');
        }
        return Text(Folded(out));
    }
    case 20: return Signed(rec.nFormat);
    case 21: case 22: {
        const std::vector<std::uint8_t> bytes = header_ ? header_(rec) : std::vector<std::uint8_t>{};
        // At most the first 64 header bytes take part; both columns 21 and 22 yield this same
        // value.
        return Bytes(bytes.data(), std::min<std::size_t>(bytes.size(), 64));
    }
    case 23: return Number(rec.dwChecksum);
    case 24: return Number(rec.dwElapsed);
    // Digest columns compare their raw bytes in unsigned order, unfolded.
    case 104: return Bytes(rec.abSHA1, sizeof rec.abSHA1);
    case 105: return Bytes(rec.abMD5, sizeof rec.abMD5);
    case 106: return Bytes(rec.abMD4, sizeof rec.abMD4);
    case 107: return Bytes(rec.abCRC32, sizeof rec.abCRC32);
    case 110: return Bytes(rec.abSHA256, sizeof rec.abSHA256);
    case 111: return Bytes(rec.abSHA384, sizeof rec.abSHA384);
    case 112: return Bytes(rec.abSHA512, sizeof rec.abSHA512);
    case 108: return Text(Folded(FirstText(rec, 38)));
    case 109: return Text(Folded(FirstText(rec, 39)));
    case 113: {
        const FormatDescription *d = descriptions_ ? descriptions_(rec.nFormat) : nullptr;
        return d ? Number(static_cast<std::uint32_t>(d->nParent) >> 1) : SortValue{};
    }
    // Columns 114, 115 and 116 read text kinds 40, 41 and 42.
    case 114: case 115: case 116: return Text(Folded(FirstText(rec, column - 114 + 40)));
    default:
        // Columns 26 to 65 index kNumberKinds from 0; columns 66 to 103 read text kinds 0 to 37
        // directly.
        if (column >= 26 && column <= 65) return Number(FirstNumber(rec, kNumberKinds[static_cast<std::size_t>(column - 26)]));
        if (column >= 66 && column <= 103) return Text(Folded(FirstText(rec, column - 66)));
        return {};  // column 25 and anything else never differ
    }
}

int SortColumns::Compare(const SortOrder &order, const FileIdRecord &a, const FileIdRecord &b) const {
    // The folder grouping outranks the key, in either direction.
    if (const int g = GroupOrder(order.group, IsDir(a), IsDir(b))) return g;
    if (order.key == 0) return 0;
    const int key = std::abs(order.key);
    const int direction = order.key > 0 ? 1 : -1;
    // Only the key follows the direction; the tie-breakers below always compare ascending.
    if (const int c = CompareSortValues(Value(key, a), Value(key, b))) return c * direction;
    for (int column = 1; column <= kColumnCount; ++column) {
        // The key already tied, so comparing it again would give 0.
        if (column == key && direction > 0) continue;
        // Columns 21 and 22 give the same value, so when one is the key the other tied as well.
        if ((column == 21 || column == 22) && (key == 21 || key == 22)) continue;
        if (const int c = CompareSortValues(Value(column, a), Value(column, b))) return c;
    }
    return 0;
}

std::string SwapFolder() {
    // An unset or empty TMPDIR falls back to /tmp.
    const char *tmp = std::getenv("TMPDIR");
    std::string folder = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::optional<SwapFile> SwapFile::Create(const std::string &folder, std::string &error) {
    // For the root folder the empty stem avoids a double slash: "/ZVWDIR.XXXXXX".
    std::string name = (folder == "/" ? "" : folder) + "/ZVWDIR.XXXXXX";
    // Between mkstemp and unlink the file has a name: hold back the signals
    // that end the program, so that it never ends in between.
    sigset_t stop, previous;
    sigemptyset(&stop);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&stop, sig);
    sigprocmask(SIG_BLOCK, &stop, &previous);
    // O_CLOEXEC keeps the descriptor from passing into any program started by exec.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    // errno is saved before unlink and sigprocmask can overwrite it.
    const int code = errno;
    if (fd >= 0) ::unlink(name.c_str());
    // The caller's signal mask is restored whether or not the file was made.
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (fd < 0) {
        error = folder + ": " + std::strerror(code);
        return std::nullopt;
    }
    return SwapFile(fd);
}

SwapFile::~SwapFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool SwapFile::Write(std::uint32_t slot, const FileIdRecord &rec, std::string &error) {
    const auto *bytes = reinterpret_cast<const char *>(&rec);
    std::size_t done = 0;
    // The offset is computed in off_t, so large slot numbers do not overflow 32-bit arithmetic.
    const off_t base = static_cast<off_t>(slot) * static_cast<off_t>(kRecordSize);
    while (done < kRecordSize) {
        const ssize_t n = ::pwrite(fd_, bytes + done, kRecordSize - done, base + static_cast<off_t>(done));
        // Interrupted calls retry; short writes continue from where they stopped.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 without an error is reported as a full device.
            error = std::strerror(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool SwapFile::Read(std::uint32_t slot, FileIdRecord &rec) const {
    auto *bytes = reinterpret_cast<char *>(&rec);
    std::size_t done = 0;
    const off_t base = static_cast<off_t>(slot) * static_cast<off_t>(kRecordSize);
    while (done < kRecordSize) {
        const ssize_t n = ::pread(fd_, bytes + done, kRecordSize - done, base + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        // End of file or an error fails the read; a slot never written reads as end of file.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// left_ and right_ are heap buffers that CompareItems, which is const, fills when it reads records
// back; hence mutable.
FolderSorter::FolderSorter(const SortOrder &order, const SortColumns &columns, SwapFile swap)
    : order_(order),
      columns_(columns),
      swap_(std::move(swap)),
      left_(std::make_unique<FileIdRecord>()),
      right_(std::make_unique<FileIdRecord>()) {}

FolderSorter::Prefix FolderSorter::Store(const std::string &text) {
    Prefix p;
    p.at = static_cast<std::uint32_t>(arena_.size());
    // At most 48 bytes are kept; exact records whether the whole text fit. A 60-byte name stores
    // 48 bytes with exact false.
    p.length = static_cast<std::uint16_t>(std::min(text.size(), kPrefixBytes));
    p.exact = text.size() <= kPrefixBytes;
    // Prefixes are located by offset rather than pointer, so the arena can grow and reallocate
    // between Store and later comparisons.
    arena_.append(text, 0, p.length);
    return p;
}

bool FolderSorter::Add(const FileIdRecord &rec, std::uint64_t size, std::string &error) {
    // Slots follow the order of adding, 0, 1, 2 and so on; the record goes to disk before it is
    // indexed, so a failed write leaves no item behind.
    const auto slot = static_cast<std::uint32_t>(index_.size());
    if (!swap_.Write(slot, rec, error)) return false;
    Item item{slot, size, 0, {}, {}, IsDir(rec), SortValue::Kind::None};
    // With no key, CompareItems stops after the grouping and needs neither prefix.
    if (order_.key != 0) {
        const SortValue key = columns_.Value(std::abs(order_.key), rec, size);
        item.key_kind = key.kind;
        item.number = key.number;
        if (key.kind == SortValue::Kind::Text) item.key = Store(key.text);
        // The name prefix uses column 1, the same value SortColumns::Compare tries first as a
        // tie-breaker.
        item.name = Store(columns_.Value(1, rec).text);
    }
    index_.push_back(item);
    return true;
}

int FolderSorter::ComparePrefixes(const Prefix &a, const Prefix &b, bool &decided) const {
    const std::string_view x(arena_.data() + a.at, a.length), y(arena_.data() + b.at, b.length);
    const std::size_t n = std::min(x.size(), y.size());
    // Bytes compare in unsigned order, matching the full comparison of whole texts.
    const int c = x.substr(0, n).compare(y.substr(0, n));
    decided = true;
    if (c != 0) return c < 0 ? -1 : 1;
    // Equal whole texts tie and count as decided.
    if (x.size() == y.size() && a.exact && b.exact) return 0;
    // One is a prefix of the other: decided when the shorter one is whole.
    if (x.size() < y.size() && a.exact) return -1;
    if (y.size() < x.size() && b.exact) return 1;
    // Both prefixes are cut and equal so far; the bytes beyond 48 are unknown here.
    decided = false;
    return 0;
}

int FolderSorter::CompareItems(const Item &a, const Item &b) const {
    if (const int g = GroupOrder(order_.group, a.is_dir, b.is_dir)) return g;
    if (order_.key == 0) return 0;
    const int key = std::abs(order_.key);
    const int direction = order_.key > 0 ? 1 : -1;
    bool decided = true;
    int c = 0;
    // Number keys are held whole and decide in memory; mixed or None kinds leave c at 0 and count
    // as a tie, as CompareSortValues does.
    if (a.key_kind == SortValue::Kind::Number && b.key_kind == SortValue::Kind::Number) {
        c = a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
    } else if (a.key_kind == SortValue::Kind::Text && b.key_kind == SortValue::Kind::Text) {
        c = ComparePrefixes(a.key, b.key, decided);
    }
    if (decided && c != 0) return c * direction;
    // Column 1 as key has already been settled, so the name adds nothing.
    if (decided && key != 1) {
        // The key ties: the name (column 1) is the first tie-breaker.
        c = ComparePrefixes(a.name, b.name, decided);
        if (decided && c != 0) return c;
    }
    // Undecided by the prefixes: compare the whole records.
    if (!swap_.Read(a.slot, *left_) || !swap_.Read(b.slot, *right_)) return 0;
    return columns_.Compare(order_, *left_, *right_);
}

void FolderSorter::Emit(const std::function<void(const FileIdRecord &, std::uint64_t)> &print,
                        const std::function<void(const std::string &)> &failed) {
    // Entries that tie are printed in the reverse of the order of finding.
    std::reverse(index_.begin(), index_.end());
    std::stable_sort(index_.begin(), index_.end(),
                     [this](const Item &a, const Item &b) { return CompareItems(a, b) < 0; });
    auto rec = std::make_unique<FileIdRecord>();
    for (const Item &item : index_) {
        if (swap_.Read(item.slot, *rec)) print(*rec, item.size);
        else failed(std::strerror(errno));
    }
    // Clearing lets the sorter take a new folder; slots restart at 0 and overwrite the swap file.
    index_.clear();
    arena_.clear();
}

}  // namespace zv::wdir
