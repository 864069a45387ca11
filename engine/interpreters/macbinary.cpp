/*
 * Parses the 128-byte MacBinary header and checks it. ReadMacBinaryHeader fills a MacBinaryHeader
 * and runs Crc16Xmodem over bytes 0..123 so that CrcMatches can compare the result with the stored
 * value. DataForkOffset and SizeFits place the forks using 128-byte rounding. StoreMacBinaryNames
 * copies the name, type and creator to the interpretation's text cursor.
 */
#include "engine/interpreters/macbinary.h"

#include <algorithm>

#include "engine/interpreters/interpretation.h"

namespace zv::interp {
namespace {

// Rounds up to a multiple of 128: 0 gives 0, 1 gives 128, 128 stays 128, 129 gives 256.
constexpr uint64_t RoundUp128(uint64_t n) { return (n + 127) / 128 * 128; }

}  // namespace

uint16_t Crc16Xmodem(std::span<const uint8_t> bytes) {
    uint16_t crc = 0;
    for (const uint8_t byte : bytes) {
        // Moves the byte into the high half; each of the eight shifts that carries out bit 15
        // folds in polynomial 0x1021.
        crc ^= static_cast<uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

MacBinaryHeader ReadMacBinaryHeader(ByteView bytes, std::size_t base) {
    MacBinaryHeader h;
    if (!bytes.Has(base, kMacBinaryHeaderSize)) return h;
    h.version = bytes.U8(base);
    // The cap of 63 stops the name at offset 64, short of the type at 65.
    const uint8_t nameLength = std::min<uint8_t>(bytes.U8(base + 1), 63);
    h.name = bytes.Text(base + 2, nameLength);
    h.type = bytes.Text(base + 65, 4);
    h.creator = bytes.Text(base + 69, 4);
    h.dataForkLength = bytes.BE32(base + 83);
    h.resourceForkLength = bytes.BE32(base + 87);
    h.secondaryHeaderLength = bytes.BE16(base + 120);
    h.storedCrc = bytes.BE16(base + 124);
    // The Has check above guarantees 128 bytes from base, so this 124-byte subspan stays in range.
    h.computedCrc = Crc16Xmodem(bytes.bytes().subspan(base, 124));
    return h;
}

uint64_t MacBinaryHeader::DataForkOffset() const {
    return kMacBinaryHeaderSize + RoundUp128(secondaryHeaderLength);
}

bool MacBinaryHeader::SizeFits(uint64_t fileSize) const {
    const uint64_t data = dataForkLength;
    const uint64_t resource = resourceForkLength;
    const uint64_t start = DataForkOffset();
    // Writers pad every fork to 128 bytes; some leave the last one unpadded.
    const uint64_t tight = start + (resource ? RoundUp128(data) + resource : data);
    const uint64_t padded = start + RoundUp128(data) + RoundUp128(resource);
    return fileSize >= tight && fileSize <= padded;
}

bool PlausibleMacCode(std::string_view code) {
    if (code.size() != 4) return false;
    // Every printable ASCII character: codes as common as StuffIt's 'SIT!'
    // and BBEdit's 'R*ch' use punctuation.
    return std::all_of(code.begin(), code.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c >= ' ' && c <= '~';
    });
}

void StoreMacBinaryNames(Interpretation &call, const MacBinaryHeader &header) {
    const bool printable = !header.name.empty() && static_cast<unsigned char>(header.name.front()) >= 32;
    if (printable) call.TextAtCursor(TextFieldKind::NameTo, header.name);
    if (!header.type.empty()) call.TextAtCursor(TextFieldKind::MacTypeId, header.type);
    // An unset creator (zero bytes) names nothing.
    if (PlausibleMacCode(header.creator)) call.TextAtCursor(TextFieldKind::MacCreator, header.creator);
}

}  // namespace zv::interp
