// Identify calls per second through the exported interface, as a client
// makes them: over every file of the shared corpus, over one 256 KiB file of
// random bytes (the worst case for whole-file stages), and over the files of
// a list (VARNIX_BENCH_FILE_LIST names a file of NUL-separated paths, as
// `find -print0` writes; scripts/bench.sh compares it with `file`).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/corpus.h"
#include "tests/support/engine_library.h"

namespace {

using zv::test::CorpusFiles;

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

// The list's files with the preset stages (1: every content stage, hash code
// matching and the extension) and with the lister's default stages (0x43E:
// the same without hash code matching, so no file is read whole for
// digests).
void BM_IdentifyList(benchmark::State &state) {
    static const std::vector<std::string> files = [] {
        std::vector<std::string> list;
        const char *from = std::getenv("VARNIX_BENCH_FILE_LIST");
        if (!from) return list;
        std::ifstream in(from, std::ios::binary);
        for (std::string path; std::getline(in, path, '\0');)
            if (!path.empty()) list.push_back(path);
        return list;
    }();
    if (files.empty()) {
        state.SkipWithError("VARNIX_BENCH_FILE_LIST names no list of files");
        return;
    }
    IdentifyAll(state, files, static_cast<uint32_t>(state.range(0)));
}
BENCHMARK(BM_IdentifyList)->Arg(1)->Arg(0x43E)->Unit(benchmark::kMillisecond)->UseRealTime();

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
