/*
 * Asks the engine for each format's description once and checks an extension against a
 * description's extension entries.
 */
#include "tools/zvwdir/format_cache.h"

#include "platform/utf.h"
#include "tools/zvwdir/columns.h"

namespace zv::wdir {

const FormatDescription *DescriptionCache::Get(int format) {
    // A failed Describe is kept as an empty optional, so that format is never asked of the engine
    // again.
    auto [it, inserted] = cache_.try_emplace(format);
    if (inserted) {
        FormatDescription d;
        if (engine_.Describe(format, d)) it->second = d;
    }
    return it->second ? &*it->second : nullptr;
}

bool ExtensionValidFor(const FormatDescription *d, std::string_view ext) {
    if (d == nullptr) return ext.empty();
    for (const auto &e : d->Extensions)
        if (ExtensionMatches(plat::FixedText(e.szExt), ext)) return true;
    return ext.empty() && plat::FixedText(d->Extensions[0].szExt).empty();
}

}  // namespace zv::wdir
