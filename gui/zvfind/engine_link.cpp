/*
 * Opens the engine library, either beside the program or from a given folder with the system's
 * library search behind it, then binds its four exports into an EngineLink by name. Describe and
 * String wrap two of those exports. Any failure to open or bind becomes the user's refusal text
 * through EngineRefusal.
 */
#include "gui/zvfind/engine_link.h"

#include <cstring>
#include <type_traits>

#include "platform/libnames.h"
#include "platform/utf.h"

namespace zv::find {
namespace {

template <typename Pointer>
bool Bind(const plat::DynamicLibrary &library, const char *name, Pointer &out, std::string &error) {
    // The function type is taken from what Pointer points to; error receives the reason when the
    // name cannot be resolved.
    out = library.Function<std::remove_pointer_t<Pointer>>(name, error);
    return out != nullptr;
}

}  // namespace

std::string EngineRefusal(const std::string &reason) {
    return std::string("Can't find ") + libnames::kEngine + "!\n\n(" + reason + ")";
}

std::optional<EngineLink> EngineLink::Load(std::string &refusal) { return LoadFrom({}, refusal); }

std::optional<EngineLink> EngineLink::LoadFrom(const std::string &folder, std::string &refusal) {
    std::string error;
    auto library = folder.empty() ? plat::DynamicLibrary::OpenBesideProgram(libnames::kEngine, error)
                                  : plat::DynamicLibrary::OpenFromFolderOrSystem(folder, libnames::kEngine, error);
    if (!library) {
        refusal = EngineRefusal(error);
        return std::nullopt;
    }
    EngineLink link(std::move(*library));
    const auto &lib = link.library_;
    // Binding stops at the first missing export, so error then names that export's failure.
    if (!Bind(lib, "GetString", link.get_string, error) || !Bind(lib, "GetDescriptionEXP", link.describe, error) ||
        !Bind(lib, "StopFile", link.stop, error) || !Bind(lib, "IdentifyFileUNI", link.identify, error)) {
        refusal = EngineRefusal(error);
        return std::nullopt;
    }
    return link;
}

bool EngineLink::Describe(int format, FormatDescription &out) const {
    // The description is cleared before the engine fills it.
    std::memset(&out, 0, sizeof out);
    return describe(&out, format, 0) == ZV_OK;
}

std::string EngineLink::String(int table, int index) const {
    char buffer[256] = {};
    // A call that does not return ZV_OK yields an empty string, never the buffer's contents.
    if (get_string(table, index, buffer, static_cast<int32_t>(sizeof buffer)) != ZV_OK) return {};
    return std::string(plat::FixedText(buffer));
}

}  // namespace zv::find
