// Loads libzvengine.so from the build's output folder the way clients do
// (dlopen at run time) and binds its exports by name.
#pragma once

#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "engine/api/zvengine.h"

namespace zv::test {

class EngineLibrary {
public:
    // RTLD_NOW resolves every symbol at load; a load failure or any missing export throws, so a
    // constructed object has all twelve pointers set.
    EngineLibrary() {
        const std::string path = std::string(VARNIX_BIN_DIR) + "/libzvengine.so";
        handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) throw std::runtime_error(std::string("cannot load engine: ") + ::dlerror());
        Bind(IdentifyFileUNIEX, "IdentifyFileUNIEX");
        Bind(IdentifyFileUNI, "IdentifyFileUNI");
        Bind(IdentifyFileEX, "IdentifyFileEX");
        Bind(IdentifyFileEZ, "IdentifyFileEZ");
        Bind(IdentifyFile, "IdentifyFile");
        Bind(GetDescriptionEXP, "GetDescriptionEXP");
        Bind(GetDescriptionEX, "GetDescriptionEX");
        Bind(GetDescription, "GetDescription");
        Bind(GetString, "GetString");
        Bind(GetBackground, "GetBackground");
        Bind(StopFile, "StopFile");
        Bind(StartZVEngine, "StartZVEngine");
    }
    ~EngineLibrary() {
        if (handle_) ::dlclose(handle_);
    }
    EngineLibrary(const EngineLibrary &) = delete;
    EngineLibrary &operator=(const EngineLibrary &) = delete;

    // For exports not bound below; null when the library lacks the name.
    void *Symbol(const char *name) const { return ::dlsym(handle_, name); }

    PFN_IdentifyFileUNIEX IdentifyFileUNIEX{};
    PFN_IdentifyFileUNI IdentifyFileUNI{};
    PFN_IdentifyFileEX IdentifyFileEX{};
    PFN_IdentifyFileEZ IdentifyFileEZ{};
    PFN_IdentifyFile IdentifyFile{};
    PFN_GetDescriptionEXP GetDescriptionEXP{};
    PFN_GetDescriptionEX GetDescriptionEX{};
    PFN_GetDescription GetDescription{};
    PFN_GetString GetString{};
    PFN_GetBackground GetBackground{};
    PFN_StopFile StopFile{};
    PFN_StartZVEngine StartZVEngine{};

private:
    template <class F>
    void Bind(F &fn, const char *name) {
        // F is deduced from the member, so each pointer gets its own type.
        fn = reinterpret_cast<F>(::dlsym(handle_, name));
        if (!fn) throw std::runtime_error(std::string("missing export: ") + name);
    }
    void *handle_ = nullptr;
};

// One engine for the whole test program, as a client keeps it.
inline EngineLibrary &Engine() {
    // Built on first call; if the constructor throws, the next call tries again; dlclose runs at
    // program exit.
    static EngineLibrary engine;
    return engine;
}

// A record prepared as the lister prepares it.
inline FileIdRecord NewRecord(const std::string &path, uint32_t stages = 1) {
    FileIdRecord rec{};
    // At most size-1 characters are copied and rec is zeroed, so the path stays null-terminated;
    // longer paths are cut short.
    path.copy(rec.szFile, sizeof rec.szFile - 1);
    rec.dwStages = stages;
    rec.dwMetadata = ZV_META_COLLECT;
    rec.dwSearchDepth = 1;
    rec.dwSummaryLength = 255;
    return rec;
}

}  // namespace zv::test
