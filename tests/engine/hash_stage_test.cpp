// The hash matching stage through the engine: database files of the install
// folder, written by the project's own writer, looked up for real files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hashing/digests.h"
#include "engine/hashing/hash_database.h"
#include "engine/hashing/hash_lookup.h"
#include "engine/hashing/hash_stage.h"
#include "engine/pipeline/identify.h"
#include "engine/pipeline/scan_work.h"
#include "engine/pipeline/settings.h"
#include "engine/pipeline/stages.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace zv::hashdb;
using zv::test::TempDir;

std::string RandomBytes(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    std::mt19937 gen(seed);
    for (auto &c : s) c = static_cast<char>(gen());
    return s;
}

// The entry that lists a file with all three digests.
HashDbEntry EntryFor(std::string_view content, int32_t format = kFormatBadMatch, uint32_t presence = 7) {
    const auto v = zv::hashing::Digest({reinterpret_cast<const uint8_t *>(content.data()), content.size()},
                                       zv::hashing::kSha1 | zv::hashing::kMd5 | zv::hashing::kCrc32);
    HashDbEntry e{};
    e.nFormat = format;
    e.dwPresence = presence;
    if (presence & kHasSha1) std::copy(v.sha1.begin(), v.sha1.end(), e.abSHA1);
    if (presence & kHasMd5) std::copy(v.md5.begin(), v.md5.end(), e.abMD5);
    if (presence & kHasCrc32) std::copy(v.crc32.begin(), v.crc32.end(), e.abCRC32);
    e.dwSize = static_cast<uint32_t>(content.size());
    e.dwPlatforms = 36;
    SetText(e.szExt, "EXE");
    SetText(e.szProduct, "Some Product");
    SetText(e.szType, "Malware");
    return e;
}

// A database of `others` random entries plus the given ones, sorted.
std::string WriteDb(const TempDir &dir, const std::string &name, std::vector<HashDbEntry> entries,
                    std::string_view title, std::size_t others = 0) {
    std::mt19937 gen(static_cast<unsigned>(name.size() * 131 + others));
    for (std::size_t i = 0; i < others; ++i) {
        HashDbEntry e{};
        e.nFormat = kFormatGoodMatch;
        e.dwPresence = 7;
        for (auto &b : e.abSHA1) b = static_cast<uint8_t>(gen());
        entries.push_back(e);
    }
    std::sort(entries.begin(), entries.end(), EntryLess);
    const std::string path = dir / name;
    auto writer = HashDbWriter::Create(path, title, 7);
    EXPECT_TRUE(writer);
    for (const auto &e : entries) EXPECT_EQ(writer->Append(e), HashDbWriter::Status::Ok);
    EXPECT_TRUE(writer->Finish());
    return path;
}

// The install folder of these tests holds the databases; the list is built
// anew for each.
class HashStage : public ::testing::Test {
protected:
    void SetUp() override {
        files_ = std::make_unique<TempDir>();
        install_ = std::make_unique<TempDir>();
    }
    void TearDown() override {
        zv::engine::SetSettleTime(std::chrono::seconds(2));
        zv::engine::SetFolders(files_->path().string());
        zv::engine::RebuildHashList();
    }
    void UseInstallFolder() {
        zv::engine::SetFolders(install_->path().string());
        zv::engine::RebuildHashList();
    }
    std::unique_ptr<FileIdRecord> Identify(const std::string &path, uint32_t stages, uint32_t metadata = ZV_META_COLLECT,
                                           uint32_t hashCodes = 0) {
        auto rec = std::make_unique<FileIdRecord>();
        path.copy(rec->szFile, sizeof rec->szFile - 1);
        rec->dwStages = stages;
        rec->dwMetadata = metadata;
        rec->dwHashCodes = hashCodes;
        rec->dwSummaryLength = 255;
        EXPECT_EQ(zv::engine::Identify(rec.get(), nullptr, nullptr), ZV_OK);
        return rec;
    }
    std::unique_ptr<TempDir> files_, install_;
};

std::string Text(const FileIdRecord &rec, int slot) { return rec.TextFields[slot].szText; }

TEST_F(HashStage, LegalDatabaseIdentifiesFirstWithTextsAndMarks) {
    const std::string content = RandomBytes(5000, 1);
    const std::string file = files_->Write("sample.exe", content);
    WriteDb(*install_, "known.zvh", {EntryFor(content)}, "Known Bad Files", 2000);
    UseInstallFolder();

    const auto rec = Identify(file, ZV_STAGE_ST0, ZV_META_COLLECT, ZV_HASH_SHA256);
    EXPECT_EQ(rec->nFormat, kFormatBadMatch);
    EXPECT_EQ(rec->nAccuracy, 3);
    EXPECT_EQ(rec->TextFields[0].nKind, 10);
    EXPECT_EQ(Text(*rec, 0), "Known Bad Files");
    EXPECT_EQ(rec->TextFields[1].nKind, 4);
    EXPECT_EQ(Text(*rec, 1), "Some Product");
    EXPECT_EQ(rec->TextFields[2].nKind, 13);
    EXPECT_EQ(Text(*rec, 2), "Malware");
    // Hidden marks: the stage (4) and the entry's index, kinds left 0.
    EXPECT_EQ(rec->NumberFields[22].nKind, 0);
    EXPECT_EQ(rec->NumberFields[22].nValue, 4);
    EXPECT_EQ(rec->NumberFields[23].nKind, 0);
    auto db = HashDatabase::Open(*install_ / "known.zvh");
    ASSERT_TRUE(db);
    HashDbEntry at{};
    ASSERT_EQ(db->ReadEntry(static_cast<uint32_t>(rec->NumberFields[23].nValue), at), ReadStatus::Ok);
    EXPECT_EQ(std::memcmp(at.abSHA1, rec->abSHA1, 20), 0);
    // The look-up digests stay in the record; the asked-for SHA-256 is
    // computed even though the content stages never ran.
    EXPECT_NE(rec->abSHA256[0] | rec->abSHA256[1] | rec->abSHA256[2], 0);

    // With metadata off: identified at accuracy 3, no texts.
    const auto quiet = Identify(file, ZV_STAGE_ST0, 0);
    EXPECT_EQ(quiet->nFormat, kFormatBadMatch);
    EXPECT_EQ(quiet->nAccuracy, 3);
    EXPECT_EQ(Text(*quiet, 0), "");

    // A file that is not listed stays unidentified.
    const auto absent = Identify(files_->Write("other.bin", RandomBytes(5000, 2)), ZV_STAGE_ST0);
    EXPECT_EQ(absent->nFormat, 0);
}

TEST_F(HashStage, PartialPresenceAndMd5Lists) {
    const std::string a = RandomBytes(300, 3), b = RandomBytes(301, 4);
    HashDbEntry md5Only = EntryFor(a, kFormatGoodMatch, kHasMd5);
    md5Only.dwSize = 0;  // any size
    WriteDb(*install_, "md5only.zvh", {md5Only}, "MD5 only");
    // An MD5 list whose second entry is classified bad.
    const auto bMd5 = zv::hashing::Digest({reinterpret_cast<const uint8_t *>(b.data()), b.size()}, zv::hashing::kMd5);
    std::string list = std::string("HASH\r\n") + std::string(1146, '\0');
    list[16] = 2;
    std::memcpy(list.data() + 1028, "Listed", 6);
    std::string low(16, '\0');
    list += low + std::string("\0\0", 2);
    list += std::string(bMd5.md5.begin(), bMd5.md5.end()) + std::string("\x01\0", 2);
    install_->Write("zlist.hash", list);
    UseInstallFolder();

    const auto ra = Identify(files_->Write("a.bin", a), ZV_STAGE_ST0);
    EXPECT_EQ(ra->nFormat, kFormatGoodMatch);
    EXPECT_EQ(Text(*ra, 0), "MD5 only");
    const auto rb = Identify(files_->Write("b.bin", b), ZV_STAGE_ST0);
    EXPECT_EQ(rb->nFormat, kFormatBadMatch);
    EXPECT_EQ(Text(*rb, 0), "Listed");
    EXPECT_EQ(Text(*rb, 1), "");  // an MD5 list names no product
}

TEST_F(HashStage, FolderListRules) {
    for (int i = 0; i < 51; ++i) install_->Write("db" + std::to_string(100 + i) + ".zvh", "x");
    install_->Write("ZVEngine.ZVH", "x");
    install_->Write(".hidden.zvh", "x");
    install_->Write("Alpha.HASH", "x");
    install_->Write("notes.txt", "x");
    std::filesystem::create_directory(*install_ / "folder.zvh");
    const auto names = zv::engine::ListHashDatabases(install_->path().string() + "/");
    ASSERT_EQ(names.size(), 50u);
    // The ".zvh" names fill the list first, in name order; the 51st is left out.
    EXPECT_EQ(names.front(), "db100.zvh");
    EXPECT_EQ(names.back(), "db149.zvh");
    EXPECT_EQ(std::count(names.begin(), names.end(), "db150.zvh"), 0);

    TempDir few;
    for (const char *n : {"b.zvh", "C.hash", "a.ZVH", "zvengine.zvh"}) few.Write(n, "x");
    EXPECT_EQ(zv::engine::ListHashDatabases(few.path().string() + "/"),
              (std::vector<std::string>{"a.ZVH", "b.zvh", "C.hash"}));
}

TEST_F(HashStage, FirstDatabaseInNameOrderWinsAndBadFilesAreSkipped) {
    const std::string content = RandomBytes(7000, 5);
    const HashDbEntry entry = EntryFor(content);
    // Bad databases that sort first; each would hold the file if it were sound.
    const std::string sound = [&] {
        TempDir scratch;
        const std::string p = WriteDb(scratch, "s.zvh", {entry}, "Scratch", 100);
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    install_->Write("a1.zvh", "not a database at all");
    std::string tooMany = sound;
    std::memcpy(tooMany.data() + 52, "\x81\x96\x98\x00", 4);  // 10,000,001
    install_->Write("a2.zvh", tooMany);
    std::string claimsMore = sound;
    std::memcpy(claimsMore.data() + 52, "\x00\x00\x01\x00", 4);  // 65,536
    install_->Write("a3.zvh", claimsMore);
    install_->Write("a4.zvh", sound.substr(0, sound.size() - 60));
    ASSERT_EQ(::mkfifo((*install_ / "a5.zvh").c_str(), 0600), 0);
    WriteDb(*install_, "B.zvh", {entry}, "Second", 10);
    WriteDb(*install_, "c.zvh", {entry}, "Third", 10);
    UseInstallFolder();

    const auto rec = Identify(files_->Write("f.bin", content), ZV_STAGE_ST0);
    EXPECT_EQ(rec->nFormat, kFormatBadMatch);
    // a3 and a4 may still find the file when their search path avoids the
    // missing entries; whichever database answered, it is the first that can.
    const std::string source = Text(*rec, 0);
    EXPECT_TRUE(source == "Scratch" || source == "Second") << source;
    // With the sound copies gone only "B.zvh" can answer.
    ::unlink((*install_ / "a3.zvh").c_str());
    ::unlink((*install_ / "a4.zvh").c_str());
    UseInstallFolder();
    EXPECT_EQ(Text(*Identify(files_->Write("g.bin", content), ZV_STAGE_ST0), 0), "Second");
}

TEST_F(HashStage, BuiltInListShortCut) {
    const std::string content = RandomBytes(4000, 6);
    const std::string file = files_->Write("h.bin", content);
    WriteDb(*install_, "k.zvh", {EntryFor(content)}, "Files");
    UseInstallFolder();
    // ST0 and ST5: the files were searched by ST0, ST5 only the built-in
    // list. Found by ST0 here.
    EXPECT_EQ(Identify(file, ZV_STAGE_ST0 | ZV_STAGE_ST5)->nFormat, kFormatBadMatch);
    // ST5 alone searches the built-in list, then the files.
    EXPECT_EQ(Identify(file, ZV_STAGE_ST5)->nFormat, kFormatBadMatch);

    // ST5 alone computes the digests to search the database files.
    const auto looked = Identify(files_->Write("i.bin", RandomBytes(4000, 16)), ZV_STAGE_ST5);
    EXPECT_EQ(looked->nFormat, 0);
    EXPECT_NE(looked->abSHA1[0] | looked->abSHA1[1] | looked->abSHA1[2], 0);

    // Only the built-in list to search (ST0 with ST5, or no database files
    // at all): a size that no built-in entry has stops before any digest is
    // computed.
    TempDir none;
    zv::engine::SetFolders(none.path().string());
    zv::engine::RebuildHashList();
    for (const uint32_t stages : {ZV_STAGE_ST0 | ZV_STAGE_ST5, uint32_t{ZV_STAGE_ST5}}) {
        const auto rec = Identify(file, stages);
        EXPECT_EQ(rec->nFormat, 0) << stages;
        EXPECT_EQ(rec->abSHA1[0] | rec->abSHA1[1] | rec->abMD5[0] | rec->abCRC32[0], 0) << stages;
    }
}

TEST_F(HashStage, SecondaryMatchOnlyAddsTheSecondaryId) {
    const std::string content = RandomBytes(900, 7);
    const std::string file = files_->Write("s.bin", content);
    WriteDb(*install_, "k.zvh", {EntryFor(content, kFormatGoodMatch)}, "Known", 50);
    UseInstallFolder();

    auto rec = std::make_unique<FileIdRecord>();
    rec->dwStages = ZV_STAGE_ST7;
    rec->dwMetadata = ZV_META_COLLECT;
    rec->nFormat = 4;
    rec->nAccuracy = 2;
    rec->NumberFields[0] = {3, 8};
    zv::engine::ScanWork work(*rec);
    work.reader.path = file;
    ASSERT_EQ(zv::io::zvOpenFile(work.reader, *rec), 0);
    work.fileSize = work.reader.fileSize;
    work.identified = true;
    EXPECT_TRUE(zv::engine::HashStage(work, zv::engine::HashPass::LegalSecondary));
    EXPECT_EQ(rec->nFormat, 4);
    EXPECT_EQ(rec->nAccuracy, 2);
    EXPECT_EQ(rec->NumberFields[1].nKind, 48);
    EXPECT_EQ(rec->NumberFields[1].nValue, kFormatGoodMatch);
    EXPECT_EQ(Text(*rec, 0), "Known");
    EXPECT_EQ(work.hashPlatforms, 36u);
    EXPECT_EQ(work.hashExtension, "EXE");
    // Asked again, the same value is not added twice in a row.
    EXPECT_TRUE(zv::engine::HashStage(work, zv::engine::HashPass::LegalSecondary));
    EXPECT_EQ(rec->NumberFields[2].nKind, 0);
}

// The built-in list, searched by ST5 alone. No file can be made to have
// the digests it lists, so the record carries them as the look-up left them
// earlier in the identification (their done-marks set) and the file only
// has the listed size.
TEST_F(HashStage, BuiltInListMatchesWithItsTitleAndTexts) {
    const HashDbEntry &listed = BuiltInEntries()[0];
    const std::string file = files_->Write("mask.msk", std::string(listed.dwSize, '\0'));
    auto rec = std::make_unique<FileIdRecord>();
    rec->dwStages = ZV_STAGE_ST5;
    rec->dwMetadata = ZV_META_COLLECT;
    std::copy(std::begin(listed.abSHA1), std::end(listed.abSHA1), rec->abSHA1);
    std::copy(std::begin(listed.abMD5), std::end(listed.abMD5), rec->abMD5);
    std::copy(std::begin(listed.abCRC32), std::end(listed.abCRC32), rec->abCRC32);
    zv::engine::ScanWork work(*rec);
    work.reader.path = file;
    ASSERT_EQ(zv::io::zvOpenFile(work.reader, *rec), 0);
    work.fileSize = work.reader.fileSize;
    work.digestsDone = ZV_HASH_SHA1 | ZV_HASH_MD5 | ZV_HASH_CRC32;
    ASSERT_TRUE(zv::engine::HashStage(work, zv::engine::HashPass::Primary));
    EXPECT_EQ(rec->nFormat, 1420);
    EXPECT_EQ(rec->nAccuracy, 3);
    EXPECT_EQ(Text(*rec, 0), "Morvane Hash Database");
    EXPECT_EQ(Text(*rec, 1), "Corel Draw");
    EXPECT_EQ(Text(*rec, 2), "Graphics");
    EXPECT_EQ(work.hashExtension, "MSK");
    EXPECT_EQ(work.hashPlatforms, 36u);
    zv::io::zvCloseFile(work.reader);
}

// A database that claims 10,000,000 entries but is a sparse file: only the
// entries the binary search visits exist. Finding the file shows that about
// log2(n) entries are read and nothing is loaded whole.
TEST_F(HashStage, TenMillionEntriesAreSearchedByIndex) {
    const std::string content = RandomBytes(2000, 8);
    const HashDbEntry target = EntryFor(content);
    const auto real = zv::hashing::Digest({reinterpret_cast<const uint8_t *>(content.data()), content.size()},
                                          zv::hashing::kSha1);
    ASSERT_NE(real.sha1[0], 0x00);
    ASSERT_NE(real.sha1[0], 0xFF);

    constexpr uint32_t kCount = kMaxEntries;
    constexpr uint32_t kTarget = 7'654'321;
    const std::string path = *install_ / "big.zvh";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kRecordSize) * (kCount + 1)), 0);
    ASSERT_TRUE(WriteHeader(fd, MakeHeader(kCount, "Big", 7, 0)));
    HashDbEntry below = target, above = target;
    std::memset(below.abSHA1, 0x00, sizeof below.abSHA1);
    std::memset(above.abSHA1, 0xFF, sizeof above.abSHA1);
    ASSERT_TRUE(WriteEntry(fd, 0, below));
    uint32_t lo = 0, hi = kCount, written = 1;
    while (hi - lo >= 2) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (mid == kTarget) break;
        ASSERT_TRUE(WriteEntry(fd, mid, mid < kTarget ? below : above));
        ++written;
        (mid < kTarget ? lo : hi) = mid;
    }
    ASSERT_TRUE(WriteEntry(fd, kTarget, target));
    ::close(fd);
    EXPECT_LT(written, 30u);
    UseInstallFolder();

    const auto rec = Identify(files_->Write("big-member.bin", content), ZV_STAGE_ST0);
    EXPECT_EQ(rec->nFormat, kFormatBadMatch);
    EXPECT_EQ(rec->NumberFields[23].nValue, static_cast<int32_t>(kTarget));
    EXPECT_EQ(Identify(files_->Write("not-member.bin", RandomBytes(2000, 9)), ZV_STAGE_ST0)->nFormat, 0);
}

// Entries written as they come, sorted or not, under a header that may
// claim more entries than the file holds.
void WriteRaw(const std::string &path, const std::vector<HashDbEntry> &entries, uint32_t claimed) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(WriteHeader(fd, MakeHeader(claimed, "Raw", 7, 0)));
    for (uint32_t i = 0; i < entries.size(); ++i) ASSERT_TRUE(WriteEntry(fd, i, entries[i]));
    ::close(fd);
}

Probe ProbeOf(const HashDbEntry &e) {
    Probe p;
    std::copy(std::begin(e.abSHA1), std::end(e.abSHA1), p.sha1.begin());
    std::copy(std::begin(e.abMD5), std::end(e.abMD5), p.md5.begin());
    std::copy(std::begin(e.abCRC32), std::end(e.abCRC32), p.crc32.begin());
    p.size = e.dwSize;
    return p;
}

// A database kept open remembers the upper levels of the search and reads
// its last range at once; it must take the very steps of the plain search,
// so that a database that is unsorted, holds entries without digests or a
// format, or ends before its count answers exactly as before. Every entry
// and as many unlisted probes are looked up twice (the second time through
// the remembered keys), and once more from four threads at a time.
TEST(KeptDatabase, AnswersAsThePlainSearchStepForStep) {
    TempDir dir;
    std::mt19937 gen(11);
    auto random = [&](uint32_t presence) {
        HashDbEntry e{};
        e.nFormat = gen() % 2 ? kFormatGoodMatch : kFormatBadMatch;
        e.dwPresence = presence;
        for (auto &b : e.abSHA1) b = static_cast<uint8_t>(gen());
        for (auto &b : e.abMD5) b = static_cast<uint8_t>(gen());
        for (auto &b : e.abCRC32) b = static_cast<uint8_t>(gen());
        e.dwSize = gen() % 100000;
        SetText(e.szProduct, "P" + std::to_string(gen() % 1000));
        return e;
    };
    std::vector<HashDbEntry> sorted;
    for (int i = 0; i < 3000; ++i) sorted.push_back(random(i % 5 == 0 ? kHasMd5 | kHasSha1 : 7));
    std::sort(sorted.begin(), sorted.end(), EntryLess);
    std::vector<HashDbEntry> odd = sorted;
    for (std::size_t i = 1; i < odd.size(); i += 37) odd[i].dwPresence = 0;
    for (std::size_t i = 5; i < odd.size(); i += 41) odd[i].nFormat = 0;
    std::vector<HashDbEntry> shuffled = sorted;
    std::shuffle(shuffled.begin() + 1, shuffled.end(), gen);

    WriteRaw(dir / "sorted.zvh", sorted, 3000);
    WriteRaw(dir / "odd.zvh", odd, 3000);
    WriteRaw(dir / "shuffled.zvh", shuffled, 3000);
    WriteRaw(dir / "short.zvh", sorted, 65536);  // the file ends long before its count
    // An MD5 list of 5,000 entries in ascending order, every third one bad.
    std::vector<HashDbEntry> listed;
    std::string list = std::string("HASH\r\n") + std::string(1146, '\0');
    list[16] = static_cast<char>(5000 & 0xFF);
    list[17] = static_cast<char>(5000 >> 8);
    {
        std::vector<std::array<uint8_t, 16>> md5s(5000);
        for (auto &m : md5s)
            for (auto &b : m) b = static_cast<uint8_t>(gen());
        std::sort(md5s.begin(), md5s.end());
        for (std::size_t i = 0; i < md5s.size(); ++i) {
            list.append(reinterpret_cast<const char *>(md5s[i].data()), 16);
            list.append(i % 3 ? std::string("\0\0", 2) : std::string("\1\0", 2));
            HashDbEntry e{};
            std::copy(md5s[i].begin(), md5s[i].end(), e.abMD5);
            listed.push_back(e);
        }
    }
    dir.Write("list.hash", list);

    struct Case {
        const char *name;
        const std::vector<HashDbEntry> *entries;
        int minFound;  // over the two rounds (entries with two digests sort after all those with
                       // three and are not always found, by either search)
    };
    for (const Case &c : {Case{"sorted.zvh", &sorted, 4000}, Case{"odd.zvh", &odd, 3000},
                          Case{"shuffled.zvh", &shuffled, 2}, Case{"short.zvh", &sorted, 2},
                          Case{"list.hash", &listed, 10000}}) {
        SCOPED_TRACE(c.name);
        std::vector<Probe> probes;
        for (const HashDbEntry &e : *c.entries) {
            probes.push_back(ProbeOf(e));
            probes.push_back(ProbeOf(random(7)));
        }
        auto plain = HashDatabase::Open(dir / c.name);
        auto opened = HashDatabase::Open(dir / c.name);
        ASSERT_TRUE(plain && opened);
        const zv::engine::KeptDatabase kept(std::move(*opened), 16);
        EXPECT_GT(kept.memoBytes(), 0u);
        auto check = [&](std::size_t from, std::size_t step, int &found) {
            for (std::size_t i = from; i < probes.size(); i += step) {
                HashDbEntry a{}, b{};
                const auto x = zv::engine::SearchByIndex(*plain, probes[i], a);
                const auto y = kept.Search(probes[i], b);
                EXPECT_EQ(x, y) << i;
                if (x && y) {
                    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << i;
                    ++found;
                }
            }
        };
        int found = 0;
        for (int round = 0; round < 2; ++round) check(0, 1, found);
        EXPECT_GE(found, c.minFound);
        std::vector<std::thread> threads;
        std::vector<int> counts(4);
        for (std::size_t t = 0; t < 4; ++t) threads.emplace_back([&, t] { check(t, 4, counts[t]); });
        for (auto &t : threads) t.join();
    }
}

// A database file changed between two identify calls is looked up as it is
// now: replaced by another file, rewritten with another size, removed and
// written anew, and, with the default settling time, rewritten in place at
// once with the same size (where the file system's clock is coarse, the
// stamp alone could not tell; a file that fresh is never kept).
TEST_F(HashStage, ADatabaseChangedBetweenTwoCallsIsSeen) {
    const std::string content = RandomBytes(3000, 21);
    const std::string file = files_->Write("changing.bin", content);
    const std::string db = *install_ / "known.zvh";
    const auto good = EntryFor(content, kFormatGoodMatch), bad = EntryFor(content, kFormatBadMatch);
    WriteDb(*install_, "known.zvh", {bad}, "Set A", 500);
    UseInstallFolder();
    EXPECT_EQ(Identify(file, ZV_STAGE_ST0)->nFormat, kFormatBadMatch);
    WriteDb(*install_, "known.zvh", {good}, "Set B", 500);
    const auto again = Identify(file, ZV_STAGE_ST0);
    EXPECT_EQ(again->nFormat, kFormatGoodMatch);
    EXPECT_EQ(Text(*again, 0), "Set B");
    // A file this fresh is not kept: each look-up opens it.
    EXPECT_NE(zv::engine::AcquireDatabase(db), zv::engine::AcquireDatabase(db));

    // Kept at once from here on.
    zv::engine::SetSettleTime(std::chrono::milliseconds(0));
    const auto first = zv::engine::AcquireDatabase(db);
    EXPECT_EQ(zv::engine::AcquireDatabase(db), first);
    EXPECT_EQ(Identify(file, ZV_STAGE_ST0)->nFormat, kFormatGoodMatch);
    {
        TempDir scratch;
        ASSERT_EQ(::rename(WriteDb(scratch, "new.zvh", {bad}, "Set C", 200).c_str(), db.c_str()), 0);
    }
    EXPECT_NE(zv::engine::AcquireDatabase(db), first);
    EXPECT_EQ(Text(*Identify(file, ZV_STAGE_ST0), 0), "Set C");
    WriteDb(*install_, "known.zvh", {}, "Set D", 300);
    EXPECT_EQ(Identify(file, ZV_STAGE_ST0)->nFormat, 0);
    ASSERT_EQ(::unlink(db.c_str()), 0);
    EXPECT_EQ(Identify(file, ZV_STAGE_ST0)->nFormat, 0);
    WriteDb(*install_, "known.zvh", {good}, "Set E", 10);
    EXPECT_EQ(Text(*Identify(file, ZV_STAGE_ST0), 0), "Set E");
}

}  // namespace
