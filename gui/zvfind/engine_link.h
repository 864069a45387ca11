// The engine as the finder uses it: loaded at run time from the program's
// own folder first, then through the system's library search, with its four
// exports bound by name.
#pragma once

#include <optional>
#include <string>

#include "engine/api/zvengine.h"
#include "platform/dynlib.h"

namespace zv::find {

class EngineLink {
public:
    // Loads and binds the engine; on failure returns nullopt with refusal set
    // to the text for the user.
    static std::optional<EngineLink> Load(std::string &refusal);
    // Same, from folder first (for programs that keep the engine elsewhere).
    static std::optional<EngineLink> LoadFrom(const std::string &folder, std::string &refusal);

    // A format's description; false when the engine has none.
    bool Describe(int format, FormatDescription &out) const;
    // An entry of a string table; "" when the table has no such entry.
    std::string String(int table, int index) const;

    PFN_IdentifyFileUNI identify = nullptr;
    PFN_GetDescriptionEXP describe = nullptr;
    PFN_GetString get_string = nullptr;
    PFN_StopFile stop = nullptr;

private:
    explicit EngineLink(plat::DynamicLibrary library) : library_(std::move(library)) {}
    plat::DynamicLibrary library_;
};

// The refusal when the engine or one of its exports cannot be had.
std::string EngineRefusal(const std::string &reason);
inline constexpr const char *kEngineRefusalTitle = "ERROR";

}  // namespace zv::find
