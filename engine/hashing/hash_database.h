// Hash database files: the binary ".zvh" database that the converter writes,
// the "HASH" MD5 list, and the built-in list of known files. This library
// stands alone (no engine, no crypto library) so that the converter links
// the same reading and writing code as the engine.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zv::hashdb {

inline constexpr std::string_view kBinaryMagic = "Varnix Hash Database File";
inline constexpr std::string_view kMd5ListMagic = "HASH\r\n";
inline constexpr std::string_view kBuiltInTitle = "Morvane Hash Database";

// A database that claims more entries than this counts as empty.
inline constexpr uint32_t kMaxEntries = 10'000'000;

// Format numbers the converter and MD5 lists report for a match.
inline constexpr int32_t kFormatGoodMatch = 1368;  // "Legal Hash Database(s) Match (Good)"
inline constexpr int32_t kFormatBadMatch = 1369;   // "Legal Hash Database(s) Match (Bad)"

// Hash-presence bits of an entry (and of the header, for the whole input).
inline constexpr uint32_t kHasCrc32 = 1;
inline constexpr uint32_t kHasMd5 = 2;
inline constexpr uint32_t kHasSha1 = 4;

inline constexpr std::size_t kRecordSize = 136;
inline constexpr std::size_t kMd5ListEntrySize = 18;

enum class HashDbKind { None = 0, Binary = 1, Md5List = 2, BuiltIn = 3 };

// One entry, exactly as it lies in a binary database (little-endian
// integers, digests in their standard byte order, CRC-32 most significant
// byte first).
struct HashDbEntry {
    int32_t nFormat;
    uint32_t dwPresence;
    uint8_t abSHA1[20];
    uint8_t abMD5[16];
    uint8_t abCRC32[4];
    char szExt[16];
    uint32_t dwSize;
    uint32_t dwPlatforms;
    char szProduct[32];
    char szType[32];  // application type, or a comment
};
static_assert(sizeof(HashDbEntry) == kRecordSize);
static_assert(offsetof(HashDbEntry, abSHA1) == 8);
static_assert(offsetof(HashDbEntry, abMD5) == 28);
static_assert(offsetof(HashDbEntry, abCRC32) == 44);
static_assert(offsetof(HashDbEntry, szExt) == 48);
static_assert(offsetof(HashDbEntry, dwSize) == 64);
static_assert(offsetof(HashDbEntry, dwPlatforms) == 68);
static_assert(offsetof(HashDbEntry, szProduct) == 72);
static_assert(offsetof(HashDbEntry, szType) == 104);

// The header of a binary database.
struct HashDbHeader {
    char szMagic[40];     // kBinaryMagic, zero-filled
    char szDate[8];       // "MM/DD/YY" of the last header write, UTC, no terminator
    uint8_t abVersion[4]; // 0, 0, 7, 2
    uint32_t dwCount;
    char szTitle[64];
    uint32_t dwPresence;  // presence bits the converter's input supplies
    uint8_t abReserved[12];
};
static_assert(sizeof(HashDbHeader) == kRecordSize);
static_assert(offsetof(HashDbHeader, szDate) == 40);
static_assert(offsetof(HashDbHeader, abVersion) == 48);
static_assert(offsetof(HashDbHeader, dwCount) == 52);
static_assert(offsetof(HashDbHeader, szTitle) == 56);
static_assert(offsetof(HashDbHeader, dwPresence) == 120);

// Byte image of a record in the file and back. Decoding reads only the 136
// bytes given and always leaves the texts terminated.
using RecordBytes = std::array<uint8_t, kRecordSize>;
RecordBytes EncodeEntry(const HashDbEntry &entry);
HashDbEntry DecodeEntry(std::span<const uint8_t, kRecordSize> bytes);
RecordBytes EncodeHeader(const HashDbHeader &header);
HashDbHeader DecodeHeader(std::span<const uint8_t, kRecordSize> bytes);

// An MD5 list entry as the engine sees it: MD5 only, good unless either
// classification byte is set.
HashDbEntry DecodeMd5ListEntry(std::span<const uint8_t, kMd5ListEntrySize> bytes);

// The kind of a database from its first bytes (the first line, compared as
// a zero-terminated text). The extension plays no part.
HashDbKind KindOf(std::span<const uint8_t> firstBytes);

// What a file under examination offers for a look-up.
struct Probe {
    std::array<uint8_t, 20> sha1{};
    std::array<uint8_t, 16> md5{};
    std::array<uint8_t, 4> crc32{};  // most significant byte first
    uint64_t size = 0;
};

// Look-up order of a file against an entry: only the digests the entry
// holds, then the size when the entry knows it. <0 the file sorts before the
// entry, 0 equal (a match), >0 after. An entry that holds no digest never
// matches.
int CompareProbe(const Probe &probe, const HashDbEntry &entry);

// Sort order of entries in a binary database: more presence bits first, then
// SHA-1, MD5, CRC-32 and size ascending. A database holds no two entries
// that compare equal.
int CompareEntries(const HashDbEntry &a, const HashDbEntry &b);
inline bool EntryLess(const HashDbEntry &a, const HashDbEntry &b) { return CompareEntries(a, b) < 0; }

// The four entries compiled into the engine.
std::span<const HashDbEntry> BuiltInEntries();

// Result of reading entry i.
enum class ReadStatus { Ok, OutOfRange, ShortRead };
inline constexpr int kShortReadCode = 27;

// What identifies a file's content as it stood when looked at: the same
// device, inode, size, modification and change times mean the same,
// unchanged file (any write sets the change time).
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    bool operator==(const FileStamp &) const = default;
};

// The stamp of the file a path names now (following links); nullopt when
// it cannot be had.
std::optional<FileStamp> StampOfPath(const std::string &path);

// One opened database, read by index with absolute positions and never
// loaded whole. Move-only; closes its file.
class HashDatabase {
public:
    // Opens a file and runs the kind test. nullopt when the file cannot be
    // opened, is not a regular file, or is of no kind. The count of a
    // database above kMaxEntries is taken as 0.
    static std::optional<HashDatabase> Open(const std::string &path);
    static HashDatabase BuiltIn();

    HashDatabase(HashDatabase &&other) noexcept;
    HashDatabase &operator=(HashDatabase &&other) noexcept;
    HashDatabase(const HashDatabase &) = delete;
    HashDatabase &operator=(const HashDatabase &) = delete;
    ~HashDatabase();

    HashDbKind kind() const { return kind_; }
    uint32_t count() const { return count_; }
    const std::string &title() const { return title_; }

    // The stamp of the opened file, taken when it was opened.
    const FileStamp &stamp() const { return stamp_; }

    ReadStatus ReadEntry(uint32_t index, HashDbEntry &entry) const;

    // Bytes of one record in the file (136 or 18); 0 for the built-in list.
    std::size_t recordSize() const;
    // Reads the records first .. first + n - 1 in one go into dest (room
    // for n records) and returns how many whole records it got: fewer at
    // the end of the file or of the count, or after a read error.
    uint32_t ReadRecords(uint32_t first, uint32_t n, uint8_t *dest) const;
    // The entry of one record's bytes as ReadEntry gives it (bytes holds
    // recordSize() bytes).
    HashDbEntry DecodeRecord(const uint8_t *bytes) const;

private:
    HashDatabase() = default;
    int fd_ = -1;
    HashDbKind kind_ = HashDbKind::None;
    uint32_t count_ = 0;
    std::string title_;
    FileStamp stamp_;
};

// Writing a binary database, as the converter does: the header (count 0)
// before the first entry, again after every kHeaderInterval entries, and at
// the end. Entries must come in sort order; the writer refuses one that does
// not sort after its predecessor.
inline constexpr uint32_t kHeaderInterval = 1000;

// "MM/DD/YY" of a moment, in UTC.
std::array<char, 8> HeaderDate(std::time_t when);

// The header record for a count, title (cut to 63 bytes) and presence bits.
HashDbHeader MakeHeader(uint32_t count, std::string_view title, uint32_t presence, std::time_t when);

// Writes the header in place at offset 0 / entry i at 136 + 136 * i.
// false on a write error (errno tells).
bool WriteHeader(int fd, const HashDbHeader &header);
bool WriteEntry(int fd, uint32_t index, const HashDbEntry &entry);

class HashDbWriter {
public:
    enum class Status { Ok, OutOfOrder, Full, IoError };

    // Creates (or truncates) the file and writes the first header.
    static std::optional<HashDbWriter> Create(const std::string &path, std::string_view title,
                                              uint32_t presence, std::string *error = nullptr);
    HashDbWriter(HashDbWriter &&other) noexcept;
    HashDbWriter &operator=(HashDbWriter &&) = delete;
    HashDbWriter(const HashDbWriter &) = delete;
    ~HashDbWriter();

    Status Append(const HashDbEntry &entry);
    // Writes the final header and closes the file. false on a write error.
    bool Finish();
    uint32_t count() const { return count_; }

private:
    HashDbWriter() = default;
    bool Header();
    int fd_ = -1;
    std::string title_;
    uint32_t presence_ = 0;
    uint32_t count_ = 0;
    HashDbEntry last_{};
};

// Text helpers for entries: copy a text into a fixed field, cut to fit and
// terminated; read one back up to its terminator.
template <std::size_t N>
void SetText(char (&field)[N], std::string_view text) {
    const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    for (std::size_t i = 0; i < N; ++i) field[i] = i < n ? text[i] : '\0';
}
template <std::size_t N>
std::string_view GetText(const char (&field)[N]) {
    std::size_t n = 0;
    while (n < N && field[n] != '\0') ++n;
    return {field, n};
}

}  // namespace zv::hashdb
