// Identify calls per second through the exported interface, as a client
// makes them: over every file of the shared corpus, and over one 256 KiB
// file of random bytes (the worst case for whole-file stages).
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/engine_library.h"

namespace {

std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(VARNIX_CORPUS_DIR, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (it->is_regular_file(ec)) files.push_back(it->path().string());
    }
    return files;
}

void IdentifyAll(benchmark::State &state, const std::vector<std::string> &files, uint32_t stages) {
    auto &engine = zv::test::Engine();
    auto rec = std::make_unique<FileIdRecord>();
    int64_t calls = 0, identified = 0;
    for (auto _ : state) {
        for (const auto &path : files) {
            *rec = zv::test::NewRecord(path, stages);
            engine.IdentifyFileEX(rec.get());
            identified += rec->nFormat != 0;
            ++calls;
        }
    }
    state.SetItemsProcessed(calls);
    state.counters["identified_share"] = calls ? static_cast<double>(identified) / calls : 0.0;
}

void BM_IdentifyCorpus(benchmark::State &state) {
    static const std::vector<std::string> files = CorpusFiles();
    if (files.empty()) {
        state.SkipWithError("corpus not found");
        return;
    }
    IdentifyAll(state, files, static_cast<uint32_t>(state.range(0)));
}
// 0: every content stage; 1: the same and the extension stage.
BENCHMARK(BM_IdentifyCorpus)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_IdentifyRandom256K(benchmark::State &state) {
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() / "varnix-bench-random.bin").string();
        std::mt19937_64 gen(42);
        std::string bytes(256 * 1024, '\0');
        for (auto &c : bytes) c = static_cast<char>(gen());
        std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p;
    }();
    IdentifyAll(state, {path}, 0);
}
BENCHMARK(BM_IdentifyRandom256K)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
