#include "engine/pipeline/settings.h"

#include <dlfcn.h>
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
#include "platform/eventlog.h"
#include "platform/utf.h"

namespace zv::engine {
namespace {

std::mutex g_folderMutex;
std::string g_installFolder;
std::string g_dataFolder;
bool g_foldersKnown = false;

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder.push_back('/');
    return folder;
}

std::string FolderOf(const std::string &path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The folder of the loaded engine library, found from one of its own symbols.
std::string OwnLibraryFolder() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void *>(&OwnLibraryFolder), &info) == 0 ||
        info.dli_fname == nullptr)
        return {};
    char resolved[PATH_MAX];
    if (::realpath(info.dli_fname, resolved) == nullptr) return FolderOf(info.dli_fname);
    return FolderOf(resolved);
}

std::string OwnProgramFolder() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    buffer[n] = '\0';
    return FolderOf(buffer);
}

// The common data folder: ${XDG_DATA_HOME:-$HOME/.local/share}/KOVA/Varnix/.
std::string UserDataFolder() {
    const char *xdg = std::getenv("XDG_DATA_HOME");
    std::string base;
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
    if (g_foldersKnown) return;
    g_foldersKnown = true;
    g_installFolder = OwnLibraryFolder();
    if (g_installFolder.empty()) g_installFolder = OwnProgramFolder();
    if (g_installFolder.empty()) g_installFolder = "./";
    g_dataFolder = UserDataFolder();
    if (g_dataFolder.empty()) g_dataFolder = g_installFolder;
}

// Makes every folder of path (ending with "/") that does not exist yet.
void MakeFolders(const std::string &path) {
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/') continue;
        const std::string part = path.substr(0, i);
        ::mkdir(part.c_str(), 0700);
    }
}

std::string g_injectedStep;

}  // namespace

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
    if (step == g_injectedStep) throw std::runtime_error("injected test fault");
}

void ReportFault(std::string_view step, std::string_view file, std::string_view detail) {
    try {
        std::string text;
        text.append(step).append(" Exception raised: [").append(detail)
            .append("] while processing ").append(file);
        zv::plat::ReportEvent(text);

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
        const std::size_t len = std::min<std::size_t>(static_cast<std::size_t>(n), sizeof line - 1);
        [[maybe_unused]] const ssize_t w = ::write(fd, line, len);
        ::close(fd);
    } catch (...) {
        // The reporter never fails visibly.
    }
}

}  // namespace zv::engine
