// The fuzzy stage: after everything else failed, a pattern counts when its
// first four distinct-in-a-row masked bytes agree with the file. It proposes
// no candidate to an interpreter: a fuzzy match is a low-accuracy guess.
#include <bit>
#include <string>

#include "engine/io/text_search.h"
#include "engine/knowledge/pattern_match.h"
#include "engine/pipeline/stages.h"
#include "engine/pipeline/stop_flag.h"

namespace zv::knowledge {
namespace {

using engine::ScanWork;

constexpr int kEnough = 4;

// Walks the masked positions from `first` on; each must agree with the
// window, lie at most at the end of the file and differ from the masked
// byte before it. True once `count` reaches kEnough.
bool WalkAgrees(const PatternRecord &p, const uint8_t *window, uint64_t position, uint64_t fileSize, int first,
                int count, uint8_t previous) {
    for (int k = first; k < kPatternBytes; ++k) {
        if (!(p.mask >> k & 1u)) continue;
        const uint8_t b = p.bytes[k];
        if (window[k] != b || position + static_cast<uint64_t>(k) > fileSize) return false;
        if (k != 0 && b == previous) return false;
        previous = b;
        if (++count >= kEnough) return true;
    }
    return false;
}

bool HeaderForm(ScanWork &work, const PatternRecord &p) {
    return WalkAgrees(p, work.header.data(), 0, work.fileSize, 0, 0, 0);
}

bool InterFileForm(ScanWork &work, const PatternRecord &p) {
    uint8_t window[kPatternBytes];
    uint64_t position = 0;
    if (!ReadPlacedWindow(work, p, window, position)) return false;
    if ((p.mask & 1u) && window[0] != p.bytes[0]) return false;
    return WalkAgrees(p, window, position, work.fileSize, 1, 1, p.bytes[0]);
}

bool TextForm(ScanWork &work, const PatternRecord &p) {
    std::string text = PatternText(p, p.kind == kTextNoCase);
    if (text.size() < kEnough) return false;
    text.resize(kEnough);
    for (int k = 1; k < kEnough; ++k)
        if (text[k] == text[k - 1]) return false;
    return io::FindTextInFile(work.reader, text, static_cast<uint64_t>(p.offset), 0, p.kind == kTextCase, false,
                              work.rec) >= 0;
}

}  // namespace
}  // namespace zv::knowledge

namespace zv::engine {

bool FuzzyPatterns(ScanWork &work) {
    using namespace zv::knowledge;
    if (work.identified || StopRequested()) return false;
    int examined = 0;
    for (int i = 0; i < kPatternCount && !work.identified && !StopRequested(); ++i) {
        const PatternRecord &p = kPatternTable[i];
        if (p.format <= 0 || std::popcount(p.mask) <= 3) continue;
        bool agrees = false;
        if (IsHeaderPattern(p)) {
            agrees = work.Stage(ZV_STAGE_ST1) && HeaderForm(work, p);
        } else if (work.Stage(ZV_STAGE_ST2)) {
            agrees = IsTextPattern(p) ? TextForm(work, p) : InterFileForm(work, p);
        }
        if (agrees) {
            work.patternIndex = i;
            work.variant = static_cast<int8_t>(p.variant);
            work.origin = Origin::Fuzzy;
            MarkIdentified(work, p.format, Accuracy::Low, Origin::Fuzzy, i + 1);
            work.mark = i;
        }
        if (++examined % 16 == 0) YieldProcessor();
    }
    return work.identified;
}

}  // namespace zv::engine
