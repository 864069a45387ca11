// A small reader of compound files (OLE2 structured storage): the header, the
// sector allocation table with its extension (DIFAT), the mini stream and its
// table, the directory and the reading of one stream.
//
// It reads through an abstract byte source, so that the engine feeds it from
// the reader it already has open on the file (or an image in memory) and the
// tests from a buffer. Every chain is followed with a cycle check and a bound;
// a sector shift other than 9 or 12 (6 for mini sectors) is refused; a
// structure that runs past the end of the file is reported as truncated, not
// read from outside it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zv::plat::cfb {

// Where the bytes come from.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Fills dest from offset; false when the bytes are not all there.
    virtual bool ReadAt(uint64_t offset, std::span<uint8_t> dest) = 0;
};

// A source over bytes in memory.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint64_t Size() const override { return bytes_.size(); }
    bool ReadAt(uint64_t offset, std::span<uint8_t> dest) override;

private:
    std::span<const uint8_t> bytes_;
};

// Why a file could not be opened as a compound file.
enum class Problem {
    None,
    NotCompoundFile,  // too short for the header, or no signature
    BadSectorSize,    // a sector shift other than 9 or 12, or a mini shift other than 6
    Cyclic,           // a chain (DIFAT, FAT, directory, mini FAT) runs in a circle
    Truncated,        // a structure lies beyond the end of the file
    Unreadable,       // the source refused a read inside the file
};

std::string_view ProblemText(Problem problem);

enum class EntryType : uint8_t { Unused = 0, Storage = 1, Stream = 2, Root = 5 };

inline constexpr uint32_t kNoStream = 0xFFFFFFFF;  // no sibling or child

struct DirEntry {
    std::u16string name;
    EntryType type = EntryType::Unused;
    uint32_t left = kNoStream;
    uint32_t right = kNoStream;
    uint32_t child = kNoStream;
    std::array<uint8_t, 16> clsid{};  // as stored
    uint32_t start = 0;
    uint64_t size = 0;
};

struct Limits {
    std::size_t maxEntries = 4096;             // directory entries read
    uint64_t maxTableBytes = 64u << 20;        // FAT and mini FAT together
};

class CompoundFile {
public:
    // Reads the header, the tables and the directory. On failure gives
    // nothing and, when problem is given, says why.
    static std::optional<CompoundFile> Open(ByteSource &source, Problem *problem = nullptr, Limits limits = {});

    bool BigEndian() const { return bigEndian_; }
    uint32_t SectorSize() const { return sectorSize_; }
    uint32_t MiniSectorSize() const { return miniSectorSize_; }
    uint32_t MiniStreamCutoff() const { return miniCutoff_; }

    // The directory in stored order (entry 0 is the root). A directory whose
    // chain ended early (a truncated file) holds the entries read so far.
    const std::vector<DirEntry> &Entries() const { return entries_; }
    bool DirectoryComplete() const { return directoryComplete_; }

    // The indexes of the entries directly inside a storage, in tree order;
    // loops and bad indexes in the tree are skipped.
    std::vector<uint32_t> Children(uint32_t storage) const;
    // The entry of that name directly inside a storage (case-insensitive, as
    // names compare in compound files), or nullopt.
    std::optional<uint32_t> FindChild(uint32_t storage, std::u16string_view name) const;

    // Reads up to maxBytes of a stream. Gives nothing when its chain is
    // cyclic or runs outside the file (problem says which); a stream longer
    // than maxBytes is cut.
    std::optional<std::vector<uint8_t>> ReadStream(const DirEntry &entry, std::size_t maxBytes,
                                                    Problem *problem = nullptr);

private:
    explicit CompoundFile(ByteSource &source) : source_(&source) {}

    uint32_t U32(std::span<const uint8_t> bytes, std::size_t offset) const;
    uint16_t U16(std::span<const uint8_t> bytes, std::size_t offset) const;
    uint64_t SectorOffset(uint32_t sector) const { return (static_cast<uint64_t>(sector) + 1) * sectorSize_; }
    Problem ReadSector(uint32_t sector, std::span<uint8_t> dest);
    Problem ReadHeaderAndTables(std::span<const uint8_t> header, const Limits &limits);
    Problem ReadFat(std::span<const uint8_t> header, const Limits &limits);
    Problem ReadMiniFat(std::span<const uint8_t> header, const Limits &limits);
    Problem ReadDirectory(std::size_t maxEntries);
    // The sectors of a chain in order; Cyclic or Truncated when it does not
    // end properly within the table.
    Problem Chain(const std::vector<uint32_t> &table, uint32_t first, uint64_t maxLinks,
                  std::vector<uint32_t> &sectors) const;
    Problem ReadMini(const DirEntry &entry, std::size_t count, std::vector<uint8_t> &out);
    Problem ReadRegular(const DirEntry &entry, std::size_t count, std::vector<uint8_t> &out);

    ByteSource *source_;
    bool bigEndian_ = false;
    uint32_t sectorSize_ = 512;
    uint32_t miniSectorSize_ = 64;
    uint32_t miniCutoff_ = 4096;
    uint32_t firstDirectorySector_ = 0;
    std::vector<uint32_t> fat_;
    std::vector<uint32_t> miniFat_;
    std::vector<DirEntry> entries_;
    bool directoryComplete_ = true;
    std::vector<uint32_t> miniStreamSectors_;  // the root's chain, found on first use
    bool miniStreamKnown_ = false;
};

// Names compare without regard to case (simple case folding of ASCII and
// Latin letters), as the compound file format defines.
bool SameEntryName(std::u16string_view a, std::u16string_view b);

}  // namespace zv::plat::cfb
