// COFF objects, Java certification stores and time zone databases, code page
// tables and master boot records: the corpus files each names, and small
// files built from the documented layouts for the cases that decide the
// verdict (lookalikes with one field wrong). Every case runs with and without
// metadata: the verdict must not change.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/corpus.h"
#include "tests/support/fixture_builder.h"
#include "tests/support/scan_fixture.h"

using zv::test::Bytes;
using zv::test::CorpusFile;
using zv::test::ScanFixture;

namespace {

constexpr int32_t kCompilerObject = 126;
constexpr int32_t kCodePageTable = 636;
constexpr int32_t kMasterBootRecord = 1213;
constexpr int32_t kJavaTimeZones = 1418;
constexpr int32_t kJavaCertification = 1421;
constexpr int32_t kHardDiskSyslinux = 3126;
constexpr int32_t kHardDisk = 4104;

struct Case {
    const char *what;
    std::string bytes;
    int32_t proposed;
    int32_t variant;
    int32_t format;    // after the verdict, 0 when refused
    int32_t accuracy;
};

void Check(const Case &c) {
    ASSERT_FALSE(c.bytes.empty()) << "no bytes: " << c.what;
    for (const uint32_t metadata : {uint32_t{ZV_META_COLLECT}, 0u}) {
        ScanFixture scan(c.bytes, metadata);
        EXPECT_EQ(scan.Propose(c.proposed, zv::engine::Accuracy::Medium, c.variant), c.format != 0) << c.what;
        EXPECT_EQ(scan.rec().nFormat, c.format) << c.what;
        EXPECT_EQ(scan.rec().nAccuracy, c.accuracy) << c.what;
    }
}

// A COFF object of one section whose 4 raw bytes follow the section table,
// then one symbol.
Bytes Coff(uint16_t machine, uint16_t optionalHeader = 0, uint16_t flags = 0, std::string_view name = ".text") {
    Bytes b;
    b.LE16(machine).LE16(1).LE32(0).LE32(64).LE32(1).LE16(optionalHeader).LE16(flags);
    b.Text(name).PadTo(20 + 8).LE32(0).LE32(0).LE32(4).LE32(60).LE32(0).LE32(0).LE16(0).LE16(0).LE32(0x60500020);
    return b.Text("\x31\xC0\xC3\x90").Text(".text").PadTo(64 + 18).LE32(4);
}

// A Java key store of the given entry tags, each entry a trusted certificate
// layout (version 2), closed by a 20-byte digest.
std::string KeyStore(std::vector<uint32_t> tags, std::size_t digest = 20) {
    Bytes b;
    b.BE32(0xFEEDFEED).BE32(2).BE32(static_cast<uint32_t>(tags.size()));
    for (const uint32_t tag : tags)
        b.BE32(tag).BE16(5).Text("alias").Zeros(8).BE16(5).Text("X.509").BE32(3).Text("\x30\x01\x05", 3);
    return b.Zeros(digest).str();
}

// A single-byte code page table: the 13-word header, the offset in words to
// the wide-character table (259: the byte-to-Unicode table and the three words
// behind it), the tables, then the 64 K wide-character table.
std::string CodePage(uint16_t headerWords, std::size_t wideTable = 65536) {
    Bytes b;
    b.LE16(headerWords).LE16(1252).LE16(1).LE16('?').LE16('?').LE16('?').LE16('?').Zeros(12).LE16(0x103);
    for (uint16_t c = 0; c < 256; ++c) b.LE16(c);
    return b.Zeros(6).Zeros(wideTable).str();
}

std::string Tzdb(std::string_view version, std::string_view region) {
    Bytes b;
    b.U8(1).BE16(4).Text("TZDB").BE16(1).BE16(static_cast<uint16_t>(version.size())).Text(version);
    return b.BE16(1).BE16(static_cast<uint16_t>(region.size())).Text(region).BE16(0).str();
}

// A disk whose first sector holds `code` and, when `partitioned`, one Linux
// partition in the table; 55 AA closes the sector.
std::string Disk(const std::string &code, bool partitioned, std::size_t size) {
    Bytes b;
    b.Text(code.substr(0, 440)).PadTo(446);
    if (partitioned) b.U8(0x80).Zeros(3).U8(0x83).Zeros(3).LE32(2048).LE32(8192);
    return b.PadTo(510).U8(0x55).U8(0xAA).PadTo(size).str();
}

TEST(RuntimeData, CorpusFiles) {
    const std::vector<Case> cases = {
        {"mingw crt2.o (x86-64, 38 sections)", CorpusFile("debian/mingw-w64-x86-64-dev/crt2.o"), kCompilerObject, 0, kCompilerObject, 3},
        {"nasm win32 object", CorpusFile("made/exe/win32.obj"), kCompilerObject, 0, kCompilerObject, 3},
        {"JDK cacerts", CorpusFile("debian/openjdk-17-jre-headless/cacerts"), kJavaCertification, 0, kJavaCertification, 3},
        {"key store with a private key", CorpusFile("fetched/tika/KeyStore.jks"), kJavaCertification, 0, 0, 0},
        {"JDK tzdb.dat", CorpusFile("debian/openjdk-17-jre-headless/tzdb.dat"), kJavaTimeZones, 0, kJavaTimeZones, 3},
        {"Wine code page 037", CorpusFile("debian/libwine/c_037.nls"), kCodePageTable, 0, kCodePageTable, 3},
        {"Tika's cut double-byte table", CorpusFile("fetched/tika/testNLS1.nls"), kCodePageTable, 0, kCodePageTable, 2},
        {"GRUB boot.img", CorpusFile("debian/grub-pc-bin/boot.img"), kMasterBootRecord, 0, kMasterBootRecord, 3},
        {"SYSLINUX mbr.bin", CorpusFile("debian/syslinux-common/mbr.bin"), kMasterBootRecord, 1, kMasterBootRecord, 3},
        {"SYSLINUX gptmbr.bin", CorpusFile("debian/syslinux-common/gptmbr.bin"), kMasterBootRecord, 1, kMasterBootRecord, 3},
    };
    for (const Case &c : cases) Check(c);
}

TEST(RuntimeData, LookalikesAreRefused) {
    const std::string syslinux = CorpusFile("debian/syslinux-common/mbr.bin");
    const std::string grub = CorpusFile("debian/grub-pc-bin/boot.img");
    ASSERT_EQ(syslinux.size(), 440u);
    ASSERT_EQ(grub.size(), 512u);
    const std::vector<Case> cases = {
        {"COFF object", Coff(0x8664).str(), kCompilerObject, 0, kCompilerObject, 3},
        {"an optional header makes an image", Coff(0x8664, 0xF0).str(), kCompilerObject, 0, 0, 0},
        {"the executable-image flag", Coff(0x14C, 0, 0x0002).str(), kCompilerObject, 0, 0, 0},
        {"a section name with a control byte", Coff(0x14C, 0, 0, ".te\x01t").str(), kCompilerObject, 0, 0, 0},
        {"section data past the end", Coff(0x8664).PutLE32At(36, 4000).str(), kCompilerObject, 0, 0, 0},
        {"symbol table past the end", Coff(0x8664).PutLE32At(12, 50).str(), kCompilerObject, 0, 0, 0},
        {"no sections", Coff(0x8664).PutLE16At(2, 0).str(), kCompilerObject, 0, 0, 0},
        {"store of trusted certificates", KeyStore({2, 2}), kJavaCertification, 0, kJavaCertification, 3},
        {"store with a private key entry", KeyStore({2, 1}), kJavaCertification, 0, 0, 0},
        {"store cut before its digest", KeyStore({2}, 12), kJavaCertification, 0, 0, 0},
        {"store with bytes after its digest", KeyStore({2}, 24), kJavaCertification, 0, 0, 0},
        {"time zone database", Tzdb("2025a", "Europe/Paris"), kJavaTimeZones, 0, kJavaTimeZones, 3},
        {"a version name with a control byte", Tzdb("2025\x01", "Europe/Paris"), kJavaTimeZones, 0, 0, 0},
        {"no version", Bytes().U8(1).BE16(4).Text("TZDB").BE16(0).Zeros(8).str(), kJavaTimeZones, 0, 0, 0},
        {"complete single-byte table", CodePage(13), kCodePageTable, 0, kCodePageTable, 3},
        {"single-byte table cut short", CodePage(13, 1000), kCodePageTable, 0, kCodePageTable, 2},
        {"header size other than 13", CodePage(14), kCodePageTable, 0, 0, 0},
        {"byte table not the identity at 0C", CodePage(13).replace(52, 1, "\x25"), kCodePageTable, 0, 0, 0},
        {"SYSLINUX code as a 512-byte sector", Disk(syslinux, false, 512), kMasterBootRecord, 1, kMasterBootRecord, 3},
        {"SYSLINUX sector without 55 AA", Bytes().Text(syslinux).PadTo(512).str(), kMasterBootRecord, 1, 0, 0},
        {"disk image with the SYSLINUX MBR", Disk(syslinux, true, 4096), kMasterBootRecord, 1, kHardDiskSyslinux, 3},
        {"disk image with GRUB's MBR", Disk(grub, true, 4096), kMasterBootRecord, 0, kHardDisk, 3},
        {"longer file without a partition table", Disk(syslinux, false, 4096), kMasterBootRecord, 1, 0, 0},
        {"GRUB code is never 440 bytes alone", grub.substr(0, 440), kMasterBootRecord, 0, 0, 0},
        {"SYSLINUX code of another length", syslinux.substr(0, 439), kMasterBootRecord, 1, 0, 0},
    };
    for (const Case &c : cases) Check(c);
}

}  // namespace
