/*
 * Converts between the numbers stored under the Engine key and the page's EngineChoices, and
 * applies the limits enforced at save. ReadEngineChoices starts from the struct's defaults and
 * replaces a field only where a Dword of that name exists. CorrectEngineChoices clamps the two
 * text fields, and WriteEngineChoices turns the texts back into numbers and stores all ten values.
 * DigitsValue parses the texts for all three, so writing falls back only for text that is not a
 * number; the limits hold only if CorrectEngineChoices ran first.
 */
#include "gui/zvset/engine_choices.h"

#include "engine/api/engine_settings.h"

namespace zv::zvset {
namespace {

// A value counts only when it exists and is typed Dword; a missing value or one of another type
// gives nullopt, so the caller keeps its default.
std::optional<std::uint32_t> StoredNumber(const plat::HiveContents &hive, const char *name) {
    const plat::RegistryValue *value = hive.FindValue(settings::kEngineKey, name);
    if (value == nullptr || value->type != static_cast<std::uint32_t>(plat::ValueType::Dword)) return std::nullopt;
    return value->dword;
}

void SetNumber(plat::HiveContents &hive, const char *name, std::uint32_t data) {
    plat::RegistryValue value;
    value.name = name;
    value.type = static_cast<std::uint32_t>(plat::ValueType::Dword);
    value.dword = data;
    hive.SetValue(settings::kEngineKey, std::move(value));
}

}  // namespace

// Allowing at most 7 digits keeps the result at 9,999,999 or less, so the loop cannot overflow 32
// bits. Leading zeros are accepted, so "0042" gives 42. Empty text, a sign or any other character
// gives nullopt.
std::optional<std::uint32_t> DigitsValue(const std::string &text) {
    if (text.empty() || text.size() > 7) return std::nullopt;
    std::uint32_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return number;
}

EngineChoices ReadEngineChoices(const plat::HiveContents &hive) {
    EngineChoices c;
    if (auto depth = StoredNumber(hive, "Search Depth")) {
        // Stored values 0 to 2 are the three fixed radio choices; any larger number is a custom
        // byte count, so 4096 becomes Custom with the text "4096".
        if (*depth <= 2) {
            c.depth = static_cast<DepthChoice>(*depth);
        } else {
            c.depth = DepthChoice::Custom;
            c.custom_depth = std::to_string(*depth);
        }
    }
    if (auto v = StoredNumber(hive, "Summary Length")) c.summary_length = std::to_string(*v);
    // Keeps the whole stored number, including bits above the eight boxes, which the page carries
    // through unchanged.
    if (auto v = StoredNumber(hive, "Add Checksum")) c.checksums = *v;
    if (auto v = StoredNumber(hive, "Scan Dir")) c.scan_dir = *v != 0;
    if (auto v = StoredNumber(hive, "Metadata")) c.metadata = *v != 0;
    if (auto v = StoredNumber(hive, "NTFS ADS Names")) c.stream_names = *v != 0;
    if (auto v = StoredNumber(hive, "NTFS Owner")) c.owner = *v != 0;
    if (auto v = StoredNumber(hive, "Read Only Mode")) c.read_only = *v != 0;
    if (auto v = StoredNumber(hive, "Replace CRLF")) c.replace_crlf = *v != 0;
    if (auto v = StoredNumber(hive, "Use Extension")) c.stages = settings::ExpandStagePreset(*v);
    return c;
}

// Only a chosen Custom depth is checked, so bad custom text under another choice stays as it is.
// Summary examples: "" or "7" become "10", "999" becomes "255", and "0100" becomes "100" without
// counting as an adjustment.
bool CorrectEngineChoices(EngineChoices &c) {
    bool adjusted = false;
    if (c.depth == DepthChoice::Custom) {
        const auto depth = DigitsValue(c.custom_depth);
        if (!depth || *depth <= 2) {
            c.custom_depth = "3";
            adjusted = true;
        }
    }
    const std::uint32_t summary = DigitsValue(c.summary_length).value_or(0);
    if (summary < 10) {
        c.summary_length = "10";
        adjusted = true;
    } else if (summary > 255) {
        c.summary_length = "255";
        adjusted = true;
    } else if (c.summary_length != std::to_string(summary)) {
        c.summary_length = std::to_string(summary);  // leading zeros
    }
    return adjusted;
}

void WriteEngineChoices(const EngineChoices &c, plat::HiveContents &hive) {
    // A fixed choice writes its enum value 0 to 2; Custom writes its digits, or 3 when the text is
    // not a number.
    const std::uint32_t depth = c.depth == DepthChoice::Custom ? DigitsValue(c.custom_depth).value_or(3)
                                                               : static_cast<std::uint32_t>(c.depth);
    std::uint32_t stages = c.stages;
    // With both legal bits set, 0x180 becomes 0x100, which keeps the stage that runs after
    // identification.
    if ((stages & kLegalFirst) && (stages & kLegalAfter)) stages &= ~kLegalFirst;
    // Ensures the Engine key exists before the values are set into it.
    hive.CreateKey(settings::kEngineKey);
    SetNumber(hive, "Search Depth", depth);
    // Text that is not a number is stored as 255.
    SetNumber(hive, "Summary Length", DigitsValue(c.summary_length).value_or(255));
    SetNumber(hive, "Add Checksum", c.checksums);
    SetNumber(hive, "Scan Dir", c.scan_dir ? 1 : 0);
    SetNumber(hive, "Metadata", c.metadata ? 1 : 0);
    SetNumber(hive, "NTFS ADS Names", c.stream_names ? 1 : 0);
    SetNumber(hive, "NTFS Owner", c.owner ? 1 : 0);
    SetNumber(hive, "Read Only Mode", c.read_only ? 1 : 0);
    SetNumber(hive, "Replace CRLF", c.replace_crlf ? 1 : 0);
    SetNumber(hive, "Use Extension", stages);
}

}  // namespace zv::zvset
