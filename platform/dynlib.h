// Libraries loaded at run time: the engine and the previewer plug-ins are
// never linked at build time, only loaded and bound by export name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zv::plat {

class DynamicLibrary {
public:
    // Loads path with dlopen(RTLD_NOW | RTLD_LOCAL). A path without "/" is
    // looked up through the system's library search. On failure returns
    // nullopt and sets error to a message naming the library.
    static std::optional<DynamicLibrary> Open(const std::string &path, std::string &error);

    // Loads name from folder first (when folder is not empty), then by bare
    // name through the system's library search.
    static std::optional<DynamicLibrary> OpenFromFolderOrSystem(const std::string &folder,
                                                                const std::string &name,
                                                                std::string &error);

    // Same, from the running program's own folder.
    static std::optional<DynamicLibrary> OpenBesideProgram(const std::string &name, std::string &error);

    DynamicLibrary(DynamicLibrary &&other) noexcept;
    DynamicLibrary &operator=(DynamicLibrary &&other) noexcept;
    DynamicLibrary(const DynamicLibrary &) = delete;
    DynamicLibrary &operator=(const DynamicLibrary &) = delete;
    ~DynamicLibrary();

    // The address of an export, or nullptr with error naming the export and
    // the library.
    void *Symbol(const std::string &name, std::string &error) const;

    // The export as a function pointer of type F (a function type).
    template <typename F>
    F *Function(const std::string &name, std::string &error) const {
        return reinterpret_cast<F *>(Symbol(name, error));
    }

    const std::string &path() const { return path_; }

private:
    DynamicLibrary(void *handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    void *handle_ = nullptr;
    std::string path_;
};

}  // namespace zv::plat
