// The candidate log of one identify call: which stage proposed which format
// and what became of it. It is kept only while a caller asks for it
// (IdentifyFileExplainVX); otherwise the stages log nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/api/zvengine.h"
#include "engine/pipeline/scan_work.h"

namespace zv::engine {

// While alive, the identify call that runs logs its candidates into log.
// Hold IdentifyLock() across the scope, so that no other call runs inside
// it. Nested scopes are not supported (the pipeline never nests).
class CandidateLogScope {
public:
    explicit CandidateLogScope(std::vector<ZvCandidateVX> &log);
    ~CandidateLogScope();
    CandidateLogScope(const CandidateLogScope &) = delete;
    CandidateLogScope &operator=(const CandidateLogScope &) = delete;
};

bool CandidateLogActive();

// A candidate and its verdict: proposed with accuracy before, the record
// holding the answer after (format 0 when refused).
void LogCandidate(const ScanWork &work, Origin origin, int32_t mark, int32_t proposed, int32_t accuracy_before,
                  bool accepted);
// A format set without an interpreter's word (file facts, extension, fuzzy
// pattern, a distribution class).
void LogDirect(const ScanWork &work, Origin origin, int32_t mark, int32_t format);

// After the call: what the extension stage would have proposed for a file
// that a content stage identified, logged as set aside.
void LogExtensionSetAside(const FileIdRecord &rec);

}  // namespace zv::engine
