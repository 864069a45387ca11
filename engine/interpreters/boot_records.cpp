// Master boot records as boot loaders install them: GRUB's boot sector
// (boot.img) and the SYSLINUX MBRs, kept as files of their own or found at the
// start of a hard disk image. The loader's code names the loader; the size of
// the file and the sector around the code tell a saved record from a disk.
#include <array>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/read_at.h"

namespace zv::interp {
namespace {

constexpr int32_t kHardDisk = 4104;
constexpr int32_t kHardDiskSyslinux = 3126;
constexpr int32_t kSyslinuxVariant = 1;
constexpr uint64_t kBootCode = 440;   // the code area before the disk signature and the partition table
constexpr uint64_t kSector = 512;
constexpr uint64_t kPartitionTable = 446;

// A partition table of use: every entry's status is 00 or 80, and at least
// one entry names a partition type and a length.
bool PartitionTableHolds(const std::array<uint8_t, kSector> &sector) {
    bool any = false;
    for (uint64_t e = 0; e < 4; ++e) {
        const ByteView entry(std::span<const uint8_t>(sector).subspan(kPartitionTable + 16 * e, 16));
        if (entry.U8(0) != 0x00 && entry.U8(0) != 0x80) return false;
        if (entry.U8(4) != 0 && entry.LE32(12) != 0) any = true;
    }
    return any;
}

}  // namespace

// Variant 0 is GRUB's code (its messages at 0x180), variant 1 the SYSLINUX
// code (its opening instructions). A file of the 440 code bytes alone (as
// SYSLINUX ships them) or of the one 512-byte sector ending in 55 AA is the
// record itself; a longer file is a hard disk image when its first sector ends
// in 55 AA and holds a partition table of use.
Verdict InterpretMasterBootRecord(Interpretation &call) {
    const uint64_t size = call.FileSize();
    if (size == kBootCode) {
        if (call.Variant() != kSyslinuxVariant) return Verdict::Reject;
        call.RaiseAccuracy(Accuracy::High);
        return Verdict::Accept;
    }
    std::array<uint8_t, kSector> sector{};
    if (size < kSector || ReadAt(call.reader, call.rec, 0, sector) != kSector || sector[510] != 0x55 ||
        sector[511] != 0xAA)
        return Verdict::Reject;
    if (size > kSector) {
        if (!PartitionTableHolds(sector)) return Verdict::Reject;
        call.Refine(call.Variant() == kSyslinuxVariant ? kHardDiskSyslinux : kHardDisk);
    }
    call.RaiseAccuracy(Accuracy::High);
    return Verdict::Accept;
}

}  // namespace zv::interp
