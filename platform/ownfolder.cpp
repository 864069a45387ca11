#include "platform/ownfolder.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <memory>
#include <unistd.h>

namespace zv::plat {
namespace {

std::string FolderOf(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string Resolved(const char *path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path, nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

}  // namespace

std::string OwnExecutableFolder() {
    // The kernel's link already names the resolved file; realpath settles any
    // doubt and fails when the program was deleted after start.
    std::string path = Resolved("/proc/self/exe");
    if (path.empty()) {
        char buf[PATH_MAX];
        const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0) return "";
        path.assign(buf, static_cast<std::size_t>(n));
    }
    return FolderOf(path);
}

std::string ModuleFolderOf(const void *address) {
    Dl_info info {};
    struct link_map *map = nullptr;
    if (!address || ::dladdr1(address, &info, reinterpret_cast<void **>(&map), RTLD_DL_LINKMAP) == 0)
        return "";
    // The main program's link map has an empty name.
    if (!map || !map->l_name || map->l_name[0] == '\0') return OwnExecutableFolder();
    return FolderOf(Resolved(map->l_name));
}

}  // namespace zv::plat
