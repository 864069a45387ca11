// Descriptions of the formats met during a run, asked of the engine once per
// format. Filters, statistics, renaming and sorting all look formats up; a
// tree holds few distinct formats, so the cache stays small.
#pragma once

#include <optional>
#include <string_view>
#include <unordered_map>

#include "engine/api/zvengine.h"
#include "tools/zvwdir/engine_binding.h"

namespace zv::wdir {

class DescriptionCache {
public:
    explicit DescriptionCache(const EngineBinding &engine) : engine_(engine) {}

    // The format's description; nullptr when the engine cannot describe it.
    const FormatDescription *Get(int format);

private:
    const EngineBinding &engine_;
    std::unordered_map<int, std::optional<FormatDescription>> cache_;
};

// The rule of column 25 over a whole description: ext is valid when it
// matches one of the eight entries, or when it is empty and the first entry
// is empty. Without a description only an empty extension is valid.
bool ExtensionValidFor(const FormatDescription *description, std::string_view ext);

}  // namespace zv::wdir
