#include "engine/pipeline/explain.h"

#include <cstdio>
#include <memory>
#include <string>

#include "engine/knowledge/pattern_table.h"
#include "engine/pipeline/stages.h"
#include "platform/utf.h"

namespace zv::engine {
namespace {

// One identify call runs at a time in the process (the exports hold one
// lock around each call, and the explaining call holds it across its
// scope), so the log of the call that runs can be plain process state. A
// thread_local here would put the engine's library into dynamic TLS, which
// LeakSanitizer cannot walk in programs that load the engine at run time.
std::vector<ZvCandidateVX> *t_log = nullptr;
// Set while the extension stage runs again for the set-aside entry.
bool t_set_aside = false;

int32_t StageOf(Origin origin, int32_t mark) {
    switch (origin) {
    case Origin::Pattern:
        if (mark >= 1 && mark <= knowledge::kPatternCount &&
            !knowledge::IsHeaderPattern(knowledge::kPatternTable[mark - 1]))
            return ZV_CAND_INTERFILE_PATTERN;
        return ZV_CAND_HEADER_PATTERN;
    case Origin::Distribution: return ZV_CAND_DISTRIBUTION;
    case Origin::HeaderlessClass: return ZV_CAND_HEADERLESS_CLASS;
    case Origin::HashDatabase: return ZV_CAND_HASH_DATABASE;
    case Origin::Fuzzy: return ZV_CAND_FUZZY_PATTERN;
    case Origin::Extension: return ZV_CAND_EXTENSION;
    case Origin::None: break;
    }
    return ZV_CAND_FILE_FACTS;
}

// A pattern row as a reviewer finds it: where it looks and the bytes it
// compares ("??" for a byte outside the mask).
std::string PatternSource(const knowledge::PatternRecord &p) {
    char head[48];
    switch (p.kind) {
    case knowledge::kBeforeEnd: std::snprintf(head, sizeof head, "%d before the end:", p.offset); break;
    case knowledge::kLittleEndianPtr: std::snprintf(head, sizeof head, "at the LE pointer at %d:", p.offset); break;
    case knowledge::kBigEndianPtr: std::snprintf(head, sizeof head, "at the BE pointer at %d:", p.offset); break;
    case knowledge::kTextCase:
    case knowledge::kTextNoCase:
        if (p.offset != 0) {
            std::snprintf(head, sizeof head, "text within %d bytes:", p.offset);
            break;
        }
        [[fallthrough]];
    default: std::snprintf(head, sizeof head, "offset %d:", p.offset); break;
    }
    std::string out = head;
    int last = -1;
    for (int k = 0; k < knowledge::kPatternBytes; ++k)
        if (p.mask >> k & 1u) last = k;
    for (int k = 0; k <= last && out.size() < 90; ++k) {
        char b[4];
        if (p.mask >> k & 1u) std::snprintf(b, sizeof b, " %02X", p.bytes[k]);
        else std::snprintf(b, sizeof b, " ??");
        out += b;
    }
    return out;
}

std::string SourceOf(const ScanWork &work, Origin origin, int32_t mark) {
    switch (origin) {
    case Origin::Pattern:
    case Origin::Fuzzy:
        if (mark >= 1 && mark <= knowledge::kPatternCount)
            return "row " + std::to_string(mark) + ", " + PatternSource(knowledge::kPatternTable[mark - 1]);
        return {};
    case Origin::Distribution: return "envelope " + std::to_string(mark);
    case Origin::HeaderlessClass: return "class " + std::to_string(mark);
    case Origin::HashDatabase: return "entry " + std::to_string(mark);
    case Origin::Extension: return "extension \"" + std::string(plat::FixedText(work.rec.szExt)) + "\"";
    case Origin::None: break;
    }
    return work.rec.nFormat == ZV_FORMAT_DIRECTORY ? "a directory" : "an empty file";
}

void Append(const ScanWork &work, Origin origin, int32_t mark, int32_t proposed, int32_t verdict, int32_t result,
            int32_t accuracy) {
    ZvCandidateVX c{};
    c.nStage = StageOf(origin, mark);
    c.nRow = mark;
    c.nProposed = proposed;
    c.nVerdict = verdict;
    c.nResult = result;
    c.nAccuracy = accuracy;
    plat::CopyCut(c.szSource, SourceOf(work, origin, mark));
    t_log->push_back(c);
}

}  // namespace

CandidateLogScope::CandidateLogScope(std::vector<ZvCandidateVX> &log) { t_log = &log; }
CandidateLogScope::~CandidateLogScope() { t_log = nullptr; }

bool CandidateLogActive() { return t_log != nullptr; }

void LogCandidate(const ScanWork &work, Origin origin, int32_t mark, int32_t proposed, int32_t accuracy_before,
                  bool accepted) {
    if (t_log == nullptr) return;
    const FileIdRecord &rec = work.rec;
    int32_t verdict = ZV_VERDICT_REFUSED;
    if (accepted) {
        verdict = rec.nFormat != proposed           ? ZV_VERDICT_REFINED
                  : rec.nAccuracy > accuracy_before ? ZV_VERDICT_VERIFIED
                                                    : ZV_VERDICT_ACCEPTED;
    }
    Append(work, origin, mark, proposed, verdict, accepted ? rec.nFormat : 0, accepted ? rec.nAccuracy : 0);
}

void LogDirect(const ScanWork &work, Origin origin, int32_t mark, int32_t format) {
    if (t_log == nullptr) return;
    const int32_t verdict = t_set_aside ? ZV_VERDICT_SET_ASIDE : ZV_VERDICT_ACCEPTED;
    Append(work, origin, mark, format, verdict, t_set_aside ? 0 : format, t_set_aside ? 0 : work.rec.nAccuracy);
}

void LogExtensionSetAside(const FileIdRecord &rec) {
    if (t_log == nullptr || rec.nFormat == 0 || (rec.dwStages & ZV_STAGE_ST6) == 0) return;
    for (const ZvCandidateVX &c : *t_log)
        if (c.nStage == ZV_CAND_EXTENSION && c.nVerdict == ZV_VERDICT_ACCEPTED) return;
    // The extension stage once more, on a copy: it sees an unidentified file
    // with the same name and logs what it would have said.
    auto copy = std::make_unique<FileIdRecord>(rec);
    copy->nFormat = 0;
    copy->nAccuracy = 0;
    ScanWork work(*copy);
    t_set_aside = true;
    ExtensionMatch(work);
    t_set_aside = false;
}

}  // namespace zv::engine
