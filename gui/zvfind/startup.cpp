/*
 * Prepares the finder's start: it finds the install folder in the settings store and records the
 * finder's version there. It also turns the command line into a StartRequest and fills the
 * FileIdRecord's option fields. ReadEngineOptions writes only the fields that the stored values
 * give, so values left out keep whatever the record held before, such as what SetRecordDefaults
 * set. Path handling expands "~", makes relative paths absolute against a given current folder and
 * cuts trailing slashes. None of these helpers normalizes "." or "..".
 */
#include "gui/zvfind/startup.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

#include "engine/api/engine_settings.h"
#include "platform/libnames.h"
#include "platform/registry.h"

namespace zv::find {

const char *const kStartupErrorText =
    "Varnix was not properly installed!\n\nYou must reinstall the software.\n\n"
    "If reinstalling does not help, the README.md of the Varnix sources tells how to build, install and get "
    "help.\n\nEXECUTION TERMINATED!";

namespace {

using plat::Hive;

bool Exists(const std::string &path) { return ::access(path.c_str(), F_OK) == 0; }

// A lone "/" is kept: "/a//" becomes "/a", while "/" stays "/".
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// "/a/b" gives "/a", "/a" gives "/", and a name without a slash gives "".
std::string ParentOf(const std::string &path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// With cwd "/h": "./x" gives "/h/x", "." gives "/h", and "../x" gives "/h/../x", left
// unnormalized.
std::string Absolute(const std::string &path, const std::string &cwd) {
    if (!path.empty() && path[0] == '/') return path;
    if (path == ".") return cwd;
    std::string base = cwd;
    if (base.empty() || base.back() != '/') base += '/';
    return path.rfind("./", 0) == 0 ? base + path.substr(2) : base + path;
}

}  // namespace

std::string InstallFolder(const std::string &own_folder) {
    // The current user's value wins over the machine's; an empty string counts as absent.
    for (const Hive hive : {Hive::CurrentUser, Hive::LocalMachine})
        if (auto path = plat::GetString(hive, kPathKey, ""); path && !path->empty()) return *path;
    // The engine's file name is appended to own_folder as is, with no separator added.
    if (own_folder.empty() || !Exists(own_folder + libnames::kEngine)) return {};
    plat::SetString(Hive::CurrentUser, kPathKey, "", own_folder);
    return own_folder;
}

std::uint32_t OwnPackedVersion() {
    // For 3.38.1: (3<<24)+(38<<16)+(1<<8) = 52822272; the low byte is always zero here.
    return (VARNIX_VERSION_MAJOR << 24) + (VARNIX_VERSION_MINOR << 16) + (VARNIX_VERSION_PATCH << 8);
}

std::string PackedVersionText(std::uint32_t v) {
    char text[48];
    // Minor is zero-padded: 3<<24|5<<16 gives "3.05"; a build of 1 adds ".01", and a nonzero low
    // byte adds one more ".nn" even when the build is zero.
    int n = std::snprintf(text, sizeof text, "%u.%02u", v >> 24, (v >> 16) & 0xFF);
    if ((v >> 8) & 0xFF) n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ".%02u", (v >> 8) & 0xFF);
    if (v & 0xFF) std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ".%02u", v & 0xFF);
    return text;
}

void RecordVersion() {
    const std::uint32_t version = OwnPackedVersion();
    // Compares first so that an unchanged version causes no write on each start.
    if (plat::GetDword(Hive::CurrentUser, kVersionsKey, "File Find") != version)
        plat::SetDword(Hive::CurrentUser, kVersionsKey, "File Find", version);
}

std::string ExpandHome(const std::string &path) {
    // Only "~" or "~/..." is expanded; "~user/x" is returned unchanged, as is any path when HOME
    // is unset or empty.
    if (path.empty() || path[0] != '~' || (path.size() > 1 && path[1] != '/')) return path;
    const char *home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return path;
    return std::string(home) + path.substr(1);
}

namespace {

// "a.tar.gz" gives "gz", while ".bashrc" and "a" give "".
std::string ExtensionOf(const std::string &name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

// Several names: the shell expanded a pattern such as ~/Documents/*.pdf. When
// they share their folder and their extension, the search takes that folder
// and "*.ext" (else "*"), so the whole expansion and more is found.
StartRequest FromExpansion(const std::vector<std::string> &paths, const std::string &cwd) {
    // The extension comes from the first name; any name with another parent or another extension
    // clears it. So "~/d/a.pdf" with "~/d/b.pdf" gives "*.pdf", and adding "~/d/c.txt" gives "*".
    StartRequest request;
    const std::string first = WithoutTrailingSlash(Absolute(ExpandHome(paths[0]), cwd));
    request.look_in = ParentOf(first);
    std::string ext = ExtensionOf(first.substr(first.rfind('/') + 1));
    for (const auto &p : paths) {
        const std::string absolute = WithoutTrailingSlash(Absolute(ExpandHome(p), cwd));
        if (ParentOf(absolute) != request.look_in) ext.clear();
        if (ExtensionOf(absolute.substr(absolute.rfind('/') + 1)) != ext) ext.clear();
    }
    request.named = ext.empty() ? "*" : "*." + ext;
    request.auto_start = true;
    return request;
}

}  // namespace

StartRequest ParseStartArguments(const std::vector<std::string> &args, const std::string &cwd,
                                 const plat::PathProbe &probe) {
    StartRequest request;
    std::vector<std::string> paths;
    bool quiet = false;
    // Tokens after "/Q" are never read, so a path placed after it is ignored.
    for (const auto &token : plat::TokenizeCommandLine(args, probe)) {
        if (token.kind == plat::TokenKind::Option) {
            // "/Q" ends the command line there; other options mean nothing here.
            if (token.text == "Q" || token.text == "q") {
                quiet = true;
                break;
            }
            continue;
        }
        if (token.kind == plat::TokenKind::Path) paths.push_back(token.text);
    }
    // More than one path is always taken as a shell expansion and starts at once.
    if (paths.size() > 1) {
        request = FromExpansion(paths, cwd);
        request.quiet = quiet;
        return request;
    }
    request.quiet = quiet;
    if (paths.empty() || paths[0].empty()) {
        request.look_in = cwd;
        return request;
    }
    const std::string given = WithoutTrailingSlash(ExpandHome(paths[0]));
    const auto slash = given.rfind('/');
    const std::string last = slash == std::string::npos ? given : given.substr(slash + 1);
    if (last.find_first_of("*?") != std::string::npos) {
        request.named = last;
        const std::string folder =
            slash == std::string::npos ? std::string() : (slash == 0 ? std::string("/") : given.substr(0, slash));
        request.look_in = folder.empty() ? cwd : WithoutTrailingSlash(Absolute(folder, cwd));
        request.auto_start = true;
        return request;
    }
    const std::string absolute = WithoutTrailingSlash(Absolute(given, cwd));
    // An existing file is searched for by its own name in its folder; anything else, including a
    // missing path, becomes the folder to look in without starting.
    if (probe(absolute) == plat::PathKind::File) {
        request.look_in = ParentOf(absolute);
        request.named = absolute.substr(absolute.rfind('/') + 1);
        request.auto_start = true;
        return request;
    }
    request.look_in = absolute;
    return request;
}

void SetRecordDefaults(FileIdRecord &rec) {
    rec.dwSummaryLength = 255;
    rec.dwStages = 62;
    rec.dwScanDir = 0;
    rec.dwHashCodes = 0;
    rec.dwReplaceCRLF = 0;
    rec.dwMetadata = 1;
    rec.dwAccess = 26;
    rec.dwSearchDepth = 1;
}

void ReadEngineOptions(FileIdRecord &rec, bool &unicode_display) {
    // Values of another type than REG_DWORD are left out, so their defaults hold.
    std::map<std::string, std::uint32_t> values;
    for (const auto &value : plat::ListValues(Hive::CurrentUser, kEngineKey)) {
        if (value.type != static_cast<std::uint32_t>(plat::ValueType::Dword)) continue;
        std::string lower;
        // Names are lowered in ASCII only, so lookups ignore case; if two stored names differ only
        // in case, emplace keeps the first one listed.
        for (char c : value.name) lower += static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
        values.emplace(lower, value.dword);
    }
    auto lookup = [&](std::string_view name) -> std::optional<std::uint32_t> {
        std::string lower;
        for (char c : name) lower += static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
        auto it = values.find(lower);
        if (it == values.end()) return std::nullopt;
        return it->second;
    };
    settings::ApplyEngineSettings(rec, lookup);
    unicode_display = lookup("Display Unicode Metadata").value_or(0) != 0;
}

std::string CurrentFolder() {
    std::string buffer(4096, '\0');
    // The buffer doubles on ERANGE until it passes 1 MiB; c_str() cuts the result at the first
    // zero.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.c_str();
}

}  // namespace zv::find
