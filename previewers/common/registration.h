// How a plug-in announces itself in the settings registry when it is loaded,
// and the module hooks every plug-in provides to the shared load and unload
// code.
#pragma once

#include <cstdint>
#include <span>

#include "platform/registry.h"

namespace zv::preview {

enum class RegisterWhen {
    EveryLoad,       // write whatever differs at every load
    VersionChanged,  // only when the stored version was missing or different
};

struct PreviewerIdentity {
    const char *versionName;             // value under Versions
    const char *displayName;             // value name under Names, data under Formats
    const char *libraryName;             // file name written under Names
    std::span<const char *const> formats;  // format values claimed under Formats
    bool claimsDefault;                  // writes the default value of Formats
    RegisterWhen when;
};

// The version of this build as stored under Versions:
// major << 24 + minor << 16 + build << 8 + revision.
uint32_t BuildPackedVersion();

// Applies the registration of `who` with `version` to the hive contents.
// Returns true when something changed.
bool ApplyRegistration(plat::HiveContents &hive, const PreviewerIdentity &who, uint32_t version);

// Registers `who` in the current user's hive: reads first and writes, in one
// transaction, only when a value differs. Never throws.
void RegisterPreviewer(const PreviewerIdentity &who) noexcept;

// MakeDefault: sets the default value of the formats key to displayName when
// that key exists; never creates it.
void MakeDefaultPreviewer(const char *displayName) noexcept;

// ---- provided by each plug-in ------------------------------------------------

// Who this plug-in is; the shared load hook registers it.
const PreviewerIdentity &ThisPreviewer();
// Called while the library is unloaded, on the thread that unloads it, and
// only while the application object exists: stop any worker, close the file
// and delete the plug-in's top widget if the pane has not deleted it.
void ReleasePreview() noexcept;

}  // namespace zv::preview
