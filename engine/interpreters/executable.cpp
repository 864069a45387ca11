// Windows, OS/2 and DOS programs. Every one begins with the DOS "MZ" header,
// whose field at offset 60 (e_lfanew) points to the header of the newer
// formats: "PE\0\0" (Portable Executable, 32- and 64-bit Windows), "NE" (16-bit
// Windows and OS/2), "LE" (Windows 386 virtual device drivers) and "LX" (32-bit
// OS/2). The routine tells programs from libraries, 32-bit from 64-bit and
// .NET images, finds packers and self-extracting archives, and reads the
// version resource.
//
// Every offset comes from the file and is followed through bounds-checked
// reads, whichever stage proposed the candidate: the routine finds the new
// header from e_lfanew itself and never from where the reader happens to
// stand.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/read_at.h"
#include "engine/interpreters/version_resource.h"
#include "engine/io/text_search.h"
#include "engine/pipeline/stop_flag.h"

namespace zv::interp {
namespace {

// Format numbers of the family.
constexpr int32_t kWindowsProgram32 = 77;
constexpr int32_t kScreenGrabber = 222;
constexpr int32_t kWindowsProgram16 = 288;
constexpr int32_t kWin386Program = 289;
constexpr int32_t kWindowsDriver16 = 290;
constexpr int32_t kWindowsLibrary16 = 291;
constexpr int32_t kWindowsDriver16Named = 292;
constexpr int32_t kScreenSaver = 294;
constexpr int32_t kAudioConverter = 295;
constexpr int32_t kControlPanelApplet = 296;
constexpr int32_t kSystemFont = 297;
constexpr int32_t kWindowsLibrary32 = 325;
constexpr int32_t kWinZipSfx = 584;
constexpr int32_t kAbsolutePackagerSfx = 1971;
constexpr int32_t kOs2Library32 = 2397;
constexpr int32_t kWindowsProgram64 = 2681;
constexpr int32_t kDotNetProgram32 = 2682;
constexpr int32_t kDotNetProgram64 = 2683;
constexpr int32_t kWindowsLibrary64 = 2684;
constexpr int32_t kDotNetLibrary64 = 2685;
constexpr int32_t kDotNetLibrary32 = 2686;

constexpr uint64_t kVersionScanWindow = 65536;

// ---- the DOS header -------------------------------------------------------

// Where the new header begins, when e_lfanew points inside the file with room
// for a signature.
std::optional<uint64_t> NewHeaderOffset(const Interpretation &call) {
    if (!call.header.Matches(0, "MZ") || !call.header.Has(60, 4)) return std::nullopt;
    const uint64_t offset = call.header.LE32(60);
    if (offset < 4 || offset > call.FileSize() || call.FileSize() - offset < 4) return std::nullopt;
    return offset;
}

// Number slots 5 and 6 that every verified executable carries: the program
// may use single- and double-byte character sets.
void StoreCharacterSets(Interpretation &call) {
    call.Number(5, NumberFieldKind::CharacterSet, 8);
    call.Number(6, NumberFieldKind::CharacterSet, 9);
}

void StoreLinkerVersion(Interpretation &call, uint8_t major, uint8_t minor) {
    call.Number(4, NumberFieldKind::LinkerVersion, major * 100u + minor);
}

// The scan for a version resource by its key, for images whose own tables
// do not lead to one: the 32-bit form first, then the 16-bit one.
void ScanForVersionResource(Interpretation &call) {
    if (FindAndStoreVersionResource(call, VersionForm::Wide32, kVersionScanWindow)) return;
    if (engine::StopRequested()) return;
    FindAndStoreVersionResource(call, VersionForm::Narrow16, kVersionScanWindow);
}

// ---- Portable Executable --------------------------------------------------

constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr uint16_t kLibraryCharacteristic = 0x2000;
constexpr int kResourceDirectory = 2;
constexpr int kClrRuntimeDirectory = 14;
constexpr uint32_t kVersionResourceType = 16;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kMaxSections = 96;  // the loader's own limit

struct PeImage {
    uint64_t offset = 0;  // of the signature
    uint16_t characteristics = 0;
    uint16_t optionalSize = 0;
    std::vector<uint8_t> optional;      // the optional header as declared
    std::vector<uint8_t> sectionTable;  // found from the optional header's size

    uint16_t Magic() const { return ByteView(optional).LE16(0); }
    bool Is64() const { return Magic() == kPe32PlusMagic; }
    uint64_t SectionTableOffset() const { return offset + 24 + optionalSize; }
    std::size_t SectionCount() const { return sectionTable.size() / kSectionHeaderSize; }
};

struct Directory {
    uint32_t rva = 0;
    uint32_t size = 0;
};

std::optional<PeImage> ReadPeImage(Interpretation &call, uint64_t offset) {
    const std::vector<uint8_t> head = ReadBlock(call.reader, call.rec, offset, 24);
    const ByteView h(head);
    if (head.size() < 24 || !h.Matches(0, std::string_view("PE\0\0", 4))) return std::nullopt;
    PeImage pe;
    pe.offset = offset;
    pe.characteristics = h.LE16(22);
    pe.optionalSize = h.LE16(20);
    pe.optional = ReadBlock(call.reader, call.rec, offset + 24, pe.optionalSize);
    const std::size_t sections = std::min<std::size_t>(h.LE16(6), kMaxSections);
    pe.sectionTable = ReadBlock(call.reader, call.rec, pe.SectionTableOffset(), sections * kSectionHeaderSize);
    pe.sectionTable.resize(pe.sectionTable.size() / kSectionHeaderSize * kSectionHeaderSize);
    return pe;
}

// A data directory that the optional header declares and holds, with a
// non-zero address and size.
std::optional<Directory> DataDirectory(const PeImage &pe, int index) {
    const ByteView opt(pe.optional);
    const uint16_t magic = pe.Magic();
    if (magic != kPe32Magic && magic != kPe32PlusMagic) return std::nullopt;
    const std::size_t countAt = pe.Is64() ? 108 : 92;
    const std::size_t base = pe.Is64() ? 112 : 96;
    if (!opt.Has(countAt, 4) || static_cast<uint32_t>(index) >= opt.LE32(countAt)) return std::nullopt;
    const std::size_t at = base + 8 * static_cast<std::size_t>(index);
    if (!opt.Has(at, 8)) return std::nullopt;
    const Directory dir{opt.LE32(at), opt.LE32(at + 4)};
    if (dir.rva == 0 || dir.size == 0) return std::nullopt;
    return dir;
}

// The file offset of a relative virtual address: inside the raw data of a
// section, or inside the headers (which are mapped as they are).
std::optional<uint64_t> RvaToOffset(const PeImage &pe, uint32_t rva) {
    const ByteView table(pe.sectionTable);
    for (std::size_t i = 0; i < pe.SectionCount(); ++i) {
        const std::size_t s = i * kSectionHeaderSize;
        const uint32_t address = table.LE32(s + 12);
        const uint32_t rawSize = table.LE32(s + 16);
        const uint32_t rawPointer = table.LE32(s + 20);
        if (rva >= address && rva - address < rawSize) return uint64_t{rawPointer} + (rva - address);
    }
    const uint32_t headersSize = ByteView(pe.optional).LE32(60);
    if (rva < headersSize) return rva;
    return std::nullopt;
}

// Where the data appended after the image begins: the furthest end of a
// section's raw data.
uint64_t ImageEnd(const PeImage &pe) {
    const ByteView table(pe.sectionTable);
    uint64_t end = 0;
    for (std::size_t i = 0; i < pe.SectionCount(); ++i) {
        const std::size_t s = i * kSectionHeaderSize;
        const uint32_t rawSize = table.LE32(s + 16);
        if (rawSize != 0) end = std::max(end, uint64_t{table.LE32(s + 20)} + rawSize);
    }
    return end;
}

// The OffsetToData field of an entry of the resource directory at
// `directory`: the entry with the given integer id, or the first entry.
std::optional<uint32_t> ResourceEntry(Interpretation &call, uint64_t directory, std::optional<uint32_t> id) {
    const std::vector<uint8_t> head = ReadBlock(call.reader, call.rec, directory, 16);
    if (head.size() < 16) return std::nullopt;
    const uint16_t named = ByteView(head).LE16(12);
    const std::size_t total = std::min<std::size_t>(named + ByteView(head).LE16(14), 4096);
    const std::vector<uint8_t> entries = ReadBlock(call.reader, call.rec, directory + 16, total * 8);
    const ByteView e(entries);
    for (std::size_t i = 0; i < entries.size() / 8; ++i) {
        if (!id) return e.LE32(i * 8 + 4);
        // Named entries come first; integer ids after them.
        if (i >= named && e.LE32(i * 8) == *id) return e.LE32(i * 8 + 4);
    }
    return std::nullopt;
}

struct Location {
    uint64_t offset = 0;
    uint32_t size = 0;
};

// The version resource through the resource directory: type 16, its first
// name, that name's first language, and the data entry there.
std::optional<Location> FindVersionResource(Interpretation &call, const PeImage &pe) {
    constexpr uint32_t kSubdirectory = 0x80000000u;
    const std::optional<Directory> dir = DataDirectory(pe, kResourceDirectory);
    if (!dir) return std::nullopt;
    const std::optional<uint64_t> base = RvaToOffset(pe, dir->rva);
    if (!base) return std::nullopt;
    const std::optional<uint32_t> type = ResourceEntry(call, *base, kVersionResourceType);
    if (!type || !(*type & kSubdirectory)) return std::nullopt;
    const std::optional<uint32_t> name = ResourceEntry(call, *base + (*type & ~kSubdirectory), std::nullopt);
    if (!name || !(*name & kSubdirectory)) return std::nullopt;
    const std::optional<uint32_t> language = ResourceEntry(call, *base + (*name & ~kSubdirectory), std::nullopt);
    if (!language || (*language & kSubdirectory)) return std::nullopt;
    const std::vector<uint8_t> entry = ReadBlock(call.reader, call.rec, *base + *language, 8);
    if (entry.size() < 8) return std::nullopt;
    const std::optional<uint64_t> data = RvaToOffset(pe, ByteView(entry).LE32(0));
    if (!data) return std::nullopt;
    return Location{*data, ByteView(entry).LE32(4)};
}

int32_t PeFormat(const PeImage &pe) {
    const bool library = (pe.characteristics & kLibraryCharacteristic) != 0;
    // A .NET assembly carries the CLR runtime header in data directory 14.
    const bool dotNet = DataDirectory(pe, kClrRuntimeDirectory).has_value();
    if (pe.Is64()) {
        if (library) return dotNet ? kDotNetLibrary64 : kWindowsLibrary64;
        return dotNet ? kDotNetProgram64 : kWindowsProgram64;
    }
    if (library) return dotNet ? kDotNetLibrary32 : kWindowsLibrary32;
    return dotNet ? kDotNetProgram32 : kWindowsProgram32;
}

struct Marker {
    std::string_view text;
    uint64_t window;
    int32_t format;
};

// Names that packers and installers give their sections, searched right
// after the start of the section table.
constexpr std::array kSectionMarkers = {
    Marker{"_winzip_", 256, kWinZipSfx},
    Marker{"UPX0", 256, 3158},  // UPX
    Marker{"UPX2", 320, 3158},
    Marker{"PEC2", 320, 3159},  // PECompact2
    Marker{".petite", 320, 3160},
    Marker{".WISE", 320, 3161},
    Marker{".dz", 320, 3162},   // Dzip
    Marker{"SharedD", 256, 3163},  // Microsoft installer
};

bool BeginsWith(std::span<const uint8_t> bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                                                       [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

bool Contains(std::span<const uint8_t> bytes, std::string_view text) {
    const std::string_view view(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    return view.find(text) != std::string_view::npos;
}

// The self-extractor whose archive is appended after the image, by the first
// 32 bytes of the appended data; 0 for none.
int32_t AppendedArchive(std::span<const uint8_t> d) {
    using namespace std::string_view_literals;
    if (Contains(d, "Rar!")) return 3164;
    if (BeginsWith(d, "\x37\x7A\xBC\xAF\x27\x1C"sv)) return 4227;  // 7-Zip
    if (BeginsWith(d, "PK\x03\x04"sv)) return 3165;               // Info-Zip
    if (BeginsWith(d, "PK\x00"sv)) return kWinZipSfx;
    if (Contains(d, "ZZ0") || Contains(d, "ZZ1")) return 3166;    // Zzip
    if (BeginsWith(d, "\x61\x5C\x04\x05"sv)) return 3167;         // WinHki
    if (Contains(d, "MSCF")) return 3168;                         // InstallShield
    if (Contains(d, "Nullsoft")) return 3169;
    if (Contains(d, "WEXTRACT")) return 3170;
    if (Contains(d, "=!sfx!")) return 3171;                       // Ace
    return 0;
}

int32_t PackerOrSelfExtractor(Interpretation &call, const PeImage &pe) {
    const uint64_t sections = pe.SectionTableOffset();
    for (const Marker &m : kSectionMarkers)
        if (io::FindTextInFile(call.reader, m.text, m.window, sections, true, false, call.rec) >= 0) return m.format;

    const uint64_t end = ImageEnd(pe);
    if (end > 0 && end < call.FileSize()) {
        const std::vector<uint8_t> appended = ReadBlock(call.reader, call.rec, end, 32);
        if (const int32_t format = AppendedArchive(appended)) return format;
    }
    if (io::FindTextInFile(call.reader, "sfxhead.c", 30000, 0, true, false, call.rec) >= 0) return kWinZipSfx;
    if (io::FindTextInFile(call.reader, "xcdDirectoryListClass", 100000, 0, true, false, call.rec) >= 0)
        return kAbsolutePackagerSfx;
    return 0;
}

Verdict InterpretPe(Interpretation &call, uint64_t offset) {
    const std::optional<PeImage> pe = ReadPeImage(call, offset);
    if (!pe) return Verdict::Reject;
    call.RaiseAccuracy(Accuracy::High);
    StoreCharacterSets(call);
    int32_t format = PeFormat(*pe);

    // Images that declare no optional header have no linker version either.
    const ByteView opt(pe->optional);
    if (opt.Has(0, 4)) StoreLinkerVersion(call, opt.U8(2), opt.U8(3));
    if (call.work.MetadataOn() && !engine::StopRequested()) {
        const std::optional<Location> version = FindVersionResource(call, *pe);
        if (!version || !ReadVersionResourceAt(call, VersionForm::Wide32, version->offset, version->size))
            ScanForVersionResource(call);
    }
    if (format == kWindowsProgram32 || format == kDotNetProgram32)
        if (const int32_t packed = PackerOrSelfExtractor(call, *pe)) format = packed;
    call.Refine(format);
    return Verdict::Accept;
}

// ---- New Executable (16-bit) ----------------------------------------------

// A length-prefixed name of an NE name table, cut at its first control
// character.
std::string PascalString(Interpretation &call, uint64_t offset) {
    const std::vector<uint8_t> bytes = ReadBlock(call.reader, call.rec, offset, 256);
    if (bytes.empty()) return {};
    const std::size_t length = std::min<std::size_t>(bytes[0], bytes.size() - 1);
    std::string text;
    for (std::size_t i = 1; i <= length && bytes[i] >= 32; ++i) text.push_back(static_cast<char>(bytes[i]));
    return text;
}

bool Has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

int32_t NeFormat(std::string_view module, std::string_view description, uint8_t applicationFlags) {
    if (Has(module, "GRABBER")) return kScreenGrabber;
    // The communications and display drivers carry exactly these module
    // names; libraries such as COMMDLG merely begin with them.
    if (module == "COMM" || module == "DISPLAY") return kWindowsDriver16Named;
    if (Has(description, "SCRNSAVE")) return kScreenSaver;
    if (Has(description, "MSACM")) return kAudioConverter;
    if (Has(description, "Control Panel") || Has(description, "control panel")) return kControlPanelApplet;
    if (Has(description, "Grabber")) return kScreenGrabber;
    if (Has(description, "DDRV")) return kWindowsDriver16Named;
    if (Has(description, "FONTRES")) return kSystemFont;
    // Bit 15 of the flags word (bit 7 of its high byte) marks a library.
    return (applicationFlags & 0x80) ? kWindowsLibrary16 : kWindowsProgram16;
}

// The version resource through the NE resource table: an alignment shift,
// then type blocks (type id, count, reserved, then 12-byte entries of
// shifted offset and length) up to a zero type id.
std::optional<Location> FindNeVersionResource(Interpretation &call, uint64_t ne, ByteView h) {
    constexpr uint16_t kVersionType = 0x8000 | 16;
    const uint16_t tableOffset = h.LE16(36);
    const uint16_t residentNames = h.LE16(38);
    if (tableOffset == residentNames || tableOffset < 64) return std::nullopt;  // no resources
    const std::vector<uint8_t> table =
        ReadBlock(call.reader, call.rec, ne + tableOffset, std::max<std::size_t>(residentNames - tableOffset, 2));
    const ByteView t(table);
    const uint16_t shift = t.LE16(0);
    if (shift > 16) return std::nullopt;
    std::size_t at = 2;
    for (int types = 0; types < 64 && t.Has(at, 8); ++types) {
        const uint16_t type = t.LE16(at);
        const uint16_t count = t.LE16(at + 2);
        if (type == 0) break;
        if (type == kVersionType && count > 0 && t.Has(at + 8, 12))
            return Location{uint64_t{t.LE16(at + 8)} << shift, static_cast<uint32_t>(uint64_t{t.LE16(at + 10)} << shift)};
        at += 8 + std::size_t{count} * 12;
    }
    return std::nullopt;
}

Verdict InterpretNe(Interpretation &call, uint64_t ne) {
    const std::vector<uint8_t> head = ReadBlock(call.reader, call.rec, ne, 64);
    const ByteView h(head);
    if (!h.Matches(0, "NE")) return Verdict::Reject;
    call.RaiseAccuracy(Accuracy::High);
    StoreCharacterSets(call);
    StoreLinkerVersion(call, h.U8(2), h.U8(3));

    // The resident name table begins with the module name, the non-resident
    // one (at an absolute file offset) with the module description.
    const uint16_t resident = h.LE16(38);
    const uint32_t nonResident = h.LE32(44);
    const std::string module = resident >= 64 ? PascalString(call, ne + resident) : std::string();
    const std::string description = nonResident != 0 ? PascalString(call, nonResident) : std::string();
    call.TextAtCursor(TextFieldKind::ProgramName, module);
    call.TextAtCursor(TextFieldKind::Description, description);
    call.Refine(NeFormat(module, description, h.U8(13)));

    if (call.work.MetadataOn() && !engine::StopRequested()) {
        const std::optional<Location> version = FindNeVersionResource(call, ne, h);
        if (!version || !ReadVersionResourceAt(call, VersionForm::Narrow16, version->offset, version->size))
            ScanForVersionResource(call);
    }
    return Verdict::Accept;
}

// ---- Linear Executables (LE, LX) -------------------------------------------

// LE images for Windows 386 (virtual device drivers) name their target
// system 2 (Windows) or 4 (Windows 386); DOS-extended programs use LE too.
Verdict InterpretWin386(Interpretation &call, uint64_t offset) {
    const std::vector<uint8_t> head = ReadBlock(call.reader, call.rec, offset, 16);
    const ByteView h(head);
    const uint16_t system = h.LE16(10);
    if (!h.Matches(0, "LE") || (system != 2 && system != 4)) return Verdict::Reject;
    call.RaiseAccuracy(Accuracy::High);
    StoreCharacterSets(call);
    return Verdict::Accept;
}

// LX module flags, bits 15-17: 0 a program, 1 a library, 3 a library in
// protected memory, 4 and 5 device drivers.
Verdict InterpretOs2Library(Interpretation &call, uint64_t offset) {
    const std::vector<uint8_t> head = ReadBlock(call.reader, call.rec, offset, 20);
    const ByteView h(head);
    const uint32_t moduleType = h.LE32(16) & 0x38000u;
    if (!h.Matches(0, "LX") || (moduleType != 0x8000u && moduleType != 0x18000u)) return Verdict::Reject;
    call.RaiseAccuracy(Accuracy::High);
    StoreCharacterSets(call);
    if (call.work.MetadataOn() && !engine::StopRequested()) ScanForVersionResource(call);
    return Verdict::Accept;
}

}  // namespace

Verdict InterpretExecutable(Interpretation &call) {
    const std::optional<uint64_t> offset = NewHeaderOffset(call);
    if (!offset) return Verdict::Reject;
    switch (call.Format()) {
    case kWindowsProgram32:
        return InterpretPe(call, *offset);
    case kWindowsLibrary16:
        return InterpretNe(call, *offset);
    case kWin386Program:
        return InterpretWin386(call, *offset);
    case kOs2Library32:
        return InterpretOs2Library(call, *offset);
    case kWindowsDriver16:
        call.RaiseAccuracy(Accuracy::High);
        StoreCharacterSets(call);
        if (call.work.MetadataOn() && !engine::StopRequested()) ScanForVersionResource(call);
        return Verdict::Accept;
    default:
        return Verdict::Reject;
    }
}

Verdict InterpretDosProgram(Interpretation &call) {
    // The EXE header counts the program's 512-byte pages at 2: a header that
    // counts none describes no program (a bare "MZ" padded with zeros).
    const ByteView &h = call.header;
    if (h.U8(0) == 'M' && h.U8(1) == 'Z' && h.LE16(4) == 0) return Verdict::Reject;
    // Which DOS program signature matched tells the tool that made it.
    static constexpr std::array<std::string_view, 15> kMakers = {
        "",          "Microsoft C",       "Turbo C 2.0",  "Turbo BASIC 1.0", "Turbo Pascal 6.0",
        "Turbo Prolog 1.1", "",          "",              "Pro PK Lite",     "Zortech C",
        "EXE2COM",   "Readmac",          "NetWare Workstation Generator", "Turbo Pascal 3.0", "BAT2EXEC",
    };
    const int32_t variant = call.Variant();
    if (variant > 0 && variant < static_cast<int32_t>(kMakers.size()) && !kMakers[variant].empty())
        call.TextAtCursor(variant == 8 ? TextFieldKind::Compressor : TextFieldKind::Compiler, kMakers[variant]);
    return Verdict::Accept;
}

}  // namespace zv::interp
