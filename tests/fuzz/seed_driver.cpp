// A plain driver for fuzz entry points, used where libFuzzer is not at hand
// (GCC builds): runs every file named on the command line, and every file
// below every folder named there, through LLVMFuzzerTestOneInput once; then,
// with -mutations=N, N inputs made from the seeds by a fixed sequence of
// random edits (the same on every run, so a failure replays). An input that
// kills the process under a sanitizer is written to the folder of
// -artifact_prefix=DIR/ as crash-<number> before the process ends.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define VARNIX_HAVE_DEATH_CALLBACK 1
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size);

namespace {

constexpr std::uintmax_t kMaxInput = 1 << 20;  // larger seeds are cut, as libFuzzer's -max_len would
constexpr std::size_t kMaxMutated = 64 * 1024;

std::string g_artifacts;            // folder prefix for a crashing input
const std::vector<uint8_t> *g_current = nullptr;
uint64_t g_number = 0;
char g_crash_path[4096];            // made before each input: the handler only writes

// Called on a fatal signal or a sanitizer's report; async-signal-safe calls only.
void SaveCurrent() {
    if (!g_current || g_crash_path[0] == '\0') return;
    const int fd = ::open(g_crash_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < g_current->size()) {
        const ssize_t n = ::write(fd, g_current->data() + done, g_current->size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    static const char kNote[] = "seed_driver: the failing input is written to ";
    (void)!::write(2, kNote, sizeof kNote - 1);
    (void)!::write(2, g_crash_path, std::strlen(g_crash_path));
    (void)!::write(2, "\n", 1);
}

void OnFatalSignal(int sig) {
    SaveCurrent();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void Run(const std::vector<uint8_t> &bytes) {
    ++g_number;
    if (!g_artifacts.empty())
        std::snprintf(g_crash_path, sizeof g_crash_path, "%scrash-%llu", g_artifacts.c_str(),
                      static_cast<unsigned long long>(g_number));
    g_current = &bytes;
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    g_current = nullptr;
}

std::vector<uint8_t> ReadSeed(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes;
    char c;
    while (bytes.size() < kMaxInput && in.get(c)) bytes.push_back(static_cast<uint8_t>(c));
    return bytes;
}

// A few random edits of one seed: bit flips, bytes set to interesting
// values, inserted and deleted runs, a copied block, a cut end.
std::vector<uint8_t> Mutate(std::vector<uint8_t> bytes, std::mt19937_64 &gen) {
    if (bytes.size() > kMaxMutated) bytes.resize(kMaxMutated);
    static constexpr uint8_t kInteresting[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, '\n', '"', ',', '/', '\\', '[', '='};
    const int edits = 1 + static_cast<int>(gen() % 4);
    for (int e = 0; e < edits; ++e) {
        const std::size_t n = bytes.size();
        const std::size_t at = n ? gen() % n : 0;
        switch (gen() % 6) {
        case 0:
            if (n) bytes[at] ^= static_cast<uint8_t>(1u << (gen() % 8));
            break;
        case 1:
            if (n) bytes[at] = kInteresting[gen() % sizeof kInteresting];
            break;
        case 2:
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), 1 + gen() % 8,
                         kInteresting[gen() % sizeof kInteresting]);
            break;
        case 3:
            if (n) bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                               bytes.begin() + static_cast<std::ptrdiff_t>(std::min(n, at + 1 + gen() % 16)));
            break;
        case 4:
            if (n) {
                const std::size_t from = gen() % n, len = std::min<std::size_t>(n - from, 1 + gen() % 64);
                const std::vector<uint8_t> block(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                                 bytes.begin() + static_cast<std::ptrdiff_t>(from + len));
                bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), block.begin(), block.end());
            }
            break;
        case 5:
            if (n) bytes.resize(at);
            break;
        }
    }
    return bytes;
}

}  // namespace

int main(int argc, char **argv) {
    uint64_t mutations = 0;
    std::vector<std::filesystem::path> seeds;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg.starts_with("-mutations=")) {
            mutations = std::stoull(std::string(arg.substr(11)));
            continue;
        }
        if (arg.starts_with("-artifact_prefix=")) {
            g_artifacts = std::string(arg.substr(17));
            continue;
        }
        const std::filesystem::path path(arg);
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec)) {
            for (const auto &entry : std::filesystem::recursive_directory_iterator(path, ec))
                if (entry.is_regular_file(ec)) seeds.push_back(entry.path());
        } else if (std::filesystem::is_regular_file(path, ec)) {
            seeds.push_back(path);
        } else {
            std::fprintf(stderr, "ERROR: no such seed file or folder: %s\n", argv[i]);
            return 2;
        }
    }
#ifdef VARNIX_HAVE_DEATH_CALLBACK
    __sanitizer_set_death_callback(SaveCurrent);
#endif
    for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) std::signal(sig, OnFatalSignal);
    std::vector<std::vector<uint8_t>> loaded;
    for (const auto &path : seeds) {
        loaded.push_back(ReadSeed(path));
        Run(loaded.back());
    }
    std::mt19937_64 gen(20240601);
    for (uint64_t i = 0; i < mutations && !loaded.empty(); ++i) Run(Mutate(loaded[gen() % loaded.size()], gen));
    std::printf("%zu seeds and %llu mutated inputs run\n", loaded.size(), static_cast<unsigned long long>(mutations));
    return loaded.empty() ? 1 : 0;
}
