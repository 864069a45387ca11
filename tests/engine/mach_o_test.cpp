// Mach-O universal binaries: the corpus file that carries an x86-64 and an
// arm64 program, small fat files built from the fat header layout with one
// field wrong, and the Java class files that share the magic number. Every
// case runs with and without metadata: the verdict must not change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/corpus.h"
#include "tests/support/fixture_builder.h"
#include "tests/support/scan_fixture.h"

using zv::test::Bytes;
using zv::test::CorpusFile;
using zv::test::ScanFixture;

namespace {

constexpr int32_t kFatBinary = 2732;
constexpr uint32_t kX86_64 = 0x01000007;
constexpr uint32_t kArm64 = 0x0100000C;

struct Slice {
    uint32_t entryCpu;   // the CPU type in the fat table
    uint32_t sliceCpu;   // the CPU type in the slice's own header
    uint32_t offset;
    uint32_t align;
};

// A fat header and table, then at each offset a little-endian 64-bit Mach-O
// header of 32 bytes; the file ends 32 bytes after the last slice.
std::string Fat(const std::vector<Slice> &slices, uint32_t count) {
    Bytes b;
    b.BE32(0xCAFEBABE).BE32(count);
    for (const Slice &s : slices) b.BE32(s.entryCpu).BE32(3).BE32(s.offset).BE32(32).BE32(s.align);
    for (const Slice &s : slices) b.PadTo(s.offset).LE32(0xFEEDFACF).LE32(s.sliceCpu).LE32(3).LE32(2).PadTo(s.offset + 32);
    return b.str();
}

void Check(const char *what, const std::string &bytes, bool accepted) {
    ASSERT_FALSE(bytes.empty()) << "no bytes: " << what;
    for (const uint32_t metadata : {uint32_t{ZV_META_COLLECT}, 0u}) {
        ScanFixture scan(bytes, metadata);
        EXPECT_EQ(scan.Propose(kFatBinary), accepted) << what;
        if (accepted) {
            EXPECT_EQ(scan.rec().nFormat, kFatBinary) << what;
            EXPECT_EQ(scan.rec().nAccuracy, 3) << what;
        }
    }
}

TEST(MachUniversal, EverySliceMustBeAMachOImageOfItsEntry) {
    const std::vector<Slice> two = {{kX86_64, kX86_64, 64, 4}, {kArm64, kArm64, 128, 6}};
    Check("two slices", Fat(two, 2), true);
    Check("the corpus universal program", CorpusFile("fetched/tika/testMacOS-x86_64-arm64"), true);
    Check("a slice of another CPU than its entry", Fat({{kX86_64, kArm64, 64, 4}}, 1), false);
    Check("a slice off its alignment", Fat({{kX86_64, kX86_64, 72, 4}}, 1), false);
    Check("a slice inside the table", Fat({{kX86_64, kX86_64, 16, 4}}, 1), false);
    Check("more entries than the file holds", Fat(two, 2).substr(0, 100), false);
    Check("a slice without a Mach-O header", Bytes().BE32(0xCAFEBABE).BE32(1).BE32(kX86_64).BE32(3).BE32(32)
                                                 .BE32(32).BE32(4).PadTo(64).str(), false);
    // Java class files hold minor and major version where the count stands.
    Check("a Java class file built here", Bytes().BE32(0xCAFEBABE).BE16(0).BE16(52).PadTo(200).str(), false);
    Check("a corpus Java class file", CorpusFile("made/exe/Hello.class"), false);
}

}  // namespace
