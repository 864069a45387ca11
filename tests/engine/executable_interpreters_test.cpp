// Windows, OS/2 and DOS programs: real programs and libraries of the shared
// corpus, programs built on the spot with mingw-w64 and mono when those are
// installed, and hand-assembled images for the structures that decide a
// verdict (the CLR header, the section table behind an optional header of
// any size, version resources wherever they lie, damaged offsets).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/interpreters/field_kinds.h"
#include "tests/support/corpus.h"
#include "tests/support/fixture_builder.h"
#include "tests/support/scan_fixture.h"
#include "tests/support/temp_dir.h"

using zv::interp::TextFieldKind;
using zv::test::Bytes;
using zv::test::CorpusFile;
using zv::test::ScanFixture;

namespace {

constexpr int32_t kDosProgram = 15;
constexpr int32_t kWindowsProgram32 = 77;
constexpr int32_t kWindowsProgram16 = 288;
constexpr int32_t kWin386 = 289;
constexpr int32_t kWindowsLibrary16 = 291;
constexpr int32_t kWindowsDriver16 = 292;
constexpr int32_t kScreenSaver = 294;
constexpr int32_t kWindowsLibrary32 = 325;
constexpr int32_t kOs2Library = 2397;
constexpr int32_t kWindowsProgram64 = 2681;
constexpr int32_t kDotNetProgram32 = 2682;
constexpr int32_t kWindowsLibrary64 = 2684;
constexpr int32_t kDotNetLibrary64 = 2685;
constexpr int32_t kDotNetLibrary32 = 2686;
constexpr int32_t kUpx = 3158;
constexpr int32_t kRarSfx = 3164;
constexpr int32_t kNullsoftSfx = 3169;

int T(TextFieldKind kind) { return static_cast<int>(kind); }

// A builder that starts from existing bytes, to patch a field of them.
Bytes From(const std::string &bytes) { return Bytes().Text(bytes); }

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Outcome {
    bool accepted;
    int32_t format;
    int32_t accuracy;
};

// Proposes a candidate with metadata on and off; the verdicts must agree.
Outcome ProposeBothWays(const std::string &bytes, int32_t format, int32_t variant = 0) {
    ScanFixture on(bytes), off(bytes, 0);
    const Outcome a{on.Propose(format, zv::engine::Accuracy::Medium, variant), on.rec().nFormat, on.rec().nAccuracy};
    const Outcome b{off.Propose(format, zv::engine::Accuracy::Medium, variant), off.rec().nFormat, off.rec().nAccuracy};
    EXPECT_EQ(a.accepted, b.accepted);
    EXPECT_EQ(a.format, b.format);
    EXPECT_EQ(a.accuracy, b.accuracy);
    return a;
}

// ---- real programs ------------------------------------------------------------

struct RealProgram {
    const char *path;
    int32_t proposed;
    int32_t format;  // 0: refused
    const char *summary;
    const char *company;
};

class RealPrograms : public ::testing::TestWithParam<RealProgram> {};

TEST_P(RealPrograms, AreNamedWithTheirVersions) {
    const RealProgram &c = GetParam();
    const std::string bytes = CorpusFile(c.path);
    if (bytes.empty()) GTEST_SKIP() << "corpus file missing: " << c.path;
    const Outcome verdict = ProposeBothWays(bytes, c.proposed);
    ScanFixture scan(bytes);
    ASSERT_EQ(scan.Propose(c.proposed), c.format != 0);
    EXPECT_EQ(scan.rec().nFormat, c.format);
    if (c.format == 0) return;
    EXPECT_EQ(verdict.accuracy, 3);
    EXPECT_EQ(scan.Summary(), c.summary);
    EXPECT_EQ(scan.Text(T(TextFieldKind::Company)), c.company);
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, RealPrograms,
    ::testing::Values(
        // mingw-w64 programs with a version resource, 32- and 64-bit.
        RealProgram{"made/exe/corpus32.exe", 77, kWindowsProgram32,
                    "File v1.2.3.4, Product v1.2.0.0, Linker v2.40, Single Byte, Double Byte", "Example Corpus Makers"},
        RealProgram{"made/exe/corpus64.exe", 77, kWindowsProgram64,
                    "File v1.2.3.4, Product v1.2.0.0, Linker v2.40, Single Byte, Double Byte", "Example Corpus Makers"},
        RealProgram{"fetched/exiftool/EXE.exe", 77, kWindowsProgram32,
                    "File v1.2.3.4, Product v5.6.7.8, Linker v2.56, Single Byte, Double Byte", "Phil Harvey"},
        // Installers and self-extractors by the data appended to the image.
        RealProgram{"made/exe/setup.exe", 77, kNullsoftSfx,
                    "File v2.5.0.1, Product v2.5.0.1, Linker v2.40, Single Byte, Double Byte", "Example Corpus Makers"},
        RealProgram{"fetched/corkami/rar/SFX.RAR", 77, kRarSfx, "Linker v14.00, Single Byte, Double Byte", "(none)"},
        // Libraries, also an EFI application (a library by its characteristics).
        RealProgram{"debian/nsis-common/AdvSplash.dll", 77, kWindowsLibrary32, "Linker v2.40, Single Byte, Double Byte", "(none)"},
        RealProgram{"debian/gcc-mingw-w64-x86-64-win32-runtime/libssp-0.dll", 77, kWindowsLibrary64,
                    "Linker v2.40, Single Byte, Double Byte", "(none)"},
        RealProgram{"debian/ipxe/ipxe.efi", 77, kWindowsLibrary64, "Linker v42.42, Single Byte, Double Byte", "(none)"},
        // A 268-byte image with no optional header: no data directories, so
        // no CLR header, whatever bytes lie where directory 14 would be.
        RealProgram{"fetched/small/portableexecutable.exe", 77, kWindowsProgram32, "Single Byte, Double Byte", "(none)"},
        // 16-bit Windows: a program (flags without the library bit).
        RealProgram{"fetched/small/newexecutable.exe", 291, kWindowsProgram16, "Linker v5.01, Single Byte, Double Byte", "(none)"},
        // An OS/2 LX program is not an OS/2 library; ELF is no Windows program.
        RealProgram{"fetched/small/linearexecutable.exe", kOs2Library, 0, "", ""},
        RealProgram{"made/exe/hello_dyn.elf", 77, 0, "", ""},
        RealProgram{"made/exe/libhello.so", 77, 0, "", ""},
        RealProgram{"fetched/small/dosexecutable.exe", 77, 0, "", ""}),
    [](const auto &info) { return zv::test::CorpusTestName(info.param.path); });

TEST(RealPrograms, TheVersionTextsGoToTheirKinds) {
    const std::string bytes = CorpusFile("made/exe/corpus32.exe");
    if (bytes.empty()) GTEST_SKIP() << "corpus file missing";
    ScanFixture scan(bytes);
    ASSERT_TRUE(scan.Propose(kWindowsProgram32));
    EXPECT_EQ(scan.Text(T(TextFieldKind::Description)), "Corpus sample executable");
    EXPECT_EQ(scan.Text(T(TextFieldKind::FileVersion)), "1.2.3.4");
    EXPECT_EQ(scan.Text(T(TextFieldKind::ProgramName)), "(none)");
}

// ---- programs built on the spot ---------------------------------------------------

bool Have(const char *tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(BuiltPrograms, MingwProgramsAndLibrariesShowTheirVersionResource) {
    if (!Have("x86_64-w64-mingw32-gcc") || !Have("i686-w64-mingw32-gcc") || !Have("x86_64-w64-mingw32-windres"))
        GTEST_SKIP() << "mingw-w64 is not installed (apt-get install gcc-mingw-w64); the corpus and fixture cases stand";
    zv::test::TempDir dir;
    const std::string rc = dir.Write("v.rc",
        "1 VERSIONINFO\nFILEVERSION 5,1,2600,7\nPRODUCTVERSION 5,1,0,0\nBEGIN\n BLOCK \"StringFileInfo\"\n BEGIN\n"
        "  BLOCK \"040904B0\"\n  BEGIN\n   VALUE \"CompanyName\", \"Kova Test Works\"\n"
        "   VALUE \"FileDescription\", \"Version resource sample\"\n   VALUE \"SpecialBuild\", \"x1\"\n  END\n END\nEND\n");
    const std::string c = dir.Write("m.c", "int main(void){return 0;}\n");
    struct Build {
        const char *prefix;
        const char *flags;
        const char *name;
        int32_t format;
    };
    for (const Build &b : {Build{"i686", "", "p32.exe", kWindowsProgram32}, Build{"x86_64", "", "p64.exe", kWindowsProgram64},
                           Build{"i686", "-shared", "l32.dll", kWindowsLibrary32},
                           Build{"x86_64", "-shared", "l64.dll", kWindowsLibrary64}}) {
        const std::string out = (dir / b.name);
        const std::string cmd = std::string(b.prefix) + "-w64-mingw32-windres " + rc + " -O coff -o " + out + ".o && " +
                                b.prefix + "-w64-mingw32-gcc -s " + b.flags + " -o " + out + " " + c + " " + out + ".o";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        const std::string bytes = ReadFile(out);
        ProposeBothWays(bytes, kWindowsProgram32);
        ScanFixture scan(bytes);
        ASSERT_TRUE(scan.Propose(kWindowsProgram32)) << b.name;
        EXPECT_EQ(scan.rec().nFormat, b.format) << b.name;
        EXPECT_EQ(scan.Text(T(TextFieldKind::Company)), "Kova Test Works") << b.name;
        EXPECT_EQ(scan.Text(T(TextFieldKind::Description)), "Version resource sample") << b.name;
        EXPECT_EQ(scan.Text(T(TextFieldKind::Miscellaneous)), "SpecialBuild=x1") << b.name;
        EXPECT_EQ(scan.Summary().substr(0, 32), "File v5.1.2600.7, Product v5.1.0") << b.name;
    }
}

TEST(BuiltPrograms, MonoAssembliesAreDotNetByTheirClrHeader) {
    if (!Have("mcs")) GTEST_SKIP() << "mono's mcs is not installed (apt-get install mono-mcs); the fixture cases stand";
    zv::test::TempDir dir;
    const std::string cs = dir.Write("h.cs", "public class H { public static void Main() {} }\n");
    const std::string exe = (dir / "h.exe"), dll = (dir / "h.dll");
    ASSERT_EQ(std::system(("mcs -out:" + exe + " " + cs + " >/dev/null && mcs -target:library -out:" + dll + " " + cs +
                           " >/dev/null").c_str()), 0);
    EXPECT_EQ(ProposeBothWays(ReadFile(exe), kWindowsProgram32).format, kDotNetProgram32);
    EXPECT_EQ(ProposeBothWays(ReadFile(dll), kWindowsProgram32).format, kDotNetLibrary32);
    // Its version resource: the numbers, the names it knows, no blank texts.
    ScanFixture scan(ReadFile(exe));
    ASSERT_TRUE(scan.Propose(kWindowsProgram32));
    EXPECT_EQ(scan.Text(T(TextFieldKind::FileName)), "h.exe");
    EXPECT_EQ(scan.Text(T(TextFieldKind::Company)), "(none)");
    EXPECT_EQ(scan.Summary().substr(0, 34), "File v0.0.0.0, Product v0.0.0.0, L");
}

// ---- hand-assembled images ------------------------------------------------------------

// Version resource nodes: length, value length, (type,) key, value, children,
// each part aligned to four bytes.
std::string Node(bool wide, std::string_view key, const std::string &value, uint16_t valueLength, bool text,
                 const std::vector<std::string> &children) {
    Bytes b;
    b.LE16(0).LE16(valueLength);
    if (wide) b.LE16(text ? 1 : 0).Utf16LE(key).LE16(0);
    else b.Text(key).U8(0);
    b.PadTo((b.size() + 3) & ~std::size_t{3}).Text(value);
    for (const std::string &child : children) b.PadTo((b.size() + 3) & ~std::size_t{3}).Text(child);
    b.PutLE16At(0, static_cast<uint16_t>(b.size()));
    return b.str();
}

std::string StringEntry(bool wide, std::string_view key, std::string_view value) {
    const std::string v = wide ? Bytes().Utf16LE(value).LE16(0).str() : std::string(value) + '\0';
    return Node(wide, key, v, static_cast<uint16_t>(value.size() + 1), true, {});
}

std::string VersionResource(bool wide, std::vector<std::string> strings) {
    const std::string fixed = Bytes().LE32(0xFEEF04BD).LE32(0x10000).LE32(0x00020003).LE32(0x00010004)
                                  .LE32(0x00060007).LE32(0x00080009).Zeros(28).str();
    const std::string table = Node(wide, "040904E4", "", 0, true, strings);
    const std::string info = Node(wide, "StringFileInfo", "", 0, true, {table});
    return Node(wide, "VS_VERSION_INFO", fixed, 52, false, {info});
}

struct PeSpec {
    bool is64 = false;
    bool library = false;
    bool clr = false;                 // a CLR runtime header in directory 14
    uint16_t dllCharacteristics = 0;
    uint16_t extraOptional = 0;       // optional header bytes beyond the directories
    uint32_t directories = 16;
    uint32_t sectionOffset = 0x400;   // where the .rsrc section's raw data lies
    uint16_t sectionCount = 1;
    std::string appended;             // data after the image
    std::string sectionName = ".rsrc";
};

// A PE image with one resource section that holds a version resource:
// root directory -> type 16 -> name 1 -> language 0x409 -> data entry.
std::string BuildPe(const PeSpec &s) {
    constexpr uint32_t kPe = 0x80, kRva = 0x1000;
    // Blank values, as .NET compilers write for unset attributes, come first.
    const std::string version =
        VersionResource(true, {StringEntry(true, "Comments", " "), StringEntry(true, "LegalTrademarks", " "),
                               StringEntry(true, "CompanyName", "Hand Made"), StringEntry(true, "SpecialBuild", "x1")});
    Bytes rsrc;
    rsrc.LE32(0).LE32(0).LE32(0).LE16(0).LE16(1).LE32(16).LE32(0x80000018);
    rsrc.LE32(0).LE32(0).LE32(0).LE16(0).LE16(1).LE32(1).LE32(0x80000030);
    rsrc.LE32(0).LE32(0).LE32(0).LE16(0).LE16(1).LE32(0x409).LE32(0x48);
    rsrc.LE32(kRva + 0x58).LE32(static_cast<uint32_t>(version.size())).LE32(0).LE32(0).Text(version).PadTo(0x200);

    const uint16_t optionalSize = static_cast<uint16_t>((s.is64 ? 112 : 96) + 8 * s.directories + s.extraOptional);
    Bytes b;
    b.Text("MZ").PutLE32At(60, kPe).PadTo(kPe);
    b.Text(std::string_view("PE\0\0", 4)).LE16(s.is64 ? 0x8664 : 0x14C).LE16(s.sectionCount).Zeros(12)
        .LE16(optionalSize).LE16(static_cast<uint16_t>(0x0102 | (s.library ? 0x2000 : 0)));
    const std::size_t opt = b.size();
    b.LE16(s.is64 ? 0x20B : 0x10B).U8(2).U8(40).PadTo(opt + optionalSize);
    b.PutLE32At(opt + 60, 0x200);  // SizeOfHeaders
    b.PutLE16At(opt + 70, s.dllCharacteristics);
    const std::size_t dirs = opt + (s.is64 ? 112 : 96);
    b.PutLE32At(dirs - 4, s.directories);
    if (s.directories > 2) b.PutLE32At(dirs + 16, kRva).PutLE32At(dirs + 20, 0x200);
    if (s.clr && s.directories > 14) b.PutLE32At(dirs + 112, kRva + 0x180).PutLE32At(dirs + 116, 72);
    b.Text(s.sectionName).PadTo(opt + optionalSize + 8).LE32(0x200).LE32(kRva).LE32(0x200).LE32(s.sectionOffset);
    b.PadTo(s.sectionOffset).Text(rsrc.str()).Text(s.appended);
    return b.str();
}

struct PeCase {
    const char *what;
    PeSpec spec;
    int32_t format;
};

class HandMadePe : public ::testing::TestWithParam<PeCase> {};

TEST_P(HandMadePe, IsNamedByItsHeadersAndShowsItsVersion) {
    const PeCase &c = GetParam();
    const std::string bytes = BuildPe(c.spec);
    const Outcome verdict = ProposeBothWays(bytes, kWindowsProgram32);
    ASSERT_TRUE(verdict.accepted);
    EXPECT_EQ(verdict.format, c.format);
    EXPECT_EQ(verdict.accuracy, 3);
    ScanFixture scan(bytes);
    ASSERT_TRUE(scan.Propose(kWindowsProgram32));
    EXPECT_EQ(scan.Text(T(TextFieldKind::Company)), "Hand Made");
    EXPECT_EQ(scan.Text(T(TextFieldKind::Miscellaneous)), "SpecialBuild=x1");
    EXPECT_EQ(scan.Text(T(TextFieldKind::Comments)), "(none)");
    EXPECT_EQ(scan.Summary(), "File v2.3.1.4, Product v6.7.8.9, Linker v2.40, Single Byte, Double Byte");
}

PeSpec Spec(auto &&change) {
    PeSpec s;
    change(s);
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HandMadePe,
    ::testing::Values(
        PeCase{"program32", {}, kWindowsProgram32},
        PeCase{"program64", Spec([](PeSpec &s) { s.is64 = true; }), kWindowsProgram64},
        PeCase{"library64", Spec([](PeSpec &s) { s.is64 = s.library = true; }), kWindowsLibrary64},
        // .NET by the CLR runtime header, never by DLL characteristic 0x400,
        // which marks images without structured exception handling.
        PeCase{"clr32", Spec([](PeSpec &s) { s.clr = true; }), kDotNetProgram32},
        PeCase{"clrLibrary32", Spec([](PeSpec &s) { s.clr = s.library = true; }), kDotNetLibrary32},
        PeCase{"clrLibrary64", Spec([](PeSpec &s) { s.clr = s.library = s.is64 = true; }), kDotNetLibrary64},
        PeCase{"noSehIsNotDotNet", Spec([](PeSpec &s) { s.dllCharacteristics = 0x400; }), kWindowsProgram32},
        PeCase{"noSehLibraryIsNotDotNet", Spec([](PeSpec &s) { s.dllCharacteristics = 0x400; s.library = true; }),
               kWindowsLibrary32},
        // A directory 14 beyond the declared count does not exist.
        PeCase{"clrBeyondTheCount", Spec([](PeSpec &s) { s.clr = true; s.directories = 14; }), kWindowsProgram32},
        // The section table lies behind an optional header of any size.
        PeCase{"largeOptionalHeader", Spec([](PeSpec &s) { s.extraOptional = 64; }), kWindowsProgram32},
        PeCase{"largeOptionalHeaderRarSfx",
               Spec([](PeSpec &s) { s.extraOptional = 64; s.appended = "Rar!\x1a\x07"; }), kRarSfx},
        PeCase{"upx", Spec([](PeSpec &s) { s.sectionName = "UPX0"; }), kUpx},
        // A version resource far beyond the first 64 KiB is still found.
        PeCase{"versionBeyond64KiB", Spec([](PeSpec &s) { s.sectionOffset = 0x12000; }), kWindowsProgram32}),
    [](const auto &info) { return std::string(info.param.what); });

TEST(HandMadePe, DamagedOffsetsAndLengthsAreRefusedOrIgnored) {
    // e_lfanew beyond the file, or a negative one read as unsigned.
    for (const uint32_t pointer : {0x7FFFFFFFu, 0xFFFFFFF0u, 2u}) {
        const std::string bytes = From(BuildPe({})).PutLE32At(60, pointer).str();
        EXPECT_FALSE(ProposeBothWays(bytes, kWindowsProgram32).accepted) << pointer;
    }
    // No PE signature where e_lfanew points: a DOS program, not a Windows one.
    EXPECT_FALSE(ProposeBothWays(From(BuildPe({})).PutTextAt(0x80, "XX").str(), kWindowsProgram32).accepted);

    // Oversized counts and offsets inside the image cost the version, never
    // the verdict.
    const std::vector<std::string> damaged = {
        From(BuildPe({})).PutLE16At(0x86, 0xFFFF).str(),            // 65535 sections
        From(BuildPe({})).PutLE16At(0x94, 0xFFFF).str(),            // optional header size 65535
        From(BuildPe({})).PutLE32At(0x400 + 0x14, 0xFFFFFFFF).str(),  // type entry far outside
        From(BuildPe({})).PutLE32At(0x400 + 0x4C, 0xFFFFFFF0).str(),  // data size beyond the file
        From(BuildPe({})).PutLE16At(0x400 + 0x58, 0).str(),         // root node of length 0
        From(BuildPe({})).PutLE16At(0x400 + 0x58, 0xFFFF).str(),    // root node longer than the file
        From(BuildPe({})).str().substr(0, 0x420),                  // cut inside the resource directory
    };
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        const Outcome verdict = ProposeBothWays(damaged[i], kWindowsProgram32);
        EXPECT_TRUE(verdict.accepted) << i;
        EXPECT_EQ(verdict.accuracy, 3) << i;
    }
}

// ---- New Executables ---------------------------------------------------------------

// An NE image: flags word at 12, resource table at 36, resident names at 38,
// non-resident names (a file offset) at 44; one RT_VERSION resource holding
// a 16-bit version resource.
std::string BuildNe(std::string_view module, std::string_view description, uint16_t flags) {
    constexpr uint32_t kNe = 0x40;
    const std::string version = VersionResource(false, {StringEntry(false, "CompanyName", "Sixteen Bit Works")});
    Bytes b;
    b.Text("MZ").PutLE32At(60, kNe).PadTo(kNe);
    b.Text("NE").U8(5).U8(10).PadTo(kNe + 12).LE16(flags);
    b.PutLE16At(kNe + 36, 0x40).PutLE16At(kNe + 38, 0x60).PutLE32At(kNe + 44, 0x100);
    // Resource table: shift 4, one type block of RT_VERSION with one entry
    // at 0x200 (0x20 << 4), then the end of the table.
    b.PadTo(kNe + 0x40).LE16(4).LE16(0x8010).LE16(1).LE32(0).LE16(0x20).LE16(0x10).LE16(0x30).LE16(0x8001).LE32(0)
        .LE16(0);
    b.PadTo(kNe + 0x60).U8(static_cast<uint8_t>(module.size())).Text(module).U8(0);
    b.PadTo(0x100).U8(static_cast<uint8_t>(description.size())).Text(description).U8(0);
    b.PadTo(0x200).Text(version).PadTo(0x300);
    return b.str();
}

TEST(NewExecutable, IsClassifiedByModuleNameDescriptionAndFlagsAlike) {
    struct Case {
        const char *module;
        const char *description;
        uint16_t flags;
        int32_t format;
    } cases[] = {
        {"HELLO", "Hello for Windows", 0x0302, kWindowsProgram16},
        {"HELLO", "Hello for Windows", 0x0200, kWindowsProgram16},  // Windows-compatible, not a library
        {"TOOLS", "Tool library", 0x8302, kWindowsLibrary16},
        {"COMMDLG", "Common dialogs", 0x8302, kWindowsLibrary16},  // begins with COMM, is no driver
        {"DISPLAY", "VGA display driver", 0x8302, kWindowsDriver16},
        {"STARS", "SCRNSAVE : Stars", 0x0302, kScreenSaver},
    };
    for (const Case &c : cases) {
        const std::string bytes = BuildNe(c.module, c.description, c.flags);
        const Outcome verdict = ProposeBothWays(bytes, kWindowsLibrary16);
        EXPECT_TRUE(verdict.accepted) << c.module;
        EXPECT_EQ(verdict.format, c.format) << c.module << " " << c.description;
    }
    ScanFixture scan(BuildNe("HELLO", "Hello for Windows", 0x0302));
    ASSERT_TRUE(scan.Propose(kWindowsLibrary16));
    EXPECT_EQ(scan.Text(T(TextFieldKind::ProgramName)), "HELLO");
    EXPECT_EQ(scan.Text(T(TextFieldKind::Description)), "Hello for Windows");
    EXPECT_EQ(scan.Text(T(TextFieldKind::Company)), "Sixteen Bit Works");
    EXPECT_EQ(scan.Summary(), "File v2.3.1.4, Product v6.7.8.9, Linker v5.10, Single Byte, Double Byte");
}

// ---- Linear Executables and DOS programs ---------------------------------------------

TEST(LinearExecutable, OnlyWindows386DriversAndOs2LibrariesStand) {
    const auto image = [](std::string_view signature, uint16_t system, uint32_t moduleFlags) {
        return Bytes().Text("MZ").PutLE32At(60, 0x80).PadTo(0x80).Text(signature).Zeros(8).LE16(system).Zeros(4)
            .LE32(moduleFlags).PadTo(0x200).str();
    };
    EXPECT_TRUE(ProposeBothWays(image("LE", 4, 0x28000), kWin386).accepted);   // a VxD
    EXPECT_FALSE(ProposeBothWays(image("LE", 1, 0), kWin386).accepted);        // a DOS-extended program
    EXPECT_TRUE(ProposeBothWays(image("LX", 1, 0x8000), kOs2Library).accepted);
    EXPECT_FALSE(ProposeBothWays(image("LX", 1, 0), kOs2Library).accepted);    // an OS/2 program
    EXPECT_FALSE(ProposeBothWays(image("LE", 4, 0), kOs2Library).accepted);
}

TEST(DosProgram, TheMatchingSignatureNamesTheCompilerOrCompressor) {
    const std::string bytes = Bytes().Text("MZ").Zeros(2).LE16(1).Zeros(58).str();
    struct Case {
        int32_t variant;
        int kind;
        const char *text;
    } cases[] = {
        {1, T(TextFieldKind::Compiler), "Microsoft C"},
        {4, T(TextFieldKind::Compiler), "Turbo Pascal 6.0"},
        {8, T(TextFieldKind::Compressor), "Pro PK Lite"},
        {14, T(TextFieldKind::Compiler), "BAT2EXEC"},
        {6, T(TextFieldKind::Compiler), "(none)"},
        {-1, T(TextFieldKind::Compiler), "(none)"},
        {99, T(TextFieldKind::Compiler), "(none)"},
    };
    for (const Case &c : cases) {
        ScanFixture scan(bytes);
        ASSERT_TRUE(scan.Propose(kDosProgram, zv::engine::Accuracy::Medium, c.variant));
        EXPECT_EQ(scan.Text(c.kind), c.text) << c.variant;
    }
}

TEST(DosProgram, AHeaderThatCountsNoPagesIsNoProgram) {
    // "MZ" and zeros (a magic-only mock); the same header counting one page.
    EXPECT_FALSE(ScanFixture(Bytes().Text("MZ").Zeros(26).str()).Propose(kDosProgram, zv::engine::Accuracy::Medium, 0));
    EXPECT_TRUE(ScanFixture(Bytes().Text("MZ").Zeros(2).LE16(1).Zeros(22).str()).Propose(kDosProgram, zv::engine::Accuracy::Medium, 0));
}

}  // namespace
