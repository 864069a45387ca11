// Format descriptions and string look-ups as the engine's exports hand them
// to clients (GetDescriptionEXP, GetDescriptionEX, GetDescription,
// GetString). The exports in engine/api/descriptions.cpp only add the
// install folder; all rules live here.
#pragma once

#include <cstdint>

#include "engine/api/zvengine.h"
#include "engine/knowledge/background.h"

namespace zv::knowledge {

// GetDescriptionEXP: record n into out; ZV_OUT_OF_RANGE with out cleared
// when n is not a format number. With best_flag non-zero and a record that
// states no best accuracy (and n != 0), infers it: 2 when a pattern names
// the format, else 1 when it has a primary extension.
int32_t DescribeFormat(FormatDescription &out, int32_t n, int32_t best_flag);

// GetDescriptionEX: the shortened description; same result as DescribeFormat.
int32_t DescribeFormatEX(FormatDescriptionEX &out, int32_t n, int32_t best_flag);

// GetDescription: the packed oldest form; always ZV_OK (cleared out when n
// is not a format number).
int32_t DescribeFormatV1(FormatDescriptionV1 &out, int32_t n, int32_t best_flag);

// The MIME text of GetDescriptionEX: 32..63 characters become ".." and the
// last 29; anything is cut to 31. `out` holds 32 bytes.
void ShortenMimeType(const char *mime, char (&out)[32]);

// GetString over every table. Never writes more than `length` bytes into
// `buffer` (nothing when length <= 0 or buffer is null); a written text is
// always NUL-terminated. Tables 5 and 7..12 read `background`.
int32_t LookUpString(int32_t table, int32_t index, char *buffer, int32_t length,
                     const BackgroundSource &background);

}  // namespace zv::knowledge
