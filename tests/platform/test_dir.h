// A fresh temporary folder per test, removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zv::plat::testing {

// Makes a unique folder under the system temporary directory and removes it with all its contents
// on destruction.
class TempDir {
public:
    TempDir() {
        std::string templ = (std::filesystem::temp_directory_path() / "varnix-plat-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place. On failure path_ stays empty and the destructor
        // removes nothing.
        if (::mkdtemp(templ.data())) path_ = templ;
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing in a destructor.
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes; a file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string &path, const std::string &text) {
    // Truncates and replaces any existing file. The folder must already exist, or nothing is
    // written.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace zv::plat::testing
