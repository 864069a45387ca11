/*
 * Records verdicts on a call's ScanWork. MarkIdentified sets a format directly, while Propose
 * hands a candidate to ScanIdentified and keeps it only on acceptance; both go through
 * SetIdentified, which also stores the hidden origin and stage marks, and both log their verdict
 * for the candidate log. The tried list lets stages skip formats already checked, and FormatName
 * turns a format number into its table name.
 */
#include "engine/pipeline/scan_work.h"

#include <algorithm>

#include "engine/knowledge/format_table.h"
#include "engine/pipeline/explain.h"
#include "engine/pipeline/stages.h"
#include "platform/utf.h"

namespace zv::engine {

namespace {

void SetIdentified(ScanWork &work, int32_t format, Accuracy accuracy, Origin origin, int32_t mark) {
    FileIdRecord &rec = work.rec;
    rec.nFormat = format;
    rec.nAccuracy = static_cast<int32_t>(accuracy);
    work.identified = true;
    // The marks go into number slots 22 and 23 only while those slots' kinds are 0, so a stage
    // using a slot as a visible field keeps its value; otherwise each later identification
    // overwrites the marks.
    if (rec.NumberFields[kOriginMarkSlot].nKind == 0)
        rec.NumberFields[kOriginMarkSlot].nValue = static_cast<int32_t>(origin);
    if (rec.NumberFields[kStageMarkSlot].nKind == 0) rec.NumberFields[kStageMarkSlot].nValue = mark;
}

}  // namespace

void MarkIdentified(ScanWork &work, int32_t format, Accuracy accuracy, Origin origin, int32_t mark) {
    SetIdentified(work, format, accuracy, origin, mark);
    LogDirect(work, origin, mark, format);
}

bool Propose(ScanWork &work, int32_t format, Accuracy accuracy, Origin origin, int32_t mark) {
    // The candidate is written into the record first because ScanIdentified judges what the record
    // holds; origin and mark wait in work for it.
    work.rec.nFormat = format;
    work.rec.nAccuracy = static_cast<int32_t>(accuracy);
    work.origin = origin;
    work.mark = mark;
    if (!ScanIdentified(work)) {
        work.rec.nFormat = 0;
        work.rec.nAccuracy = 0;
        LogCandidate(work, origin, mark, format, static_cast<int32_t>(accuracy), false);
        return false;
    }
    // The interpreter may have refined the format or raised the accuracy.
    SetIdentified(work, work.rec.nFormat, static_cast<Accuracy>(work.rec.nAccuracy), origin, mark);
    // The log gets the format and accuracy as proposed, while the record keeps what the
    // interpreter settled on.
    LogCandidate(work, origin, mark, format, static_cast<int32_t>(accuracy), true);
    return true;
}

void NoteTried(ScanWork &work, int32_t format) {
    if (work.triedCount < kTriedMax) work.tried[work.triedCount++] = format;
}

bool WasTried(const ScanWork &work, int32_t format) {
    // Only the first triedCount entries are searched, so the zeroed slots after them never match.
    const auto end = work.tried.begin() + static_cast<std::ptrdiff_t>(work.triedCount);
    return std::find(work.tried.begin(), end, format) != end;
}

std::string_view FormatName(int32_t format) {
    if (!zv::knowledge::IsFormatNumber(format)) return {};
    return zv::plat::FixedText(zv::knowledge::FormatRecord(format).szName);
}

}  // namespace zv::engine
