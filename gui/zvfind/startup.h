// The finder's start: the install folder record, the version record, the
// command line and the engine options read from the settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/api/zvengine.h"
#include "platform/cmdline.h"

namespace zv::find {

inline constexpr const char *kVarnixKey = "Software\\KOVA\\Varnix";
inline constexpr const char *kPathKey = "Software\\KOVA\\Varnix\\Path";
inline constexpr const char *kVersionsKey = "Software\\KOVA\\Varnix\\Versions";
inline constexpr const char *kEngineKey = "Software\\KOVA\\Varnix\\Engine";
inline constexpr const char *kFindKey = "Software\\KOVA\\Varnix\\File Find";
inline constexpr const char *kUiKey = "Software\\KOVA\\Varnix\\File Find\\UI";
inline constexpr const char *kSearchKey = "Software\\KOVA\\Varnix\\File Find\\Search";

inline constexpr const char *kStartupErrorTitle = "Varnix File Find Startup Error";
extern const char *const kStartupErrorText;

// The install folder: the default value of Path (current user, then the
// machine). When neither holds one, the program's own folder is taken and
// recorded, provided the engine lies there. Returns "" when no install
// folder can be had at all (the startup error).
std::string InstallFolder(const std::string &own_folder);

// The finder's own version, packed as major << 24 | minor << 16 | build << 8.
std::uint32_t OwnPackedVersion();
// A packed version as "3.38", with ".nn" for a build and a revision that
// are not zero.
std::string PackedVersionText(std::uint32_t version);
// Writes "File Find" under Versions when it is missing or different.
void RecordVersion();

// What the command line asks for.
struct StartRequest {
    std::string look_in;     // absolute folder
    std::string named;       // name pattern ("" for all)
    bool auto_start = false; // a name came from the command line
    bool quiet = false;      // /Q: finish after the start steps, show nothing
};

// Reads `zvfind [path] [/Q]`. cwd is the current folder, used when no path is
// given and to complete a relative one.
StartRequest ParseStartArguments(const std::vector<std::string> &args, const std::string &cwd,
                                 const plat::PathProbe &probe = plat::ProbeFileSystem);

// A leading "~" (alone or before "/") as the home folder.
std::string ExpandHome(const std::string &path);

// The record's option fields as the finder starts them.
void SetRecordDefaults(FileIdRecord &rec);

// Reads every value of the Engine key into the record's option fields.
// unicode_display is set from "Display Unicode Metadata".
void ReadEngineOptions(FileIdRecord &rec, bool &unicode_display);

// The current folder ("" when it cannot be had).
std::string CurrentFolder();

}  // namespace zv::find
