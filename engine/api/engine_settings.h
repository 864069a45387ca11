// The engine settings that clients keep in the registry under
// Software\KOVA\Varnix\Engine and copy into the request part of their
// FileIdRecord before each identify call. The engine itself never reads
// them: the finder and the settings program share this table.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "engine/api/zvengine.h"

namespace zv::settings {

inline constexpr std::string_view kEngineKey = "Software\\KOVA\\Varnix\\Engine";

// The record field (or bit of a field) that a setting fills.
enum class Field {
    Stages,            // dwStages
    ScanDir,           // dwScanDir
    HashCodes,         // dwHashCodes
    Metadata,          // dwMetadata bit 1
    UnicodeMetadata,   // dwMetadata bit 4
    StreamNames,       // dwMetadata bit 8
    Owner,             // dwMetadata bit 16
    AutoLearn,         // dwAccess, every bit but 128
    ReadOnly,          // dwAccess bit 128
    SearchDepth,       // dwSearchDepth
    SummaryLength,     // dwSummaryLength
    ReplaceCRLF,       // dwReplaceCRLF
};

struct EngineSetting {
    std::string_view name;     // the REG_DWORD value name
    Field field;
    uint32_t finderDefault;    // what the finder takes when the value is absent
};

inline constexpr std::array<EngineSetting, 12> kEngineSettings{{
    {"Use Extension", Field::Stages, 62},
    {"Scan Dir", Field::ScanDir, 0},
    {"Add Checksum", Field::HashCodes, 0},
    {"Metadata", Field::Metadata, 1},
    {"Display Unicode Metadata", Field::UnicodeMetadata, 0},
    {"NTFS ADS Names", Field::StreamNames, 0},
    {"NTFS Owner", Field::Owner, 0},
    {"Auto Learn", Field::AutoLearn, 26},
    {"Read Only Mode", Field::ReadOnly, 0},
    {"Search Depth", Field::SearchDepth, 1},
    {"Summary Length", Field::SummaryLength, 255},
    {"Replace CRLF", Field::ReplaceCRLF, 0},
}};

// A preset of "Use Extension" (0 or 1, optionally with 256 and 512) as the
// full stage mask the engine runs with; any other value as it is, except
// that with both legal hash database stages the one that runs first goes.
constexpr uint32_t ExpandStagePreset(uint32_t stages) {
    switch (stages) {
    case 0: return 1134;
    case 1: return 1150;
    case 256: return 1326;
    case 257: return 1342;
    case 512: return 1582;
    case 513: return 1598;
    case 768: return 1838;
    case 769: return 1854;
    default: break;
    }
    if ((stages & ZV_STAGE_ST7) && (stages & ZV_STAGE_ST0)) stages &= ~uint32_t{ZV_STAGE_ST0};
    return stages;
}

// Reads one setting's value (nullopt when absent).
using SettingLookup = std::function<std::optional<uint32_t>(std::string_view name)>;

// Fills the request part of rec from the settings, taking the finder's
// default for every absent value. Metadata options are 0 as a whole when
// "Metadata" is off, whatever the other metadata settings say.
inline void ApplyEngineSettings(FileIdRecord &rec, const SettingLookup &lookup) {
    auto value = [&](Field field) -> uint32_t {
        for (const auto &s : kEngineSettings)
            if (s.field == field) return lookup(s.name).value_or(s.finderDefault);
        return 0;
    };
    rec.dwStages = value(Field::Stages);
    rec.dwScanDir = value(Field::ScanDir);
    rec.dwHashCodes = value(Field::HashCodes);
    const uint32_t metadata = (value(Field::Metadata) ? 1u : 0u) + 4u * (value(Field::UnicodeMetadata) ? 1u : 0u) +
                              8u * (value(Field::StreamNames) ? 1u : 0u) + 16u * (value(Field::Owner) ? 1u : 0u);
    rec.dwMetadata = (metadata & 1u) ? metadata : 0u;
    rec.dwAccess = (value(Field::AutoLearn) & ~ZV_ACCESS_READ_ONLY) |
                   (value(Field::ReadOnly) ? ZV_ACCESS_READ_ONLY : 0u);
    rec.dwSearchDepth = value(Field::SearchDepth);
    uint32_t summary = value(Field::SummaryLength);
    rec.dwSummaryLength = summary < 10 ? 10 : (summary > 255 ? 255 : summary);
    rec.dwReplaceCRLF = value(Field::ReplaceCRLF);
}

}  // namespace zv::settings
