// Archives, wrappers and disk images: real files of the shared corpus and
// headers built from their documented layouts for the cases that decide a
// verdict or a refinement.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "engine/interpreters/field_kinds.h"
#include "engine/pipeline/identify.h"
#include "tests/support/corpus.h"
#include "tests/support/fixture_builder.h"
#include "tests/support/scan_fixture.h"
#include "tests/support/temp_dir.h"

using zv::interp::TextFieldKind;
using zv::test::Bytes;
using zv::test::CorpusFile;
using zv::test::ScanFixture;

namespace {

constexpr int32_t kMacBinary = 13;
constexpr int32_t kPkPak = 20;
constexpr int32_t kArc = 46;
constexpr int32_t kCabinet = 99;
constexpr int32_t kTeleDisk = 112;
constexpr int32_t kBinHex = 259;
constexpr int32_t kSeaArchive = 261;
constexpr int32_t kTar = 1087;
constexpr int32_t kUuEncoded = 1109;
constexpr int32_t kMacVolume = 1245;
constexpr int32_t kHashDatabase = 1376;
constexpr int32_t kSqlServerTape = 1463;
constexpr int32_t kFloppyFat12 = 1473;
constexpr int32_t kZipSplitPiece = 1272;
constexpr int32_t kMacProgram = 1731;
constexpr int32_t kVirtualPc = 2335;
constexpr int32_t kFloppyFat16 = 2675;
constexpr int32_t kHardDiskFat12 = 2676;
constexpr int32_t kHardDiskFat16 = 2677;
constexpr int32_t kHardDiskFat32 = 2678;
constexpr int32_t kHardDiskNtfs = 2679;
constexpr int32_t kBackupTape = 2727;
constexpr int32_t kBinaryPlist = 2826;
constexpr int32_t kInfoPathForm = 2842;
constexpr int32_t kHardDisk = 4104;
constexpr int32_t kSafariArchive = 4593;

int T(TextFieldKind kind) { return static_cast<int>(kind); }

// A builder that starts from existing bytes, to patch a field of them.
Bytes From(const std::string &bytes) { return Bytes().Text(bytes); }

struct Outcome {
    bool accepted;
    int32_t format;
    int32_t accuracy;
    std::string summary;
};

// Proposes a candidate with metadata on and off; the verdicts must agree.
Outcome Propose(const std::string &bytes, int32_t format, int32_t variant = 0) {
    ScanFixture on(bytes), off(bytes, 0);
    const bool accepted = on.Propose(format, zv::engine::Accuracy::Medium, variant);
    EXPECT_EQ(off.Propose(format, zv::engine::Accuracy::Medium, variant), accepted);
    EXPECT_EQ(off.rec().nFormat, on.rec().nFormat);
    EXPECT_EQ(off.rec().nAccuracy, on.rec().nAccuracy);
    return {accepted, on.rec().nFormat, on.rec().nAccuracy, on.Summary()};
}

// ---- real files -------------------------------------------------------------------

struct RealFile {
    const char *path;
    int32_t proposed;
    int32_t format;
    int32_t accuracy;
    const char *summary;
};

class RealArchives : public ::testing::TestWithParam<RealFile> {};

TEST_P(RealArchives, AreVerified) {
    const RealFile &c = GetParam();
    const std::string bytes = CorpusFile(c.path);
    if (bytes.empty()) GTEST_SKIP() << "corpus file missing: " << c.path;
    const Outcome o = Propose(bytes, c.proposed);
    ASSERT_TRUE(o.accepted);
    EXPECT_EQ(o.format, c.format);
    EXPECT_EQ(o.accuracy, c.accuracy);
    EXPECT_EQ(o.summary, c.summary);
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, RealArchives,
    ::testing::Values(
        // mkfs.fat's 360 KB floppy (media descriptor FD).
        RealFile{"made/archive/floppy360.img", kFloppyFat12, kFloppyFat12, 3, "5.25 in, Double Sided, Double Density"},
        RealFile{"made/diskimage/disk_vpc.img", kVirtualPc, kVirtualPc, 3, ""},
        // hformat's 800 KB HFS volume "CorpusA".
        RealFile{"made/archive/hfs.img", kMacVolume, kMacVolume, 3, ""},
        RealFile{"made/archive/rose.uue", kUuEncoded, kUuEncoded, 3, "rw-r--r--"},
        RealFile{"fetched/exiftool/PLIST-bin.plist", kBinaryPlist, kBinaryPlist, 2, ""},
        RealFile{"made/archive/pkg_gnu.tar", kTar, kTar, 2, ""},
        RealFile{"made/archive/pkg_v7.tar", kTar, kTar, 2, ""},
        RealFile{"made/archive/pkg.cab", kCabinet, kCabinet, 2, ""},
        // arc 5.21: the first member crunched (method 8).
        RealFile{"made/archive/PKG.ARC", kArc, kArc, 2, ""},
        // The second of two pieces a file splitter cut a zip archive into.
        RealFile{"fetched/corkami/zip/volume.zip.002", kZipSplitPiece, kZipSplitPiece, 2, ""}),
    [](const auto &info) { return zv::test::CorpusTestName(info.param.path); });

TEST(RealArchives, TheUuEncodedNameIsStored) {
    const std::string bytes = CorpusFile("made/archive/rose.uue");
    if (bytes.empty()) GTEST_SKIP() << "corpus file missing";
    ScanFixture scan(bytes);
    ASSERT_TRUE(scan.Propose(kUuEncoded));
    EXPECT_EQ(scan.Text(T(TextFieldKind::FileName)), "logo.png");
}

// ---- boot sectors ------------------------------------------------------------------

// A boot sector with a BIOS parameter block: bytes per sector at 11, root
// entries at 17, total sectors at 19, media at 21, FAT size at 22, sectors
// per track at 24, heads at 26, file system label at 54, 55 AA at 510.
Bytes BootSector(uint8_t media, std::string_view label, uint16_t sectors = 2880, uint16_t perTrack = 18,
                 uint16_t heads = 2) {
    Bytes b;
    b.U8(0xEB).U8(0x3C).U8(0x90).Text("MSWIN4.1").LE16(512).U8(1).LE16(1).U8(2).LE16(224).LE16(sectors).U8(media)
        .LE16(9).LE16(perTrack).LE16(heads);
    b.PutTextAt(54, label).PutU8At(510, 0x55).PutU8At(511, 0xAA);
    return b;
}

TEST(BootSector, FileSystemAndMediaNameTheImage) {
    struct Case {
        const char *what;
        std::string bytes;
        int32_t proposed;
        int32_t format;  // 0: refused
        const char *summary;
    } cases[] = {
        {"fat12 floppy", BootSector(0xF0, "FAT12   ").str(), kFloppyFat12, kFloppyFat12,
         "3.5 in, Double Sided, High Density"},
        {"fat12 fixed", BootSector(0xF8, "FAT12   ").str(), kFloppyFat12, kHardDiskFat12, ""},
        {"fat16 floppy", BootSector(0xF0, "FAT16   ").str(), kFloppyFat12, kFloppyFat16,
         "3.5 in, Double Sided, High Density"},
        {"fat16 fixed", BootSector(0xF8, "FAT16   ").str(), kFloppyFat12, kHardDiskFat16, ""},
        {"no label fixed", BootSector(0xF8, "NO NAME ").str(), kFloppyFat12, kHardDisk, ""},
        // 360 KB and 1.2 MB floppies carry media descriptors FD and F9.
        {"360k", BootSector(0xFD, "FAT12   ", 720, 9).str(), kFloppyFat12, kFloppyFat12,
         "5.25 in, Double Sided, Double Density"},
        {"1.2m", BootSector(0xF9, "FAT12   ", 2400, 15).str(), kFloppyFat12, kFloppyFat12,
         "5.25 in, Double Sided, High Density"},
        {"2.88m", BootSector(0xF0, "FAT12   ", 5760, 36).str(), kFloppyFat12, kFloppyFat12, "3.5 in, Double Sided"},
        {"odd geometry", BootSector(0xF0, "FAT12   ", 1000, 10, 1).str(), kFloppyFat12, kFloppyFat12, "Single Sided"},
        // No root entries and no 16-bit FAT size: FAT32, whatever the label.
        {"fat32", BootSector(0xF8, "FAT12   ").PutLE16At(17, 0).PutLE16At(22, 0).str(), kFloppyFat12, kHardDiskFat32, ""},
        {"ntfs keeps", BootSector(0xF8, "").str(), kHardDiskNtfs, kHardDiskNtfs, ""},
        {"no 55 AA", BootSector(0xF0, "FAT12   ").PutU8At(511, 0).str(), kFloppyFat12, 0, ""},
        {"768-byte sectors", BootSector(0xF0, "FAT12   ").PutLE16At(11, 768).str(), kFloppyFat12, 0, ""},
        {"short", BootSector(0xF0, "FAT12   ").str().substr(0, 300), kFloppyFat12, 0, ""},
    };
    for (const Case &c : cases) {
        const Outcome o = Propose(c.bytes, c.proposed);
        EXPECT_EQ(o.accepted, c.format != 0) << c.what;
        if (c.format == 0) continue;
        EXPECT_EQ(o.format, c.format) << c.what;
        EXPECT_EQ(o.accuracy, 3) << c.what;
        EXPECT_EQ(o.summary, c.summary) << c.what;
    }
}

// ---- wrappers -----------------------------------------------------------------------

Bytes MacBinaryFile(std::string_view type, uint32_t dataFork, uint32_t resourceFork) {
    Bytes b;
    b.U8(0).U8(8).Text("Read Me!").PadTo(65).Text(type).Text("ttxt").PadTo(83).BE32(dataFork).BE32(resourceFork);
    b.PadTo(128).Fill(dataFork, 'd').PadTo(128 + (dataFork + 127) / 128 * 128).Fill(resourceFork, 'r');
    return b;
}

TEST(MacBinary, ForkLengthsTypeCodesAndTheVariantDecide) {
    const std::string good = MacBinaryFile("TEXT", 300, 0).str();
    const Outcome o = Propose(good, kMacBinary);
    ASSERT_TRUE(o.accepted);
    EXPECT_EQ(o.accuracy, 2);  // a wrapper without checksum is never certain
    ScanFixture scan(good);
    ASSERT_TRUE(scan.Propose(kMacBinary));
    EXPECT_EQ(scan.Text(T(TextFieldKind::NameTo)), "Read Me!");
    EXPECT_EQ(scan.Text(T(TextFieldKind::MacTypeId)), "TEXT");
    EXPECT_EQ(scan.Text(T(TextFieldKind::MacCreator)), "ttxt");

    EXPECT_FALSE(Propose(good.substr(0, 383), kMacBinary).accepted);
    EXPECT_FALSE(Propose(MacBinaryFile("TEXT", 300, 0).PutU8At(1, 64).str(), kMacBinary).accepted);
    EXPECT_FALSE(Propose(MacBinaryFile("TEXT", 300, 0).PutU8At(2, 5).str(), kMacBinary).accepted);
    // Fork lengths that fit no writer's habit.
    EXPECT_FALSE(Propose(MacBinaryFile("TEXT", 300, 0).PutBE32At(83, 90000).PutBE32At(87, 70000).str(), kMacBinary)
                     .accepted);
    // A type code outside the characters Macintosh codes use, except for a
    // Macintosh program.
    const std::string control = MacBinaryFile(std::string_view("TE\x01T", 4), 300, 0).str();
    EXPECT_FALSE(Propose(control, kMacBinary).accepted);
    EXPECT_TRUE(Propose(control, kMacProgram).accepted);
    // The variant places the header; it never points outside the file.
    EXPECT_FALSE(Propose(good, kMacBinary, -1).accepted);
    EXPECT_FALSE(Propose(good, kMacBinary, static_cast<int32_t>(good.size()) - 100).accepted);
    EXPECT_TRUE(Propose(Bytes().Fill(20, 'x').Text(good).str(), kMacBinary, 20).accepted);
}

// A MacBinary file as a Macintosh writes it: type and creator codes, a
// data fork, and the version bytes of MacBinary II ("81 81") or III ("82 81"
// with the signature mBIN at 102) when `version` asks for them.
std::string WrappedMacFile(std::string_view type, std::string_view creator, int version = 1) {
    Bytes b;
    b.U8(0).U8(8).Text("Document").PadTo(65).Text(type).Text(creator).PadTo(83).BE32(300).BE32(0);
    if (version == 3) b.PadTo(102).Text("mBIN");
    if (version >= 2) b.PadTo(122).U8(version == 3 ? 0x82 : 0x81).U8(0x81);
    return b.PadTo(128).Fill(300, 'd').PadTo(512).str();
}

// Through the whole identify call: the type code (with the creator where it
// tells two formats apart) names the wrapped file, before the rows that only
// know a MacBinary header; codes may hold any printable character; a file
// that merely carries a type code at 65 is not taken for MacBinary.
TEST(MacBinary, TypeCodesNameTheWrappedFile) {
    const zv::test::TempDir dir;
    struct Case {
        const char *what;
        std::string bytes;
        int32_t format;  // 0: no MacBinary format at all
    } cases[] = {
        {"SimpleText document (type and creator)", WrappedMacFile("TEXT", "ttxt"), 1773},
        {"BBEdit text (type only; punctuation in the creator)", WrappedMacFile("TEXT", "R*ch"), 1734},
        {"StuffIt archive", WrappedMacFile("SIT!", "SIT!", 2), 1757},
        {"application, any creator", WrappedMacFile("APPL", "aust"), kMacProgram},
        {"PICT picture", WrappedMacFile("PICT", "8BIM", 2), 293},
        {"PageMaker 6.5 publication", WrappedMacFile("AB65", "AD65"), 923},
        {"Excel 5 worksheet", WrappedMacFile("XLS5", "XCEL"), 1766},
        {"MacBinary III of a known type", WrappedMacFile("PICT", "8BIM", 3), 293},
        {"MacBinary III of an unknown type", WrappedMacFile("zzzz", "yyyy", 3), kMacBinary},
        {"MacBinary II of an unknown type", WrappedMacFile("zzzz", "yyyy", 2), kMacBinary},
        {"type code in a file without the header", "x" + WrappedMacFile("PICT", "8BIM").substr(1), 0},
        {"fork lengths that do not fit", From(WrappedMacFile("PICT", "8BIM")).PutBE32At(83, 90000).PutBE32At(87, 70000).str(), 0},
        {"control character in the creator", WrappedMacFile("PICT", std::string_view("8\x01IM", 4)), 0},
        // A creator left unset (as SoX writes HCOM sounds) only under a row
        // that names the type.
        {"sampled sound with an unset creator", WrappedMacFile("FSSD", std::string_view("\0\0\0\0", 4)), 1792},
        {"unset creator of an unknown type", WrappedMacFile("zzzz", std::string_view("\0\0\0\0", 4), 2), 0},
    };
    for (const Case &c : cases) {
        const std::string path = dir.Write("wrapped.bin", c.bytes);
        FileIdRecord rec{};
        std::snprintf(rec.szFile, sizeof rec.szFile, "%s", path.c_str());
        rec.dwStages = 1;
        rec.dwMetadata = ZV_META_COLLECT;
        ASSERT_EQ(zv::engine::Identify(&rec, nullptr, nullptr), ZV_OK) << c.what;
        if (c.format == 0) {  // at most a low guess of the fuzzy stage
            EXPECT_LT(rec.nAccuracy, 2) << c.what << ": " << rec.nFormat;
            continue;
        }
        EXPECT_EQ(rec.nFormat, c.format) << c.what;
        EXPECT_EQ(rec.nAccuracy, 2) << c.what;
    }
}

TEST(UuEncoded, ModeNameAndClosingLine) {
    const std::string body = "M86)C9&4@=&AE(&)O9'D@;V8@=&AE(&9I;&4*\n`\n";
    struct Case {
        std::string text;
        bool accepted;
        int32_t accuracy;
        const char *summary;
        const char *name;
    } cases[] = {
        {"begin 644 notes.txt\n" + body + "end\n", true, 3, "rw-r--r--", "notes.txt"},
        {"Mail preamble\r\nbegin 755 run.sh\r\n" + body + "end\r\n", true, 3, "rwxr-xr-x", "run.sh"},
        {"begin 644 open.txt\n" + body, true, 2, "rw-r--r--", "open.txt"},  // no closing line
        {"begin 648 bad.txt\n" + body + "end\n", false, 0, "", ""},          // 8 is no octal digit
        {"no header here\n" + body + "end\n", false, 0, "", ""},
        {"begin 644 logo.png\nhWJ-CFko84Uc++++BGIV2IU+++8++\n+\nend\n", false, 0, "", ""},  // xxencoded
    };
    for (const Case &c : cases) {
        const Outcome o = Propose(c.text, kUuEncoded);
        EXPECT_EQ(o.accepted, c.accepted) << c.text;
        if (!c.accepted) continue;
        EXPECT_EQ(o.accuracy, c.accuracy) << c.text;
        EXPECT_EQ(o.summary, c.summary);
        ScanFixture scan(c.text);
        scan.Propose(kUuEncoded);
        EXPECT_EQ(scan.Text(T(TextFieldKind::FileName)), c.name);
    }
}

TEST(BinHex, TheCommentLineNamesTheToolAndItsVersion) {
    const Outcome o = Propose("(This file must be converted with BinHex 4.0)\r\n:!!!!!!\r\n", kSeaArchive);
    ASSERT_TRUE(o.accepted);
    EXPECT_EQ(o.format, kBinHex);
    EXPECT_EQ(o.summary, "Format v4.00");
    EXPECT_EQ(Propose("(This file must be converted with something else)\r\n", kSeaArchive).format, kSeaArchive);
}

// ---- archives -------------------------------------------------------------------------

TEST(Archives, RefinementsByTheirFirstMemberOrContent) {
    // A cabinet header: coffFiles at 16 points to the first file entry, whose
    // name follows its 16 fixed bytes.
    const auto cabinet = [](std::string_view member, uint32_t firstFile) {
        return Bytes().Text("MSCF").Zeros(12).LE32(firstFile).PadTo(firstFile + 16).Text(member).U8(0).Zeros(40).str();
    };
    EXPECT_EQ(Propose(cabinet("manifest.xsf", 44), kCabinet).format, kInfoPathForm);
    EXPECT_EQ(Propose(cabinet("manifest.xsf", 60), kCabinet).format, kInfoPathForm);  // a reserve area first
    EXPECT_EQ(Propose(cabinet("readme.txt", 44), kCabinet).format, kCabinet);
    EXPECT_EQ(Propose(cabinet("manifest.xsf", 0xFFFFFFF0), kCabinet).format, kCabinet);

    // The first member's method: ARC's own (8 is its default) or PAK's.
    const std::pair<char, int32_t> methods[] = {{8, kArc}, {9, kArc}, {2, kArc}, {10, kPkPak}, {11, kPkPak}};
    for (const auto &[method, format] : methods)
        EXPECT_EQ(Propose(std::string("\x1A") + method + "PKG.TXT" + std::string(40, '\0'), kArc).format, format)
            << int(method);
    EXPECT_FALSE(Propose(std::string("\x1A\x50PKG.TXT") + std::string(40, '\0'), kArc).accepted);

    EXPECT_EQ(Propose(Bytes().Text("bplist00").Text("\xD1\x01\x02WebResourceURL").Zeros(40).str(), kBinaryPlist).format,
              kSafariArchive);
    const std::string tape = Bytes().Text("TAPE").Zeros(60).Utf16LE("Microsoft SQL Server").Zeros(200).str();
    EXPECT_EQ(Propose(tape, kBackupTape).format, kSqlServerTape);
}

TEST(Archives, TheLastPieceOfASplitZipEndsBeyondItsDirectoryEnd) {
    // A piece: `before` bytes of data, a 46-byte directory entry when
    // `entryAt` >= 0 (placed there), then the end record.
    const auto piece = [](std::size_t length, int entryAt, uint16_t disk, uint16_t directoryDisk, uint16_t entries,
                          uint32_t directorySize, uint32_t directoryOffset) {
        Bytes b;
        b.Fill(length, 'x');
        if (entryAt >= 0) b.PutLE32At(static_cast<std::size_t>(entryAt), 0x02014B50);
        return b.LE32(0x06054B50).LE16(disk).LE16(directoryDisk).LE16(entries).LE16(entries)
            .LE32(directorySize).LE32(directoryOffset).LE16(0).str();
    };
    struct Case {
        const char *what;
        std::string bytes;
        bool accepted;
        int32_t accuracy;
    } cases[] = {
        // Cut from a one-disk archive: the piece starts 100 bytes in, inside
        // the directory (65..156), or before it (the entry at 1010 - 1000).
        {"starts inside the directory", piece(56, -1, 0, 0, 1, 91, 65), true, 2},
        {"holds the directory start", piece(56, 10, 0, 0, 1, 46, 1010), true, 3},
        {"no entry where the directory starts", piece(56, -1, 0, 0, 1, 46, 1010), false, 0},
        {"too small a directory", piece(56, -1, 0, 0, 3, 91, 65), false, 0},
        {"a whole archive", piece(56, 10, 0, 0, 1, 46, 10), false, 0},
        {"data put in front", piece(56, 0, 0, 0, 1, 46, 0), false, 0},
        {"zip64 sizes", piece(56, -1, 0, 0, 1, 0xFFFFFFFF, 65), false, 0},
        // The last segment a zip tool wrote: disk 3, directory on it or
        // begun on disk 2.
        {"segment with its directory", piece(56, 10, 3, 3, 1, 46, 10), true, 3},
        {"segment with a misplaced directory", piece(56, 10, 3, 3, 1, 46, 4), false, 0},
        {"segment inside the directory", piece(56, -1, 3, 2, 1, 200, 5000), true, 2},
        {"segment past the directory", piece(300, -1, 3, 2, 1, 200, 5000), false, 0},
        {"directory on a later disk", piece(56, -1, 2, 3, 1, 200, 5000), false, 0},
    };
    for (const Case &c : cases) {
        const Outcome o = Propose(c.bytes, kZipSplitPiece);
        EXPECT_EQ(o.accepted, c.accepted) << c.what;
        if (c.accepted) {
            EXPECT_EQ(o.accuracy, c.accuracy) << c.what;
        }
    }
    // A comment after the end record is no piece this check names.
    EXPECT_FALSE(Propose(piece(56, -1, 0, 0, 1, 91, 65) + "hi", kZipSplitPiece).accepted);
}

TEST(Archives, TarHeadersNeedTheirChecksum) {
    Bytes header;
    header.Text("notes.txt").PadTo(100).Text("0000644").U8(0).PadTo(257).Text("ustar").PadTo(512);
    uint32_t sum = 8 * ' ';
    for (const char ch : header.str()) sum += static_cast<uint8_t>(ch);
    char digits[8];
    std::snprintf(digits, sizeof digits, "%06o", sum);
    const std::string good = From(header.str()).PutTextAt(148, digits).PutU8At(154, 0).PutU8At(155, ' ').PadTo(1024).str();
    EXPECT_TRUE(Propose(good, kTar).accepted);
    // One changed byte breaks the checksum; a cut header has none.
    EXPECT_FALSE(Propose(From(good).PutU8At(0, 'm').str(), kTar).accepted);
    EXPECT_FALSE(Propose(good.substr(0, 400), kTar).accepted);
}

TEST(DiskImages, TeleDiskVirtualDisksAndHashDatabasesReportTheirHeaders) {
    // TeleDisk: drive type 4 (3.5 inch), data rate 2 (high density), 2 sides.
    const std::string teledisk = Bytes().Text("TD").U8(0).U8(0).U8(0x15).U8(2).U8(4).U8(0).U8(0).U8(2).Zeros(20).str();
    EXPECT_EQ(Propose(teledisk, kTeleDisk).summary, "3.5 in, Double Sided, High Density");

    // A fixed Virtual PC disk is its data followed by the footer alone.
    const auto fixed = [](uint32_t diskType) {
        return Bytes().Zeros(2048).Text("conectix").PadTo(2048 + 60).BE32(diskType).PadTo(2048 + 512).str();
    };
    EXPECT_TRUE(Propose(fixed(2), kVirtualPc).accepted);
    EXPECT_FALSE(Propose(fixed(3), kVirtualPc).accepted);  // dynamic, but no sparse header

    // The engine's own hash database: product version 2.7 and the count.
    const std::string database = Bytes().Text("Varnix Hash Database File").PadTo(40).Text("12/12/26").U8(0).U8(0)
                                     .U8(7).U8(2).LE32(3).Text("NSRL sample").PadTo(136 * 4).str();
    ScanFixture scan(database);
    ASSERT_TRUE(scan.Propose(kHashDatabase));
    EXPECT_EQ(scan.Summary(), "3 record(s), Product v2.7.0.0");
    EXPECT_EQ(scan.Text(T(TextFieldKind::AuthorFrom)), "NSRL sample");
}

// Macintosh volumes: an HFS master directory block (variant 0) or an HFS Plus
// volume header (variant 1) at 1024; the volume is whole when its blocks lie
// inside the file.
TEST(DiskImages, MacintoshVolumesNeedASaneMasterBlock) {
    const auto hfs = [](uint16_t blocks, uint32_t blockSize, uint16_t freeBlocks, uint8_t nameLength, std::size_t size) {
        return Bytes().PadTo(1024).Text("BD").PadTo(0x40E).BE16(3).BE16(0).BE16(blocks).BE32(blockSize)
            .PadTo(0x41C).BE16(4).PadTo(0x422).BE16(freeBlocks).U8(nameLength).Text("Disk").PadTo(size).str();
    };
    const auto hfsPlus = [](uint32_t blockSize, uint32_t blocks, std::size_t size) {
        return Bytes().PadTo(1024).Text("H+").BE16(4).PadTo(0x428).BE32(blockSize).BE32(blocks).BE32(0).PadTo(size).str();
    };
    struct Case {
        const char *what;
        std::string bytes;
        int32_t variant;
        bool accepted;
        int32_t accuracy;
    };
    const std::vector<Case> cases = {
        {"HFS volume, all blocks present", hfs(10, 512, 2, 4, 2048 + 10 * 512), 0, true, 3},
        {"HFS volume cut short", hfs(10, 512, 2, 4, 4096), 0, true, 2},
        {"HFS block size not a multiple of 512", hfs(10, 700, 2, 4, 16384), 0, false, 0},
        {"HFS with more free blocks than blocks", hfs(10, 512, 11, 4, 16384), 0, false, 0},
        {"HFS volume name of 28 characters", hfs(10, 512, 2, 28, 16384), 0, false, 0},
        {"HFS without a volume name", hfs(10, 512, 2, 0, 16384), 0, false, 0},
        {"HFS Plus volume, all blocks present", hfsPlus(4096, 4, 16384), 1, true, 3},
        {"HFS Plus volume cut short", hfsPlus(4096, 40, 16384), 1, true, 2},
        {"HFS Plus block size not a power of two", hfsPlus(3000, 4, 16384), 1, false, 0},
    };
    for (const Case &c : cases) {
        const Outcome o = Propose(c.bytes, kMacVolume, c.variant);
        EXPECT_EQ(o.accepted, c.accepted) << c.what;
        if (c.accepted) {
            EXPECT_EQ(o.accuracy, c.accuracy) << c.what;
        }
    }
}

}  // namespace
