/*
 * Writes a previewer's version, its format claims and its library name into the current user's
 * hive, and registers the plug-in when the library loads. ApplyRegistration is the single edit: it
 * works on a HiveContents and reports whether anything changed. RegisterPreviewer runs it first on
 * a plain read and, only if that would change something, again inside UpdateHive on the contents
 * read under the lock. Set and Ensure treat an equal value or an existing key as no change, which
 * lets the first pass skip the write.
 */
#include "previewers/common/registration.h"

#include <QCoreApplication>
#include <string>

#include "previewers/common/previewer.h"

namespace zv::preview {
namespace {

plat::RegistryValue Dword(const char *name, uint32_t data) {
    plat::RegistryValue v;
    v.name = name;
    v.type = static_cast<uint32_t>(plat::ValueType::Dword);
    v.dword = data;
    return v;
}

plat::RegistryValue Text(const char *name, const char *data) {
    plat::RegistryValue v;
    v.name = name;
    v.type = static_cast<uint32_t>(plat::ValueType::String);
    v.text = data;  // stored at its own length
    return v;
}

// SetValue reports a change even when the same value is written again only
// if it differs; keys are made only when missing.
bool Set(plat::HiveContents &hive, const char *key, plat::RegistryValue value) {
    // FindValue ignores case but the name check below is exact, so a value stored under a name
    // spelled in another case is not treated as equal and goes to SetValue.
    const plat::RegistryValue *old = hive.FindValue(key, value.name);
    if (old && old->type == value.type && old->dword == value.dword && old->text == value.text &&
        old->name == value.name)
        return false;
    return hive.SetValue(key, std::move(value));
}

bool Ensure(plat::HiveContents &hive, const char *key) {
    return hive.KeyExists(key) ? false : hive.CreateKey(key);
}

}  // namespace

uint32_t BuildPackedVersion() {
    return (uint32_t{VARNIX_VERSION_MAJOR} << 24) + (uint32_t{VARNIX_VERSION_MINOR} << 16) +
           (uint32_t{VARNIX_VERSION_PATCH} << 8);
}

bool ApplyRegistration(plat::HiveContents &hive, const PreviewerIdentity &who, uint32_t version) {
    bool changed = Ensure(hive, kVersionsKey);
    const plat::RegistryValue *stored = hive.FindValue(kVersionsKey, who.versionName);
    // A stored value of another type counts as different and is replaced by a dword.
    const bool versionDiffers = !stored || stored->type != static_cast<uint32_t>(plat::ValueType::Dword) ||
                                stored->dword != version;
    if (versionDiffers) changed |= hive.SetValue(kVersionsKey, Dword(who.versionName, version));
    // In VersionChanged mode an up-to-date version ends the work here; otherwise the previewer
    // keys are checked on every load.
    if (who.when == RegisterWhen::VersionChanged && !versionDiffers) return changed;

    changed |= Ensure(hive, kPreviewersKey);
    if (who.claimsDefault || !who.formats.empty()) {
        changed |= Ensure(hive, kFormatsKey);
        // The default value "" of the Formats key names the default previewer.
        if (who.claimsDefault) changed |= Set(hive, kFormatsKey, Text("", who.displayName));
        for (const char *format : who.formats) changed |= Set(hive, kFormatsKey, Text(format, who.displayName));
    }
    changed |= Ensure(hive, kNamesKey);
    // The Names key maps the display name to the library name.
    changed |= Set(hive, kNamesKey, Text(who.displayName, who.libraryName));
    return changed;
}

void RegisterPreviewer(const PreviewerIdentity &who) noexcept {
    try {
        const uint32_t version = BuildPackedVersion();
        // A look at the hive as it is first: when nothing would change, no
        // lock is taken and nothing is written.
        plat::HiveContents current = plat::ReadHive(plat::Hive::CurrentUser);
        if (!ApplyRegistration(current, who, version)) return;
        // The edit is applied again to contents re-read under the lock, because another program
        // may have written the hive since the first read.
        plat::UpdateHive(plat::Hive::CurrentUser,
                         [&](plat::HiveContents &hive) { return ApplyRegistration(hive, who, version); });
    } catch (...) {
        // Loading never fails on account of the registry.
    }
}

void MakeDefaultPreviewer(const char *displayName) noexcept {
    try {
        plat::UpdateHive(plat::Hive::CurrentUser, [&](plat::HiveContents &hive) {
            // Returning false when the Formats key is absent leaves the hive unwritten.
            if (!hive.KeyExists(kFormatsKey)) return false;
            return Set(hive, kFormatsKey, Text("", displayName));
        });
    } catch (...) {
    }
}

namespace {

// Runs when the library is loaded, before the host can call any export.
__attribute__((constructor)) void RegisterAtLoad() { RegisterPreviewer(ThisPreviewer()); }

__attribute__((destructor)) void ReleaseAtUnload() {
    // ReleasePreview is called only while a QCoreApplication instance exists.
    if (QCoreApplication::instance() == nullptr) return;
    ReleasePreview();
}

}  // namespace
}  // namespace zv::preview
