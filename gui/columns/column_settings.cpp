/*
 * Reads and writes the finder's column layout in the current user's settings. Value names under
 * the Show and Width keys are column numbers, which ColumnNumber parses into the catalogue's
 * range. ShowingColumns and ColumnWidths fall back to the catalogue defaults for anything absent
 * or unusable. SaveColumnWidths writes the Width values that ColumnWidths reads back.
 */
#include "gui/columns/column_settings.h"

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "platform/registry.h"

namespace zv::columns {
namespace {

// A column number written as plain decimal digits.
int ColumnNumber(const std::string &name) {
    int number = -1;
    // At most three characters, since 115 is the largest column; "0115" is refused before parsing.
    if (name.empty() || name.size() > 3) return -1;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    // Trailing text such as "12a" fails the end check. from_chars accepts a leading minus, so "-5"
    // comes back as -5; callers treat any negative result as no column.
    if (error != std::errc() || end != name.data() + name.size()) return -1;
    return number < kColumnCount ? number : -1;
}

}  // namespace

std::vector<int> ShowingColumns() {
    std::vector<int> columns;
    for (const auto &value : plat::ListValues(plat::Hive::CurrentUser, kShowKey)) {
        const int number = ColumnNumber(value.name);
        // A repeated number keeps its first position.
        if (number < 0 || std::find(columns.begin(), columns.end(), number) != columns.end()) continue;
        columns.push_back(number);
    }
    // An empty or wholly unusable Show key gives the default set rather than an empty list.
    if (columns.empty()) columns.assign(kDefaultShow.begin(), kDefaultShow.end());
    return columns;
}

std::array<int, kColumnCount> ColumnWidths() {
    std::array<int, kColumnCount> widths{};
    for (int i = 0; i < kColumnCount; ++i) widths[static_cast<std::size_t>(i)] = kCatalogue[static_cast<std::size_t>(i)].default_width;
    for (const auto &value : plat::ListValues(plat::Hive::CurrentUser, kWidthKey)) {
        const int number = ColumnNumber(value.name);
        if (number < 0 || value.type != static_cast<std::uint32_t>(plat::ValueType::Dword)) continue;
        // A negative or huge width (a hand-edited file) keeps the default.
        if (value.dword <= 4096) widths[static_cast<std::size_t>(number)] = static_cast<int>(value.dword);
    }
    return widths;
}

bool SaveColumnWidths(const std::vector<std::pair<int, int>> &widths) {
    return plat::UpdateHive(plat::Hive::CurrentUser, [&](plat::HiveContents &hive) {
        bool changed = hive.CreateKey(kWidthKey);
        for (const auto &[column, width] : widths) {
            plat::RegistryValue value;
            value.name = std::to_string(column);
            value.type = static_cast<std::uint32_t>(plat::ValueType::Dword);
            // A negative width is stored as 0, which hides the column.
            value.dword = static_cast<std::uint32_t>(std::max(width, 0));
            changed |= hive.SetValue(kWidthKey, value);
        }
        // Reports whether the key was created or any value was set.
        return changed;
    });
}

}  // namespace zv::columns
