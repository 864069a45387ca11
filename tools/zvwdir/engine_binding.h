// The engine, loaded at run time from the program's own folder first, then
// through the system's library search, and bound by export name. The lister
// needs four exports; without any of them it refuses to run.
#pragma once

#include <optional>
#include <string>

#include "engine/api/zvengine.h"
#include "platform/dynlib.h"

namespace zv::wdir {

class EngineBinding {
public:
    // Loads and binds the engine. On failure returns nullopt and sets
    // refusal to the message for the user (several lines).
    static std::optional<EngineBinding> Load(std::string &refusal);

    // Names of table entries (content types 1, storage methods 2,
    // platforms 3, text metadata labels 4); empty when the engine has none.
    std::string String(int table, int index) const;
    // A format's description; false when the engine cannot describe it.
    bool Describe(int format, FormatDescription &out, bool best_accuracy = false) const;

    PFN_IdentifyFileUNIEX identify = nullptr;
    PFN_GetString get_string = nullptr;
    PFN_GetDescriptionEXP describe = nullptr;
    PFN_StopFile stop = nullptr;
    // The candidate explanations (/WHY); null when the engine has no such
    // export, which only /WHY needs.
    PFN_IdentifyFileExplainVX explain = nullptr;

private:
    explicit EngineBinding(plat::DynamicLibrary library) : library_(std::move(library)) {}
    plat::DynamicLibrary library_;
};

// The two refusal texts (library missing; an export missing).
std::string MissingLibraryMessage(const std::string &reason);
std::string MissingExportMessage(const std::string &reason);

}  // namespace zv::wdir
