// Disk and tape images: floppy and hard disk images that begin with a boot
// sector, TeleDisk floppy images, Virtual PC and Virtual Server hard disks,
// backup tapes in the Microsoft Tape Format and Macintosh HFS volumes.
#include <array>
#include <vector>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/read_at.h"
#include "engine/io/text_search.h"

namespace zv::interp {
namespace {

constexpr int32_t kFloppyFat12 = 1473;
constexpr int32_t kFloppyFat16 = 2675;
constexpr int32_t kHardDiskFat12 = 2676;
constexpr int32_t kHardDiskFat16 = 2677;
constexpr int32_t kHardDiskFat32 = 2678;
constexpr int32_t kHardDiskNtfs = 2679;
constexpr int32_t kHardDiskLinux = 2680;
constexpr int32_t kHardDisk = 4104;
constexpr int32_t kSqlServerTape = 1463;
constexpr int32_t kSeagateTape = 2728;

constexpr uint32_t kInches525 = 525;
constexpr uint32_t kInches35 = 350;
constexpr uint32_t kDoubleDensity = 2;
constexpr uint32_t kHighDensity = 3;

// The media descriptor byte of the boot sector: 248 (F8) marks a fixed disk;
// 240 (F0) and 249 to 255 (F9 to FF) the removable disks of the PC family.
bool FloppyMedia(uint8_t media) { return media == 0xF0 || media >= 0xF9; }

// The standard PC floppy formats, by their geometry.
struct FloppyGeometry {
    uint16_t sectors;        // total sectors of 512 bytes
    uint16_t sectorsPerTrack;
    uint16_t heads;
    uint32_t size;           // hundredths of an inch
    uint32_t density;        // 0: no density code names it
};

constexpr std::array kFloppies = {
    FloppyGeometry{320, 8, 1, kInches525, kDoubleDensity},    // 160 KB
    FloppyGeometry{360, 9, 1, kInches525, kDoubleDensity},    // 180 KB
    FloppyGeometry{640, 8, 2, kInches525, kDoubleDensity},    // 320 KB
    FloppyGeometry{720, 9, 2, kInches525, kDoubleDensity},    // 360 KB
    FloppyGeometry{1440, 9, 2, kInches35, kDoubleDensity},    // 720 KB
    FloppyGeometry{2400, 15, 2, kInches525, kHighDensity},    // 1.2 MB
    FloppyGeometry{2880, 18, 2, kInches35, kHighDensity},     // 1.44 MB
    FloppyGeometry{5760, 36, 2, kInches35, 0},                // 2.88 MB, extra density
};

// Disk size, sides and density of a floppy from its BIOS parameter block.
void StoreFloppyGeometry(Interpretation &call) {
    const ByteView &h = call.header;
    const uint16_t bytesPerSector = h.LE16(11);
    const uint32_t sectors = h.LE16(19) != 0 ? h.LE16(19) : h.LE32(32);
    const uint16_t perTrack = h.LE16(24);
    const uint16_t heads = h.LE16(26);
    if (heads == 1 || heads == 2) call.Number(1, NumberFieldKind::DiskSides, heads);
    if (bytesPerSector != 512) return;
    for (const FloppyGeometry &g : kFloppies) {
        if (g.sectors != sectors || g.sectorsPerTrack != perTrack || g.heads != heads) continue;
        call.Number(0, NumberFieldKind::DiskSize, g.size);
        if (g.density != 0) call.Number(2, NumberFieldKind::Density, g.density);
        return;
    }
}

}  // namespace

// A boot sector ends with 55 AA at 510 and holds a BIOS parameter block with
// 512 to 4096 bytes per sector. The file system it names and its media
// descriptor tell floppies from hard disks.
Verdict InterpretBootSector(Interpretation &call) {
    std::array<uint8_t, 2> mark{};
    if (ReadAt(call.reader, call.rec, 510, mark) != mark.size() || mark[0] != 0x55 || mark[1] != 0xAA)
        return Verdict::Reject;
    const ByteView &h = call.header;
    const uint8_t sectorSize = h.U8(12);
    if (h.U8(11) != 0 || (sectorSize != 2 && sectorSize != 4 && sectorSize != 8 && sectorSize != 16))
        return Verdict::Reject;
    call.RaiseAccuracy(Accuracy::High);
    if (call.Format() == kHardDiskNtfs || call.Format() == kHardDiskLinux) return Verdict::Accept;

    // FAT32 has no fixed root directory and no 16-bit FAT size.
    if (h.U8(17) == 0 && h.U8(18) == 0 && h.U8(22) == 0 && h.U8(23) == 0) {
        call.Refine(kHardDiskFat32);
        return Verdict::Accept;
    }
    const std::string_view label = h.Text(54, 8);
    const bool floppy = FloppyMedia(h.U8(21));
    int32_t format = 0;
    if (label.find("FAT16") != std::string_view::npos)
        format = floppy ? kFloppyFat16 : kHardDiskFat16;
    else if (label.find("FAT12") != std::string_view::npos)
        format = floppy ? kFloppyFat12 : kHardDiskFat12;
    else
        format = floppy ? kFloppyFat12 : kHardDisk;
    call.Refine(format);
    if (floppy) StoreFloppyGeometry(call);
    return Verdict::Accept;
}

// The TeleDisk header: "TD" (or "td" when compressed), volume sequence,
// check signature, version, data rate (byte 5), drive type (byte 6: 1 and 2
// are 5.25-inch drives, 4 a 3.5-inch one), stepping, allocation flag, sides.
Verdict InterpretTeleDisk(Interpretation &call) {
    const ByteView &h = call.header;
    const uint8_t rate = h.U8(5);
    const uint8_t drive = h.U8(6);
    if (drive == 1 || drive == 2)
        call.Number(0, NumberFieldKind::DiskSize, kInches525);
    else if (drive == 4)
        call.Number(0, NumberFieldKind::DiskSize, kInches35);
    call.Number(1, NumberFieldKind::DiskSides, h.U8(9));
    if (rate == 2)
        call.Number(2, NumberFieldKind::Density, kHighDensity);
    else if (drive == 1)
        call.Number(2, NumberFieldKind::Density, 1);
    else if (drive == 2 || drive == 4)
        call.Number(2, NumberFieldKind::Density, kDoubleDensity);
    return Verdict::Accept;
}

// Virtual PC and Virtual Server disks: a dynamic or differencing disk copies
// its footer to the start and follows it with the "cxsparse" header at 512; a
// fixed disk is its data followed by the 512-byte footer alone, disk type 2.
Verdict InterpretVirtualHardDisk(Interpretation &call) {
    constexpr uint32_t kFixedDisk = 2;
    std::array<uint8_t, 8> sparse{};
    if (ReadAt(call.reader, call.rec, 512, sparse) == sparse.size() &&
        ByteView(sparse).Matches(0, "cxsparse")) {
        call.RaiseAccuracy(Accuracy::High);
        return Verdict::Accept;
    }
    if (call.FileSize() < 1024) return Verdict::Reject;
    const std::vector<uint8_t> footer = ReadBlock(call.reader, call.rec, call.FileSize() - 512, 64);
    const ByteView f(footer);
    if (!f.Matches(0, "conectix") || f.BE32(60) != kFixedDisk) return Verdict::Reject;
    call.RaiseAccuracy(Accuracy::High);
    return Verdict::Accept;
}

// Backup tapes name the program that wrote them in UTF-16 near the start.
Verdict InterpretBackupTape(Interpretation &call) {
    if (io::FindTextInFile(call.reader, "Microsoft SQL Server", 512, 0, false, true, call.rec) >= 0) {
        call.Refine(kSqlServerTape);
        call.RaiseAccuracy(Accuracy::High);
    } else if (io::FindTextInFile(call.reader, "Seagate", 512, 0, false, true, call.rec) >= 0) {
        call.Refine(kSeagateTape);
        call.RaiseAccuracy(Accuracy::High);
    }
    return Verdict::Accept;
}

// Macintosh volumes keep their master directory block at 1024. An HFS one
// (variant 0, "BD") lays its allocation blocks, of a multiple of 512 bytes,
// after the volume bitmap and names the volume in a Pascal string of at most
// 27 characters; an HFS Plus or HFSX header (variants 1 and 2) gives a
// power-of-two block size and the block count. A volume whose blocks all lie
// inside the file is a whole image.
Verdict InterpretMacintoshVolume(Interpretation &call) {
    const ByteView &h = call.header;
    if (call.Variant() == 0) {
        const uint16_t blocks = h.BE16(0x412);
        const uint32_t blockSize = h.BE32(0x414);
        const uint16_t firstBlock = h.BE16(0x41C);
        const uint16_t freeBlocks = h.BE16(0x422);
        const uint8_t nameLength = h.U8(0x424);
        if (blocks == 0 || blockSize == 0 || blockSize % 512 != 0 || freeBlocks > blocks || nameLength == 0 ||
            nameLength > 27)
            return Verdict::Reject;
        const uint64_t end = uint64_t{firstBlock} * 512 + uint64_t{blocks} * blockSize;
        if (end <= call.FileSize()) call.RaiseAccuracy(Accuracy::High);
        return Verdict::Accept;
    }
    const uint32_t blockSize = h.BE32(0x428);
    const uint32_t blocks = h.BE32(0x42C);
    if (blockSize < 512 || (blockSize & (blockSize - 1)) != 0 || blocks == 0 || h.BE32(0x430) > blocks)
        return Verdict::Reject;
    if (uint64_t{blocks} * blockSize <= call.FileSize()) call.RaiseAccuracy(Accuracy::High);
    return Verdict::Accept;
}

}  // namespace zv::interp
