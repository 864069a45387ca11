// Builds small compound files (OLE2 structured storage) and property set
// streams from their documented layout, so that tests can make the cases that
// real files rarely show: 4,096-byte sectors, big property sets, an Outlook
// message, and damaged tables (the offsets of the tables are given, so a test
// can patch a chain into a circle).
//
//   CompoundBuilder cf;
//   cf.Stream("\x05SummaryInformation", PropertySetBuilder(kSummary).Text(2, "Title").str());
//   const std::string file = cf.Build();
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fixture_builder.h"

namespace zv::test {

class CompoundBuilder {
public:
    // Shift 9 gives 512-byte sectors and 12 gives 4,096; the header writes major version 4 only
    // for 12.
    explicit CompoundBuilder(unsigned sectorShift = 9) : shift_(sectorShift) {}

    CompoundBuilder &RootClassId(const std::array<uint8_t, 16> &id) { rootClsid_ = id; return *this; }
    // A stream directly inside the root; names are single-byte characters.
    CompoundBuilder &Stream(std::string name, std::string bytes) {
        // Type 2 marks a stream and 1 a storage; entries keep call order, and entry i becomes
        // directory entry i+1 after the root.
        entries_.push_back({std::move(name), 2, std::move(bytes)});
        return *this;
    }
    // An empty storage directly inside the root.
    CompoundBuilder &Storage(std::string name) {
        entries_.push_back({std::move(name), 1, {}});
        return *this;
    }

    uint32_t SectorSize() const { return 1u << shift_; }
    // Where the built file keeps its tables (valid after Build).
    uint32_t DirectorySector() const { return directorySector_; }
    uint32_t MiniFatSector() const { return miniFatSector_; }
    // The file offset of the FAT entry of a sector (the FAT starts at sector 0).
    uint64_t FatEntryOffset(uint32_t sector) const { return SectorSize() + 4ull * sector; }
    // The file offset of a directory entry.
    uint64_t EntryOffset(uint32_t index) const {
        // Directory entries are 128 bytes each, index 0 being the root: with 512-byte sectors and
        // directorySector_ 1, index 2 is at 1024 + 256 = 1280.
        return (static_cast<uint64_t>(directorySector_) + 1) * SectorSize() + 128ull * index;
    }

    std::string Build() {
        const uint32_t s = SectorSize();
        // Streams shorter than this go into the mini stream; the same value is written into the
        // header.
        constexpr uint32_t kCutoff = 4096;
        // Small streams go to the mini stream, 64 bytes a mini sector.
        std::string mini;
        std::vector<uint32_t> miniFat;
        std::vector<uint32_t> starts(entries_.size(), 0xFFFFFFFE);
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const Entry &e = entries_[i];
            // Storages and empty streams keep the end-of-chain start 0xFFFFFFFE; big streams get
            // theirs below.
            if (e.type != 2 || e.bytes.empty() || e.bytes.size() >= kCutoff) continue;
            const uint32_t first = static_cast<uint32_t>(mini.size() / 64);
            const uint32_t count = static_cast<uint32_t>((e.bytes.size() + 63) / 64);
            // Each mini sector links to the next and the last ends the chain: a 100-byte stream at
            // mini offset 0 takes count 2 with entries 1, 0xFFFFFFFE.
            for (uint32_t k = 0; k < count; ++k) miniFat.push_back(k + 1 < count ? first + k + 1 : 0xFFFFFFFE);
            mini += e.bytes;
            // Padding to whole 64-byte mini sectors keeps mini.size()/64 the exact first sector of
            // the next stream.
            mini.resize((first + count) * 64, '\0');
            starts[i] = first;
        }
        // Regular sectors: FAT, directory, mini FAT, mini stream, big streams.
        const uint32_t entryCount = static_cast<uint32_t>(entries_.size() + 1);
        // With 512-byte sectors four entries fit a sector: five streams plus the root need 768
        // bytes, so 2 sectors.
        const uint32_t dirSectors = (entryCount * 128 + s - 1) / s;
        const uint32_t miniFatSectors = static_cast<uint32_t>((miniFat.size() * 4 + s - 1) / s);
        const uint32_t miniSectors = static_cast<uint32_t>((mini.size() + s - 1) / s);
        std::vector<uint32_t> bigSectors(entries_.size(), 0);
        uint32_t data = dirSectors + miniFatSectors + miniSectors;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            // Only streams of at least kCutoff bytes get regular sectors; every other entry keeps
            // bigSectors 0.
            if (entries_[i].bytes.size() < kCutoff) continue;
            bigSectors[i] = static_cast<uint32_t>((entries_[i].bytes.size() + s - 1) / s);
            data += bigSectors[i];
        }
        // The FAT must cover its own sectors too, with s/4 entries per sector: for 512-byte
        // sectors and 200 data sectors, one sector gives 128 < 201, two give 256 ≥ 202.
        uint32_t fatSectors = 1;
        while (fatSectors * (s / 4) < fatSectors + data) ++fatSectors;

        std::vector<uint32_t> fat;
        // FAT sectors take sectors 0 to fatSectors-1, marked 0xFFFFFFFD, which FatEntryOffset
        // relies on.
        for (uint32_t i = 0; i < fatSectors; ++i) fat.push_back(0xFFFFFFFD);
        // chain claims the next count sectors as one linked run starting at fat.size(), so the
        // order of the calls below fixes the layout and must match the order in which the bytes
        // are written; an empty run yields 0xFFFFFFFE.
        const auto chain = [&](uint32_t count) {
            const uint32_t first = static_cast<uint32_t>(fat.size());
            for (uint32_t k = 0; k < count; ++k) fat.push_back(k + 1 < count ? first + k + 1 : 0xFFFFFFFE);
            return count == 0 ? 0xFFFFFFFEu : first;
        };
        directorySector_ = chain(dirSectors);
        miniFatSector_ = chain(miniFatSectors);
        const uint32_t miniStart = chain(miniSectors);
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (bigSectors[i] != 0) starts[i] = chain(bigSectors[i]);
        // The rest of the last FAT sector is marked free.
        fat.resize(fatSectors * (s / 4), 0xFFFFFFFF);

        Bytes file;
        // After the signature and a zero class id come minor version 0x3E, major version, byte
        // order 0xFFFE, sector shift, mini shift 6 (64 bytes); the directory sector count is
        // written only for version 4, then FAT count, first directory sector, cutoff, mini FAT
        // start and count, and an empty DIFAT.
        file.Text("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8).Zeros(16).LE16(0x3E).LE16(shift_ == 12 ? 4 : 3)
            .LE16(0xFFFE).LE16(static_cast<uint16_t>(shift_)).LE16(6).Zeros(6)
            .LE32(shift_ == 12 ? dirSectors : 0).LE32(fatSectors).LE32(directorySector_).LE32(0).LE32(kCutoff)
            .LE32(miniFatSectors ? miniFatSector_ : 0xFFFFFFFE).LE32(miniFatSectors).LE32(0xFFFFFFFE).LE32(0);
        // The header's 109 slots list the FAT sectors in order; unused slots hold 0xFFFFFFFF.
        for (uint32_t i = 0; i < 109; ++i) file.LE32(i < fatSectors ? i : 0xFFFFFFFF);
        // With 4,096-byte sectors this pads the header block to a full sector so that sector 0
        // starts at s.
        file.PadTo(s);
        for (const uint32_t v : fat) file.LE32(v);
        // Directory: the root, then every entry as the right sibling of the one before.
        Bytes dir;
        // The root, type 5, points at entry 1 as its child and describes the mini stream with its
        // start and size.
        DirEntry(dir, "Root Entry", 5, entries_.empty() ? 0xFFFFFFFF : 1, 0xFFFFFFFF, rootClsid_,
                 mini.empty() ? 0xFFFFFFFE : miniStart, mini.size());
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            // Each entry's right sibling is the next index, ending with 0xFFFFFFFF, so all entries
            // hang off the root as one chain.
            const uint32_t right = i + 1 < entries_.size() ? static_cast<uint32_t>(i + 2) : 0xFFFFFFFF;
            DirEntry(dir, entries_[i].name, entries_[i].type, 0xFFFFFFFF, right, {}, starts[i], entries_[i].bytes.size());
        }
        dir.PadTo(dirSectors * s);
        file.Text(dir.str());
        Bytes miniFatBytes;
        for (const uint32_t v : miniFat) miniFatBytes.LE32(v);
        // Unused mini FAT slots are filled with 0xFF bytes, that is 0xFFFFFFFF each.
        miniFatBytes.Fill(miniFatSectors * s - miniFatBytes.size(), 0xFF);
        file.Text(miniFatBytes.str());
        // The mini stream is padded to whole regular sectors, matching miniSectors.
        file.Text(mini).PadTo(file.size() + (miniSectors * s - mini.size()));
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (bigSectors[i] != 0) file.Text(entries_[i].bytes).Zeros(bigSectors[i] * s - entries_[i].bytes.size());
        return file.str();
    }

private:
    struct Entry {
        std::string name;
        uint8_t type;
        std::string bytes;
    };

    static void DirEntry(Bytes &out, std::string_view name, uint8_t type, uint32_t child, uint32_t right,
                         const std::array<uint8_t, 16> &clsid, uint32_t start, uint64_t size) {
        const std::size_t at = out.size();
        // Each single-byte character becomes a UTF-16LE unit in the 64-byte name field; the length
        // counts the terminator, so "Title" gives 12.
        for (const char c : name) out.U8(static_cast<uint8_t>(c)).U8(0);
        out.PadTo(at + 64).LE16(static_cast<uint16_t>((name.size() + 1) * 2)).U8(type).U8(1);
        // Left sibling none, then right sibling and child; after the class id come 20 zero bytes
        // for state bits and times, then start sector and 64-bit size as two halves.
        out.LE32(0xFFFFFFFF).LE32(right).LE32(child);
        for (const uint8_t b : clsid) out.U8(b);
        out.Zeros(20).LE32(start).LE32(static_cast<uint32_t>(size)).LE32(static_cast<uint32_t>(size >> 32));
    }

    unsigned shift_;
    std::array<uint8_t, 16> rootClsid_{};
    std::vector<Entry> entries_;
    uint32_t directorySector_ = 0;
    uint32_t miniFatSector_ = 0;
};

// One section of a property set stream.
class PropertySetBuilder {
public:
    explicit PropertySetBuilder(const std::array<uint8_t, 16> &formatId, uint16_t codePage = 1252)
        : formatId_(formatId) {
        // Every section begins with property 1, the code page, stored as a 16-bit integer.
        Int16(1, static_cast<int16_t>(codePage));
    }

    // Each value is a 16-bit type tag, two zero bytes and the value padded to four bytes: 2 int16,
    // 3 int32, 11 bool (0xFFFF for true), 64 file time, 30 byte text, 31 wide text.
    PropertySetBuilder &Int16(uint32_t id, int16_t v) { return Add(id, Bytes().LE16(2).LE16(0).LE16(static_cast<uint16_t>(v)).LE16(0)); }
    PropertySetBuilder &Int32(uint32_t id, int32_t v) { return Add(id, Bytes().LE16(3).LE16(0).LE32(static_cast<uint32_t>(v))); }
    PropertySetBuilder &Bool(uint32_t id, bool v) { return Add(id, Bytes().LE16(11).LE16(0).LE16(v ? 0xFFFF : 0).LE16(0)); }
    PropertySetBuilder &FileTime(uint32_t id, uint64_t ticks) {
        return Add(id, Bytes().LE16(64).LE16(0).LE32(static_cast<uint32_t>(ticks)).LE32(static_cast<uint32_t>(ticks >> 32)));
    }
    PropertySetBuilder &Text(uint32_t id, std::string_view text) {
        Bytes b;
        // The count includes the terminating null: "Title" gives 4 + 4 + 6 = 14 bytes, padded to
        // 16.
        b.LE16(30).LE16(0).LE32(static_cast<uint32_t>(text.size() + 1)).Text(text).U8(0);
        return Add(id, b.PadTo((b.size() + 3) / 4 * 4));
    }
    PropertySetBuilder &WideText(uint32_t id, std::u16string_view text) {
        Bytes b;
        b.LE16(31).LE16(0).LE32(static_cast<uint32_t>(text.size() + 1));
        // The count is in 16-bit units, terminator included.
        for (const char16_t c : text) b.LE16(c);
        b.LE16(0);
        return Add(id, b.PadTo((b.size() + 3) / 4 * 4));
    }
    // Names of user-defined properties (property 0, the dictionary).
    PropertySetBuilder &Names(const std::vector<std::pair<uint32_t, std::string>> &names) {
        Bytes b;
        b.LE32(static_cast<uint32_t>(names.size()));
        // Dictionary entries are id, length with terminator and bytes, with no type tag.
        for (const auto &[id, name] : names) b.LE32(id).LE32(static_cast<uint32_t>(name.size() + 1)).Text(name).U8(0);
        return Add(0, b.PadTo((b.size() + 3) / 4 * 4));
    }

    // The whole stream with this one section.
    std::string str() const {
        Bytes section;
        // Offsets count from the section start, past the 8-byte size and count and 8 bytes per
        // property: with two properties the first value sits at 24.
        const uint32_t tableSize = 8 + 8 * static_cast<uint32_t>(props_.size());
        uint32_t at = tableSize;
        Bytes table;
        std::string values;
        for (const auto &[id, bytes] : props_) {
            table.LE32(id).LE32(at);
            values += bytes;
            at += static_cast<uint32_t>(bytes.size());
        }
        // After the loop at equals the whole section size.
        section.LE32(at).LE32(static_cast<uint32_t>(props_.size())).Text(table.str()).Text(values);
        Bytes stream;
        // Byte order 0xFFFE, version 0, OS field, zero class id and one section; 48 is these 28
        // bytes plus the 16-byte format id and the 4-byte offset.
        stream.LE16(0xFFFE).LE16(0).LE32(0x00020006).Zeros(16).LE32(1);
        for (const uint8_t b : formatId_) stream.U8(b);
        stream.LE32(48).Text(section.str());
        return stream.str();
    }

private:
    PropertySetBuilder &Add(uint32_t id, const Bytes &bytes) {
        // Properties keep insertion order; a repeated id is added again, not replaced.
        props_.emplace_back(id, bytes.str());
        return *this;
    }

    std::array<uint8_t, 16> formatId_;
    std::vector<std::pair<uint32_t, std::string>> props_;
};

}  // namespace zv::test
