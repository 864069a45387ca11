/*
 * Reads and writes hash database files. Bytes and Writer give bounds-checked little-endian access
 * to fixed records, and the Encode/Decode functions use them to map a 136-byte header or entry
 * onto its struct. A binary file holds the header at offset 0 and entry i at 136 + 136 * i; an MD5
 * list holds 18-byte entries from offset 1152. HashDatabase::Open finds the kind from the first
 * line, then reads the count and title, and later reads entries by absolute position through
 * pread. HashDbWriter appends entries in CompareEntries order and rewrites the header as the count
 * grows. CompareProbe and CompareEntries share the same digest order, so a sorted binary database
 * can be binary-searched with a Probe.
 */
#include "engine/hashing/hash_database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <utility>

namespace zv::hashdb {
namespace {

// Bounds-checked little-endian reading and writing over a byte span: a read
// outside the span gives zeros, a write outside it is dropped.
class Bytes {
public:
    explicit Bytes(std::span<const uint8_t> data) : data_(data) {}
    uint32_t U32(std::size_t at) const {
        uint32_t v = 0;
        // Byte i lands at bit 8 * i: bytes 01 02 00 00 give 0x0201 = 513. A read past the span
        // yields zero bytes, so a short span gives a smaller value rather than an error.
        for (std::size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte(at + i)) << (8 * i);
        return v;
    }
    uint8_t Byte(std::size_t at) const { return at < data_.size() ? data_[at] : 0; }
    template <std::size_t N>
    void Copy(std::size_t at, uint8_t (&out)[N]) const {
        for (std::size_t i = 0; i < N; ++i) out[i] = Byte(at + i);
    }
    template <std::size_t N>
    void Text(std::size_t at, char (&out)[N]) const {
        for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<char>(Byte(at + i));
        // The last byte is forced to zero, so a decoded text field is terminated even when all N
        // stored bytes are non-zero.
        out[N - 1] = '\0';
    }

private:
    std::span<const uint8_t> data_;
};

class Writer {
public:
    explicit Writer(std::span<uint8_t> out) : out_(out) {}
    void U32(std::size_t at, uint32_t v) {
        for (std::size_t i = 0; i < 4; ++i) Byte(at + i, static_cast<uint8_t>(v >> (8 * i)));
    }
    void Byte(std::size_t at, uint8_t v) {
        // Bytes past the end of the span are silently dropped, which keeps an encoder from
        // overrunning its 136-byte record.
        if (at < out_.size()) out_[at] = v;
    }
    void Raw(std::size_t at, const void *src, std::size_t n) {
        const auto *p = static_cast<const uint8_t *>(src);
        for (std::size_t i = 0; i < n; ++i) Byte(at + i, p[i]);
    }

private:
    std::span<uint8_t> out_;
};

int CompareBytes(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    const std::size_t n = std::min(a.size(), b.size());
    // Only the common length is compared; callers pass arrays of equal size, so 0 means the
    // digests are equal.
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

template <class T>
int CompareNumbers(T a, T b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

constexpr uint8_t Hex(char c) {
    // Accepts only '0'-'9' and lowercase 'a'-'f'; any other character gives a meaningless nibble,
    // as nothing checks it.
    return static_cast<uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10);
}

template <std::size_t N>
constexpr std::array<uint8_t, N> FromHex(std::string_view hex) {
    std::array<uint8_t, N> out{};
    // The first character of each pair is the high nibble: "a0" gives 0xA0 = 160. hex must hold at
    // least 2 * N characters.
    for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<uint8_t>(Hex(hex[2 * i]) << 4 | Hex(hex[2 * i + 1]));
    return out;
}

HashDbEntry BuiltIn(int32_t format, std::string_view sha1, std::string_view md5, std::string_view crc,
                    std::string_view ext, uint32_t size, std::string_view product, std::string_view type) {
    HashDbEntry e{};
    e.nFormat = format;
    // All three digests are marked present, so these entries sort among those with the most
    // presence bits.
    e.dwPresence = kHasSha1 | kHasMd5 | kHasCrc32;
    const auto s = FromHex<20>(sha1);
    const auto m = FromHex<16>(md5);
    const auto c = FromHex<4>(crc);
    std::copy(s.begin(), s.end(), e.abSHA1);
    std::copy(m.begin(), m.end(), e.abMD5);
    std::copy(c.begin(), c.end(), e.abCRC32);
    SetText(e.szExt, ext);
    e.dwSize = size;
    e.dwPlatforms = 36;
    SetText(e.szProduct, product);
    SetText(e.szType, type);
    return e;
}

const std::array<HashDbEntry, 4> &BuiltInTable() {
    // A function-local static, built on the first call; C++ makes that first initialisation happen
    // once even with several threads.
    static const std::array<HashDbEntry, 4> table = {
        BuiltIn(1420, "3b82233f0b6ef0d74a5106b42cbc964a7b8c1560", "2ace7b17017f117f5c04c36be9634341",
                "4b3f60f5", "MSK", 274316, "Corel Draw", "Graphics"),
        BuiltIn(1420, "6256d39033be667fd71796778af52a3a7fc1f7e7", "f3a90a048cc74af982838e8d8afcfcb3",
                "ced2d7d0", "MSK", 162992, "Corel Draw", "Graphics"),
        BuiltIn(1420, "9767738fd33dfadd0d275a213f74742165c59a3a", "fec9ee4058ab8d05e9005a96d519e074",
                "5207a001", "MSK", 78300, "Corel Draw", "Graphics"),
        BuiltIn(214, "d1a728b2366e996a1cd51cf5aa1c71d5801f295f", "8ad8af897ad9b1c41229e8478fb8770b",
                "96fe0b10", "BIN", 12288, "MS Windows", "Operating System"),
    };
    return table;
}

// Reads exactly length bytes at offset (going on after short reads).
std::size_t ReadAt(int fd, uint8_t *dest, std::size_t length, uint64_t offset) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, dest + done, length - done, static_cast<off_t>(offset + done));
        // A signal interruption retries the same read; end of file (0) or any other error stops
        // and returns the bytes got so far, so callers compare the result to length.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool WriteAt(int fd, const uint8_t *src, std::size_t length, uint64_t offset) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pwrite(fd, src + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as a failure, so a device that accepts nothing cannot make
        // this loop spin.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

FileStamp StampOf(const struct stat &st) {
    FileStamp s;
    s.device = static_cast<uint64_t>(st.st_dev);
    s.inode = static_cast<uint64_t>(st.st_ino);
    s.size = static_cast<uint64_t>(st.st_size);
    // Seconds and nanoseconds are folded into one count of nanoseconds since the epoch, so two
    // stamps compare with plain equality.
    s.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    s.changedNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    return s;
}

// Only the three known presence bits count; other bits in dwPresence change neither sort nor
// look-up order.
int PresenceCount(uint32_t bits) { return std::popcount(bits & (kHasSha1 | kHasMd5 | kHasCrc32)); }

// Offsets of the MD5 list.
constexpr uint64_t kMd5ListCountAt = 16;
constexpr uint64_t kMd5ListTitleAt = 1028;
constexpr uint64_t kMd5ListEntriesAt = 1152;
// The binary count and title offsets equal the dwCount (52) and szTitle (56) offsets of
// HashDbHeader.
constexpr uint64_t kBinaryCountAt = 52;
constexpr uint64_t kBinaryTitleAt = 56;
constexpr std::size_t kTitleBytes = 64;

}  // namespace

RecordBytes EncodeEntry(const HashDbEntry &e) {
    RecordBytes out{};
    Writer w(out);
    w.U32(0, static_cast<uint32_t>(e.nFormat));
    w.U32(4, e.dwPresence);
    w.Raw(8, e.abSHA1, sizeof e.abSHA1);
    w.Raw(28, e.abMD5, sizeof e.abMD5);
    w.Raw(44, e.abCRC32, sizeof e.abCRC32);
    w.Raw(48, e.szExt, sizeof e.szExt);
    w.U32(64, e.dwSize);
    w.U32(68, e.dwPlatforms);
    w.Raw(72, e.szProduct, sizeof e.szProduct);
    w.Raw(104, e.szType, sizeof e.szType);
    return out;
}

// The span's fixed extent of 136 bytes lets Bytes never fall back to its zero reads here.
HashDbEntry DecodeEntry(std::span<const uint8_t, kRecordSize> bytes) {
    const Bytes b(bytes);
    HashDbEntry e{};
    e.nFormat = static_cast<int32_t>(b.U32(0));
    e.dwPresence = b.U32(4);
    b.Copy(8, e.abSHA1);
    b.Copy(28, e.abMD5);
    b.Copy(44, e.abCRC32);
    b.Text(48, e.szExt);
    e.dwSize = b.U32(64);
    e.dwPlatforms = b.U32(68);
    b.Text(72, e.szProduct);
    b.Text(104, e.szType);
    return e;
}

RecordBytes EncodeHeader(const HashDbHeader &h) {
    RecordBytes out{};
    Writer w(out);
    w.Raw(0, h.szMagic, sizeof h.szMagic);
    w.Raw(40, h.szDate, sizeof h.szDate);
    w.Raw(48, h.abVersion, sizeof h.abVersion);
    w.U32(52, h.dwCount);
    w.Raw(56, h.szTitle, sizeof h.szTitle);
    w.U32(120, h.dwPresence);
    w.Raw(124, h.abReserved, sizeof h.abReserved);
    return out;
}

HashDbHeader DecodeHeader(std::span<const uint8_t, kRecordSize> bytes) {
    const Bytes b(bytes);
    HashDbHeader h{};
    // The magic and date are copied raw without forcing a terminator: the date field has none, and
    // the magic is zero-filled by MakeHeader.
    for (std::size_t i = 0; i < sizeof h.szMagic; ++i) h.szMagic[i] = static_cast<char>(b.Byte(i));
    for (std::size_t i = 0; i < sizeof h.szDate; ++i) h.szDate[i] = static_cast<char>(b.Byte(40 + i));
    b.Copy(48, h.abVersion);
    h.dwCount = b.U32(52);
    b.Text(56, h.szTitle);
    h.dwPresence = b.U32(120);
    b.Copy(124, h.abReserved);
    return h;
}

HashDbEntry DecodeMd5ListEntry(std::span<const uint8_t, kMd5ListEntrySize> bytes) {
    const Bytes b(bytes);
    HashDbEntry e{};
    e.dwPresence = kHasMd5;
    b.Copy(0, e.abMD5);
    // Bytes 16 and 17 follow the 16 MD5 bytes; if either is non-zero, the entry reports a bad
    // match.
    e.nFormat = (b.Byte(16) != 0 || b.Byte(17) != 0) ? kFormatBadMatch : kFormatGoodMatch;
    return e;
}

HashDbKind KindOf(std::span<const uint8_t> firstBytes) {
    // The first line: at most 255 characters, up to and including the first
    // line feed, then read as a zero-terminated text.
    std::string line;
    // At most 255 bytes are taken even though Open passes 256. The loop stops after a line feed,
    // so "HASH\r\n" compares with its line end. The binary magic has no line feed; the zero fill
    // of the 40-byte magic field ends that line instead.
    for (std::size_t i = 0; i < firstBytes.size() && i < 255; ++i) {
        const char c = static_cast<char>(firstBytes[i]);
        if (c == '\0') break;
        line.push_back(c);
        if (c == '\n') break;
    }
    if (line == kMd5ListMagic) return HashDbKind::Md5List;
    if (line == kBinaryMagic) return HashDbKind::Binary;
    return HashDbKind::None;
}

int CompareProbe(const Probe &probe, const HashDbEntry &entry) {
    // An entry without any digest says nothing about a file: it never
    // matches, and since such entries sort last, the file sorts before it.
    if (PresenceCount(entry.dwPresence) == 0) return -1;
    if (entry.dwPresence & kHasSha1)
        if (const int c = CompareBytes(probe.sha1, entry.abSHA1)) return c;
    if (entry.dwPresence & kHasMd5)
        if (const int c = CompareBytes(probe.md5, entry.abMD5)) return c;
    if (entry.dwPresence & kHasCrc32)
        if (const int c = CompareBytes(probe.crc32, entry.abCRC32)) return c;
    // The size takes part only when the entry records one: an entry with size 0 matches any file
    // whose digests agree.
    if (entry.dwSize != 0) return CompareNumbers<uint64_t>(probe.size, entry.dwSize);
    return 0;
}

int CompareEntries(const HashDbEntry &a, const HashDbEntry &b) {
    // The arguments are swapped so that more bits sort first: a with 3 bits and b with 1 gives
    // CompareNumbers(1, 3) = -1, so a comes before b. Entries with no digest have 0 bits and sort
    // last, as CompareProbe assumes.
    if (const int c = CompareNumbers(PresenceCount(b.dwPresence), PresenceCount(a.dwPresence))) return c;
    if (const int c = CompareBytes(a.abSHA1, b.abSHA1)) return c;
    if (const int c = CompareBytes(a.abMD5, b.abMD5)) return c;
    if (const int c = CompareBytes(a.abCRC32, b.abCRC32)) return c;
    return CompareNumbers(a.dwSize, b.dwSize);
}

std::span<const HashDbEntry> BuiltInEntries() { return BuiltInTable(); }

// ---- reading ----------------------------------------------------------------

std::optional<FileStamp> StampOfPath(const std::string &path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return StampOf(st);
}

std::optional<HashDatabase> HashDatabase::Open(const std::string &path) {
    // Never block on a FIFO or read a device: only regular files are
    // databases.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    HashDatabase db;
    // The descriptor is handed to db at once, so every later nullopt return closes it through db's
    // destructor.
    db.fd_ = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    db.stamp_ = StampOf(st);

    std::array<uint8_t, 256> first{};
    // A file shorter than 256 bytes gives a shorter span, and the kind test sees only what was
    // read.
    const std::size_t got = ReadAt(fd, first.data(), first.size(), 0);
    db.kind_ = KindOf(std::span<const uint8_t>(first.data(), got));
    if (db.kind_ == HashDbKind::None) return std::nullopt;

    const bool binary = db.kind_ == HashDbKind::Binary;
    std::array<uint8_t, 4> count{};
    const std::size_t countRead = ReadAt(fd, count.data(), count.size(), binary ? kBinaryCountAt : kMd5ListCountAt);
    // Fewer than 4 bytes at the count offset means the file ends there, and the database counts as
    // empty.
    db.count_ = countRead == 4 ? Bytes(count).U32(0) : 0;
    if (db.count_ > kMaxEntries) db.count_ = 0;

    std::array<uint8_t, kTitleBytes> title{};
    const std::size_t titleRead = ReadAt(fd, title.data(), title.size(), binary ? kBinaryTitleAt : kMd5ListTitleAt);
    std::size_t n = 0;
    while (n < titleRead && title[n] != 0) ++n;
    db.title_.assign(reinterpret_cast<const char *>(title.data()), n);
    return db;
}

HashDatabase HashDatabase::BuiltIn() {
    HashDatabase db;
    db.kind_ = HashDbKind::BuiltIn;
    // count_ equals the table size, so ReadEntry's range check also bounds the table index.
    db.count_ = static_cast<uint32_t>(BuiltInTable().size());
    db.title_ = kBuiltInTitle;
    return db;
}

HashDatabase::HashDatabase(HashDatabase &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      kind_(other.kind_),
      count_(other.count_),
      title_(std::move(other.title_)),
      stamp_(other.stamp_) {}

HashDatabase &HashDatabase::operator=(HashDatabase &&other) noexcept {
    if (this != &other) {
        // The descriptor this object already holds is closed before it takes the other's, so no
        // descriptor is leaked or closed twice.
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        kind_ = other.kind_;
        count_ = other.count_;
        title_ = std::move(other.title_);
        stamp_ = other.stamp_;
    }
    return *this;
}

HashDatabase::~HashDatabase() {
    if (fd_ >= 0) ::close(fd_);
}

ReadStatus HashDatabase::ReadEntry(uint32_t index, HashDbEntry &entry) const {
    if (index >= count_) return ReadStatus::OutOfRange;
    switch (kind_) {
    case HashDbKind::BuiltIn:
        entry = BuiltInTable()[index];
        return ReadStatus::Ok;
    case HashDbKind::Binary:
    case HashDbKind::Md5List: {
        std::array<uint8_t, kRecordSize> bytes{};
        // One record is read through the same path as batch reads. Fewer than the record's bytes,
        // for example a file cut short, gives ShortRead.
        if (ReadRecords(index, 1, bytes.data()) != 1) return ReadStatus::ShortRead;
        entry = DecodeRecord(bytes.data());
        return ReadStatus::Ok;
    }
    case HashDbKind::None: break;
    }
    return ReadStatus::OutOfRange;
}

std::size_t HashDatabase::recordSize() const {
    switch (kind_) {
    case HashDbKind::Binary: return kRecordSize;
    case HashDbKind::Md5List: return kMd5ListEntrySize;
    case HashDbKind::BuiltIn:
    case HashDbKind::None: break;
    }
    return 0;
}

uint32_t HashDatabase::ReadRecords(uint32_t first, uint32_t n, uint8_t *dest) const {
    const std::size_t size = recordSize();
    if (size == 0 || first >= count_) return 0;
    // The count is clamped to the records that exist: count 10, first 8 and n 5 read 2 records.
    n = std::min(n, count_ - first);
    // Binary entries start after the 136-byte header: first 2 is at 136 + 272 = 408. MD5 list
    // entries start at 1152: first 2 is at 1152 + 36 = 1188.
    const uint64_t at = kind_ == HashDbKind::Binary ? kRecordSize + static_cast<uint64_t>(kRecordSize) * first
                                                     : kMd5ListEntriesAt + static_cast<uint64_t>(size) * first;
    // Dividing discards a partial record at the end: 300 bytes of 18-byte records count as 16.
    return static_cast<uint32_t>(ReadAt(fd_, dest, size * n, at) / size);
}

HashDbEntry HashDatabase::DecodeRecord(const uint8_t *bytes) const {
    if (kind_ == HashDbKind::Md5List)
        return DecodeMd5ListEntry(std::span<const uint8_t, kMd5ListEntrySize>(bytes, kMd5ListEntrySize));
    return DecodeEntry(std::span<const uint8_t, kRecordSize>(bytes, kRecordSize));
}

// ---- writing ----------------------------------------------------------------

std::array<char, 8> HeaderDate(std::time_t when) {
    struct tm utc {};
    ::gmtime_r(&when, &utc);
    char text[16];
    // Each field is reduced modulo 100, so the text is always two digits per field. Month 0-11
    // becomes 01-12, and the year keeps its last two digits; the 8 characters plus the terminator
    // fit in 16.
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", (utc.tm_mon + 1) % 100, utc.tm_mday % 100,
                  (utc.tm_year + 1900) % 100);
    std::array<char, 8> out{};
    // Only the 8 visible characters are copied; the header date has no terminator.
    std::memcpy(out.data(), text, out.size());
    return out;
}

HashDbHeader MakeHeader(uint32_t count, std::string_view title, uint32_t presence, std::time_t when) {
    HashDbHeader h{};
    SetText(h.szMagic, kBinaryMagic);
    const auto date = HeaderDate(when);
    std::memcpy(h.szDate, date.data(), date.size());
    h.abVersion[0] = 0;
    h.abVersion[1] = 0;
    h.abVersion[2] = 7;
    h.abVersion[3] = 2;
    h.dwCount = count;
    SetText(h.szTitle, title);
    h.dwPresence = presence;
    return h;
}

bool WriteHeader(int fd, const HashDbHeader &header) {
    const RecordBytes bytes = EncodeHeader(header);
    return WriteAt(fd, bytes.data(), bytes.size(), 0);
}

bool WriteEntry(int fd, uint32_t index, const HashDbEntry &entry) {
    const RecordBytes bytes = EncodeEntry(entry);
    return WriteAt(fd, bytes.data(), bytes.size(), kRecordSize + static_cast<uint64_t>(kRecordSize) * index);
}

std::optional<HashDbWriter> HashDbWriter::Create(const std::string &path, std::string_view title,
                                                 uint32_t presence, std::string *error) {
    // O_TRUNC discards any earlier content, so a failed conversion never leaves old entries behind
    // the new header.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
        return std::nullopt;
    }
    HashDbWriter w;
    w.fd_ = fd;
    w.title_ = title;
    w.presence_ = presence;
    // On failure w's destructor closes the new file; errno still holds the write error for the
    // message.
    if (!w.Header()) {
        if (error) *error = std::strerror(errno);
        return std::nullopt;
    }
    return w;
}

HashDbWriter::HashDbWriter(HashDbWriter &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      title_(std::move(other.title_)),
      presence_(other.presence_),
      count_(other.count_),
      last_(other.last_) {}

HashDbWriter::~HashDbWriter() {
    if (fd_ >= 0) ::close(fd_);
}

bool HashDbWriter::Header() {
    return WriteHeader(fd_, MakeHeader(count_, title_, presence_, std::time(nullptr)));
}

HashDbWriter::Status HashDbWriter::Append(const HashDbEntry &entry) {
    if (fd_ < 0) return Status::IoError;
    if (count_ >= kMaxEntries) return Status::Full;
    // A result of >= 0 rejects both a misplaced entry and a duplicate of the previous one, which
    // keeps the no-two-equal rule for binary databases.
    if (count_ > 0 && CompareEntries(last_, entry) >= 0) return Status::OutOfOrder;
    if (!WriteEntry(fd_, count_, entry)) return Status::IoError;
    // last_ and count_ change only after a successful write, so a failed Append can be retried
    // with the same entry.
    last_ = entry;
    ++count_;
    // After entry 1000 the header says 1000, so the count on disk trails the written entries by at
    // most 999 until Finish.
    if (count_ % kHeaderInterval == 0 && !Header()) return Status::IoError;
    return Status::Ok;
}

bool HashDbWriter::Finish() {
    if (fd_ < 0) return false;
    const bool ok = Header() && ::close(fd_) == 0;
    // fd_ is cleared whatever the outcome, so the destructor closes nothing and later Append calls
    // report IoError.
    fd_ = -1;
    return ok;
}

}  // namespace zv::hashdb
