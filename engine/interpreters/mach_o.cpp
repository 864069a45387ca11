// Mach-O universal ("fat") binaries: one file carrying a Mach-O image for
// each of several CPU types, as Apple's tools build them for Intel and ARM
// Macs. Java class files open with the same magic number, so the routine
// holds the file to the whole architecture table and to the slices it
// points at.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/read_at.h"

namespace zv::interp {
namespace {

constexpr uint32_t kFatMagic = 0xCAFEBABE;
// More architectures than any toolchain has put in one file; a Java class
// file holds its major version (45 and up) where the count stands.
constexpr uint32_t kMostArchitectures = 20;
constexpr uint64_t kEntrySize = 20;  // cputype, cpusubtype, offset, size, align
constexpr uint32_t kMostAlignment = 15;
constexpr uint64_t kSmallestMachHeader = 28;

// The CPU type of the Mach-O header at the start of a slice, in the byte
// order its magic number gives; false when the slice does not open with one.
bool SliceCpuType(const std::array<uint8_t, 8> &head, uint32_t *cpuType) {
    const ByteView v{std::span<const uint8_t>(head)};
    switch (v.BE32(0)) {
        case 0xFEEDFACE:
        case 0xFEEDFACF: *cpuType = v.BE32(4); return true;
        case 0xCEFAEDFE:
        case 0xCFFAEDFE: *cpuType = v.LE32(4); return true;
        default: return false;
    }
}

}  // namespace

// The fat header (big-endian magic and architecture count) is followed by a
// 20-byte entry per architecture: CPU type and subtype, the slice's offset
// and size, and its alignment as a power of two. Every slice must lie inside
// the file after the table, start on its alignment and begin with a Mach-O
// header of the entry's CPU type; a file that keeps all of this is certain.
Verdict InterpretMachUniversal(Interpretation &call) {
    const ByteView &h = call.header;
    if (h.BE32(0) != kFatMagic) return Verdict::Reject;
    const uint32_t count = h.BE32(4);
    if (count == 0 || count > kMostArchitectures) return Verdict::Reject;
    const uint64_t tableEnd = 8 + count * kEntrySize;
    if (tableEnd > call.FileSize()) return Verdict::Reject;
    const std::vector<uint8_t> table = ReadBlock(call.reader, call.rec, 8, static_cast<std::size_t>(count * kEntrySize));
    if (table.size() != count * kEntrySize) return Verdict::Reject;
    const ByteView entries{std::span<const uint8_t>(table)};
    for (uint32_t i = 0; i < count; ++i) {
        const std::size_t at = i * kEntrySize;
        const uint32_t cpuType = entries.BE32(at);
        const uint64_t offset = entries.BE32(at + 8);
        const uint64_t size = entries.BE32(at + 12);
        const uint32_t align = entries.BE32(at + 16);
        if (align > kMostAlignment || offset % (uint64_t{1} << align) != 0) return Verdict::Reject;
        if (offset < tableEnd || size < kSmallestMachHeader || offset + size > call.FileSize()) return Verdict::Reject;
        std::array<uint8_t, 8> head{};
        uint32_t sliceCpu = 0;
        if (ReadAt(call.reader, call.rec, offset, head) != head.size() || !SliceCpuType(head, &sliceCpu) ||
            sliceCpu != cpuType)
            return Verdict::Reject;
    }
    call.RaiseAccuracy(Accuracy::High);
    return Verdict::Accept;
}

}  // namespace zv::interp
