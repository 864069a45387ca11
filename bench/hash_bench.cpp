// Digests and hash database look-ups through the exported interface, as a
// client makes the calls.
//
// BM_Lookup*: identify calls with ST0 against one database of 10,000,000
// entries, for files it lists and files it does not; BM_LookupSearch*: the
// look-up alone as the hash stage makes it for each file (the database kept
// open and checked by stat, the search through the remembered upper levels
// and one read of the last small range), for the 64 probe files again and
// again and for a new unlisted probe every time (Fresh: the remembered
// levels fill as distinct files come); BM_LookupSearchFormer the look-up as
// the stage made it before (open the database per file, one read per step),
// so that the cost of an identify call can be told from the cost of its
// look-up. BM_Digests: one pass over a 1 GiB file for a selection of values
// (0x26 = MD5 + SHA-1 + SHA-256, 0xFF = all eight). The database and the big
// file are made in /tmp at set-up and removed at exit;
// VARNIX_BENCH_BIG_FILE names an existing big file instead
// (bench/digest_ratios.sh uses that).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/hashing/digests.h"
#include "engine/hashing/hash_database.h"
#include "engine/hashing/hash_lookup.h"
#include "tests/support/engine_library.h"

namespace {

namespace fs = std::filesystem;
using namespace zv::hashdb;

constexpr uint32_t kDatabaseEntries = 10'000'000;
constexpr int kProbeFiles = 64;

std::string RandomBytes(std::size_t n, std::mt19937_64 &gen) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        const uint64_t v = gen();
        std::memcpy(s.data() + i, &v, 8);
    }
    return s;
}

// The folder that holds the database (the engine's install folder for this
// run) and the probe files; removed at exit.
struct LookupFixture {
    fs::path root;
    std::vector<std::string> present, absent;
    std::vector<Probe> presentProbes, absentProbes;

    LookupFixture() {
        root = fs::temp_directory_path() / ("varnix-bench-hashdb-" + std::to_string(::getpid()));
        fs::create_directories(root / "files");
        std::mt19937_64 gen(2024);
        std::vector<HashDbEntry> listed;
        for (int i = 0; i < kProbeFiles; ++i) {
            const std::string in = RandomBytes(4096, gen), out = RandomBytes(4096, gen);
            present.push_back(Write("in" + std::to_string(i), in));
            absent.push_back(Write("out" + std::to_string(i), out));
            listed.push_back(EntryFor(in));
            presentProbes.push_back(ProbeFor(in));
            absentProbes.push_back(ProbeFor(out));
        }
        std::sort(listed.begin(), listed.end(), EntryLess);
        WriteDatabase(listed, gen);
        // The engine keeps a database open only once its last change lies
        // two seconds back; the runs should measure that state.
        std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    }
    ~LookupFixture() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    std::string Write(const std::string &name, const std::string &bytes) {
        const std::string p = (root / "files" / name).string();
        std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p;
    }

    static Probe ProbeFor(const std::string &content) {
        const HashDbEntry e = EntryFor(content);
        Probe p;
        std::copy(std::begin(e.abSHA1), std::end(e.abSHA1), p.sha1.begin());
        std::copy(std::begin(e.abMD5), std::end(e.abMD5), p.md5.begin());
        std::copy(std::begin(e.abCRC32), std::end(e.abCRC32), p.crc32.begin());
        p.size = content.size();
        return p;
    }

    std::string DatabasePath() const { return (root / "bench.zvh").string(); }

    static HashDbEntry EntryFor(const std::string &content) {
        const auto v = zv::hashing::Digest({reinterpret_cast<const uint8_t *>(content.data()), content.size()},
                                           zv::hashing::kSha1 | zv::hashing::kMd5 | zv::hashing::kCrc32);
        HashDbEntry e{};
        e.nFormat = kFormatGoodMatch;
        e.dwPresence = kHasSha1 | kHasMd5 | kHasCrc32;
        std::copy(v.sha1.begin(), v.sha1.end(), e.abSHA1);
        std::copy(v.md5.begin(), v.md5.end(), e.abMD5);
        std::copy(v.crc32.begin(), v.crc32.end(), e.abCRC32);
        e.dwSize = static_cast<uint32_t>(content.size());
        SetText(e.szProduct, "Bench");
        return e;
    }

    // Filler entries ascend by construction (the first four SHA-1 bytes carry
    // i * 429); the listed files are merged in at their sorted places. Written
    // in large blocks, then the header.
    void WriteDatabase(const std::vector<HashDbEntry> &listed, std::mt19937_64 &gen) {
        const std::string path = DatabasePath();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return;
        std::vector<uint8_t> block;
        block.reserve(65536 * kRecordSize);
        uint32_t written = 0;
        std::size_t next = 0;
        auto flush = [&] {
            const std::size_t first = written - block.size() / kRecordSize;
            ::pwrite(fd, block.data(), block.size(), static_cast<off_t>(kRecordSize * (first + 1)));
            block.clear();
        };
        auto put = [&](const HashDbEntry &e) {
            const RecordBytes bytes = EncodeEntry(e);
            block.insert(block.end(), bytes.begin(), bytes.end());
            ++written;
            if (block.size() >= 65536 * kRecordSize) flush();
        };
        HashDbEntry filler{};
        filler.nFormat = kFormatGoodMatch;
        filler.dwPresence = kHasSha1 | kHasMd5 | kHasCrc32;
        for (uint32_t i = 0; written < kDatabaseEntries; ++i) {
            const uint32_t key = i * 429u;
            filler.abSHA1[0] = static_cast<uint8_t>(key >> 24);
            filler.abSHA1[1] = static_cast<uint8_t>(key >> 16);
            filler.abSHA1[2] = static_cast<uint8_t>(key >> 8);
            filler.abSHA1[3] = static_cast<uint8_t>(key);
            const uint64_t r = gen();
            std::memcpy(filler.abSHA1 + 4, &r, 8);
            while (next < listed.size() && EntryLess(listed[next], filler) && written < kDatabaseEntries)
                put(listed[next++]);
            if (written < kDatabaseEntries) put(filler);
        }
        flush();
        WriteHeader(fd, MakeHeader(written, "Bench Set", 7, std::time(nullptr)));
        ::close(fd);
    }
};

LookupFixture &Lookups() {
    static LookupFixture fixture;
    static const bool started = [] {
        zv::test::Engine().StartZVEngine(fixture.root.string().c_str());
        return true;
    }();
    (void)started;
    return fixture;
}

void RunLookups(benchmark::State &state, const std::vector<std::string> &files, bool expectMatch) {
    auto &engine = zv::test::Engine();
    auto rec = std::make_unique<FileIdRecord>();
    int64_t calls = 0, matched = 0;
    for (auto _ : state) {
        for (const auto &path : files) {
            *rec = zv::test::NewRecord(path, ZV_STAGE_ST0);
            engine.IdentifyFileEX(rec.get());
            matched += rec->nFormat == kFormatGoodMatch;
            ++calls;
        }
    }
    state.SetItemsProcessed(calls);
    state.counters["matched_share"] = calls ? static_cast<double>(matched) / calls : 0.0;
    if (expectMatch != (matched == calls)) state.SkipWithError("unexpected look-up result");
}

// Registered first so that the database exists before any identify call
// builds the engine's database list.
void BM_LookupPresent(benchmark::State &state) { RunLookups(state, Lookups().present, true); }
BENCHMARK(BM_LookupPresent)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_LookupAbsent(benchmark::State &state) { RunLookups(state, Lookups().absent, false); }
BENCHMARK(BM_LookupAbsent)->Unit(benchmark::kMicrosecond)->UseRealTime();

enum class SearchMode { Engine, Fresh, Former };

void RunSearches(benchmark::State &state, const std::vector<Probe> &probes, bool expectMatch, SearchMode mode) {
    const std::string path = Lookups().DatabasePath();
    {
        const std::optional<HashDatabase> db = HashDatabase::Open(path);
        if (!db || db->count() != kDatabaseEntries) {
            state.SkipWithError("database not written");
            return;
        }
    }
    std::mt19937_64 gen(7);
    Probe fresh;
    HashDbEntry found{};
    int64_t calls = 0, matched = 0;
    for (auto _ : state) {
        for (const Probe &probe : probes) {
            if (mode == SearchMode::Former) {
                const std::optional<HashDatabase> db = HashDatabase::Open(path);
                matched += db && zv::engine::SearchByIndex(*db, probe, found);
            } else {
                const Probe *p = &probe;
                if (mode == SearchMode::Fresh) {
                    for (auto &b : fresh.sha1) b = static_cast<uint8_t>(gen());
                    p = &fresh;
                }
                const auto kept = zv::engine::AcquireDatabase(path);
                matched += kept && kept->Search(*p, found);
            }
            ++calls;
        }
    }
    state.SetItemsProcessed(calls);
    if (expectMatch != (matched == calls)) state.SkipWithError("unexpected look-up result");
}

void BM_LookupSearchPresent(benchmark::State &state) {
    RunSearches(state, Lookups().presentProbes, true, SearchMode::Engine);
}
BENCHMARK(BM_LookupSearchPresent)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_LookupSearchAbsent(benchmark::State &state) {
    RunSearches(state, Lookups().absentProbes, false, SearchMode::Engine);
}
BENCHMARK(BM_LookupSearchAbsent)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_LookupSearchFresh(benchmark::State &state) {
    RunSearches(state, Lookups().absentProbes, false, SearchMode::Fresh);
}
BENCHMARK(BM_LookupSearchFresh)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_LookupSearchFormer(benchmark::State &state) {
    RunSearches(state, Lookups().presentProbes, true, SearchMode::Former);
}
BENCHMARK(BM_LookupSearchFormer)->Unit(benchmark::kMicrosecond)->UseRealTime();

struct BigFile {
    std::string path;
    bool owned = false;
    BigFile() {
        if (const char *given = std::getenv("VARNIX_BENCH_BIG_FILE")) {
            path = given;
            return;
        }
        path = (fs::temp_directory_path() / ("varnix-bench-1g-" + std::to_string(::getpid()) + ".bin")).string();
        owned = true;
        std::mt19937_64 gen(1);
        const std::string block = RandomBytes(1 << 20, gen);
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 1024; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    ~BigFile() {
        if (owned) ::unlink(path.c_str());
    }
};

void BM_Digests(benchmark::State &state) {
    static BigFile big;
    auto &engine = zv::test::Engine();
    auto rec = std::make_unique<FileIdRecord>();
    uint64_t bytes = 0;
    for (auto _ : state) {
        *rec = zv::test::NewRecord(big.path, ZV_STAGE_ST4);
        rec->dwHashCodes = static_cast<uint32_t>(state.range(0));
        engine.IdentifyFileEX(rec.get());
        bytes += fs::file_size(big.path);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_Digests)->Arg(0x26)->Arg(0xFF)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
