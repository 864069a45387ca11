// Reading the background database "zvengine.zvb": per format, who created
// it, notes, software that views, edits and converts it, and references.
//
// Layout (little-endian): 56 header bytes, a u32 record count at offset 56,
// 4 more bytes, then records of sizeof(FormatBackground) bytes from offset 64.
// The file is opened anew for every request; only the count is kept, read
// once by the caller.
#pragma once

#include <cstdint>
#include <string>

#include "engine/api/zvengine.h"

namespace zv::knowledge {

inline constexpr char kBackgroundFileName[] = "zvengine.zvb";

// The record count of the background file at `path`, 0 when the file is
// missing or too short to hold the count.
uint32_t ReadBackgroundCount(const std::string &path);

// The background file and its record count as read at load.
struct BackgroundSource {
    std::string path;
    uint32_t count = 0;
};

// Reads record `index` into `out` for the string table path of GetString:
// ZV_NO_BACKGROUND when the file is missing, ZV_OUT_OF_RANGE when the index
// is negative or not below the count or the record is cut short, ZV_OK.
// `out` is written only on ZV_OK.
int32_t ReadBackgroundRecord(const BackgroundSource &src, int32_t index, FormatBackground &out);

// GetBackground: ZV_OK with the record; ZV_OUT_OF_RANGE when the record
// cannot be read; ZV_NO_BACKGROUND when the file is missing or the index is
// not below the count. On failure the six fields of `out` are emptied.
int32_t FetchBackground(const BackgroundSource &src, int32_t index, FormatBackground &out);

// The record as the one text of GetString table 5.
std::string FormatBackgroundText(const FormatBackground &b);

}  // namespace zv::knowledge
