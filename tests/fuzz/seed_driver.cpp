// A plain driver for fuzz entry points, used where libFuzzer is not at hand
// (GCC builds): runs every file named on the command line, and every file
// below every folder named there, through LLVMFuzzerTestOneInput once.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size);

namespace {

constexpr std::uintmax_t kMaxInput = 1 << 20;  // larger seeds are cut, as libFuzzer's -max_len would

int RunOne(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes;
    char c;
    while (bytes.size() < kMaxInput && in.get(c)) bytes.push_back(static_cast<uint8_t>(c));
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    int runs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path arg(argv[i]);
        std::error_code ec;
        if (std::filesystem::is_directory(arg, ec)) {
            for (const auto &entry : std::filesystem::recursive_directory_iterator(arg, ec))
                if (entry.is_regular_file(ec)) runs += RunOne(entry.path());
        } else if (std::filesystem::is_regular_file(arg, ec)) {
            runs += RunOne(arg);
        } else {
            std::fprintf(stderr, "ERROR: no such seed file or folder: %s\n", argv[i]);
            return 2;
        }
    }
    std::printf("%d inputs run\n", runs);
    return runs > 0 ? 0 : 1;
}
