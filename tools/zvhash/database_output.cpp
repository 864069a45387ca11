/*
 * Sorted entries are written to hidden temporary files, one per part, and given their final names
 * only at commit. DatabaseOutput makes each part with StartPart and hands every entry to a
 * PartWriter, which buffers records, writes each batch with pwrite after the header slot and then
 * rewrites the header with the new count. When a part holds its per-part limit, the next Append
 * finishes it and starts another. Each temporary path is also kept in fixed global slots, so the
 * handler set by InstallCleanupOnSignals can unlink it, and Forget drops it once installed or
 * removed. The calls go Open, Append for each entry, then Commit; the destructor unlinks any
 * temporary still named in temps_.
 */
#include "tools/zvhash/database_output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "tools/zvhash/text_input.h"

namespace zv::zvhash {
namespace {

// Temporary paths the signal handler removes: fixed slots, so that the
// handler only reads memory and calls unlink.
constexpr std::size_t kSlots = 256;
constexpr std::size_t kSlotBytes = 4096;
char g_paths[kSlots][kSlotBytes];
std::atomic<bool> g_used[kSlots];

// A path that does not fit a slot with its terminator, or one that arrives when all 256 slots are
// taken, is not recorded.
void Remember(const std::string &path) {
    if (path.size() >= kSlotBytes) return;
    for (std::size_t i = 0; i < kSlots; ++i) {
        if (g_used[i].load()) continue;
        // The path is copied before the flag is set, so the handler never sees a used slot holding
        // a half-written path.
        std::memcpy(g_paths[i], path.c_str(), path.size() + 1);
        g_used[i].store(true);
        return;
    }
}

// Every slot holding this path is freed, so a path recorded twice is cleared in both slots.
void Forget(const std::string &path) {
    for (std::size_t i = 0; i < kSlots; ++i)
        if (g_used[i].load() && path == g_paths[i]) g_used[i].store(false);
}

// Restoring the default action and raising the signal again ends the process by that same signal,
// so the parent sees the usual termination status.
extern "C" void RemoveTemporariesAndDie(int sig) {
    for (std::size_t i = 0; i < kSlots; ++i)
        if (g_used[i].load()) ::unlink(g_paths[i]);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// lstat does not follow links, so a dangling symbolic link counts as existing.
bool Exists(const std::string &path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Syncing the folder makes a rename or unlink in it durable; a path without a folder uses the
// current one, and a folder that cannot be opened is skipped.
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
    // rename replaces an existing file in one step.
    if (replace) return ::rename(temp.c_str(), path.c_str()) == 0;
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
    // The link fallback is tried only when the kernel or file system does not support
    // RENAME_NOREPLACE; any other error, such as EEXIST, is returned as a failure.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // link fails when path already exists, which keeps the no-replace rule; after it the temporary
    // name is removed so only the final name remains.
    if (::link(temp.c_str(), path.c_str()) != 0) return false;
    ::unlink(temp.c_str());
    return true;
}

}  // namespace

DatabaseOutput::PartWriter::PartWriter(int fd, std::string title, uint32_t presence)
    : fd_(fd), title_(std::move(title)), presence_(presence) {
    // Room for one whole batch, so appends within a batch never reallocate.
    pending_.reserve(hashdb::kRecordSize * hashdb::kHeaderInterval);
}

DatabaseOutput::PartWriter::~PartWriter() {
    if (fd_ >= 0) ::close(fd_);
}

bool DatabaseOutput::PartWriter::Header() {
    // The header carries count_, the records already in the file, never the pending ones.
    return hashdb::WriteHeader(fd_, hashdb::MakeHeader(count_, title_, presence_, std::time(nullptr)));
}

bool DatabaseOutput::PartWriter::Flush() {
    if (pendingCount_ == 0) return true;
    // The header takes the first record slot, so a batch goes after the count_ records already
    // written: with count_ 2000 it starts at 2001 record sizes.
    const uint64_t at = hashdb::kRecordSize + static_cast<uint64_t>(hashdb::kRecordSize) * count_;
    std::size_t done = 0;
    while (done < pending_.size()) {
        const ssize_t n = ::pwrite(fd_, pending_.data() + done, pending_.size() - done, static_cast<off_t>(at + done));
        // Interrupted writes are retried; a write of zero bytes counts as a failure so the loop
        // cannot spin.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    // The count grows only after the whole batch is written, so the header never claims records
    // that are not there.
    count_ += pendingCount_;
    pending_.clear();
    pendingCount_ = 0;
    return Header();
}

bool DatabaseOutput::PartWriter::Append(const hashdb::HashDbEntry &entry, bool &outOfOrder) {
    // Only compared when something was appended before; an entry equal to the last one is out of
    // order too, so duplicates are rejected.
    outOfOrder = (count_ + pendingCount_ > 0) && hashdb::CompareEntries(last_, entry) >= 0;
    if (outOfOrder || count_ + pendingCount_ >= hashdb::kMaxEntries) return false;
    const hashdb::RecordBytes bytes = hashdb::EncodeEntry(entry);
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    last_ = entry;
    // Reaching kHeaderInterval pending records triggers a flush, whose result then becomes the
    // result of Append.
    return ++pendingCount_ < hashdb::kHeaderInterval || Flush();
}

bool DatabaseOutput::PartWriter::Finish() {
    // close runs even when an earlier step failed; setting fd_ to -1 keeps the destructor from
    // closing it again.
    const bool ok = Flush() && Header() && ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return ok && closed;
}

std::string PartPath(const std::string &output, uint32_t part) {
    // Parts 0 and 1 both give the output itself. For db.zvh, part 3 gives db-3.zvh; a name without
    // a dot, or with only a leading dot such as .db, gets the suffix at the end: .db-3.
    if (part <= 1) return output;
    const std::string folder = FolderOf(output);
    const std::string name = FileNameOf(output);
    const std::size_t dot = name.rfind('.');
    const std::string suffix = "-" + std::to_string(part);
    if (dot == std::string::npos || dot == 0) return folder + name + suffix;
    return folder + name.substr(0, dot) + suffix + name.substr(dot);
}

std::vector<std::string> ExistingParts(const std::string &output) {
    std::vector<std::string> parts;
    if (Exists(output)) parts.push_back(output);
    // The search stops at the first missing number, so parts after a gap are not listed.
    for (uint32_t part = 2;; ++part) {
        const std::string path = PartPath(output, part);
        if (!Exists(path)) break;
        parts.push_back(path);
    }
    return parts;
}

bool OutputExists(const std::string &output) { return !ExistingParts(output).empty(); }

DatabaseOutput::DatabaseOutput(std::string output, std::string title, uint32_t presence, bool replace,
                               uint32_t entriesPerPart)
    : output_(std::move(output)), title_(std::move(title)), presence_(presence), replace_(replace),
      perPart_(entriesPerPart == 0 ? 1 : entriesPerPart) {}

DatabaseOutput::~DatabaseOutput() {
    // The writer is destroyed first, closing its descriptor; temporaries already installed were
    // cleared by Commit and are skipped.
    writer_.reset();
    for (const auto &temp : temps_) {
        if (temp.empty()) continue;
        ::unlink(temp.c_str());
        Forget(temp);
    }
}

bool DatabaseOutput::StartPart(std::string &error) {
    // The new part's number is the count of temporaries so far plus one.
    const std::string final = PartPath(output_, static_cast<uint32_t>(temps_.size() + 1));
    // Hidden, and not ending in ".zvh": the engine never takes it for a
    // database while it is being written.
    std::string pattern = FolderOf(final) + "." + FileNameOf(final) + ".XXXXXX";
    // mkostemp fills in the XXXXXX of pattern in place, so pattern then holds the real temporary
    // path.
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
    // Recorded before the header is written, so a part that fails here is still removed by the
    // destructor or a signal.
    temps_.push_back(pattern);
    Remember(pattern);
    // The previous writer, already finished by Append, is destroyed before the new one is built in
    // its place.
    writer_.reset();
    writer_.emplace(fd, title_, presence_);
    if (!writer_->Header()) {
        error = "ERROR: Unable to open or create " + final + " for reading & writing!\a (" + std::strerror(errno) +
                ")\n";
        return false;
    }
    inPart_ = 0;
    return true;
}

bool DatabaseOutput::Open(std::string &error) { return StartPart(error); }

bool DatabaseOutput::Append(const hashdb::HashDbEntry &entry, std::string &error) {
    // A new part begins only when an entry arrives for a full one, so no empty trailing part is
    // made.
    if (inPart_ >= perPart_) {
        if (!writer_->Finish()) {
            // temps_.size() is still the number of the part just finished.
            error = "ERROR Unable to write to " + PartPath(output_, static_cast<uint32_t>(temps_.size())) + "!\n";
            return false;
        }
        if (!StartPart(error)) return false;
    }
    bool outOfOrder = false;
    if (writer_->Append(entry, outOfOrder)) {
        ++inPart_;
        return true;
    }
    if (outOfOrder) error = "ERROR: Entry not in sorted order!\n";
    else
        error = "ERROR Unable to write to " + PartPath(output_, static_cast<uint32_t>(temps_.size())) + "! (" +
                std::strerror(errno) + ")\n";
    return false;
}

bool DatabaseOutput::Commit(std::vector<std::string> &installed, std::vector<std::string> &removed,
                            std::string &error) {
    if (writer_ && !writer_->Finish()) {
        error = "ERROR Unable to write to " + PartPath(output_, static_cast<uint32_t>(temps_.size())) + "!\n";
        return false;
    }
    writer_.reset();
    // Parts are installed in order; on a failure the earlier ones keep their names and the later
    // temporaries are left to the destructor.
    for (std::size_t i = 0; i < temps_.size(); ++i) {
        const std::string final = PartPath(output_, static_cast<uint32_t>(i + 1));
        if (!Install(temps_[i], final, replace_)) {
            error = "ERROR: Unable to give the database its name " + final + " (" + std::strerror(errno) + ")!\a\n";
            return false;
        }
        Forget(temps_[i]);
        // An empty name keeps the destructor from unlinking the installed file.
        temps_[i].clear();
        installed.push_back(final);
        SyncFolder(final);
    }
    if (replace_) {
        // Parts of the replaced set beyond the new ones; only hash databases
        // are removed, a file that merely has such a name is left alone.
        for (auto part = static_cast<uint32_t>(temps_.size() + 1);; ++part) {
            const std::string stale = PartPath(output_, part);
            if (!Exists(stale)) break;
            const auto db = hashdb::HashDatabase::Open(stale);
            // A file that is not a binary hash database is left in place, but the search goes on
            // to the next number.
            if (!db || db->kind() != hashdb::HashDbKind::Binary) continue;
            if (::unlink(stale.c_str()) != 0) {
                error = "ERROR: Unable to remove " + stale + ", a part of the set replaced (" + std::strerror(errno) +
                        ")!\a\n";
                return false;
            }
            removed.push_back(stale);
        }
        if (!removed.empty()) SyncFolder(output_);
    }
    committed_ = true;
    return true;
}

void InstallCleanupOnSignals() {
    struct sigaction sa {};
    // With no flags set, the signal being handled is blocked while the handler runs; other signals
    // are not.
    sa.sa_handler = RemoveTemporariesAndDie;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

}  // namespace zv::zvhash
