// The floating-header stage: inside a file that is already identified, the
// texts of other formats' floating-header patterns are searched (narrow and
// wide); each format found is recorded as a "Secondary ID" number field.
// The answer itself never changes.
#include "engine/io/text_search.h"
#include "engine/knowledge/pattern_match.h"
#include "engine/pipeline/stages.h"
#include "engine/pipeline/stop_flag.h"

namespace zv::knowledge {
namespace {

constexpr int32_t kSecondaryId = 48;

bool HoldsSecondary(const FileIdRecord &rec, int32_t format) {
    for (const ZvNumberField &f : rec.NumberFields)
        if (f.nKind == kSecondaryId && f.nValue == format) return true;
    return false;
}

void RecordSecondary(FileIdRecord &rec, int32_t format) {
    constexpr int kSlots = ZV_NUMBER_SLOTS;
    for (int s = 0; s < kSlots; ++s) {
        if (rec.NumberFields[s].nKind != 0) continue;
        if (s > 0 && rec.NumberFields[s - 1].nKind == kSecondaryId && rec.NumberFields[s - 1].nValue == format)
            return;
        rec.NumberFields[s] = {kSecondaryId, format};
        return;
    }
    rec.NumberFields[kSlots - 1] = {kSecondaryId, format};
}

}  // namespace
}  // namespace zv::knowledge

namespace zv::engine {

void FloatingHeaders(ScanWork &work) {
    using namespace zv::knowledge;
    FileIdRecord &rec = work.rec;
    auto &last = rec.NumberFields[ZV_NUMBER_SLOTS - 1];
    // The format whose header pattern identified the file, before its
    // interpreter refined it (a PDF named by its version is still the PDF
    // whose header the floating row would find).
    const int32_t proposed = work.origin == Origin::Pattern && work.mark >= 1 && work.mark <= kPatternCount
                                 ? kPatternTable[work.mark - 1].format
                                 : 0;
    for (int i = 0; i < kPatternCount && work.identified && !StopRequested() && last.nKind != kSecondaryId; ++i) {
        const PatternRecord &p = kPatternTable[i];
        if (p.format <= 0 || p.variant != kFloatingVariant || p.format == rec.nFormat || p.format == proposed) continue;
        if (HoldsSecondary(rec, p.format)) continue;
        if (io::zvSeek(work.reader, 0, 0, rec, kPatternBytes) != 0) continue;
        const std::string text = PatternText(p, p.kind == kTextNoCase);
        const bool caseSensitive = p.kind != kTextNoCase;
        for (const bool wide : {false, true}) {
            if (StopRequested()) break;
            if (io::FindTextInFile(work.reader, text, work.budget, 0, caseSensitive, wide, rec) >= 0)
                RecordSecondary(rec, p.format);
        }
        YieldProcessor();
    }
}

}  // namespace zv::engine
