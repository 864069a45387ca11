/*
 * Finds the engine's install and data folders, reports faults, and runs the test fault switch and
 * the version record. The folders are worked out once, lazily under g_folderMutex, unless
 * SetFolders first fixes both to one folder. ReportFault relies on DataFolder to place its
 * per-thread debug log. RefreshFaultInjection rereads the environment at each identify call, and
 * InjectFaultIfNamed throws for the named step, which the guards catch and pass to ReportFault. A
 * static VersionRecorder writes the packed engine version to the settings at unload.
 */
#include "engine/pipeline/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <string>

#include "engine/pipeline/guard.h"
#include "engine/pipeline/identify.h"
#include "platform/eventlog.h"
#include "platform/ownfolder.h"
#include "platform/registry.h"
#include "platform/utf.h"

namespace zv::engine {
namespace {

std::mutex g_folderMutex;
std::string g_installFolder;
std::string g_dataFolder;
bool g_foldersKnown = false;

// The trailing slash lets callers append names directly, as ReportFault does with "ZVDebug".
std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder.push_back('/');
    return folder;
}

// Any symbol of the engine tells where the loaded library lies.
void EngineAnchor() {}

// The common data folder: ${XDG_DATA_HOME:-$HOME/.local/share}/KOVA/Varnix/.
std::string UserDataFolder() {
    const char *xdg = std::getenv("XDG_DATA_HOME");
    std::string base;
    // XDG_DATA_HOME counts only when it is absolute; a relative or empty value falls through to
    // HOME.
    if (xdg && *xdg == '/') {
        base = xdg;
    } else if (const char *home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + "/.local/share";
    } else {
        return {};
    }
    return WithSlash(base) + "KOVA/Varnix/";
}

void EnsureFoldersLocked() {
    // The flag is set before the search, so every later call, and any call after SetFolders,
    // returns at once.
    if (g_foldersKnown) return;
    g_foldersKnown = true;
    // The install folder is tried in this order: the library holding EngineAnchor, then the
    // executable's folder, then the Path setting under the current user and then the local
    // machine, and finally "./".
    g_installFolder = zv::plat::ModuleFolderOf(reinterpret_cast<const void *>(&EngineAnchor));
    if (g_installFolder.empty()) g_installFolder = zv::plat::OwnExecutableFolder();
    if (g_installFolder.empty()) {
        for (const auto hive : {zv::plat::Hive::CurrentUser, zv::plat::Hive::LocalMachine}) {
            if (auto path = zv::plat::GetString(hive, "Software\\KOVA\\Varnix\\Path", "")) {
                if (!path->empty()) {
                    g_installFolder = WithSlash(*path);
                    break;
                }
            }
        }
    }
    if (g_installFolder.empty()) g_installFolder = "./";
    g_dataFolder = UserDataFolder();
    if (g_dataFolder.empty()) g_dataFolder = g_installFolder;
}

// Makes every folder of path (ending with "/") that does not exist yet.
void MakeFolders(const std::string &path) {
    // Starting at 1 skips the root's slash. For "/a/b/" this makes "/a" and then "/a/b"; mkdir
    // failures, an existing folder among them, are ignored, so the call can run on every report.
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/') continue;
        const std::string part = path.substr(0, i);
        ::mkdir(part.c_str(), 0700);
    }
}

std::string g_injectedStep;

// Records the engine's version in the settings when the library is unloaded,
// unless a caller asked it not to (dwAccess bit 4).
struct VersionRecorder {
    ~VersionRecorder() {
        // This runs at static destruction; every exception is swallowed because one leaving a
        // destructor would end the process.
        try {
            if (VersionRecordSuppressed()) return;
            constexpr std::string_view kKey = "Software\\KOVA\\Varnix\\Versions";
            const auto stored = zv::plat::GetDword(zv::plat::Hive::CurrentUser, kKey, "Engine");
            // The setting is written only when the stored value is missing or differs.
            if (!stored || *stored != kPackedVersion)
                zv::plat::SetDword(zv::plat::Hive::CurrentUser, kKey, "Engine", kPackedVersion);
        } catch (...) {
            // A settings failure leaves the record as it was.
        }
    }
} g_versionRecorder;

}  // namespace

// Defined outside the unnamed namespace because guard.h declares it extern and its inline
// MaybeInjectFault reads it on every guarded step.
bool g_faultInjectionActive = false;

std::string InstallFolder() {
    std::lock_guard lock(g_folderMutex);
    EnsureFoldersLocked();
    return g_installFolder;
}

std::string DataFolder() {
    std::lock_guard lock(g_folderMutex);
    EnsureFoldersLocked();
    return g_dataFolder;
}

void SetFolders(std::string_view folder) {
    std::lock_guard lock(g_folderMutex);
    // Marking the folders known stops EnsureFoldersLocked from later replacing both folders.
    g_foldersKnown = true;
    std::string f(folder.substr(0, zv::plat::Utf8CutLength(folder, 1023)));
    g_installFolder = WithSlash(f);
    g_dataFolder = g_installFolder;
}

void RefreshFaultInjection() {
    const char *step = std::getenv("VARNIX_TEST_FAULT");
    g_injectedStep = step ? step : "";
    g_faultInjectionActive = !g_injectedStep.empty();
}

void InjectFaultIfNamed(std::string_view step) {
    // Only an exact match throws. Guarded's std::exception branch catches the runtime_error and
    // reports the given detail, or "injected test fault" when that detail is empty.
    if (step == g_injectedStep) throw std::runtime_error("injected test fault");
}

void ReportFault(std::string_view step, std::string_view file, std::string_view detail) {
    try {
        std::string text;
        text.append(step).append(" Exception raised: [").append(detail)
            .append("] while processing ").append(file);
        zv::plat::ReportEvent(text);

        // DataFolder takes g_folderMutex, so no fault may be reported while that mutex is held.
        const std::string folder = DataFolder();
        MakeFolders(folder);
        const long tid = static_cast<long>(::gettid());
        const std::string logPath = folder + "ZVDebug" + std::to_string(tid) + ".log";
        const std::time_t now = std::time(nullptr);
        struct tm local {};
        ::localtime_r(&now, &local);
        const std::string first(text.substr(0, zv::plat::Utf8CutLength(text, 1023)));
        const std::string second(file.substr(0, zv::plat::Utf8CutLength(file, 1023)));
        char line[2200];
        const int n = std::snprintf(line, sizeof line,
                                    "%6d %6d %02d/%02d %02d:%02d:%02d ZVEnginew32.dll:%s %s\n",
                                    static_cast<int>(::getpid()), static_cast<int>(tid),
                                    local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                                    local.tm_sec, first.c_str(), second.c_str());
        if (n <= 0) return;
        const int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) return;  // the line is dropped
        // snprintf returns the length it would have written, which can exceed the buffer. Clamping
        // to sizeof line - 1 (for example 2199 for a would-be 2300) writes only the stored text,
        // without its terminator.
        const std::size_t len = std::min<std::size_t>(static_cast<std::size_t>(n), sizeof line - 1);
        [[maybe_unused]] const ssize_t w = ::write(fd, line, len);
        ::close(fd);
    } catch (...) {
        // The reporter never fails visibly.
    }
}

}  // namespace zv::engine
