// Hash database files: layout, kind test, bad headers and entries, the
// look-up and sort orders, and the writer the converter uses. Links only the
// stand-alone database library.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hashing/hash_database.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace zv::hashdb;

// All digest bytes are fixed filler except the first SHA-1 byte, so tests choose the sort order
// through sha1First, presence and size alone. By default all three digests are present.
HashDbEntry Entry(uint8_t sha1First, uint32_t presence = kHasSha1 | kHasMd5 | kHasCrc32, uint32_t size = 0) {
    HashDbEntry e{};
    e.nFormat = kFormatGoodMatch;
    e.dwPresence = presence;
    std::memset(e.abSHA1, 0x11, sizeof e.abSHA1);
    e.abSHA1[0] = sha1First;
    std::memset(e.abMD5, 0x22, sizeof e.abMD5);
    std::memset(e.abCRC32, 0x33, sizeof e.abCRC32);
    e.dwSize = size;
    SetText(e.szExt, "DLL");
    SetText(e.szProduct, "Product");
    SetText(e.szType, "Type");
    return e;
}

// All three digests are copied whatever the entry's presence bits say. The size is passed
// separately so a test can probe with a size that differs from the entry's.
Probe ProbeOf(const HashDbEntry &e, uint64_t size) {
    Probe p;
    std::copy(std::begin(e.abSHA1), std::end(e.abSHA1), p.sha1.begin());
    std::copy(std::begin(e.abMD5), std::end(e.abMD5), p.md5.begin());
    std::copy(std::begin(e.abCRC32), std::end(e.abCRC32), p.crc32.begin());
    p.size = size;
    return p;
}

std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Entries are appended in the order given, so callers must pass them already sorted, because
// Append refuses anything out of order. EXPECT is used here because ASSERT cannot return from a
// function that returns a value.
std::string WriteDatabase(const zv::test::TempDir &dir, const std::string &name, const std::vector<HashDbEntry> &entries,
                          std::string_view title = "Test set") {
    const std::string path = dir / name;
    auto writer = HashDbWriter::Create(path, title, kHasSha1 | kHasMd5 | kHasCrc32);
    EXPECT_TRUE(writer);
    for (const auto &e : entries) EXPECT_EQ(writer->Append(e), HashDbWriter::Status::Ok);
    EXPECT_TRUE(writer->Finish());
    return path;
}

// Writes v little-endian at byte offset at. For example, 1000 becomes e8 03 00 00. It is used to
// patch the binary count at 52 and the MD5-list count at 16.
void PutU32(std::string &bytes, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
}

TEST(HashDatabase, WrittenLayoutAndRoundTrip) {
    zv::test::TempDir dir;
    const HashDbEntry a = Entry(0x10, 7, 1234), b = Entry(0x20, 7, 99);
    const std::string path = WriteDatabase(dir, "set.zvh", {a, b}, "My title");
    const std::string bytes = ReadAll(path);
    // The header takes one record and each of the two entries takes one more.
    ASSERT_EQ(bytes.size(), 3 * kRecordSize);
    // The magic is zero-padded to fill the first 40 bytes.
    EXPECT_EQ(bytes.substr(0, 40), std::string(kBinaryMagic) + std::string(40 - kBinaryMagic.size(), '\0'));
    // "MM/DD/YY", then 0, 0, 7, 2, the count and the title.
    EXPECT_TRUE(bytes[42] == '/' && bytes[45] == '/') << bytes.substr(40, 8);
    EXPECT_EQ(bytes.substr(48, 4), std::string("\0\0\x07\x02", 4));
    // The entry count, 2, is stored little-endian at offset 52.
    EXPECT_EQ(bytes.substr(52, 4), std::string("\x02\0\0\0", 4));
    EXPECT_EQ(bytes.substr(56, 9), std::string("My title\0", 9));
    // The presence mask given to Create, here 7, is stored at offset 120.
    EXPECT_EQ(bytes.substr(120, 4), std::string("\x07\0\0\0", 4));
    // Entry 0 at 136: format 1368 little-endian, presence, SHA-1, size at 64.
    EXPECT_EQ(bytes.substr(136, 4), std::string("\x58\x05\0\0", 4));
    // The SHA-1 starts 8 bytes into the entry, after the four-byte format and the four-byte
    // presence.
    EXPECT_EQ(static_cast<uint8_t>(bytes[136 + 8]), 0x10);
    // The size 1234 is 0x04d2, stored little-endian.
    EXPECT_EQ(bytes.substr(136 + 64, 4), std::string("\xd2\x04\0\0", 4));

    auto db = HashDatabase::Open(path);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->kind(), HashDbKind::Binary);
    EXPECT_EQ(db->count(), 2u);
    EXPECT_EQ(db->title(), "My title");
    HashDbEntry got{};
    ASSERT_EQ(db->ReadEntry(1, got), ReadStatus::Ok);
    // The whole struct is compared byte for byte, so the round trip must keep the text fields and
    // padding as well.
    EXPECT_EQ(std::memcmp(&got, &b, sizeof got), 0);
    EXPECT_EQ(db->ReadEntry(2, got), ReadStatus::OutOfRange);
    // Time 0 formats as the epoch date.
    EXPECT_EQ(HeaderDate(0), (std::array<char, 8>{'0', '1', '/', '0', '1', '/', '7', '0'}));
}

TEST(HashDatabase, KindComesFromContentAlone) {
    zv::test::TempDir dir;
    const std::string magicZeros = std::string(kBinaryMagic) + std::string(111, '\0');
    struct Case {
        const char *name;
        std::string bytes;
        bool opens;
        HashDbKind kind;
    };
    // The file name never decides the kind. An MD5 list named ".zvh" and a binary file named
    // ".hash" both open by their content. A magic followed by a newline, "HASH" without the CR, an
    // empty file and plain text are all refused.
    const Case cases[] = {
        {"md5list-named.zvh", std::string("HASH\r\n") + std::string(1200, '\0'), true, HashDbKind::Md5List},
        {"binary.hash", magicZeros, true, HashDbKind::Binary},
        {"magic-then-newline.zvh", std::string(kBinaryMagic) + "\n" + std::string(110, '\0'), false, HashDbKind::None},
        {"hash-lf-only.hash", std::string("HASH\n") + std::string(1200, '\0'), false, HashDbKind::None},
        {"empty.zvh", "", false, HashDbKind::None},
        {"text.zvh", "just some text\n", false, HashDbKind::None},
    };
    for (const auto &c : cases) {
        auto db = HashDatabase::Open(dir.Write(c.name, c.bytes));
        EXPECT_EQ(db.has_value(), c.opens) << c.name;
        if (db) {
            EXPECT_EQ(db->kind(), c.kind) << c.name;
        }
    }
    // Neither a folder nor a FIFO is read (a FIFO would block).
    EXPECT_FALSE(HashDatabase::Open(dir.path().string()));
    const std::string fifo = dir / "pipe.zvh";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(HashDatabase::Open(fifo));
    // A missing file is refused like the folder and the FIFO.
    EXPECT_FALSE(HashDatabase::Open(dir / "missing.zvh"));
}

TEST(HashDatabase, BadCountsAndShortEntries) {
    zv::test::TempDir dir;
    const std::string good = ReadAll(WriteDatabase(dir, "good.zvh", {Entry(1), Entry(2), Entry(3)}));

    // The header now claims 1000 entries while the file holds 3. An index below the claimed count
    // but past the data gives ShortRead, not OutOfRange.
    std::string claimsMore = good;
    PutU32(claimsMore, 52, 1000);
    auto db = HashDatabase::Open(dir.Write("claims-more.zvh", claimsMore));
    ASSERT_TRUE(db);
    HashDbEntry e{};
    EXPECT_EQ(db->ReadEntry(2, e), ReadStatus::Ok);
    EXPECT_EQ(db->ReadEntry(3, e), ReadStatus::ShortRead);
    EXPECT_EQ(db->ReadEntry(999, e), ReadStatus::ShortRead);

    // Dropping one byte cuts only the third entry, so the first two still read.
    const std::string truncated = good.substr(0, good.size() - 1);
    db = HashDatabase::Open(dir.Write("truncated.zvh", truncated));
    ASSERT_TRUE(db);
    EXPECT_EQ(db->ReadEntry(1, e), ReadStatus::Ok);
    EXPECT_EQ(db->ReadEntry(2, e), ReadStatus::ShortRead);

    // A count up to 10,000,000 is kept. One more, or the largest 32-bit value, reads as count 0,
    // yet the file still opens.
    for (const auto &[count, expected] : {std::pair{10'000'000u, 10'000'000u}, std::pair{10'000'001u, 0u},
                                          std::pair{0xFFFFFFFFu, 0u}}) {
        std::string bytes = good;
        PutU32(bytes, 52, count);
        db = HashDatabase::Open(dir.Write("count.zvh", bytes));
        ASSERT_TRUE(db);
        EXPECT_EQ(db->count(), expected) << count;
    }

    // A header cut short: no count, no title, nothing read past the end.
    db = HashDatabase::Open(dir.Write("short-header.zvh", good.substr(0, 50)));
    ASSERT_TRUE(db);
    EXPECT_EQ(db->count(), 0u);
}

TEST(HashDatabase, Md5ListEntries) {
    zv::test::TempDir dir;
    // The MD5-list header is "HASH\r\n" padded to 1152 bytes, with the count at 16 and the title
    // at 1028. Each entry is then a 16-byte MD5 followed by two flag bytes.
    std::string bytes = std::string("HASH\r\n") + std::string(1146, '\0');
    PutU32(bytes, 16, 3);
    std::memcpy(bytes.data() + 1028, "MD5 list title", 14);
    const std::string md5(16, '\x42');
    bytes += md5 + std::string("\0\0", 2);   // good
    bytes += md5 + std::string("\0\x01", 2); // bad: either byte set
    bytes += md5.substr(0, 7);               // the third is cut short
    auto db = HashDatabase::Open(dir.Write("list.hash", bytes));
    ASSERT_TRUE(db);
    EXPECT_EQ(db->kind(), HashDbKind::Md5List);
    EXPECT_EQ(db->count(), 3u);
    EXPECT_EQ(db->title(), "MD5 list title");
    HashDbEntry e{};
    // An entry with both flag bytes zero becomes a good match that has only the MD5 present.
    ASSERT_EQ(db->ReadEntry(0, e), ReadStatus::Ok);
    EXPECT_EQ(e.nFormat, kFormatGoodMatch);
    EXPECT_EQ(e.dwPresence, kHasMd5);
    EXPECT_EQ(e.abMD5[15], 0x42);
    ASSERT_EQ(db->ReadEntry(1, e), ReadStatus::Ok);
    EXPECT_EQ(e.nFormat, kFormatBadMatch);
    EXPECT_EQ(db->ReadEntry(2, e), ReadStatus::ShortRead);
}

// CompareProbe returns the sign of probe minus entry. With equal digests, the larger probe size is
// positive.
TEST(HashDatabase, LookupOrder) {
    const HashDbEntry full = Entry(0x50, 7, 1000);
    EXPECT_EQ(CompareProbe(ProbeOf(full, 1000), full), 0);
    EXPECT_GT(CompareProbe(ProbeOf(full, 1001), full), 0);
    EXPECT_LT(CompareProbe(ProbeOf(full, 999), full), 0);
    // Size 0 in the entry: any size matches.
    const HashDbEntry anySize = Entry(0x50, 7, 0);
    EXPECT_EQ(CompareProbe(ProbeOf(anySize, 123456789012ull), anySize), 0);
    // MD5 only: the file's SHA-1 plays no part.
    HashDbEntry md5Only = Entry(0x50, kHasMd5, 0);
    Probe p = ProbeOf(md5Only, 5);
    // Every SHA-1 byte of the probe is changed, yet it still matches, because the entry marks only
    // MD5 as present.
    p.sha1.fill(0xAB);
    EXPECT_EQ(CompareProbe(p, md5Only), 0);
    // 0x23 is above the 0x22 filler, so the probe now sorts after the entry.
    p.md5[15] = 0x23;
    EXPECT_GT(CompareProbe(p, md5Only), 0);
    // SHA-1 decides first, as unsigned bytes.
    EXPECT_LT(CompareProbe(ProbeOf(Entry(0x7F), 0), Entry(0x80)), 0);
    // An entry holding no digest never matches.
    const HashDbEntry none = Entry(0x50, 0, 0);
    // An entry with presence 0 does not match even a probe built from its own bytes.
    EXPECT_NE(CompareProbe(ProbeOf(none, 0), none), 0);
}

TEST(HashDatabase, SortOrderAndWriterRules) {
    // More presence bits first, then SHA-1, MD5, CRC-32, size.
    EXPECT_TRUE(EntryLess(Entry(0xFF, 7), Entry(0x00, kHasSha1 | kHasMd5)));
    // SHA-1 decides before size: 0x01 sorts ahead of 0x02 even though its size, 9, is larger than
    // 1.
    EXPECT_TRUE(EntryLess(Entry(0x01, 7, 9), Entry(0x02, 7, 1)));
    // With all digests equal, the size decides.
    EXPECT_TRUE(EntryLess(Entry(0x01, 7, 1), Entry(0x01, 7, 2)));
    // Identical entries compare as 0, so EntryLess is a strict order.
    EXPECT_EQ(CompareEntries(Entry(0x01, 7, 1), Entry(0x01, 7, 1)), 0);
    // The built-in list holds four entries, already in EntryLess order.
    const auto builtIn = BuiltInEntries();
    ASSERT_EQ(builtIn.size(), 4u);
    for (std::size_t i = 1; i < builtIn.size(); ++i) EXPECT_TRUE(EntryLess(builtIn[i - 1], builtIn[i]));
    EXPECT_EQ(builtIn[3].nFormat, 214);
    EXPECT_EQ(builtIn[3].dwSize, 12288u);
    EXPECT_EQ(builtIn[0].abCRC32[0], 0x4b);

    zv::test::TempDir dir;
    const std::string path = dir / "w.zvh";
    auto writer = HashDbWriter::Create(path, std::string(100, 'T'), 2);
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->Append(Entry(5)), HashDbWriter::Status::Ok);
    // Append needs strictly increasing entries. Both the duplicate and the smaller entry are
    // refused and not written, which is why the count later comes to 1 + 999.
    EXPECT_EQ(writer->Append(Entry(5)), HashDbWriter::Status::OutOfOrder);  // a duplicate
    EXPECT_EQ(writer->Append(Entry(4)), HashDbWriter::Status::OutOfOrder);
    // The header follows every thousand entries, before the end.
    for (uint32_t i = 1; i < 1000; ++i) {
        // These entries share the SHA-1 of the first Entry(5), whose size is 0. Since size is the
        // last sort key, sizes 1 to 999 follow it in order.
        HashDbEntry e = Entry(5);
        e.dwSize = i;
        ASSERT_EQ(writer->Append(e), HashDbWriter::Status::Ok);
    }
    // The writer is still open here. It rewrote the header on reaching 1000 entries, so a reader
    // already sees that count.
    auto reading = HashDatabase::Open(path);
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->count(), 1000u);
    EXPECT_EQ(reading->title(), std::string(63, 'T'));
    // A first SHA-1 byte of 6 sorts after every Entry(5), so this entry is accepted after the
    // 1000.
    HashDbEntry late = Entry(6);
    EXPECT_EQ(writer->Append(late), HashDbWriter::Status::Ok);
    ASSERT_TRUE(writer->Finish());
    reading = HashDatabase::Open(path);
    ASSERT_TRUE(reading);
    // Finish writes the final count, now including the late entry.
    EXPECT_EQ(reading->count(), 1001u);
}

}  // namespace
