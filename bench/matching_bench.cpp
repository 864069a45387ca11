// The matching stages' two fast paths against their plain forms, measured as
// whole identify calls: the pattern pass through its first-byte index or
// over the whole table, and the byte value distribution counted in blocks or
// one zvGETC per byte. Both forms give the same answers (the matching tests
// hold them equal); only their speed differs.
//
// Arguments: walk (1 indexed, 0 plain), counting (1 blocks, 0 per byte).
// BM_MatchCorpus identifies every file of the shared corpus with the
// preset stages (every content stage and the extension); BM_MatchRandom256K
// one 256 KiB file of random bytes, whose byte value distribution reads the
// whole file and whose pattern pass finds nothing. BM_MatchCorpusHeaders
// isolates the pattern pass: the first 8 KiB of every corpus file as an
// image in memory, header and inter-file patterns only, no interpreter.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/knowledge/byte_distribution.h"
#include "engine/knowledge/pattern_match.h"
#include "engine/pipeline/identify.h"
#include "tests/support/corpus.h"
#include "tests/support/engine_library.h"

namespace {

using zv::test::CorpusFiles;

void IdentifyAll(benchmark::State &state, const std::vector<std::string> &files) {
    const bool indexed = state.range(0) != 0, blocks = state.range(1) != 0;
    zv::knowledge::UsePlainPatternWalk(!indexed);
    zv::knowledge::UseByteByByteCounting(!blocks);
    auto rec = std::make_unique<FileIdRecord>();
    int64_t calls = 0, identified = 0;
    for (auto _ : state) {
        for (const auto &path : files) {
            *rec = zv::test::NewRecord(path, 1);
            zv::engine::Identify(rec.get(), nullptr, nullptr);
            identified += rec->nFormat != 0;
            ++calls;
        }
    }
    zv::knowledge::UsePlainPatternWalk(false);
    zv::knowledge::UseByteByByteCounting(false);
    state.SetItemsProcessed(calls);
    state.SetLabel(std::string(indexed ? "indexed" : "plain") + (blocks ? ", blocks" : ", per byte"));
    state.counters["identified_share"] = calls ? static_cast<double>(identified) / calls : 0.0;
}

void BM_MatchCorpus(benchmark::State &state) {
    static const std::vector<std::string> files = CorpusFiles();
    if (files.empty()) {
        state.SkipWithError("corpus not found");
        return;
    }
    IdentifyAll(state, files);
}
BENCHMARK(BM_MatchCorpus)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond);

void BM_MatchRandom256K(benchmark::State &state) {
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() / "varnix-bench-match-random.bin").string();
        std::mt19937_64 gen(42);
        std::string bytes(256 * 1024, '\0');
        for (auto &c : bytes) c = static_cast<char>(gen());
        std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p;
    }();
    IdentifyAll(state, {path});
}
BENCHMARK(BM_MatchRandom256K)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMicrosecond);

void BM_MatchCorpusHeaders(benchmark::State &state) {
    static const std::vector<std::string> heads = [] {
        std::vector<std::string> all;
        for (const auto &path : CorpusFiles()) {
            std::ifstream in(path, std::ios::binary);
            std::string head(8192, '\0');
            in.read(head.data(), static_cast<std::streamsize>(head.size()));
            head.resize(static_cast<std::size_t>(in.gcount()));
            if (head.size() > 3) all.push_back(std::move(head));
        }
        return all;
    }();
    if (heads.empty()) {
        state.SkipWithError("corpus not found");
        return;
    }
    const bool indexed = state.range(0) != 0;
    zv::knowledge::UsePlainPatternWalk(!indexed);
    auto rec = std::make_unique<FileIdRecord>();
    int64_t calls = 0, identified = 0;
    for (auto _ : state) {
        for (const auto &head : heads) {
            *rec = zv::test::NewRecord("image", ZV_STAGE_ST1 | ZV_STAGE_ST2);
            rec->dwFileSize = static_cast<uint32_t>(head.size());
            zv::engine::Identify(rec.get(), nullptr, head.data());
            identified += rec->nFormat != 0;
            ++calls;
        }
    }
    zv::knowledge::UsePlainPatternWalk(false);
    state.SetItemsProcessed(calls);
    state.SetLabel(indexed ? "indexed" : "plain");
    state.counters["identified_share"] = calls ? static_cast<double>(identified) / calls : 0.0;
}
BENCHMARK(BM_MatchCorpusHeaders)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
