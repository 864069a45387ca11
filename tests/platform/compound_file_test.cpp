// The compound file reader: streams in the mini stream and in regular sectors
// of both sector sizes, names compared without case, and the damaged cases:
// sector shifts out of range, chains in a circle, tables beyond the end.
// Property sets: the value types, the dictionary and cut or lying counts.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/compound_file.h"
#include "platform/property_set.h"
#include "tests/support/compound_builder.h"

namespace cfb = zv::plat::cfb;
namespace props = zv::plat::props;
using zv::test::Bytes;
using zv::test::CompoundBuilder;
using zv::test::PropertySetBuilder;

namespace {

// Views the string's bytes as unsigned without copying; the string must outlive the span.
std::span<const uint8_t> Span(const std::string &s) { return {reinterpret_cast<const uint8_t *>(s.data()), s.size()}; }

std::string Text(const std::vector<uint8_t> &v) { return std::string(v.begin(), v.end()); }

// Cycles through 23 letters, so a misplaced sector shows up as shifted content rather than equal
// bytes. For example, index 23 wraps back to 'a'.
std::string Pattern(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + i % 23);
    return s;
}

// The parameter is a sector shift, so the sector size is 1 << shift.
class SectorSizes : public ::testing::TestWithParam<unsigned> {};

TEST_P(SectorSizes, ReadsSmallAndLargeStreamsByName) {
    CompoundBuilder builder(GetParam());
    // 4096 equals one whole sector at shift 12, which tests a stream that ends exactly on a sector
    // boundary.
    const std::string small = Pattern(100), large = Pattern(9000), edge = Pattern(4096);
    builder.Stream("Small", small).Stream("Large", large).Stream("Edge", edge).Stream("Empty", "").Storage("Box");
    const std::string bytes = builder.Build();
    cfb::MemorySource source(Span(bytes));
    cfb::Problem problem;
    auto file = cfb::CompoundFile::Open(source, &problem);
    ASSERT_TRUE(file) << cfb::ProblemText(problem);
    EXPECT_EQ(file->SectorSize(), 1u << GetParam());
    // Entry 0 is the root. It has five children: four streams plus the storage "Box".
    EXPECT_EQ(file->Children(0).size(), 5u);
    // The lookup names differ in case from the stored names ("small" against "Small", "LARGE"
    // against "Large"), so only case-insensitive matching finds them.
    for (const auto &[name, content] : {std::pair{u"small", small}, {u"LARGE", large}, {u"Edge", edge}, {u"Empty", std::string()}}) {
        const auto index = file->FindChild(0, name);
        ASSERT_TRUE(index);
        // The limit of 1 << 20 bytes is larger than any stream here, so each stream is read whole.
        const auto stream = file->ReadStream(file->Entries()[*index], 1 << 20);
        ASSERT_TRUE(stream);
        EXPECT_EQ(Text(*stream), content);
    }
    // A limit cuts the stream.
    const auto cut = file->ReadStream(file->Entries()[*file->FindChild(0, u"Large")], 10);
    ASSERT_TRUE(cut);
    EXPECT_EQ(Text(*cut), large.substr(0, 10));
    EXPECT_FALSE(file->FindChild(0, u"Missing"));
}

// Shifts 9 and 12 give 512-byte and 4096-byte sectors.
INSTANTIATE_TEST_SUITE_P(Shifts, SectorSizes, ::testing::Values(9u, 12u));

TEST(CompoundFile, RefusesSectorShiftsOutOfRange) {
    const std::string good = CompoundBuilder().Stream("A", "x").Build();
    struct Case {
        std::size_t offset;
        uint16_t value;
    };
    // Each case overwrites one 16-bit little-endian value in the header of an otherwise valid
    // file. Every case must be refused with BadSectorSize.
    for (const Case c : {Case{30, 7}, Case{30, 10}, Case{30, 16}, Case{30, 0}, Case{30, 0xFFFF}, Case{32, 5}, Case{32, 9}}) {
        const std::string bad = Bytes().Text(good).PutLE16At(c.offset, c.value).str();
        cfb::MemorySource source(Span(bad));
        cfb::Problem problem;
        EXPECT_FALSE(cfb::CompoundFile::Open(source, &problem)) << c.offset << "=" << c.value;
        EXPECT_EQ(problem, cfb::Problem::BadSectorSize);
    }
}

TEST(CompoundFile, RefusesWhatIsNoCompoundFile) {
    // Three inputs, none of them a valid compound file: an empty buffer, eight bytes alone, and a
    // buffer padded to 2048 bytes. Each must give NotCompoundFile rather than Truncated.
    for (const std::string &bytes : {std::string(), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8),
                                     Bytes().Text("PK\3\4").PadTo(2048).str()}) {
        cfb::MemorySource source(Span(bytes));
        cfb::Problem problem;
        EXPECT_FALSE(cfb::CompoundFile::Open(source, &problem));
        EXPECT_EQ(problem, cfb::Problem::NotCompoundFile);
    }
}

TEST(CompoundFile, ChainsInACircleAreFoundAndNotFollowed) {
    CompoundBuilder builder;
    builder.Stream("Small", Pattern(300)).Stream("Large", Pattern(5000));
    const std::string good = builder.Build();
    const uint32_t dir = builder.DirectorySector();

    // The directory's sector points back at itself.
    {
        // The directory sector's FAT entry is set to the sector's own number, a one-sector loop.
        // Opening itself must fail, because the directory is read during Open.
        const std::string bad = Bytes().Text(good).PutLE32At(builder.FatEntryOffset(dir), dir).str();
        cfb::MemorySource source(Span(bad));
        cfb::Problem problem;
        EXPECT_FALSE(cfb::CompoundFile::Open(source, &problem));
        EXPECT_EQ(problem, cfb::Problem::Cyclic);
    }
    // A large stream's fifth sector points back at its first.
    {
        cfb::MemorySource probe(Span(good));
        auto file = cfb::CompoundFile::Open(probe);
        ASSERT_TRUE(file);
        const cfb::DirEntry large = file->Entries()[*file->FindChild(0, u"Large")];
        // Open still succeeds here because the directory chain is intact. The loop is only met
        // when the large stream is read, so the problem must come from ReadStream.
        const std::string bad = Bytes().Text(good).PutLE32At(builder.FatEntryOffset(large.start + 4), large.start).str();
        cfb::MemorySource source(Span(bad));
        auto damaged = cfb::CompoundFile::Open(source);
        ASSERT_TRUE(damaged);
        cfb::Problem problem;
        EXPECT_FALSE(damaged->ReadStream(large, 1 << 20, &problem));
        EXPECT_EQ(problem, cfb::Problem::Cyclic);
    }
    // A mini stream chain: the second mini sector leads back to the first.
    {
        // The test locates sector n at byte (n + 1) * 512; for example, sector 2 starts at 1536.
        // The entry 4 bytes in belongs to the second mini sector, and writing 0 there sends it
        // back to the first.
        const uint64_t miniFat = (static_cast<uint64_t>(builder.MiniFatSector()) + 1) * 512;
        const std::string bad = Bytes().Text(good).PutLE32At(miniFat + 4, 0).str();
        cfb::MemorySource source(Span(bad));
        auto damaged = cfb::CompoundFile::Open(source);
        ASSERT_TRUE(damaged);
        cfb::Problem problem;
        EXPECT_FALSE(damaged->ReadStream(damaged->Entries()[*damaged->FindChild(0, u"Small")], 1 << 20, &problem));
        EXPECT_EQ(problem, cfb::Problem::Cyclic);
    }
    // A DIFAT sector that names itself as the next one (in a file with
    // sectors enough for more FAT sectors than one DIFAT sector lists).
    {
        CompoundBuilder big;
        big.Stream("Big", Pattern(200000));
        // The comma operator runs Build before reading DirectorySector and keeps only
        // DirectorySector's result, the same order used at the top of this test.
        const uint32_t dir = (big.Build(), big.DirectorySector());
        Bytes bad = Bytes().Text(big.Build());
        bad.PutLE32At(44, 1000);  // claims more FAT sectors than the header lists
        bad.PutLE32At(68, dir).PutLE32At(72, 1);
        // The last four bytes of that 512-byte sector, at offset 508, receive the sector's own
        // number.
        bad.PutLE32At((dir + 1) * 512 + 508, dir);
        cfb::MemorySource source(Span(bad.str()));
        cfb::Problem problem;
        EXPECT_FALSE(cfb::CompoundFile::Open(source, &problem));
        EXPECT_EQ(problem, cfb::Problem::Cyclic);
    }
}

TEST(CompoundFile, SiblingTreeLoopsAreSkipped) {
    CompoundBuilder builder;
    builder.Stream("A", "1").Stream("B", "2");
    // B's right sibling points back at A.
    const std::string bad = Bytes().Text(builder.Build()).PutLE32At(builder.EntryOffset(2) + 72, 1).str();
    cfb::MemorySource source(Span(bad));
    auto file = cfb::CompoundFile::Open(source);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Children(0), (std::vector<uint32_t>{1, 2}));
}

TEST(CompoundFile, ACutFileKeepsWhatItHas) {
    CompoundBuilder builder;
    builder.Stream("Large", Pattern(5000));
    const std::string whole = builder.Build();
    // Cut inside the large stream: the directory is there, the stream is not.
    const std::string cut = whole.substr(0, whole.size() - 1000);
    cfb::MemorySource source(Span(cut));
    auto file = cfb::CompoundFile::Open(source);
    ASSERT_TRUE(file);
    cfb::Problem problem;
    // Entry 1 is the only stream the builder added.
    EXPECT_FALSE(file->ReadStream(file->Entries()[1], 1 << 20, &problem));
    EXPECT_EQ(problem, cfb::Problem::Truncated);
    // Cut before the directory: nothing to read.
    const std::string header = whole.substr(0, 1024);
    cfb::MemorySource early(Span(header));
    EXPECT_FALSE(cfb::CompoundFile::Open(early, &problem));
    EXPECT_EQ(problem, cfb::Problem::Truncated);
}

TEST(CompoundFile, ReadsARealDocument) {
    // VARNIX_CORPUS_DIR comes from the build. If the file cannot be read, the string stays empty
    // and the test is skipped instead of failing.
    std::ifstream in(std::string(VARNIX_CORPUS_DIR) + "/made/libreoffice/writer.doc", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.empty()) GTEST_SKIP() << "corpus file missing";
    cfb::MemorySource source(Span(bytes));
    auto file = cfb::CompoundFile::Open(source);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->FindChild(0, u"WordDocument"));
    // The stream name begins with the control character U+0005, and the lookup must match it
    // exactly.
    const auto summary = file->FindChild(0, u"\u0005SummaryInformation");
    ASSERT_TRUE(summary);
    // The read limit is 64 KiB.
    const auto stream = file->ReadStream(file->Entries()[*summary], 1 << 16);
    ASSERT_TRUE(stream);
    const auto sections = props::ReadPropertySet(*stream);
    ASSERT_EQ(sections.size(), 1u);
    ASSERT_NE(sections[0].Find(2), nullptr);
    EXPECT_EQ(sections[0].Find(2)->text, "Corpus Sample Document");
}

TEST(PropertySet, ReadsEveryValueTypeAndTheDictionary) {
    // Builds one section with a dictionary that names properties 2 and 3, and one property of each
    // value type.
    const std::string stream = PropertySetBuilder(props::kUserDefinedProperties)
                                   .Names({{2, "Client"}, {3, "Count"}})
                                   .Text(2, "ACME")
                                   .Int32(3, -5)
                                   .Int16(4, 7)
                                   .Bool(5, true)
                                   .FileTime(6, 123456789)
                                   .WideText(7, u"\u00e9t\u00e9")
                                   .str();
    const auto sections = props::ReadPropertySet(Span(stream));
    ASSERT_EQ(sections.size(), 1u);
    const props::Section &s = sections[0];
    EXPECT_EQ(s.formatId, props::kUserDefinedProperties);
    // None of the builder calls above sets a code page, so 1252 is the value the section carries
    // by default.
    EXPECT_EQ(s.codePage, 1252);
    EXPECT_EQ(s.NameOf(2), "Client");
    EXPECT_EQ(s.NameOf(3), "Count");
    EXPECT_EQ(s.Find(2)->text, "ACME");
    EXPECT_EQ(s.Find(3)->integer, -5);
    EXPECT_EQ(s.Find(4)->integer, 7);
    EXPECT_EQ(s.Find(5)->kind, props::ValueKind::Boolean);
    EXPECT_EQ(s.Find(6)->fileTime, 123456789u);
    EXPECT_EQ(s.Find(7)->text, "\u00e9t\u00e9");
    // The UTF-16 value comes back as UTF-8 text, marked wide.
    EXPECT_TRUE(s.Find(7)->wide);
}

TEST(PropertySet, CountsAndLengthsThatLieAreCut) {
    std::string stream = PropertySetBuilder(props::kSummaryInformation).Text(2, "Title").str();
    // A text length far beyond the stream, then a property count beyond it.
    Bytes lying = Bytes().Text(stream);
    lying.PutLE32At(48 + 8 + 8 * 2 + 8 + 4, 0x7FFFFFFF);
    // Despite the huge length, the five characters must still be returned.
    EXPECT_EQ(props::ReadPropertySet(lying.span()).at(0).Find(2)->text, "Title");
    lying.PutLE32At(48 + 4, 0x10000000);
    // A property count of 0x10000000 must be capped; at most 4096 properties are kept.
    EXPECT_LE(props::ReadPropertySet(lying.span()).at(0).properties.size(), 4096u);
    // Cut anywhere: never a read outside.
    for (std::size_t n = 0; n < stream.size(); ++n) props::ReadPropertySet(Span(stream.substr(0, n)));
    // Two bytes followed by 100 bytes of 0x7F must give no sections at all.
    EXPECT_TRUE(props::ReadPropertySet(Span(std::string("\xFE\xFF", 2) + std::string(100, '\x7F'))).empty());
}

}  // namespace
