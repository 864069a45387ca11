/*
 * Converts the File Find page's choices to and from the current user's hive. ReadFileFindChoices
 * starts from the struct defaults and DefaultColumns, and replaces a value only when the hive
 * holds it with the right type and in range. WriteFileFindChoices writes every value back and
 * rebuilds the Show key from scratch. CorrectColumns applies the column rules before a save, and
 * FallBackNames lists the previewers the page offers. Column numbers are looked up by catalogue
 * name, at compile time for the columns the rules need.
 */
#include "gui/zvset/file_find_choices.h"

#include <charconv>
#include <string_view>

#include "engine/api/engine_settings.h"

namespace zv::zvset {
namespace {

// Linear search of the catalogue by exact name, usable in constant expressions; gives -1 when no
// entry has that name.
constexpr int ColumnNumber(std::string_view name) {
    for (const auto &spec : columns::kCatalogue)
        if (spec.name == name) return spec.number;
    return -1;
}

constexpr int kFilenameExt = ColumnNumber("Filename+Ext");
constexpr int kDosFilename = ColumnNumber("DOS Filename");
constexpr int kFilename = ColumnNumber("Filename");
constexpr int kExtension = ColumnNumber("Extension");
constexpr int kLocation = ColumnNumber("Location");
constexpr int kValidExtensions = ColumnNumber("Valid File Extensions");
constexpr int kDescriptionIndex = ColumnNumber("Description Index");
// Each name the column rules use must be in the catalogue, so a misspelt or removed name stops the
// build instead of indexing with -1.
static_assert(kFilenameExt >= 0 && kDosFilename >= 0 && kFilename >= 0 && kExtension >= 0 && kLocation >= 0 &&
              kValidExtensions >= 0 && kDescriptionIndex >= 0);

// Names of the columns shown before anything is read; DefaultColumns looks each one up by name.
constexpr std::array<std::string_view, 8> kShownByDefault = {
    "Filename+Ext", "Location", "Description", "Numbers Metadata Summary", "Valid File Extensions",
    "Text Metadata Summary", "Description Index", "Alternate Data Stream"};
constexpr std::array<std::string_view, 7> kDigestColumns = {"SHA-1",   "MD5",     "MD4",    "CRC32",
                                                           "SHA-256", "SHA-384", "SHA-512"};

// Raw type tags, compared with RegistryValue::type and stored into it.
constexpr auto Dword = static_cast<std::uint32_t>(plat::ValueType::Dword);
constexpr auto String = static_cast<std::uint32_t>(plat::ValueType::String);

// Gives nullopt for a missing value and for one that is not a Dword, so the caller keeps its
// default.
std::optional<std::uint32_t> Number(const plat::HiveContents &hive, const char *key, std::string_view name) {
    const plat::RegistryValue *v = hive.FindValue(key, name);
    if (v == nullptr || v->type != Dword) return std::nullopt;
    return v->dword;
}

// Like Number, but only a String value counts.
std::optional<std::string> Text(const plat::HiveContents &hive, const char *key, std::string_view name) {
    const plat::RegistryValue *v = hive.FindValue(key, name);
    if (v == nullptr || v->type != String) return std::nullopt;
    return v->text;
}

// A value name that is a column number "0" to "115", written as the finder
// writes it (no sign, no leading zero).
std::optional<int> ColumnOfName(std::string_view name) {
    int number = -1;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), number);
    // The empty check makes "" fail, and the end check rejects trailing text: "12a" parses 12 but
    // stops before the "a".
    if (ec != std::errc() || end != name.data() + name.size() || name.empty()) return std::nullopt;
    // Rejects negatives and numbers past the last column. The round trip through to_string rejects
    // other spellings: "07" parses as 7, but "7" differs from "07".
    if (number < 0 || number >= columns::kColumnCount || std::to_string(number) != name) return std::nullopt;
    return number;
}

// Builds a Dword value called name and hands it to the hive under key.
void PutNumber(plat::HiveContents &hive, std::string_view key, std::string name, std::uint32_t data) {
    plat::RegistryValue v;
    v.name = std::move(name);
    v.type = Dword;
    v.dword = data;
    hive.SetValue(key, std::move(v));
}

// Like PutNumber, but builds a String value.
void PutText(plat::HiveContents &hive, std::string_view key, std::string name, std::string data) {
    plat::RegistryValue v;
    v.name = std::move(name);
    v.type = String;
    v.text = std::move(data);
    hive.SetValue(key, std::move(v));
}

std::string Cut(std::string text) {
    // Cut at a character boundary: never inside a UTF-8 sequence.
    if (text.size() <= kCommandMax) return text;
    // Steps back over UTF-8 continuation bytes (10xxxxxx). If byte 1023 continues a three-byte
    // character that starts at 1022, the cut keeps bytes 0 to 1021.
    std::size_t end = kCommandMax;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

}  // namespace

std::array<ColumnChoice, columns::kColumnCount> DefaultColumns() {
    std::array<ColumnChoice, columns::kColumnCount> cols{};
    // Every column starts hidden, with the width its catalogue entry gives.
    for (const auto &spec : columns::kCatalogue) cols[spec.number].width = spec.default_width;
    // The digest columns then get width 80, whatever the catalogue says.
    for (auto name : kDigestColumns) cols[ColumnNumber(name)].width = 80;
    for (auto name : kShownByDefault) cols[ColumnNumber(name)].show = true;
    return cols;
}

FileFindChoices ReadFileFindChoices(const plat::HiveContents &hive) {
    FileFindChoices c;
    c.columns = DefaultColumns();
    if (auto fall_back = Text(hive, kPreviewerKey, "Fall Back")) c.fall_back = *fall_back;
    if (auto left = Text(hive, kUiKey, "Left Double Click")) c.left_command = Cut(*left);
    if (auto right = Text(hive, kUiKey, "Right Double Click")) c.right_command = Cut(*right);
    if (hive.KeyExists(kUiKey)) {
        // Screen position becomes 1 as soon as the UI key exists, even if its value is missing;
        // with no UI key it stays 0.
        c.screen_position = 1;
        // A Default Tab above 4, or a Screen Position above 2, keeps the earlier value.
        if (auto v = Number(hive, kUiKey, "Default Tab"); v && *v <= 4) c.default_tab = static_cast<int>(*v);
        if (auto v = Number(hive, kUiKey, "Screen Position"); v && *v <= 2) c.screen_position = static_cast<int>(*v);
        if (auto v = Number(hive, kUiKey, "Save Column Widths")) c.save_column_widths = *v != 0;
        if (auto v = Number(hive, kUiKey, "Save Search Settings")) c.save_search_settings = *v != 0;
    }
    if (auto v = Number(hive, settings::kEngineKey.data(), "Display Unicode Metadata")) c.unicode_metadata = *v != 0;
    if (auto v = Number(hive, kPreviewerKey, "Force")) c.force = *v != 0;
    if (auto v = Number(hive, kPreviewersKey, "Auto Play")) c.auto_play = *v != 0;
    // Widths are Dword values named by column number; any other name, any other type, or any width
    // above kWidthMax is skipped.
    for (const auto &value : hive.Values(kWidthKey)) {
        auto column = ColumnOfName(value.name);
        if (column && value.type == Dword && value.dword <= static_cast<std::uint32_t>(kWidthMax))
            c.columns[*column].width = static_cast<int>(value.dword);
    }
    // Once the Show key exists, it alone decides: every column is hidden first.
    if (hive.KeyExists(kShowKey)) {
        for (auto &col : c.columns) col.show = false;
        // A column is shown when any value carries its number as its name, whatever that value's
        // type or data.
        for (const auto &value : hive.Values(kShowKey))
            if (auto column = ColumnOfName(value.name)) c.columns[*column].show = true;
    }
    return c;
}

std::vector<std::string> FallBackNames(const plat::HiveContents &hive) {
    std::vector<std::string> names;
    for (const auto &value : hive.Values(kPreviewerNamesKey)) {
        // Skips the nameless value and "Multimedia", which the fall-back list does not offer.
        if (value.name.empty() || value.name == "Multimedia") continue;
        names.push_back(value.name);
    }
    return names;
}

bool CorrectColumns(std::array<ColumnChoice, columns::kColumnCount> &cols) {
    bool changed = false;
    // A column that already shows keeps its width. A hidden one is shown with width 0 and marks
    // the list as changed.
    auto force_show = [&](int column) {
        if (cols[column].show) return;
        cols[column] = {0, true};
        changed = true;
    };
    force_show(kValidExtensions);
    force_show(kDescriptionIndex);
    force_show(kLocation);
    // Needs a name column. If Filename+Ext or DOS Filename shows, nothing changes. If only
    // Filename or only Extension shows, the other is forced too. If none of the four shows, DOS
    // Filename is forced.
    if (!cols[kFilenameExt].show && !cols[kDosFilename].show) {
        if (cols[kFilename].show || cols[kExtension].show) {
            force_show(kFilename);
            force_show(kExtension);
        } else {
            force_show(kDosFilename);
        }
    }
    return changed;
}

void WriteFileFindChoices(const FileFindChoices &c, plat::HiveContents &hive) {
    // The parent keys are created before the values written under them.
    hive.CreateKey(kFileFindKey);
    hive.CreateKey(kUiKey);
    PutNumber(hive, kUiKey, "Default Tab", static_cast<std::uint32_t>(c.default_tab));
    PutNumber(hive, kUiKey, "Screen Position", static_cast<std::uint32_t>(c.screen_position));
    PutText(hive, kUiKey, "Right Double Click", Cut(c.right_command));
    PutText(hive, kUiKey, "Left Double Click", Cut(c.left_command));
    PutNumber(hive, kUiKey, "Save Column Widths", c.save_column_widths ? 1 : 0);
    PutNumber(hive, kUiKey, "Display Unicode Metadata", c.unicode_metadata ? 1 : 0);
    PutNumber(hive, kUiKey, "Save Search Settings", c.save_search_settings ? 1 : 0);
    // The finder reads this choice from the engine settings: write it there
    // always, also when that key does not exist yet.
    hive.CreateKey(settings::kEngineKey);
    // The reader takes this choice from the engine key (see ReadFileFindChoices), so it goes there
    // too.
    PutNumber(hive, settings::kEngineKey, "Display Unicode Metadata", c.unicode_metadata ? 1 : 0);

    hive.CreateKey(kPreviewerKey);
    // An empty choice writes nothing, which leaves any stored Fall Back as it was.
    if (!c.fall_back.empty()) PutText(hive, kPreviewerKey, "Fall Back", c.fall_back);
    PutNumber(hive, kPreviewerKey, "Force", c.force ? 1 : 0);
    hive.CreateKey(kPreviewersKey);
    PutNumber(hive, kPreviewersKey, "Auto Play", c.auto_play ? 1 : 0);

    hive.CreateKey(kWidthKey);
    // Every column's width is written, shown or not, named by its decimal column number.
    for (int column = 0; column < columns::kColumnCount; ++column)
        PutNumber(hive, kWidthKey, std::to_string(column), static_cast<std::uint32_t>(c.columns[column].width));
    // Deleting the key first leaves entries only for the columns shown now; the reader would take
    // any leftover entry as shown.
    hive.DeleteKey(kShowKey);
    hive.CreateKey(kShowKey);
    for (int column = 0; column < columns::kColumnCount; ++column)
        if (c.columns[column].show) PutNumber(hive, kShowKey, std::to_string(column), 1);
}

}  // namespace zv::zvset
