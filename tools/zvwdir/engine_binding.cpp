/*
 * Loads the engine library and binds its exports into the function pointers of EngineBinding. Load
 * opens the library, binds the four required exports and refuses with a user message at the first
 * one missing; it then tries the optional explanation export. String and Describe wrap the bound
 * calls with fixed buffers and turn engine status codes into empty strings or false.
 */
#include "tools/zvwdir/engine_binding.h"

#include <cstring>
#include <type_traits>

#include "platform/libnames.h"
#include "platform/utf.h"

namespace zv::wdir {
namespace {

constexpr const char *kSupportLine = "       the Varnix maintainers (see README.md) for help.\n";

// Pointer is a function-pointer type; removing the pointer gives the function type that the
// library lookup expects. The result is true only when a non-null pointer came back.
template <typename Pointer>
bool Bind(const plat::DynamicLibrary &library, const char *name, Pointer &out, std::string &error) {
    out = library.Function<std::remove_pointer_t<Pointer>>(name, error);
    return out != nullptr;
}

}  // namespace

std::string MissingLibraryMessage(const std::string &reason) {
    const std::string lib = libnames::kEngine;
    return "ERROR: Unable to find " + lib + "!\n\n       Please reinstall Varnix Directory for Linux,\n" +
           "       If reinstalling does not help, then contact\n" + kSupportLine + "\n       (" + reason + ")\n";
}

std::string MissingExportMessage(const std::string &reason) {
    const std::string lib = libnames::kEngine;
    return "\nERROR: Unable to load " + lib + "!\n\n  It appears that the " + lib +
           " is incompatible with this program.\n  Please reinstall Varnix Directory for Linux.\n" +
           "  If reinstalling does not help, then contact\n" + kSupportLine + "\n  (" + reason + ")\n";
}

std::optional<EngineBinding> EngineBinding::Load(std::string &refusal) {
    std::string error;
    auto library = plat::DynamicLibrary::OpenBesideProgram(libnames::kEngine, error);
    if (!library) {
        refusal = MissingLibraryMessage(error);
        return std::nullopt;
    }
    // The library is moved into the binding first, so every pointer is looked up through the
    // handle that the returned object keeps.
    EngineBinding engine(std::move(*library));
    const plat::DynamicLibrary &lib = engine.library_;
    // The || chain stops at the first missing export, so error holds the reason for that one only.
    if (!Bind(lib, "IdentifyFileUNIEX", engine.identify, error) || !Bind(lib, "GetString", engine.get_string, error) ||
        !Bind(lib, "GetDescriptionEXP", engine.describe, error) || !Bind(lib, "StopFile", engine.stop, error)) {
        refusal = MissingExportMessage(error);
        return std::nullopt;
    }
    // A separate error string keeps a missing explanation export from producing a refusal; explain
    // simply stays null.
    std::string optional_error;
    Bind(lib, "IdentifyFileExplainVX", engine.explain, optional_error);
    return engine;
}

std::string EngineBinding::String(int table, int index) const {
    // The buffer is zero-filled so that text the engine writes without filling the buffer still
    // ends in a zero byte; any status other than ZV_OK yields an empty string.
    char buffer[256] = {};
    if (get_string(table, index, buffer, static_cast<int32_t>(sizeof buffer)) != ZV_OK) return {};
    return std::string(plat::FixedText(buffer));
}

bool EngineBinding::Describe(int format, FormatDescription &out, bool best_accuracy) const {
    // out is zeroed first, so fields the engine does not write, or a failed call, leave zeros
    // rather than stale data.
    std::memset(&out, 0, sizeof out);
    return describe(&out, format, best_accuracy ? 1 : 0) == ZV_OK;
}

}  // namespace zv::wdir
