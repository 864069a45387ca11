// The background of every format, compiled into the details previewer from
// the same table that makes the engine's background database.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zv::detail {

// The six texts, in the order of their record: originator, notes, view,
// edit and convert software, references.
struct BackgroundRow {
    int32_t format;
    const char *texts[6];
};

// Formats that have a background, in format number order.
extern const BackgroundRow kBackgroundRows[];
extern const std::size_t kBackgroundRowCount;
// Format numbers run from 0 to this count - 1.
extern const int32_t kBackgroundFormatCount;

// The row of a format, or nullptr when it has no background (or the number
// is out of range).
const BackgroundRow *FindBackground(int32_t format);

}  // namespace zv::detail
