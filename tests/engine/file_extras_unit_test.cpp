// The pieces behind streams and folder totals that the exports cannot
// reach: the memory-image limit of attribute values and a stop request
// that is already set when the walk begins.
#include <sys/stat.h>
#include <sys/xattr.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "engine/io/xattr.h"
#include "engine/pipeline/scan_work.h"
#include "engine/pipeline/stages.h"
#include "engine/pipeline/stop_flag.h"
#include "tests/support/temp_dir.h"

using zv::test::TempDir;

namespace {

// The stored value is 300 bytes long, so the limits below sit on either side of it: a limit equal
// to or above 300 reads the value, and a limit below it is refused.
TEST(AttributeValue, ReadWholeUpToTheLimitAndRefusedAbove) {
    TempDir dir;
    const std::string file = dir.Write("f", "x");
    const std::string value(300, 'v');
    // A file system that rejects user attributes skips the test rather than failing it, since
    // nothing below could be checked there.
    if (::setxattr(file.c_str(), "user.v", value.data(), value.size(), 0) != 0)
        GTEST_SKIP() << "the file system of " << dir.path() << " keeps no user extended attributes (errno " << errno
                     << ")";

    // Each case pairs a limit with the expected error: 300 and 4096 read in full, while 299 and 0
    // give E2BIG.
    const struct {
        std::size_t limit;
        int error;
    } cases[] = {{300, 0}, {4096, 0}, {299, E2BIG}, {0, E2BIG}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.limit);
        const zv::io::AttributeValue got = zv::io::ReadAttributeValue(file, "user.v", c.limit);
        EXPECT_EQ(got.error, c.error);
        EXPECT_EQ(got.size, value.size()) << "the size is known even when the value is refused";
        // A refused read still reports the size but leaves the bytes empty.
        EXPECT_EQ(std::string(got.bytes.begin(), got.bytes.end()), c.error == 0 ? value : "");
    }
    const zv::io::AttributeValue missing = zv::io::ReadAttributeValue(file, "user.none", 4096);
    EXPECT_EQ(missing.error, ENODATA);

    // A bare name gets the "user." prefix when the file has that attribute; a name already
    // carrying the prefix passes through unchanged.
    EXPECT_EQ(zv::io::ResolveAttributeName(file, "v"), "user.v");
    EXPECT_EQ(zv::io::ResolveAttributeName(file, "user.v"), "user.v");
    // An attribute the file lacks, or an empty name, resolves to nothing.
    EXPECT_EQ(zv::io::ResolveAttributeName(file, "w"), std::nullopt);
    EXPECT_EQ(zv::io::ResolveAttributeName(file, ""), std::nullopt);
}

TEST(FolderTotalsWalk, AStopRequestLeavesZeroTotalsInPlace) {
    TempDir dir;
    dir.Write("a", "aaaa");
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
    FileIdRecord rec{};
    // The size starts at 4096 so the test can show that the stopped walk overwrites it with 0
    // rather than leaving it alone.
    rec.dwFileSize = 4096;
    zv::engine::ScanWork work(rec);
    work.path = dir.path().string();

    // The stop is requested before the walk starts. The totals are still written, with their kinds
    // set and zero values.
    zv::engine::RequestStop();
    zv::engine::FolderTotals(work);
    // The request is cleared at once so that the second walk, and any later test, runs without it.
    zv::engine::ClearStop();
    EXPECT_EQ(rec.NumberFields[0].nKind, 38);
    EXPECT_EQ(rec.NumberFields[0].nValue, 0);
    EXPECT_EQ(rec.NumberFields[1].nKind, 39);
    EXPECT_EQ(rec.NumberFields[1].nValue, 0);
    EXPECT_EQ(rec.dwFileSize, 0u);

    // Without a stop, the walk counts the single file "a" and the single folder "sub", and sums
    // the 4 bytes of "a".
    zv::engine::FolderTotals(work);
    EXPECT_EQ(rec.NumberFields[0].nValue, 1);
    EXPECT_EQ(rec.NumberFields[1].nValue, 1);
    EXPECT_EQ(rec.dwFileSize, 4u);
}

}  // namespace
