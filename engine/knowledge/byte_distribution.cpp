// The byte value distribution stage: the file's profile is compared with the
// envelopes; when none fits, the gap still classes headerless random,
// encrypted or compressed data, and the volume rule finds encrypted
// volumes.
#include "engine/knowledge/byte_distribution.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "engine/knowledge/envelopes.h"
#include "engine/pipeline/stages.h"
#include "engine/pipeline/stop_flag.h"

namespace zv::knowledge {
namespace {

using engine::Accuracy;
using engine::Origin;
using engine::ScanWork;

constexpr std::size_t kBlock = 256 * 1024;

constexpr int32_t kRandomOrEncrypted = 4015;
constexpr int32_t kEncrypted = 3174;
constexpr int32_t kCompressed = 4016;
constexpr int32_t kTrueCryptVolume = 3175;

bool Fits(const EnvelopeRecord &e, const ByteProfile &profile) {
    for (int v = 0; v < 256; ++v)
        if (profile.value[v] < e.lower[v] || profile.value[v] > e.upper[v]) return false;
    return true;
}

std::atomic<bool> g_perByte{false};

bool VolumeSized(uint64_t size) { return size % 512 == 0 && size > 299007; }

void Classify(ScanWork &work, int32_t format, Origin origin, int32_t mark) {
    work.variant = 0;
    work.origin = origin;
    work.mark = mark;
    engine::MarkIdentified(work, format, Accuracy::Medium, origin, mark);
}

}  // namespace

ByteCounts CountBytes(ScanWork &work, bool blockwise) {
    ByteCounts counts{};
    io::ZVFILE &reader = work.reader;
    if (io::zvSeek(reader, 0, 0, work.rec, 0) != 0) return counts;
    uint64_t taken = 0;
    if (!blockwise) {
        while (!io::zvEOF(reader) && taken < work.budget) {
            ++counts[static_cast<uint8_t>(io::zvGETC(reader))];
            ++taken;
            if ((taken & 0xFFFF) == 0) {
                if (engine::StopRequested()) break;
                engine::YieldProcessor();
            }
        }
        return counts;
    }
    std::array<ByteCounts, 4> lanes{};
    std::vector<uint8_t> block(static_cast<std::size_t>(std::min<uint64_t>(kBlock, std::max<uint64_t>(work.budget, 1))));
    while (taken < work.budget && !engine::StopRequested()) {
        const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(block.size(), work.budget - taken));
        const std::size_t got = io::zvRead(block.data(), 1, want, &reader);
        if (got == 0) break;
        // Four tables, so that runs of one value do not wait on one counter.
        std::size_t i = 0;
        for (; i + 4 <= got; i += 4) {
            ++lanes[0][block[i]];
            ++lanes[1][block[i + 1]];
            ++lanes[2][block[i + 2]];
            ++lanes[3][block[i + 3]];
        }
        for (; i < got; ++i) ++lanes[0][block[i]];
        taken += got;
        engine::YieldProcessor();
    }
    for (int v = 0; v < 256; ++v) counts[v] = lanes[0][v] + lanes[1][v] + lanes[2][v] + lanes[3][v];
    return counts;
}

void UseByteByByteCounting(bool perByte) { g_perByte.store(perByte, std::memory_order_relaxed); }

ByteProfile MakeProfile(const ByteCounts &counts) {
    ByteProfile profile;
    double top = 0.0;
    for (const uint32_t c : counts)
        if (c > 0) top = std::max(top, std::log(static_cast<double>(c)));
    int32_t sum = 0;
    for (int v = 0; v < 256; ++v) {
        const uint32_t c = counts[v];
        int p = 0;
        if (c > 0) {
            p = top > 0.0 ? static_cast<int>(255.0 * std::log(static_cast<double>(c)) / top) : 0;
            p = std::clamp(p, 1, 255);
        }
        profile.value[v] = static_cast<uint8_t>(p);
        sum += p;
    }
    profile.gap = 65536 - sum;
    return profile;
}

int FirstFittingEnvelope(const ByteProfile &profile, int from) {
    for (int k = std::max(from, 0); k < kEnvelopeCount; ++k)
        if (kEnvelopeTable[k].format > 0 && Fits(kEnvelopeTable[k], profile)) return k;
    return -1;
}

}  // namespace zv::knowledge

namespace zv::engine {

bool ByteValueDistribution(ScanWork &work) {
    using namespace zv::knowledge;
    if (work.identified || StopRequested() || !work.Stage(ZV_STAGE_ST3)) return false;
    const ByteProfile profile = MakeProfile(CountBytes(work, !g_perByte.load(std::memory_order_relaxed)));
    if (StopRequested()) return false;

    for (int k = 0; k < kEnvelopeCount && !work.identified && !StopRequested(); ++k) {
        const EnvelopeRecord &e = kEnvelopeTable[k];
        if (e.format > 0 && Fits(e, profile)) {
            work.variant = e.variant;
            Propose(work, e.format, static_cast<Accuracy>(e.accuracy), Origin::Distribution, k + 1);
        }
    }
    YieldProcessor();  // the envelope tests take microseconds: one yield for all
    if (work.identified || StopRequested()) return work.identified;

    const int32_t gap = profile.gap;
    if (gap <= 1250) {
        Classify(work, kRandomOrEncrypted, Origin::HeaderlessClass, gap);
    } else if (gap < 1400 && VolumeSized(work.fileSize)) {
        Classify(work, kEncrypted, Origin::HeaderlessClass, gap);
    } else if (gap > 2899 && gap < 10000) {
        Classify(work, kCompressed, Origin::HeaderlessClass, gap);
    }
    if (work.identified) return true;

    // An encrypted volume: a zero-heavy file whose other values are all
    // about equally frequent. Only a volume whose values stay below 224 is
    // named; any other such file is left for the later stages rather than
    // reported as identified without a format.
    if (profile.value[0] == 255 && VolumeSized(work.fileSize)) {
        const auto [lo, hi] = std::minmax_element(profile.value.begin() + 1, profile.value.end());
        if (*hi - *lo < 7 && *lo > 100 && *hi < 224) Classify(work, kTrueCryptVolume, Origin::Distribution, 0);
    }
    return work.identified;
}

}  // namespace zv::engine
