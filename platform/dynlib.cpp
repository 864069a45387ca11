/*
 * Wraps a dlopen handle as a move-only owner that calls dlclose when destroyed, producing error
 * text that names the library for each failure. OpenFromFolderOrSystem and OpenBesideProgram try
 * the folder copy first and then fall back to the system search. A moved-from object holds a null
 * handle, so its destructor does nothing and Symbol reports it as not loaded.
 */
#include "platform/dynlib.h"

#include "platform/ownfolder.h"

#include <dlfcn.h>
#include <utility>

namespace zv::plat {
namespace {

std::string LastDlError() {
    const char *e = ::dlerror();
    return e ? e : "unknown reason";
}

}  // namespace

std::optional<DynamicLibrary> DynamicLibrary::Open(const std::string &path, std::string &error) {
    if (path.empty()) {
        error = "The library name is empty.";
        return std::nullopt;
    }
    ::dlerror();
    // The dlerror call just above clears any earlier message, so LastDlError reports this dlopen's
    // own reason.
    void *handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        error = "The library " + path + " could not be loaded: " + LastDlError();
        return std::nullopt;
    }
    return DynamicLibrary(handle, path);
}

std::optional<DynamicLibrary> DynamicLibrary::OpenFromFolderOrSystem(const std::string &folder,
                                                                     const std::string &name,
                                                                     std::string &error) {
    std::string first_error;
    if (!folder.empty()) {
        const std::string local = folder.ends_with('/') ? folder + name : folder + "/" + name;
        if (auto lib = Open(local, first_error)) return lib;
    }
    if (auto lib = Open(name, error)) return lib;
    // When both attempts fail, both reasons are kept: the folder attempt's first, then the system
    // search's, joined by "; ".
    if (!first_error.empty()) error = first_error + "; " + error;
    return std::nullopt;
}

std::optional<DynamicLibrary> DynamicLibrary::OpenBesideProgram(const std::string &name, std::string &error) {
    return OpenFromFolderOrSystem(OwnExecutableFolder(), name, error);
}

DynamicLibrary::DynamicLibrary(DynamicLibrary &&other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)) {}

DynamicLibrary &DynamicLibrary::operator=(DynamicLibrary &&other) noexcept {
    if (this != &other) {
        // The handle held before the move is released first, so a reassigned object never leaks
        // its old library.
        if (handle_) ::dlclose(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
        path_ = std::move(other.path_);
    }
    return *this;
}

DynamicLibrary::~DynamicLibrary() {
    if (handle_) ::dlclose(handle_);
}

void *DynamicLibrary::Symbol(const std::string &name, std::string &error) const {
    if (!handle_) {
        error = "The library " + path_ + " is not loaded.";
        return nullptr;
    }
    ::dlerror();
    void *address = ::dlsym(handle_, name.c_str());
    if (!address) {
        error = "The library " + path_ + " has no export \"" + name + "\".";
        return nullptr;
    }
    return address;
}

}  // namespace zv::plat
