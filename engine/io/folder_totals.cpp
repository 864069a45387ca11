// Folder totals: the number of folders and files below a directory and the
// sum of the files' sizes. Names beginning with "." are skipped, symbolic
// links to folders are counted but never entered, and a folder reached a
// second time (a bind mount of an ancestor) is not entered again. The walk
// keeps its own stack, so deep nesting costs heap, not call stack, and it
// ends at the next entry once StopFile is called.
#include <sys/stat.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/pipeline/scan_work.h"
#include "engine/pipeline/stages.h"
#include "engine/pipeline/stop_flag.h"
#include "platform/direnum.h"

namespace zv::engine {
namespace {

constexpr int kFolderSlot = 0;
constexpr int kFileSlot = 1;
constexpr int32_t kDirectoriesKind = 38;  // "# of Directories"
constexpr int32_t kFilesKind = 39;        // "# of Files"
constexpr uint32_t kYieldEvery = 256;

using FolderId = std::pair<dev_t, ino_t>;

// The identity of a folder about to be entered, read without following a
// final symbolic link; nothing when it is not (or no longer) a real folder.
bool IdentifyFolder(const std::string &path, FolderId &id) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

std::string Join(const std::string &folder, const std::string &name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

}  // namespace

void FolderTotals(ScanWork &work) {
    FileIdRecord &rec = work.rec;
    rec.NumberFields[kFolderSlot] = {kDirectoriesKind, 0};
    rec.NumberFields[kFileSlot] = {kFilesKind, 0};
    // The directory's own size is not a file size: the totals start at 0.
    rec.dwFileSize = 0;
    if (StopRequested()) return;

    uint32_t folders = 0, files = 0, bytes = 0, seen = 0;
    auto publish = [&] {
        rec.NumberFields[kFolderSlot].nValue = static_cast<int32_t>(folders);
        rec.NumberFields[kFileSlot].nValue = static_cast<int32_t>(files);
        rec.dwFileSize = bytes;
    };

    std::set<FolderId> entered;
    std::vector<std::string> pending;
    FolderId root{};
    if (!IdentifyFolder(work.path, root)) {
        // The path itself may be a symbolic link the caller asked about:
        // its target is the folder to total, entered once like any other.
        struct stat st {};
        if (::stat(work.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
        root = {st.st_dev, st.st_ino};
    }
    entered.insert(root);
    pending.push_back(work.path);

    while (!pending.empty()) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        const auto entries = zv::plat::ReadDirectory(folder);
        if (!entries) continue;  // a folder that cannot be listed adds nothing
        for (const zv::plat::FileFacts &entry : *entries) {
            if (StopRequested()) {
                publish();
                return;
            }
            if (++seen % kYieldEvery == 0) YieldProcessor();
            if (entry.name.empty() || entry.name.front() == '.') continue;
            if (entry.is_dir) {
                ++folders;
                if (!entry.EnterAsFolder()) continue;
                const std::string path = Join(folder, entry.name);
                FolderId id{};
                if (IdentifyFolder(path, id) && entered.insert(id).second) pending.push_back(path);
            } else {
                ++files;
                bytes += static_cast<uint32_t>(entry.size);  // low 32 bits, sum modulo 2^32
            }
        }
        publish();
    }
    publish();
}

}  // namespace zv::engine
