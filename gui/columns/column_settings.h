// Which columns the finder shows, in which order and how wide, as kept in
// the settings under File Find\UI\Columns (the settings program writes
// them, the finder reads them and saves the widths).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "gui/columns/column_catalogue.h"

namespace zv::columns {

inline constexpr const char *kShowKey = "Software\\KOVA\\Varnix\\File Find\\UI\\Columns\\Show";
inline constexpr const char *kWidthKey = "Software\\KOVA\\Varnix\\File Find\\UI\\Columns\\Width";

// The value names of Show, in the order the settings file lists them, that
// are column numbers 0 to 115, each once; the default order when none is.
std::vector<int> ShowingColumns();

// The width of every column: its default, replaced by the Width value of its
// number when that holds a width from 0 to 4,096 pixels.
std::array<int, kColumnCount> ColumnWidths();

// Writes the widths of the given columns under Width; false when the
// settings cannot be written (errno tells why).
bool SaveColumnWidths(const std::vector<std::pair<int, int>> &widths);

}  // namespace zv::columns
