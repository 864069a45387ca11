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
#include <vector>

#include <gtest/gtest.h>

#include "engine/hashing/digests.h"
#include "engine/hashing/hash_database.h"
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

}  // namespace
