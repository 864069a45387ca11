/*
 * Parses a property-set stream from a byte span into sections of typed properties. Every read goes
 * through Block, so offsets beyond the span give 0 or an empty span. ReadPropertySet walks the
 * header's section table. ReadSection reads each section's code page first, then its dictionary of
 * names, then each value through ReadValue. The caps kMaxSections, kMaxProperties and
 * kMaxTextBytes bound how much work and memory any one stream can demand.
 */
#include "platform/property_set.h"

#include <algorithm>
#include <cstring>

#include "platform/utf.h"

namespace zv::plat::props {

const FormatId kSummaryInformation = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                                      0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
const FormatId kDocSummaryInformation = {0x02, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10,
                                         0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE};
const FormatId kUserDefinedProperties = {0x05, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10,
                                         0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE};

namespace {

constexpr std::size_t kMaxSections = 16;
constexpr std::size_t kMaxProperties = 4096;
constexpr std::size_t kMaxTextBytes = 64 * 1024;
constexpr uint16_t kCodePageUtf16 = 1200;

// Little-endian reads that give 0 outside the block.
class Block {
public:
    explicit Block(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    std::size_t size() const { return bytes_.size(); }
    // Written so no sum can overflow: offset is checked first, then length against what remains.
    // Example: with size 10, offset 8 and length 4, 4 > 2, so the result is false.
    bool Has(uint64_t offset, uint64_t length) const {
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }
    // Bytes are assembled low byte first, so 0x34 0x12 reads as 0x1234. A value that does not fit
    // entirely reads as 0, never partly.
    uint16_t U16(uint64_t at) const { return Has(at, 2) ? static_cast<uint16_t>(bytes_[at] | bytes_[at + 1] << 8) : 0; }
    uint32_t U32(uint64_t at) const { return Has(at, 4) ? static_cast<uint32_t>(U16(at) | U16(at + 2) << 16) : 0; }
    uint64_t U64(uint64_t at) const { return Has(at, 8) ? (U32(at) | static_cast<uint64_t>(U32(at + 4)) << 32) : 0; }
    // length bytes at offset, cut to what the block holds.
    std::span<const uint8_t> Bytes(uint64_t at, uint64_t length) const {
        // Example: with size 10, Bytes(6, 100) gives the 4 bytes at offsets 6 to 9, and Bytes(10,
        // 1) gives an empty span.
        if (at >= bytes_.size()) return {};
        return bytes_.subspan(static_cast<std::size_t>(at),
                              static_cast<std::size_t>(std::min<uint64_t>(length, bytes_.size() - at)));
    }
    // The rest of the block from at; offsets inside it count from at.
    Block Sub(uint64_t at) const { return Block(Bytes(at, bytes_.size())); }

private:
    std::span<const uint8_t> bytes_;
};

std::string FromUtf16(std::span<const uint8_t> bytes) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t c = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
        // Stops at the first zero unit; an odd trailing byte is ignored.
        if (c == 0) break;
        units.push_back(c);
    }
    return Utf16ToUtf8(units);
}

std::string From8Bit(std::span<const uint8_t> bytes) {
    const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    return std::string(bytes.begin(), end);
}

// A code-page string: its byte count, then the bytes (UTF-16 when the
// section's code page says so).
std::string CodePageText(const Block &section, uint64_t at, uint16_t codePage, bool &wide) {
    const uint32_t length = section.U32(at);
    // The declared length is trusted only up to kMaxTextBytes and is then cut to what the section
    // holds, so a length of 0xFFFFFFFF reads at most 64 KiB.
    const auto bytes = section.Bytes(at + 4, std::min<uint64_t>(length, kMaxTextBytes));
    wide = codePage == kCodePageUtf16;
    return wide ? FromUtf16(bytes) : From8Bit(bytes);
}

Property ReadValue(const Block &section, uint32_t id, uint64_t at, uint16_t codePage) {
    Property p;
    p.id = id;
    p.type = section.U16(at);
    // A type with any modifier bit set is not decoded: the property keeps its id and type, and
    // kind stays at its default.
    if ((p.type & kTypeModifiers) != 0) return p;
    // The value begins four bytes after the start of the type field.
    const uint64_t value = at + 4;
    switch (static_cast<VarType>(p.type)) {
    case VarType::I2:
        p.kind = ValueKind::Integer;
        p.integer = static_cast<int16_t>(section.U16(value));
        break;
    case VarType::UI2:
        p.kind = ValueKind::Integer;
        p.integer = section.U16(value);
        break;
    case VarType::I4:
    case VarType::Int:
        p.kind = ValueKind::Integer;
        p.integer = static_cast<int32_t>(section.U32(value));
        break;
    case VarType::UI4:
    case VarType::UInt:
        p.kind = ValueKind::Integer;
        p.integer = section.U32(value);
        break;
    case VarType::R4: {
        const uint32_t bits = section.U32(value);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        p.kind = ValueKind::Real;
        p.real = f;
        break;
    }
    case VarType::Bool:
        p.kind = ValueKind::Boolean;
        // Read as 16 bits; any nonzero value counts as true.
        p.integer = section.U16(value) != 0;
        break;
    case VarType::Text8:
        p.kind = ValueKind::Text;
        p.text = CodePageText(section, value, codePage, p.wide);
        break;
    case VarType::Text16: {
        const uint32_t chars = section.U32(value);
        p.kind = ValueKind::Text;
        p.wide = true;
        // Here the count is in characters, so it is doubled to bytes before the same cap applies.
        // Example: 5 characters read 10 bytes.
        p.text = FromUtf16(section.Bytes(value + 4, std::min<uint64_t>(2ull * chars, kMaxTextBytes)));
        break;
    }
    case VarType::FileTime:
        p.kind = ValueKind::FileTime;
        p.fileTime = section.U64(value);
        break;
    default:
        break;
    }
    return p;
}

// The dictionary: a count, then per entry an identifier, a length and the
// name (characters of the code page, UTF-16 ones padded to 4 bytes).
void ReadDictionary(const Block &section, uint64_t at, Section &out) {
    // The entry count is capped at kMaxProperties. The loop also stops as soon as an 8-byte entry
    // header or an entry's name does not fit.
    const uint32_t count = std::min<uint32_t>(section.U32(at), kMaxProperties);
    uint64_t pos = at + 4;
    const bool wide = out.codePage == kCodePageUtf16;
    for (uint32_t i = 0; i < count && section.Has(pos, 8); ++i) {
        const uint32_t id = section.U32(pos);
        const uint32_t length = section.U32(pos + 4);
        const uint64_t bytes = wide ? 2ull * length : length;
        if (!section.Has(pos + 8, bytes)) break;
        const auto raw = section.Bytes(pos + 8, bytes);
        out.names.emplace_back(id, wide ? FromUtf16(raw) : From8Bit(raw));
        pos += 8 + bytes;
        // Rounds up to a multiple of 4, counted from the section start: 10 becomes 12, and 12
        // stays 12.
        if (wide) pos = (pos + 3) & ~uint64_t{3};
    }
}

Section ReadSection(const Block &stream, const FormatId &id, uint32_t offset) {
    Section out;
    out.formatId = id;
    const Block whole = stream.Sub(offset);
    const uint32_t size = whole.U32(0);
    // The section's declared size bounds every read inside it but is raised to at least 8 so the
    // property count stays readable. A size beyond the stream is cut by Bytes.
    const Block section(whole.Bytes(0, std::max<uint32_t>(size, 8)));
    // Each table entry takes 8 bytes (an identifier and an offset), so the count is also held to
    // the section size divided by 8.
    const uint32_t count = std::min<uint32_t>({section.U32(4), static_cast<uint32_t>(kMaxProperties),
                                              static_cast<uint32_t>(section.size() / 8)});
    // The code page first: the texts and the dictionary depend on it.
    for (uint32_t i = 0; i < count; ++i)
        if (section.U32(8 + 8 * i) == 1) out.codePage = section.U16(section.U32(12 + 8 * i) + 4);
    // In the loop above, when several entries have identifier 1, the last one sets the code page.
    // Here identifier 0 is the dictionary and 1 is skipped. Every other identifier becomes a
    // property in table order, duplicates included.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t pid = section.U32(8 + 8 * i);
        const uint32_t at = section.U32(12 + 8 * i);
        // Entries whose offset leaves fewer than 4 bytes are skipped.
        if (!section.Has(at, 4)) continue;
        if (pid == 0) {
            ReadDictionary(section, at, out);
        } else if (pid != 1) {
            out.properties.push_back(ReadValue(section, pid, at, out.codePage));
        }
    }
    return out;
}

}  // namespace

// Returns the first property with that id. The pointer stays valid only while properties is not
// changed.
const Property *Section::Find(uint32_t id) const {
    for (const Property &p : properties)
        if (p.id == id) return &p;
    return nullptr;
}

std::optional<std::string> Section::NameOf(uint32_t id) const {
    for (const auto &[pid, name] : names)
        if (pid == id) return name;
    return std::nullopt;
}

std::vector<Section> ReadPropertySet(std::span<const uint8_t> bytes) {
    const Block stream(bytes);
    std::vector<Section> sections;
    // A stream whose first 16-bit value is not 0xFFFE gives no sections.
    if (stream.U16(0) != 0xFFFE) return sections;
    // The section count at offset 24 is capped at kMaxSections.
    const uint32_t count = std::min<uint32_t>(stream.U32(24), kMaxSections);
    for (uint32_t i = 0; i < count; ++i) {
        // Table entries are 20 bytes each, starting at offset 28: a 16-byte format identifier,
        // then a 32-bit offset. Example: the third entry (i = 2) starts at 68.
        const uint64_t at = 28 + 20ull * i;
        if (!stream.Has(at, 20)) break;
        FormatId id{};
        const auto raw = stream.Bytes(at, 16);
        std::copy(raw.begin(), raw.end(), id.begin());
        const uint32_t offset = stream.U32(at + 16);
        // A section whose offset leaves fewer than 8 bytes is skipped, but later table entries are
        // still read.
        if (!stream.Has(offset, 8)) continue;
        sections.push_back(ReadSection(stream, id, offset));
    }
    return sections;
}

}  // namespace zv::plat::props
