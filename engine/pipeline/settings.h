// The engine's folders, version record and fault reporter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zv::engine {

// The engine's version, 3.38.0.0, packed as major << 24 | minor << 16 |
// build << 8 | revision, the form of every value under "Versions".
inline constexpr uint32_t kPackedVersion = (3u << 24) | (38u << 16);

// The install folder, where the engine's data files lie ("zvengine.zvb", hash
// databases). Always ends with "/".
std::string InstallFolder();

// The data folder, where debug logs go. Always ends with "/".
std::string DataFolder();

// Replaces both folders (StartZVEngine).
void SetFolders(std::string_view folder);

// Reports a fault caught in a guarded step: one event log entry and one line
// in this thread's debug log. Never fails visibly.
void ReportFault(std::string_view step, std::string_view file, std::string_view detail);

}  // namespace zv::engine
