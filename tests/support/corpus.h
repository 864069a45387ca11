// Files of the shared corpus, read in place: tests and benchmarks name them
// by their path below VARNIX_CORPUS_DIR.
#pragma once

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace zv::test {

// The full path of a corpus file.
inline std::string CorpusPath(const std::string &relative) { return std::string(VARNIX_CORPUS_DIR) + "/" + relative; }

// Whether the corpus holds a file that can be opened.
inline bool CorpusHas(const std::string &relative) { return std::ifstream(CorpusPath(relative)).good(); }

// The bytes of a corpus file; empty when it is missing.
inline std::string CorpusFile(const std::string &relative) {
    std::ifstream in(CorpusPath(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The full path of every regular file in the corpus; the walk ends at the
// first folder it cannot read.
inline std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(VARNIX_CORPUS_DIR, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (it->is_regular_file(ec)) files.push_back(it->path().string());
    }
    return files;
}

// A test name made of a corpus path: every character but letters and digits
// becomes '_'.
inline std::string CorpusTestName(std::string path) {
    for (char &ch : path)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return path;
}

}  // namespace zv::test
