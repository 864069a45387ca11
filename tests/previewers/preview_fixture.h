// What the previewer tests share: a temporary hive and install folder per
// test, the real plug-ins loaded with dlopen, and counts read from procfs.
#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <dlfcn.h>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "platform/registry.h"
#include "previewers/common/previewer.h"
#include "tests/support/temp_dir.h"

namespace zv::test {

// The name is appended to VARNIX_BIN_DIR with no separator added, so it must begin with '/' unless
// that macro already ends in one.
inline std::string PluginPath(const std::string &name) { return std::string(VARNIX_BIN_DIR) + name; }

// True while the library is mapped into the process.
inline bool Mapped(const std::string &path) {
    // RTLD_NOLOAD yields a handle only for a library that is already loaded and never loads it;
    // the handle still adds a reference, which the dlclose below gives back, so checking leaves
    // the mapping as it was.
    void *handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    ::dlclose(handle);
    return true;
}

// One loaded copy of a plug-in, as the host holds it.
class Plugin {
public:
    explicit Plugin(const std::string &name) : path_(PluginPath(name)) {
        // RTLD_LOCAL keeps each copy's symbols out of the global scope, so exports are found only
        // through this handle; on failure the test is marked failed and handle_ stays null.
        handle_ = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle_, nullptr) << ::dlerror();
    }
    ~Plugin() { Unload(); }
    Plugin(const Plugin &) = delete;
    Plugin &operator=(const Plugin &) = delete;

    template <typename F>
    F Export(const char *name) const {
        // Null when the library failed to load or lacks the symbol; File, Resize and Close call
        // the result unchecked, so they need the export to exist.
        return handle_ ? reinterpret_cast<F>(::dlsym(handle_, name)) : nullptr;
    }
    int32_t File(QWidget *parent, const std::string &path, int32_t format) const {
        return Export<PFN_PreviewFile>(preview::kPreviewFileExport)(parent, path.c_str(), format);
    }
    int32_t Resize() const { return Export<PFN_PreviewResize>(preview::kPreviewResizeExport)(); }
    int32_t Close() const { return Export<PFN_PreviewClose>(preview::kPreviewCloseExport)(); }
    // PreviewClose, then dlclose, as the host does.
    void Unload() {
        if (!handle_) return;
        // PreviewClose is optional here, which lets a library without it still unload; clearing
        // handle_ makes the destructor's second Unload do nothing.
        if (auto close = Export<PFN_PreviewClose>(preview::kPreviewCloseExport)) close();
        ::dlclose(handle_);
        handle_ = nullptr;
    }
    const std::string &path() const { return path_; }

private:
    std::string path_;
    void *handle_ = nullptr;
};

// Each test gets its own hive and temporary folder.
class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("VARNIX_REGISTRY", (dir_ / "registry.reg").c_str(), 1);
        pane_.resize(700, 300);
    }
    void TearDown() override { ::unsetenv("VARNIX_REGISTRY"); }

    static std::optional<std::string> Text(const char *key, const std::string &name) {
        return plat::GetString(plat::Hive::CurrentUser, key, name);
    }

    TempDir dir_;
    QWidget pane_;
};

// Names starting with '.' are skipped, which drops "." and ".." as well as hidden files; a folder
// that cannot be opened counts 0.
inline int CountEntries(const char *folder) {
    int n = 0;
    if (DIR *d = ::opendir(folder)) {
        while (dirent *e = ::readdir(d))
            if (e->d_name[0] != '.') ++n;
        ::closedir(d);
    }
    return n;
}

inline int MappedPlugins() {
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> files;
    for (std::string line; std::getline(maps, line);) {
        const auto slash = line.find('/');
        if (slash == std::string::npos) continue;
        const std::string file = line.substr(slash);
        const auto base = file.substr(file.rfind('/') + 1);
        if (base.starts_with("libzvhex") || base.starts_with("libzvtext") || base.starts_with("libzvbvd") ||
            base.starts_with("libzvdetail") || base.starts_with("libzvmm") || base.starts_with("libzvtest_"))
            files.insert(file);
    }
    return static_cast<int>(files.size());
}

}  // namespace zv::test
