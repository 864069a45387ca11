// The extension stage: the last resort when no content stage identified the
// file. The lowest-numbered format that lists the extension as primary wins;
// failing that, the highest-numbered format that lists it at all. Entries
// may hold "?" for any one character (compared in the entry's case).
#include <cctype>
#include <string_view>
#include <vector>

#include "engine/knowledge/extension_stage.h"
#include "engine/knowledge/format_table.h"
#include "engine/pipeline/stages.h"
#include "engine/pipeline/stop_flag.h"
#include "platform/utf.h"

namespace zv::knowledge {
namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool WildcardMatches(std::string_view entry, std::string_view ext) {
    if (entry.size() != ext.size()) return false;
    for (std::size_t i = 0; i < entry.size(); ++i)
        if (entry[i] != '?' && entry[i] != ext[i]) return false;
    return true;
}

}  // namespace

bool ExtensionEntryMatches(std::string_view entry, std::string_view ext) {
    if (entry.empty() || ext.empty()) return false;
    return SameIgnoringCase(entry, ext) || WildcardMatches(entry, ext);
}

}  // namespace zv::knowledge

namespace zv::engine {
namespace {

// Every non-empty extension entry of the format table in table order (format
// by format, slot by slot), measured once: the stage runs for every file no
// content stage identified, and measuring each fixed-size entry afresh per
// file cost more than the comparisons.
struct ExtensionEntry {
    std::string_view text;
    int32_t format;
    bool primary;
    bool wildcard;
};

const std::vector<ExtensionEntry> &ExtensionEntries() {
    static const std::vector<ExtensionEntry> entries = [] {
        std::vector<ExtensionEntry> all;
        for (int i = 0; i < knowledge::kFormatCount; ++i)
            for (const ZvExtension &e : knowledge::FormatRecord(i).Extensions) {
                const std::string_view text = zv::plat::FixedText(e.szExt);
                if (!text.empty())
                    all.push_back({text, i, e.nPrimary != 0, text.find('?') != std::string_view::npos});
            }
        return all;
    }();
    return entries;
}

}  // namespace

bool ExtensionMatch(ScanWork &work) {
    using namespace zv::knowledge;
    if (work.identified || StopRequested()) return false;
    const std::string_view ext = zv::plat::FixedText(work.rec.szExt);
    if (ext.empty()) return false;
    int32_t answer = 0, fallback = 0;
    for (const ExtensionEntry &e : ExtensionEntries()) {
        if (e.text.size() != ext.size() || !ExtensionEntryMatches(e.text, ext)) continue;
        if (StopRequested()) return false;
        if (e.primary) {
            answer = e.format;
            break;
        }
        if (!e.wildcard) fallback = e.format;
    }
    if (answer == 0) answer = fallback;
    if (answer == 0) return false;
    work.variant = 0;
    work.origin = Origin::Extension;
    work.mark = answer;
    MarkIdentified(work, answer, Accuracy::Low, Origin::Extension, answer);
    return true;
}

}  // namespace zv::engine
