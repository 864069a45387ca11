// Database and spreadsheet files of the DOS era: dBASE tables (and the
// FoxBase, FoxPro, Visual FoxPro and FlagShip tables that share their
// layout), dBASE II tables, dBASE forms and indexes, Paradox tables and
// indexes, Framework databases and VisiCalc sheets. A table is verified
// when the record count and sizes of its header add up to the file size.
// Every size is worked out in 64 bits and every offset is held to the file
// size before it is read.
#include <algorithm>
#include <array>
#include <cstdio>
#include <span>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/read_at.h"

namespace zv::interp {
namespace {

constexpr uint8_t kEndOfFile = 0x1A;   // the end mark that may follow the records
constexpr uint8_t kHeaderEnd = 0x0D;   // the end of the field descriptors
constexpr uint64_t kDbase2Header = 520;
constexpr int32_t kDbase2 = 3157;

// Version bytes of the tables of the family: dBASE II (2), dBASE III and
// later without memo (3), dBASE IV and 7 (4, 5), Visual FoxPro (48),
// dBASE IV SQL tables (67, 123 with memo), dBASE III and IV with memo
// (131, 139, 142), FlagShip (179) and FoxPro with memo (245).
constexpr std::array<uint8_t, 12> kVersions = {2, 3, 4, 5, 48, 67, 123, 131, 139, 142, 179, 245};

uint8_t ByteAt(Interpretation &call, uint64_t offset, bool &read) {
    uint8_t b = 0;
    read = ReadAt(call.reader, call.rec, offset, std::span<uint8_t>(&b, 1)) == 1;
    return b;
}

// The field descriptors of a dBASE III table (32 bytes each after the
// 32-byte header; a Visual FoxPro table adds its 263-byte database link
// after the terminator; a dBASE 7 table has a 68-byte header and 48-byte
// descriptors) end with 0D where the header length puts the end.
bool DescriptorsClosed(Interpretation &call, uint64_t headerLength) {
    bool read = false;
    const auto closedAt = [&](uint64_t at) { return at < headerLength && ByteAt(call, at, read) == kHeaderEnd && read; };
    if (headerLength >= 65 && (headerLength - 33) % 32 == 0 && closedAt(headerLength - 1)) return true;
    if (headerLength >= 65 + 263 && (headerLength - 33 - 263) % 32 == 0 && closedAt(headerLength - 264)) return true;
    return headerLength >= 117 && (headerLength - 69) % 48 == 0 && closedAt(headerLength - 1);
}

// A plausible date of the last update: a month and a day, or neither.
bool PlausibleDate(uint8_t month, uint8_t day) {
    return (month == 0 && day == 0) || (month >= 1 && month <= 12 && day >= 1 && day <= 31);
}

void StoreRecordsAndDate(Interpretation &call, uint32_t records, uint8_t month, uint8_t day, uint8_t year) {
    call.Number(0, NumberFieldKind::Records, records);
    if (month == 0 && day == 0) return;
    char date[32];
    std::snprintf(date, sizeof date, "%d/%d/%d", month, day, year + (year >= 80 ? 1900 : 2000));
    AddTextField(call.rec, 0, TextFieldKind::EditTime, date);
}

// dBASE II: the record count at 1, the date at 3, the record length at 6
// and a fixed 520-byte header; the records fill the file up to an end mark
// of one or two bytes.
Verdict DbaseTwo(Interpretation &call) {
    const ByteView &h = call.header;
    const uint64_t records = h.LE16(1);
    const uint64_t recordLength = h.LE16(6);
    const uint64_t size = call.FileSize();
    if (recordLength < 16 || size < kDbase2Header) return Verdict::Reject;
    const uint64_t data = records * recordLength;
    const uint64_t after = size - kDbase2Header;
    if (data != after && !(after >= data && after - data >= 1 && after - data <= 2)) return Verdict::Reject;
    call.Refine(kDbase2);
    call.RaiseAccuracy(Accuracy::High);
    StoreRecordsAndDate(call, static_cast<uint32_t>(records), h.U8(3), h.U8(4), h.U8(5));
    return Verdict::Accept;
}

}  // namespace

// dBASE III and later: the date of the last update at 1 (year since 1900,
// month, day), the record count at 4, the header length at 8 and the
// record length at 10 (the deletion flag and at least one field byte).
// The field descriptors must close where the header length says; records
// that then fill the file up to the end (an end mark, and whatever follows
// it, may close it) verify the table. A table cut short keeps a medium
// accuracy; one with other bytes behind its records is refused, unless it
// is a dBASE II table.
Verdict InterpretDbaseTable(Interpretation &call) {
    const ByteView &h = call.header;
    const uint8_t version = h.U8(0);
    if (std::find(kVersions.begin(), kVersions.end(), version) == kVersions.end()) return Verdict::Reject;
    const uint32_t records = h.LE32(4);
    const uint64_t headerLength = h.LE16(8);
    const uint64_t recordLength = h.LE16(10);
    const uint64_t size = call.FileSize();
    const uint64_t filled = headerLength + uint64_t{records} * recordLength;
    const bool dated = PlausibleDate(h.U8(2), h.U8(3));
    const bool closed = dated && size >= headerLength && DescriptorsClosed(call, headerLength);

    bool complete = filled == size || filled + 1 == size;
    if (!complete && filled + 2 <= size) {
        bool read = false;
        complete = ByteAt(call, filled, read) == kEndOfFile && read;
    }
    if (closed && complete && recordLength >= 2) {
        call.RaiseAccuracy(Accuracy::High);
        StoreRecordsAndDate(call, records, h.U8(2), h.U8(3), h.U8(1));
        return Verdict::Accept;
    }
    if (closed && filled > size + 1 && recordLength >= 2) {
        // The records the header counts do not fit: a table cut short.
        call.RaiseAccuracy(Accuracy::Medium);
        StoreRecordsAndDate(call, records, h.U8(2), h.U8(3), h.U8(1));
        return Verdict::Accept;
    }
    if (version == 2) return DbaseTwo(call);
    return Verdict::Reject;
}

// A dBASE III PLUS form: bytes 2 and 4 are set and the file ends with the
// word 2.
Verdict InterpretDbaseForm(Interpretation &call) {
    if (call.header.U8(2) == 0 || call.header.U8(4) == 0) return Verdict::Reject;
    std::array<uint8_t, 2> tail{};
    if (call.ReadTail(tail) != 2) return Verdict::Reject;
    return tail[0] == 2 && tail[1] == 0 ? Verdict::Accept : Verdict::Reject;
}

// A VisiCalc sheet is stored in 128-byte blocks; its text ends with CR LF
// and the last block is padded with zeros.
Verdict InterpretVisiCalc(Interpretation &call) {
    if (call.FileSize() % 128 != 0) return Verdict::Reject;
    std::array<uint8_t, 127> tail{};
    const std::size_t n = call.ReadTail(tail);
    int seen = 0;
    for (std::size_t i = n; i-- > 0;) {
        const uint8_t b = tail[i];
        if (b == 0) continue;
        if (seen == 0 && b == '\n') {
            seen = 1;
            continue;
        }
        if (seen == 1 && b == '\r') call.RaiseAccuracy(Accuracy::High);
        break;
    }
    return Verdict::Accept;
}

// A dBASE index is kept in 512-byte pages; the VisiCalc ending, which a
// sheet of that size may show, is looked for as well.
Verdict InterpretDbaseIndex(Interpretation &call) {
    if (call.FileSize() % 512 != 0) return Verdict::Reject;
    return InterpretVisiCalc(call);
}

// Paradox tables and indexes: the file version byte at 57 (3 for Paradox
// 3.0, 4 for 3.5, 9 to 12 for 4.x to 7).
Verdict InterpretParadox(Interpretation &call) {
    bool read = false;
    const uint8_t version = ByteAt(call, 57, read);
    if (!read) return Verdict::Reject;
    switch (version) {
    case 3: case 4: case 9: case 10: case 11: case 12: return Verdict::Accept;
    default: return Verdict::Reject;
    }
}

// Framework databases: the word at 12 tells Framework II (120 to 235) from
// Framework III (236 and above).
Verdict InterpretFramework(Interpretation &call) {
    constexpr int32_t kFrameworkTwo = 746, kFrameworkThree = 747;
    const uint16_t word = call.header.LE16(12);
    if (word < 120) return Verdict::Reject;
    call.Refine(word >= 236 ? kFrameworkThree : kFrameworkTwo);
    return Verdict::Accept;
}

}  // namespace zv::interp
