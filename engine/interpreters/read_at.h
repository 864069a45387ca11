// Reads a block of the file under examination at an absolute offset, for
// interpreters that follow offsets stored in the file: the read is cut at the
// end of the file and never reaches outside the destination.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/api/zvengine.h"
#include "engine/io/zvfile.h"

namespace zv::interp {

// Reads up to dest.size() bytes at offset; returns the number read (0 when
// the offset lies at or beyond the end of the file).
inline std::size_t ReadAt(io::ZVFILE &reader, const FileIdRecord &rec, uint64_t offset, std::span<uint8_t> dest) {
    if (dest.empty() || offset >= reader.fileSize) return 0;
    const uint64_t count = std::min<uint64_t>(dest.size(), reader.fileSize - offset);
    if (io::zvSeek(reader, offset, 0, rec, static_cast<uint32_t>(count)) != 0) return 0;
    return io::zvRead(dest.data(), 1, static_cast<std::size_t>(count), &reader);
}

// The bytes at offset, at most `limit` of them (fewer at the end of the file).
inline std::vector<uint8_t> ReadBlock(io::ZVFILE &reader, const FileIdRecord &rec, uint64_t offset,
                                      std::size_t limit) {
    if (offset >= reader.fileSize) return {};
    std::vector<uint8_t> bytes(static_cast<std::size_t>(std::min<uint64_t>(limit, reader.fileSize - offset)));
    bytes.resize(ReadAt(reader, rec, offset, bytes));
    return bytes;
}

}  // namespace zv::interp
