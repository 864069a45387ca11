#include "tools/zvhash/database_output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/zvhash/text_input.h"

namespace zv::zvhash {
namespace {

// Temporary paths the signal handler removes: fixed slots, so that the
// handler only reads memory and calls unlink.
constexpr std::size_t kSlots = 256;
constexpr std::size_t kSlotBytes = 4096;
char g_paths[kSlots][kSlotBytes];
std::atomic<bool> g_used[kSlots];

void Remember(const std::string &path) {
    if (path.size() >= kSlotBytes) return;
    for (std::size_t i = 0; i < kSlots; ++i) {
        if (g_used[i].load()) continue;
        std::memcpy(g_paths[i], path.c_str(), path.size() + 1);
        g_used[i].store(true);
        return;
    }
}

void Forget(const std::string &path) {
    for (std::size_t i = 0; i < kSlots; ++i)
        if (g_used[i].load() && path == g_paths[i]) g_used[i].store(false);
}

extern "C" void RemoveTemporariesAndDie(int sig) {
    for (std::size_t i = 0; i < kSlots; ++i)
        if (g_used[i].load()) ::unlink(g_paths[i]);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

bool Exists(const std::string &path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool SyncFile(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

void SyncFolder(const std::string &file) {
    const std::string folder = FolderOf(file);
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Gives a finished file its name: replacing what is there only when asked,
// never otherwise (renameat2 with RENAME_NOREPLACE, else link and unlink).
bool Install(const std::string &temp, const std::string &path, bool replace) {
    if (replace) return ::rename(temp.c_str(), path.c_str()) == 0;
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(temp.c_str(), path.c_str()) != 0) return false;
    ::unlink(temp.c_str());
    return true;
}

}  // namespace

std::string PartPath(const std::string &output, uint32_t part) {
    if (part <= 1) return output;
    const std::string folder = FolderOf(output);
    const std::string name = FileNameOf(output);
    const std::size_t dot = name.rfind('.');
    const std::string suffix = "-" + std::to_string(part);
    if (dot == std::string::npos || dot == 0) return folder + name + suffix;
    return folder + name.substr(0, dot) + suffix + name.substr(dot);
}

bool OutputExists(const std::string &output) { return Exists(output) || Exists(PartPath(output, 2)); }

DatabaseOutput::DatabaseOutput(std::string output, std::string title, uint32_t presence, bool replace,
                               uint32_t entriesPerPart)
    : output_(std::move(output)), title_(std::move(title)), presence_(presence), replace_(replace),
      perPart_(entriesPerPart == 0 ? 1 : entriesPerPart) {}

DatabaseOutput::~DatabaseOutput() {
    writer_.reset();
    for (const auto &temp : temps_) {
        if (temp.empty()) continue;
        ::unlink(temp.c_str());
        Forget(temp);
    }
}

bool DatabaseOutput::StartPart(std::string &error) {
    const std::string final = PartPath(output_, static_cast<uint32_t>(temps_.size() + 1));
    // Hidden, and not ending in ".zvh": the engine never takes it for a
    // database while it is being written.
    std::string pattern = FolderOf(final) + "." + FileNameOf(final) + ".XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "ERROR: Unable to open or create " + final + " for reading & writing!\a (" + std::strerror(errno) +
                ")\n";
        return false;
    }
    // mkstemp makes the file private; a database gets the usual mode.
    static const mode_t mask = [] {
        const mode_t m = ::umask(022);
        ::umask(m);
        return m;
    }();
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    temps_.push_back(pattern);
    Remember(pattern);
    std::string reason;
    writer_.reset();
    auto created = hashdb::HashDbWriter::Create(pattern, title_, presence_, &reason);
    if (created) writer_.emplace(std::move(*created));
    if (!writer_) {
        error = "ERROR: Unable to open or create " + final + " for reading & writing!\a (" + reason + ")\n";
        return false;
    }
    inPart_ = 0;
    return true;
}

bool DatabaseOutput::Open(std::string &error) { return StartPart(error); }

bool DatabaseOutput::Append(const hashdb::HashDbEntry &entry, std::string &error) {
    if (inPart_ >= perPart_) {
        if (!writer_->Finish()) {
            error = "ERROR Unable to write to " + PartPath(output_, static_cast<uint32_t>(temps_.size())) + "!\n";
            return false;
        }
        if (!StartPart(error)) return false;
    }
    switch (writer_->Append(entry)) {
    case hashdb::HashDbWriter::Status::Ok:
        ++inPart_;
        return true;
    case hashdb::HashDbWriter::Status::OutOfOrder:
        error = "ERROR: Entry not in sorted order!\n";
        return false;
    default:
        error = "ERROR Unable to write to " + PartPath(output_, static_cast<uint32_t>(temps_.size())) + "! (" +
                std::strerror(errno) + ")\n";
        return false;
    }
}

bool DatabaseOutput::Commit(std::vector<std::string> &installed, std::string &error) {
    if (writer_ && !writer_->Finish()) {
        error = "ERROR Unable to write to " + PartPath(output_, static_cast<uint32_t>(temps_.size())) + "!\n";
        return false;
    }
    writer_.reset();
    for (std::size_t i = 0; i < temps_.size(); ++i) {
        if (!SyncFile(temps_[i])) {
            error = "ERROR Unable to write to " + PartPath(output_, static_cast<uint32_t>(i + 1)) + "!\n";
            return false;
        }
    }
    for (std::size_t i = 0; i < temps_.size(); ++i) {
        const std::string final = PartPath(output_, static_cast<uint32_t>(i + 1));
        if (!Install(temps_[i], final, replace_)) {
            error = "ERROR: Unable to give the database its name " + final + " (" + std::strerror(errno) + ")!\a\n";
            return false;
        }
        Forget(temps_[i]);
        temps_[i].clear();
        installed.push_back(final);
        SyncFolder(final);
    }
    committed_ = true;
    return true;
}

void InstallCleanupOnSignals() {
    struct sigaction sa {};
    sa.sa_handler = RemoveTemporariesAndDie;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

}  // namespace zv::zvhash
