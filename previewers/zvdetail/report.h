// The details report: what the file system, the engine and the format table
// say about a file (or about a format alone), as lines ending in CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/api/zvengine.h"

namespace zv::detail {

// The report never grows past its buffer of 64,420 bytes with terminator.
inline constexpr std::size_t kReportLimit = 64419;

// What the report asks of the engine.
struct EngineQueries {
    // GetString: table 1 content, 2 storage, 3 platforms, 4 text labels.
    std::function<std::string(int32_t table, int32_t index)> text;
    // GetDescriptionEXP; false when the engine cannot describe the format.
    std::function<bool(int32_t format, FormatDescription &out)> describe;
};

// Appends text after a label already written: lines of at most width
// characters, cut at a carriage return or the last space; the first line
// after one tab, later ones after `indent` tabs.
void AppendWrapped(std::string &out, std::string_view text, std::size_t width, int indent);

// "%m/%d/%Y %I:%M:%S%p" in local time; empty for an unknown (0) time.
std::string FormatTime(uint32_t seconds);

std::string FileReport(const FileIdRecord &rec, const EngineQueries &engine);
std::string FormatReport(int32_t format, const EngineQueries &engine);

// The report cut to kReportLimit bytes at a character boundary.
std::string FitReport(std::string report);

}  // namespace zv::detail
