// IdentifyFileExplainVX: an identify call that also hands back the
// candidates the stages proposed and what the interpreters made of them.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/api/export.h"
#include "engine/api/zvengine.h"
#include "engine/pipeline/explain.h"
#include "engine/pipeline/identify.h"

ZV_EXPORT int32_t IdentifyFileExplainVX(FileIdRecord *rec, const zv_char16 *wszPath, const void *pImage,
                                        ZvCandidateVX *pCandidates, uint32_t nCapacity, uint32_t *pnCount) {
    std::vector<ZvCandidateVX> log;
    int32_t result;
    {
        // The whole explained call, the extension stage's second look
        // included, runs under the lock of every identify call.
        const std::lock_guard<std::mutex> one(zv::engine::IdentifyLock());
        zv::engine::CandidateLogScope scope(log);
        result = zv::engine::Identify(rec, wszPath, pImage);
        if (result == ZV_OK && rec != nullptr) zv::engine::LogExtensionSetAside(*rec);
    }
    if (pnCount != nullptr) *pnCount = static_cast<uint32_t>(log.size());
    if (pCandidates != nullptr) {
        const std::size_t n = std::min<std::size_t>(log.size(), nCapacity);
        if (n > 0) std::memcpy(pCandidates, log.data(), n * sizeof(ZvCandidateVX));
    }
    return result;
}

static_assert(sizeof(ZvCandidateVX) == 120, "ZvCandidateVX is 6 numbers and a 96-byte text");
static_assert(offsetof(ZvCandidateVX, szSource) == 24, "ZvCandidateVX keeps its field order");
