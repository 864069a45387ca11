/*
 * Opens a compound file through a ByteSource. Open checks the signature; ReadHeaderAndTables takes
 * the byte order and sector sizes from the header and loads the FAT and mini FAT; ReadDirectory
 * decodes the entries found along the directory chain. Every table walk goes through Chain, which
 * is bounded by a link count and stops on a revisited sector. Afterwards, Children and FindChild
 * walk the sibling trees, and ReadStream reads either regular sectors or mini sectors. The mini
 * stream's sector chain is found on the first mini read and cached. Damage past the end of the
 * file mostly leaves free entries or shorter results rather than failing.
 */
#include "platform/compound_file.h"

#include <algorithm>
#include <cstring>

namespace zv::plat::cfb {
namespace {

// Compared with the first eight header bytes in Open; a mismatch is NotCompoundFile.
constexpr std::array<uint8_t, 8> kSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kEntrySize = 128;
// The header holds these FAT sector numbers from offset 76, and 76 + 109 × 4 = 512 reaches its
// end.
constexpr std::size_t kHeaderDifatEntries = 109;

// Special sector numbers.
constexpr uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
// FAT and mini FAT entries that were never read keep this value. In Chain, a value at or beyond
// the table's size, such as this, ends the walk as Truncated.
constexpr uint32_t kFreeSector = 0xFFFFFFFF;

// Ceil(1000, 512) = 2, Ceil(1024, 512) = 2, and Ceil(0, unit) = 0.
uint64_t Ceil(uint64_t value, uint64_t unit) { return (value + unit - 1) / unit; }

// Subtracts 32 from ASCII a–z and from 0xE0–0xFE except 0xF7. Every other unit compares as is.
char16_t Fold(char16_t c) {
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char16_t>(c - 32);
    return c;
}

}  // namespace

bool MemorySource::ReadAt(uint64_t offset, std::span<uint8_t> dest) {
    // Comparing against size minus offset, after checking offset, avoids the overflow that offset
    // + dest.size() could cause.
    if (offset > bytes_.size() || dest.size() > bytes_.size() - offset) return false;
    std::memcpy(dest.data(), bytes_.data() + offset, dest.size());
    return true;
}

std::string_view ProblemText(Problem problem) {
    switch (problem) {
    case Problem::None: return "no problem";
    case Problem::NotCompoundFile: return "not a compound file";
    case Problem::BadSectorSize: return "sector size out of range";
    case Problem::Cyclic: return "a sector chain runs in a circle";
    case Problem::Truncated: return "a structure lies beyond the end of the file";
    case Problem::Unreadable: return "the file could not be read";
    }
    // Reached only for a value outside the listed enumerators.
    return "unknown problem";
}

// Lengths must match before any unit is folded, so "Abc" equals "aBC" but never "Ab".
bool SameEntryName(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               return Fold(x) == Fold(y);
           });
}

uint16_t CompoundFile::U16(std::span<const uint8_t> bytes, std::size_t offset) const {
    // Reading past the span gives 0 rather than failing, so callers need no bounds check of their
    // own.
    if (offset + 2 > bytes.size()) return 0;
    return bigEndian_ ? static_cast<uint16_t>(bytes[offset] << 8 | bytes[offset + 1])
                      : static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

uint32_t CompoundFile::U32(std::span<const uint8_t> bytes, std::size_t offset) const {
    if (offset + 4 > bytes.size()) return 0;
    // Built from two U16 halves. For little-endian bytes 01 02 03 04, lo is 0x0201 and hi is
    // 0x0403, giving 0x04030201.
    const uint32_t hi = U16(bytes, bigEndian_ ? offset : offset + 2);
    const uint32_t lo = U16(bytes, bigEndian_ ? offset + 2 : offset);
    return hi << 16 | lo;
}

Problem CompoundFile::ReadSector(uint32_t sector, std::span<uint8_t> dest) {
    const uint64_t offset = SectorOffset(sector);
    // Chain-end and free markers lie above kMaxRegularSector, so they can never be read as
    // sectors. A read past Size() is Truncated; a read the source refuses inside the file is
    // Unreadable.
    if (sector > kMaxRegularSector || offset + dest.size() > source_->Size()) return Problem::Truncated;
    return source_->ReadAt(offset, dest) ? Problem::None : Problem::Unreadable;
}

std::optional<CompoundFile> CompoundFile::Open(ByteSource &source, Problem *problem, Limits limits) {
    Problem dummy;
    Problem &why = problem ? *problem : dummy;
    // Set first so each early return below reports NotCompoundFile. The dummy lets callers pass no
    // pointer.
    why = Problem::NotCompoundFile;
    std::array<uint8_t, kHeaderSize> header{};
    if (source.Size() < kHeaderSize || !source.ReadAt(0, header)) return std::nullopt;
    if (!std::equal(kSignature.begin(), kSignature.end(), header.begin())) return std::nullopt;
    // The file keeps a pointer to source, so source must outlive the returned object.
    CompoundFile file(source);
    why = file.ReadHeaderAndTables(header, limits);
    if (why != Problem::None) return std::nullopt;
    // The directory comes after the tables because its chain is followed through fat_.
    why = file.ReadDirectory(limits.maxEntries);
    if (why != Problem::None) return std::nullopt;
    return file;
}

Problem CompoundFile::ReadHeaderAndTables(std::span<const uint8_t> header, const Limits &limits) {
    // The byte order mark FFFE as stored: FE FF little-endian, FF FE big.
    bigEndian_ = header[28] == 0xFF;
    const uint16_t shift = U16(header, 30);
    const uint16_t miniShift = U16(header, 32);
    // Only 512- or 4096-byte sectors with 64-byte mini sectors pass.
    if ((shift != 9 && shift != 12) || miniShift != 6) return Problem::BadSectorSize;
    sectorSize_ = 1u << shift;
    miniSectorSize_ = 1u << miniShift;
    miniCutoff_ = U32(header, 56);
    firstDirectorySector_ = U32(header, 48);
    if (const Problem p = ReadFat(header, limits); p != Problem::None) return p;
    return ReadMiniFat(header, limits);
}

// The FAT sectors are named by the 109 entries of the header and then by a
// chain of DIFAT sectors, each of which ends with the number of the next.
Problem CompoundFile::ReadFat(std::span<const uint8_t> header, const Limits &limits) {
    // The header takes the first sector's worth of bytes. A 5000-byte file with 512-byte sectors
    // has Ceil(4488, 512) = 9 sectors.
    const uint64_t sectorsInFile = source_->Size() > sectorSize_ ? Ceil(source_->Size() - sectorSize_, sectorSize_) : 0;
    // The count is capped by the header's value, by the sectors the file can hold, and by the
    // table budget (64 MiB / 512 = 131072 by default).
    const uint64_t fatSectorCount = std::min<uint64_t>(
        {U32(header, 44), sectorsInFile, limits.maxTableBytes / sectorSize_});

    std::vector<uint32_t> fatSectors;
    fatSectors.reserve(static_cast<std::size_t>(fatSectorCount));
    for (std::size_t i = 0; i < kHeaderDifatEntries && fatSectors.size() < fatSectorCount; ++i)
        fatSectors.push_back(U32(header, 76 + 4 * i));

    // The last word of each DIFAT sector links to the next, leaving 127 entries at 512 bytes or
    // 1023 at 4096.
    const uint32_t perDifatSector = sectorSize_ / 4 - 1;
    std::vector<uint8_t> block(sectorSize_);
    std::vector<uint32_t> seen;
    uint32_t difat = U32(header, 68);
    while (fatSectors.size() < fatSectorCount && difat <= kMaxRegularSector) {
        // A DIFAT sector seen before means a cycle, and the whole open fails.
        if (std::find(seen.begin(), seen.end(), difat) != seen.end()) return Problem::Cyclic;
        seen.push_back(difat);
        if (const Problem p = ReadSector(difat, block); p != Problem::None) {
            if (p != Problem::Truncated) return p;
            // The FAT sector numbers gathered so far are kept.
            break;  // the rest of the table is missing: its chains end early
        }
        for (uint32_t i = 0; i < perDifatSector && fatSectors.size() < fatSectorCount; ++i)
            fatSectors.push_back(U32(block, 4 * i));
        difat = U32(block, 4 * perDifatSector);
    }

    const uint32_t perSector = sectorSize_ / 4;
    // Every entry starts free. Three 512-byte FAT sectors give 384 entries.
    fat_.assign(fatSectors.size() * perSector, kFreeSector);
    for (std::size_t i = 0; i < fatSectors.size(); ++i) {
        const Problem p = ReadSector(fatSectors[i], block);
        if (p == Problem::Truncated) continue;  // its entries stay free
        if (p != Problem::None) return p;
        for (uint32_t k = 0; k < perSector; ++k) fat_[i * perSector + k] = U32(block, 4 * k);
    }
    return Problem::None;
}

Problem CompoundFile::ReadMiniFat(std::span<const uint8_t> header, const Limits &limits) {
    // The mini FAT gets what the budget has left after the FAT's 4 bytes per entry.
    const uint64_t budget = limits.maxTableBytes > fat_.size() * 4 ? limits.maxTableBytes - fat_.size() * 4 : 0;
    const uint64_t count = std::min<uint64_t>(U32(header, 64), budget / sectorSize_);
    const uint32_t first = U32(header, 60);
    // With no mini FAT, miniFat_ stays empty and any mini read later ends as Truncated in Chain.
    if (count == 0 || first == kEndOfChain || first == kFreeSector) return Problem::None;
    std::vector<uint32_t> sectors;
    const Problem p = Chain(fat_, first, count, sectors);
    // A chain cut short still gives the sectors it reached.
    if (p == Problem::Cyclic || p == Problem::Unreadable) return p;
    std::vector<uint8_t> block(sectorSize_);
    const uint32_t perSector = sectorSize_ / 4;
    miniFat_.assign(sectors.size() * perSector, kFreeSector);
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        const Problem read = ReadSector(sectors[i], block);
        if (read == Problem::Truncated) continue;
        if (read != Problem::None) return read;
        for (uint32_t k = 0; k < perSector; ++k) miniFat_[i * perSector + k] = U32(block, 4 * k);
    }
    return Problem::None;
}

// Returns None both at the chain end and when maxLinks is reached. Callers compare the length with
// what they need.
Problem CompoundFile::Chain(const std::vector<uint32_t> &table, uint32_t first, uint64_t maxLinks,
                            std::vector<uint32_t> &sectors) const {
    sectors.clear();
    std::vector<bool> seen(table.size(), false);
    uint32_t current = first;
    while (sectors.size() < maxLinks) {
        if (current == kEndOfChain) return Problem::None;
        // Beyond the table, so this position in the chain cannot be followed.
        if (current >= table.size()) return Problem::Truncated;  // free, special or beyond the table
        if (seen[current]) return Problem::Cyclic;
        seen[current] = true;
        sectors.push_back(current);
        current = table[current];
    }
    return Problem::None;
}

// Reads up to maxEntries entries, in stored order, from the sectors of the directory chain.
Problem CompoundFile::ReadDirectory(std::size_t maxEntries) {
    const uint32_t perSector = sectorSize_ / kEntrySize;
    std::vector<uint32_t> sectors;
    // At most Ceil(maxEntries, perSector) sectors are followed. With 4096 entries and 4 per
    // 512-byte sector, that is 1024.
    const Problem chain = Chain(fat_, firstDirectorySector_, Ceil(maxEntries, perSector), sectors);
    if (chain == Problem::Cyclic) return chain;
    // A Truncated chain still reads the sectors it found, but the directory is marked incomplete.
    directoryComplete_ = chain == Problem::None;
    std::vector<uint8_t> block(sectorSize_);
    for (const uint32_t sector : sectors) {
        const Problem p = ReadSector(sector, block);
        if (p == Problem::Truncated) {
            directoryComplete_ = false;
            break;
        }
        if (p != Problem::None) return p;
        for (uint32_t i = 0; i < perSector && entries_.size() < maxEntries; ++i) {
            const std::span<const uint8_t> raw(block.data() + i * kEntrySize, kEntrySize);
            DirEntry entry;
            // The stored length is in bytes and counts the terminator. A length of 12 gives 6
            // units, at most 32, and the name also stops at the first zero.
            const uint32_t units = std::min<uint32_t>(U16(raw, 64) / 2, 32);
            for (uint32_t u = 0; u < units; ++u) {
                const char16_t c = U16(raw, 2 * u);
                if (c == 0) break;
                entry.name.push_back(c);
            }
            const uint8_t type = raw[66];
            // Unknown types become Unused, and Children leaves those out.
            entry.type = (type == 1 || type == 2 || type == 5) ? static_cast<EntryType>(type) : EntryType::Unused;
            entry.left = U32(raw, 68);
            entry.right = U32(raw, 72);
            entry.child = U32(raw, 76);
            std::copy_n(raw.begin() + 80, 16, entry.clsid.begin());
            entry.start = U32(raw, 116);
            // Files of 512-byte sectors may leave garbage in the high half.
            entry.size = U32(raw, 120);
            // The high half of the size is read only for 4096-byte sectors.
            if (sectorSize_ > 512) entry.size |= static_cast<uint64_t>(U32(raw, 124)) << 32;
            entries_.push_back(std::move(entry));
        }
    }
    // A directory with no entries at all makes Open fail.
    if (entries_.empty()) return Problem::Truncated;
    return Problem::None;
}

// The child's tree is walked left, node, right. The storage itself is marked seen, so a link back
// to it ends that branch.
std::vector<uint32_t> CompoundFile::Children(uint32_t storage) const {
    std::vector<uint32_t> result;
    if (storage >= entries_.size()) return result;
    std::vector<bool> seen(entries_.size(), false);
    seen[storage] = true;
    // In-order walk of the siblings' tree, without recursion.
    std::vector<uint32_t> stack;
    uint32_t node = entries_[storage].child;
    while (true) {
        // kNoStream and any other index at or beyond the entry count end the descent.
        while (node < entries_.size() && !seen[node]) {
            seen[node] = true;
            stack.push_back(node);
            node = entries_[node].left;
        }
        if (stack.empty()) break;
        node = stack.back();
        stack.pop_back();
        // Unused entries are still walked through, so their right subtrees are still reached.
        if (entries_[node].type != EntryType::Unused) result.push_back(node);
        node = entries_[node].right;
    }
    return result;
}

// Returns the first match in tree order.
std::optional<uint32_t> CompoundFile::FindChild(uint32_t storage, std::u16string_view name) const {
    for (const uint32_t index : Children(storage))
        if (SameEntryName(entries_[index].name, name)) return index;
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> CompoundFile::ReadStream(const DirEntry &entry, std::size_t maxBytes,
                                                             Problem *problem) {
    Problem dummy;
    Problem &why = problem ? *problem : dummy;
    // The byte count is the smaller of the stream's size and maxBytes.
    const std::size_t count = static_cast<std::size_t>(std::min<uint64_t>(entry.size, maxBytes));
    std::vector<uint8_t> out;
    // A stream of zero length gives an empty result without following its start sector.
    if (count == 0) {
        why = Problem::None;
        return out;
    }
    // The root is never read from mini sectors, because its own chain is the one ReadMini uses as
    // the mini stream.
    const bool mini = entry.type != EntryType::Root && entry.size < miniCutoff_;
    why = mini ? ReadMini(entry, count, out) : ReadRegular(entry, count, out);
    if (why != Problem::None) return std::nullopt;
    return out;
}

Problem CompoundFile::ReadRegular(const DirEntry &entry, std::size_t count, std::vector<uint8_t> &out) {
    std::vector<uint32_t> sectors;
    // For example, 1300 bytes in 512-byte sectors need 3 links, read as pieces of 512, 512 and
    // 276.
    const uint64_t links = Ceil(count, sectorSize_);
    if (const Problem p = Chain(fat_, entry.start, links, sectors); p != Problem::None) return p;
    // The chain ended before enough sectors were found.
    if (sectors.size() < links) return Problem::Truncated;
    out.resize(count);
    std::size_t done = 0;
    for (const uint32_t sector : sectors) {
        const std::size_t piece = std::min<std::size_t>(sectorSize_, count - done);
        const uint64_t offset = SectorOffset(sector);
        if (offset + piece > source_->Size()) return Problem::Truncated;
        if (!source_->ReadAt(offset, std::span<uint8_t>(out.data() + done, piece))) return Problem::Unreadable;
        done += piece;
    }
    return Problem::None;
}

Problem CompoundFile::ReadMini(const DirEntry &entry, std::size_t count, std::vector<uint8_t> &out) {
    if (entries_.empty()) return Problem::Truncated;
    // The root's chain is looked up once. A cyclic chain returns before caching, so the next call
    // tries again.
    if (!miniStreamKnown_) {
        const DirEntry &root = entries_[0];
        const Problem p = Chain(fat_, root.start, Ceil(root.size, sectorSize_), miniStreamSectors_);
        if (p == Problem::Cyclic) return p;
        miniStreamKnown_ = true;  // a chain cut short serves what it has
    }
    std::vector<uint32_t> minis;
    const uint64_t links = Ceil(count, miniSectorSize_);
    if (const Problem p = Chain(miniFat_, entry.start, links, minis); p != Problem::None) return p;
    if (minis.size() < links) return Problem::Truncated;
    out.resize(count);
    std::size_t done = 0;
    for (const uint32_t mini : minis) {
        // Mini sector 9 of 64 bytes starts at byte 576 of the mini stream. With 512-byte sectors,
        // that is mini-stream sector 1, at offset 64.
        const uint64_t at = static_cast<uint64_t>(mini) * miniSectorSize_;
        const uint64_t index = at / sectorSize_;
        // The root's chain is too short to hold this mini sector.
        if (index >= miniStreamSectors_.size()) return Problem::Truncated;
        const std::size_t piece = std::min<std::size_t>(miniSectorSize_, count - done);
        const uint64_t offset = SectorOffset(miniStreamSectors_[index]) + at % sectorSize_;
        if (offset + piece > source_->Size()) return Problem::Truncated;
        if (!source_->ReadAt(offset, std::span<uint8_t>(out.data() + done, piece))) return Problem::Unreadable;
        done += piece;
    }
    return Problem::None;
}

}  // namespace zv::plat::cfb
