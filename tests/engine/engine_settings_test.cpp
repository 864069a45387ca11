/*
 * Checks how ApplyEngineSettings fills a FileIdRecord from named values looked up through a
 * callback. Apply turns a map into that callback, which answers nothing for absent names, so each
 * test states only the settings it changes and then reads the resulting fields. The cases fix the
 * defaults, how metadata and access bits combine, and the limits on summary length.
 */
#include "engine/api/engine_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

FileIdRecord Apply(const std::map<std::string, uint32_t> &values) {
    FileIdRecord rec{};
    zv::settings::ApplyEngineSettings(rec, [&](std::string_view name) -> std::optional<uint32_t> {
        const auto it = values.find(std::string(name));
        if (it == values.end()) return std::nullopt;
        return it->second;
    });
    return rec;
}

TEST(EngineSettings, AbsentValuesTakeTheFindersDefaults) {
    const FileIdRecord rec = Apply({});
    EXPECT_EQ(rec.dwStages, 62u);
    EXPECT_EQ(rec.dwMetadata, 1u);
    EXPECT_EQ(rec.dwAccess, 26u);
    EXPECT_EQ(rec.dwSearchDepth, 1u);
    EXPECT_EQ(rec.dwSummaryLength, 255u);
    EXPECT_EQ(rec.dwHashCodes, 0u);
}

TEST(EngineSettings, MetadataBitsAndReadOnlyMode) {
    struct Case {
        std::map<std::string, uint32_t> values;
        uint32_t metadata, access;
    } cases[] = {
        {{{"Metadata", 0}, {"NTFS Owner", 1}}, 0, 26},  // metadata off clears the whole field
        {{{"NTFS Owner", 1}, {"NTFS ADS Names", 1}, {"Display Unicode Metadata", 1}}, 29, 26},
        {{{"Read Only Mode", 1}}, 1, 26 | 128},
        {{{"Read Only Mode", 0}, {"Auto Learn", 0xFF}}, 1, 0x7F},
    };
    for (const auto &c : cases) {
        const FileIdRecord rec = Apply(c.values);
        EXPECT_EQ(rec.dwMetadata, c.metadata);
        EXPECT_EQ(rec.dwAccess, c.access);
    }
    // Values outside the accepted range are clamped: 3 rises to 10 and 900 falls to 255.
    EXPECT_EQ(Apply({{"Summary Length", 3}}).dwSummaryLength, 10u);
    EXPECT_EQ(Apply({{"Summary Length", 900}}).dwSummaryLength, 255u);
}

}  // namespace
