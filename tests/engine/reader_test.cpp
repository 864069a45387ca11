// The guarded reader: bounds, the header cache, the image mode, and files
// that must never be read.
#include "engine/io/zvfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/temp_dir.h"

using namespace zv::io;

namespace {

// Exercises the guarded reader on temporary files and an in-memory image. A ZVFILE is opened with
// zvOpenFile or zvOpenImage, moved with zvSeek and read with zvRead, zvGETC and zvGETS. For
// zvSeek, origin 0 is the start, 1 the current position and 2 the end, with the offset counted
// back. Seeks that would leave a file fail and clamp the position, reads return only the bytes
// left, and zvGETC gives 0 at the end. Record gives each test a zero-initialised FileIdRecord.
FileIdRecord Record() {
    FileIdRecord rec{};
    return rec;
}

TEST(Reader, SeeksAndReadsStayInsideTheFile) {
    zv::test::TempDir dir;
    const std::string path = dir.Write("ten.bin", "0123456789");
    FileIdRecord rec = Record();
    ZVFILE f;
    f.path = path;
    ASSERT_EQ(zvOpenFile(f, rec), 0);
    EXPECT_EQ(f.fileSize, 10u);

    EXPECT_EQ(zvSeek(f, 0, 2, rec, 0), 0);       // origin 2, offset 0: the end
    EXPECT_EQ(zvTELL(f), 10u);
    EXPECT_EQ(zvEOF(f), 1);
    EXPECT_EQ(zvGETC(f), 0);                     // at the end
    EXPECT_NE(zvSeek(f, 11, 2, rec, 0), 0);      // before the start: position 0, failure
    EXPECT_EQ(zvTELL(f), 0u);
    // Moving past the end from the start also fails, and it leaves the position at the end.
    EXPECT_NE(zvSeek(f, 11, 0, rec, 0), 0);
    EXPECT_EQ(zvTELL(f), 10u);
    EXPECT_NE(zvSeek(f, UINT64_MAX, 1, rec, 0), 0);  // no wrap-around

    char buf[16] = {};
    EXPECT_EQ(zvSeek(f, 7, 0, rec, 0), 0);
    EXPECT_EQ(zvRead(buf, 1, sizeof buf, &f), 3u);   // only what is left
    EXPECT_EQ(std::string(buf, 3), "789");
    EXPECT_EQ(zvGETS(buf, 1, f), 0u);                // length 1 reads nothing
    // A null buffer or a zero element size reads nothing.
    EXPECT_EQ(zvRead(nullptr, 1, 4, &f), 0u);
    EXPECT_EQ(zvRead(buf, 0, 4, &f), 0u);
    EXPECT_EQ(zvRead(buf, SIZE_MAX, 2, &f), 0u);     // size * count overflows
    EXPECT_EQ(zvCloseFile(f), 0);
    EXPECT_EQ(zvGETC(f), 0);                         // nothing open
}

TEST(Reader, PositionsPastFourGiB) {
    // A sparse file of 5 GiB with a mark 8 bytes past 4 GiB. The record's
    // 32-bit size holds only the low bits; seeks go by the 64-bit size.
    zv::test::TempDir dir;
    const std::string path = dir / "large.bin";
    // 4 GiB + 8 lies beyond any 32-bit offset.
    const uint64_t size = uint64_t{5} << 30, mark = (uint64_t{4} << 30) + 8;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ASSERT_EQ(::pwrite(fd, "FAR", 3, static_cast<off_t>(mark)), 3);
    ::close(fd);
    FileIdRecord rec = Record();
    // 5 GiB cut to 32 bits is 1 GiB, so the open must find the true size itself.
    rec.dwFileSize = static_cast<uint32_t>(size);
    ZVFILE f;
    f.path = path;
    ASSERT_EQ(zvOpenFile(f, rec), 0);
    EXPECT_EQ(f.fileSize, size);
    char buf[3] = {};
    // From the end the offset is 1 GiB - 8, and from position 5 it is mark - 5.
    struct Case { uint64_t offset; int origin; } cases[] = {
        {mark, 0}, {size - mark, 2}, {mark - 5, 1},  // the last after a seek to 5
    };
    for (const auto &c : cases) {
        if (c.origin == 1) {
            ASSERT_EQ(zvSeek(f, 5, 0, rec, 0), 0);
        }
        ASSERT_EQ(zvSeek(f, c.offset, c.origin, rec, 3), 0) << c.origin;
        EXPECT_EQ(zvTELL(f), mark) << c.origin;
        ASSERT_EQ(zvRead(buf, 1, 3, &f), 3u);
        EXPECT_EQ(std::string(buf, 3), "FAR") << c.origin;
    }
    EXPECT_EQ(zvEOF(f), 0);
    // Size - 1 lies in the sparse hole, so zvGETC reads a zero byte and the end is then reached.
    EXPECT_EQ(zvSeek(f, 1, 2, rec, 0), 0);
    EXPECT_EQ(zvGETC(f), 0);
    EXPECT_EQ(zvEOF(f), 1);
    zvCloseFile(f);
}

TEST(Reader, ImageReadsStopAtTheImageLength) {
    const uint8_t image[] = {'a', 'b', 'c', 'd'};
    FileIdRecord rec = Record();
    ZVFILE f;
    zvOpenImage(f, image, 3);  // the caller says 3 bytes
    uint8_t buf[8] = {};
    EXPECT_EQ(zvRead(buf, 1, 8, &f), 3u);
    EXPECT_EQ(zvSeek(f, 100, 0, rec, 0), 0);   // allowed, but reads return nothing
    EXPECT_EQ(zvRead(buf, 1, 8, &f), 0u);
    EXPECT_EQ(zvGETC(f), 0);
    // Going 4 back from a length of 3 lands before the start, and the call returns 24, not 0.
    EXPECT_EQ(zvSeek(f, 4, 2, rec, 0), 24);
    // Position 2 holds the image's last byte, 'c'.
    EXPECT_EQ(zvSeek(f, 1, 2, rec, 0), 0);
    EXPECT_EQ(zvGETC(f), 'c');
    EXPECT_EQ(zvEOF(f), 1);
}

TEST(Reader, HeaderCacheServesTheFirstBlock) {
    zv::test::TempDir dir;
    const std::string path = dir.Write("f.bin", std::string(100, 'x'));
    FileIdRecord rec = Record();
    ZVFILE f;
    f.path = path;
    ASSERT_EQ(zvOpenFile(f, rec), 0);
    uint8_t cache[100];
    std::memset(cache, 'c', sizeof cache);  // differs from the file on purpose
    // The cache is a caller-owned pointer and length. Its 'c' bytes show which source each read
    // used.
    f.cache = cache;
    f.cacheLength = 50;
    char buf[60];
    EXPECT_EQ(zvRead(buf, 1, 50, &f), 50u);
    EXPECT_EQ(buf[49], 'c');
    EXPECT_EQ(zvRead(buf, 1, 10, &f), 10u);  // past the cache: from the file
    EXPECT_EQ(buf[0], 'x');
    zvCloseFile(f);
}

TEST(Reader, SpecialFilesAndMissingFilesAreNotOpened) {
    zv::test::TempDir dir;
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    FileIdRecord rec = Record();
    // The paths are a FIFO with no writer, a device and a nonexistent path.
    for (const std::string &path : {fifo, std::string("/dev/zero"), dir / "missing"}) {
        ZVFILE f;
        f.path = path;
        EXPECT_EQ(zvOpenFile(f, rec), 2) << path;  // returns at once, never blocks
        EXPECT_LT(f.fd, 0);
        EXPECT_NE(f.lastError, 0);
    }
}

TEST(Reader, AFileThatShrinksWhileReadGivesFewerBytes) {
    zv::test::TempDir dir;
    const std::string path = dir.Write("shrink.bin", std::string(200000, 'y'));
    FileIdRecord rec = Record();
    ZVFILE f;
    f.path = path;
    ASSERT_EQ(zvOpenFile(f, rec), 0);
    // The truncation comes after the open, so the reader still holds the 200000-byte size.
    ASSERT_EQ(::truncate(path.c_str(), 1000), 0);
    std::string buf(200000, '\0');
    EXPECT_EQ(zvRead(buf.data(), 1, buf.size(), &f), 1000u);
    // The seek is checked against the size seen at open. The byte there is gone, so zvGETC gives
    // 0.
    EXPECT_EQ(zvSeek(f, 150000, 0, rec, 0), 0);
    EXPECT_EQ(zvGETC(f), 0);
    zvCloseFile(f);
}

TEST(Reader, LastAccessTimeIsPutBackUnlessReadOnly) {
    zv::test::TempDir dir;
    const std::string path = dir.Write("a.bin", std::string(5000, 'z'));
    // An access time far in the past makes any update by the reads show.
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    // Both modes expect the access seconds and the change time to equal their values from before
    // the open.
    for (const bool readOnly : {false, true}) {
        FileIdRecord rec = Record();
        rec.dwAccess = readOnly ? ZV_ACCESS_READ_ONLY : 0;
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        ZVFILE f;
        f.path = path;
        ASSERT_EQ(zvOpenFile(f, rec), 0);
        char buf[5000];
        EXPECT_EQ(zvRead(buf, 1, sizeof buf, &f), sizeof buf);
        zvCloseFile(f);
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec);
        EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
        EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    }
}

}  // namespace
