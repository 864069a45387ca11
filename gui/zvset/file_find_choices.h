// What the "File Find" page edits: the finder's window and list settings,
// its previewer choice, the double-click commands and the columns it shows.
// Reading, checking and writing live here, apart from the widgets.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/columns/column_catalogue.h"
#include "platform/registry.h"

namespace zv::zvset {

inline constexpr const char *kVarnixKey = "Software\\KOVA\\Varnix";
inline constexpr const char *kFileFindKey = "Software\\KOVA\\Varnix\\File Find";
inline constexpr const char *kUiKey = "Software\\KOVA\\Varnix\\File Find\\UI";
inline constexpr const char *kPreviewerKey = "Software\\KOVA\\Varnix\\File Find\\Previewer";
inline constexpr const char *kPreviewersKey = "Software\\KOVA\\Varnix\\Previewers";
inline constexpr const char *kPreviewerNamesKey = "Software\\KOVA\\Varnix\\Previewers\\Names";
inline constexpr const char *kWidthKey = "Software\\KOVA\\Varnix\\File Find\\UI\\Columns\\Width";
inline constexpr const char *kShowKey = "Software\\KOVA\\Varnix\\File Find\\UI\\Columns\\Show";

inline constexpr std::size_t kCommandMax = 1023;  // characters of a double-click command
inline constexpr int kWidthMax = 9999;            // the width field takes 4 digits

struct ColumnChoice {
    int width = 0;
    bool show = false;
};

// Where the finder is offered outside itself (desktop files on Linux).
struct Placement {
    bool desktop_icon = false;
    bool file_menu = false;
    bool folder_menu = false;
    bool send_to = false;
    bool operator==(const Placement &) const = default;
};

struct FileFindChoices {
    int default_tab = 0;       // 0 to 4, 4 = last used
    int screen_position = 0;   // 0 centre, 1 left to the window system, 2 last used
    bool save_column_widths = false;
    bool save_search_settings = false;
    bool auto_play = true;
    bool unicode_metadata = false;
    std::string fall_back;     // "" when no previewer is selected
    bool force = false;
    std::string left_command;
    std::string right_command;
    std::array<ColumnChoice, columns::kColumnCount> columns{};
    Placement placement;
};

// The column list before anything is read: the catalogue's widths (80 for the
// seven digest columns) and the default set shown.
std::array<ColumnChoice, columns::kColumnCount> DefaultColumns();

// The page's defaults, then what the hive holds. Values of the wrong type or
// out of range keep the default.
FileFindChoices ReadFileFindChoices(const plat::HiveContents &hive);

// The display names under Previewers\Names that the fall-back list offers
// (every one but "Multimedia"), in the hive's order.
std::vector<std::string> FallBackNames(const plat::HiveContents &hive);

// The columns some commands need: "Valid File Extensions", "Description
// Index" and "Location" always show, and a name column shows. Each column
// set to show here gets width 0. Returns true when anything changed.
bool CorrectColumns(std::array<ColumnChoice, columns::kColumnCount> &cols);

inline constexpr const char *kColumnsInputWarning =
    "Invalid data range(s):\n\nDescription Index, Location, Filename, Extension and\nValid File Extensions "
    "fields need to be set to Show\nin order for some of the menu options to function.\n\nOne or more column "
    "Show and Width values have been\nchanged for you.";

// Writes the page's values into hive: the UI key, "Display Unicode Metadata"
// also under Engine, the previewer choice, Auto Play, one width per column
// and the shown columns in ascending column number.
void WriteFileFindChoices(const FileFindChoices &choices, plat::HiveContents &hive);

}  // namespace zv::zvset
