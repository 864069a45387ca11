// The 128-byte MacBinary header that wraps a Macintosh file (its data and
// resource forks follow it). Several interpreter families unwrap it: the
// MacBinary family itself and images, sounds and documents stored MacBinary.
//
// Layout (big-endian): 0 version (0), 1 name length (1..63), 2 name,
// 65 file type, 69 creator, 73 Finder flags, 83 data fork length, 87 resource
// fork length, 91 created, 95 modified, 120 secondary header length,
// 122 MacBinary II version, 123 minimum version, 124 CRC-16 of bytes 0..123.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/interpreters/byte_view.h"

namespace zv::interp {

class Interpretation;

inline constexpr uint32_t kMacBinaryHeaderSize = 128;

struct MacBinaryHeader {
    uint8_t version = 0;
    std::string_view name;      // as stored (Mac Roman), at most 63 bytes
    std::string_view type;      // four bytes
    std::string_view creator;   // four bytes
    uint32_t dataForkLength = 0;
    uint32_t resourceForkLength = 0;
    uint16_t secondaryHeaderLength = 0;
    uint16_t storedCrc = 0;
    uint16_t computedCrc = 0;   // CRC-16/XMODEM of bytes 0..123

    // MacBinary II and later carry a CRC of the header; a match is strong
    // evidence that the header is real.
    bool CrcMatches() const { return storedCrc != 0 && storedCrc == computedCrc; }
    // Where the data fork begins, relative to the header: after the header
    // and the secondary header, each rounded up to 128 bytes.
    uint64_t DataForkOffset() const;
    // The size a file of this header has: header, secondary header and both
    // forks, each padded to 128 bytes (the last fork may be unpadded).
    bool SizeFits(uint64_t fileSize) const;
};

// Reads the header that starts at `base` inside the bytes (the header buffer
// of the identify call; base is 0 unless a prefix comes first). Every field
// is read bounds-checked; a block too short for the header gives a header
// whose fields are zero and empty.
MacBinaryHeader ReadMacBinaryHeader(ByteView bytes, std::size_t base = 0);

// True when the four bytes are the kind of characters that Macintosh type
// and creator codes use: printable ASCII, space included.
bool PlausibleMacCode(std::string_view code);

// Stores the wrapped file's name (name/to, emptied when its first character
// is a control character), its type (Mac type ID) and creator (Mac creator)
// as text fields at the interpretation's text cursor.
void StoreMacBinaryNames(Interpretation &call, const MacBinaryHeader &header);

// CRC-16/XMODEM (polynomial 0x1021, initial value 0), as MacBinary II uses.
uint16_t Crc16Xmodem(std::span<const uint8_t> bytes);

}  // namespace zv::interp
