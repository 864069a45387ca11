/*
 * Runs one search on its own thread and turns each found entry into a FoundRow sent by signal.
 * Start resets the shared FileIdRecord to the given option fields and launches Run. Run walks the
 * folder, then lists any dropped paths. Walk, ListEntry and RowStep lead from a directory listing
 * to a stat, to the engine's identify, to the criteria check and finally to the row's column
 * texts. A file's user extended attributes are listed after it as extra "path:name" rows. The stop
 * flag and the row counter are shared with the window and checked at every step, and the pending
 * drops are shared under drops_mutex_.
 */
#include "gui/zvfind/search_worker.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

#include "gui/columns/column_texts.h"
#include "platform/direnum.h"
#include "platform/utf.h"
#include "platform/wildcard.h"

namespace zv::find {
namespace {

// Avoids a doubled slash: "/" with "a" gives "/a", and "/home" with "a" gives "/home/a"; an empty
// folder gives "/a".
std::string JoinPath(const std::string &folder, const std::string &name) {
    return folder.size() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

QString SearchingText(const std::string &what, int rows) {
    const std::string shown = plat::ToDisplayText(what);
    return QStringLiteral("Searching %1 (%2)").arg(QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()))).arg(rows);
}

// rec_ is reused for every path, so the digests are cleared before each identify and one entry's
// values never show in the next entry's row.
void ClearDigests(FileIdRecord &rec) {
    std::memset(rec.abSHA512, 0, sizeof rec.abSHA512);
    std::memset(rec.abSHA384, 0, sizeof rec.abSHA384);
    std::memset(rec.abSHA256, 0, sizeof rec.abSHA256);
    std::memset(rec.abSHA1, 0, sizeof rec.abSHA1);
    std::memset(rec.abMD5, 0, sizeof rec.abMD5);
    std::memset(rec.abMD4, 0, sizeof rec.abMD4);
    std::memset(rec.abCRC32, 0, sizeof rec.abCRC32);
}

// lgetxattr reads the link itself, not its target; an error or an empty value both give "", and at
// most 65536 bytes are read.
std::string AttributeValue(const std::string &path, const std::string &name) {
    std::string value(65536, '\0');
    const ssize_t n = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
    if (n <= 0) return {};
    value.resize(static_cast<std::size_t>(n));
    return value;
}

}  // namespace

// The list is NUL-separated, e.g. "user.a\0security.x\0user.\0" keeps only "user.a", because bare
// "user." is dropped by the size test.
std::vector<std::string> UserAttributes(const std::string &path) {
    std::vector<std::string> names;
    std::string list(4096, '\0');
    ssize_t n;
    // On ERANGE the needed size is asked for and the read is tried again; a size above 1 MiB, or a
    // failing size query, gives no names.
    while ((n = ::llistxattr(path.c_str(), list.data(), list.size())) < 0 && errno == ERANGE) {
        const ssize_t need = ::llistxattr(path.c_str(), nullptr, 0);
        if (need <= 0 || need > (1 << 20)) return names;
        list.resize(static_cast<std::size_t>(need));
    }
    if (n <= 0) return names;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n) && names.size() < kMaxStreamRows;) {
        const std::size_t end = list.find('\0', i);
        const std::string name = list.substr(i, (end == std::string::npos ? static_cast<std::size_t>(n) : end) - i);
        if (name.rfind("user.", 0) == 0 && name.size() > 5) names.push_back(name);
        if (end == std::string::npos) break;
        i = end + 1;
    }
    return names;
}

SearchWorker::SearchWorker(const EngineLink &engine, std::atomic<bool> &stop, std::atomic<int> &rows)
    : engine_(engine), stop_(stop), rows_(rows), rec_(std::make_unique<FileIdRecord>()) {
    // Registering FoundRow lets rowFound carry it across threads through queued connections.
    qRegisterMetaType<zv::find::FoundRow>();
}

// Blocks until the thread returns, so the owner must set the stop flag first if it should not wait
// for a whole search.
SearchWorker::~SearchWorker() { Join(); }

void SearchWorker::Start(SearchJob job, const FileIdRecord &options) {
    // Joining first ensures only one thread ever uses rec_ and job_; the record is zeroed so that
    // only the listed option fields carry over.
    Join();
    std::memset(rec_.get(), 0, sizeof *rec_);
    rec_->dwStages = options.dwStages;
    rec_->dwScanDir = options.dwScanDir;
    rec_->dwHashCodes = options.dwHashCodes;
    rec_->dwMetadata = options.dwMetadata;
    rec_->dwAccess = options.dwAccess;
    rec_->dwSearchDepth = options.dwSearchDepth;
    rec_->dwSummaryLength = options.dwSummaryLength;
    rec_->dwReplaceCRLF = options.dwReplaceCRLF;
    read_only_mode_ = (options.dwAccess & ZV_ACCESS_READ_ONLY) != 0;
    job_ = std::move(job);
    today_ = TodayDayNumber();
    {
        // The start drops become the pending list under the lock, and accepting_ opens OfferDrops
        // for this run.
        std::lock_guard lock(drops_mutex_);
        pending_drops_ = std::move(job_.drops);
        job_.drops.clear();
        accepting_ = true;
    }
    done_.store(false);
    // done_ turns true only after Run has emitted finished.
    thread_ = std::thread([this] {
        Run();
        done_.store(true);
    });
}

bool SearchWorker::OfferDrops(const std::vector<std::string> &paths) {
    std::lock_guard lock(drops_mutex_);
    if (!accepting_) return false;
    pending_drops_.insert(pending_drops_.end(), paths.begin(), paths.end());
    return true;
}

bool SearchWorker::TakeDrops(std::vector<std::string> &out, bool last) {
    std::lock_guard lock(drops_mutex_);
    // The swap hands over everything queued so far in one step, so offers made meanwhile land in
    // the emptied pending list.
    out.swap(pending_drops_);
    pending_drops_.clear();
    // The last look closes the door: later drops start a worker of their own.
    if (last && out.empty()) accepting_ = false;
    return !out.empty();
}

void SearchWorker::Join() {
    if (thread_.joinable()) thread_.join();
}

void SearchWorker::Run() {
    // Dropped paths are listed with filter false, so they skip the pattern and the criteria.
    if (!job_.folder.empty() && !Stopping()) Walk(job_.folder);
    // Dropped paths are listed whatever the criteria, also those dropped
    // while the walk ran; a drop that comes after the last look starts a
    // worker of its own.
    std::vector<std::string> drops;
    while (TakeDrops(drops, true)) {
        for (const auto &path : drops) {
            if (Stopping()) break;
            ListEntry(path, false);
            std::this_thread::yield();
        }
        drops.clear();
    }
    // limitReached is sent only for a folder search; a drops-only job never reports it.
    if (Rows() >= kListLimit && !job_.folder.empty()) {
        stop_.store(true);
        emit limitReached();
    }
    emit finished();
}

void SearchWorker::Walk(const std::string &folder) {
    // Every file of a folder is listed before any subfolder is entered; hidden folders (leading
    // '.') are not entered, and the depth is bounded only by stopping.
    const std::string pattern = job_.pattern.empty() ? "*" : job_.pattern;
    emit statusChanged(SearchingText(JoinPath(folder, pattern), Rows()));
    auto entries = plat::ReadDirectory(folder);
    if (!entries) return;  // removed, or not readable: nothing to list
    for (const auto &entry : *entries) {
        if (Stopping() || Rows() >= kListLimit) break;
        // Drops that came during the walk get their rows as soon as possible.
        std::vector<std::string> drops;
        if (TakeDrops(drops, false))
            for (const auto &path : drops) ListEntry(path, false);
        // Drops were taken before this test, so they are listed even when the entry's name fails
        // the pattern.
        if (!plat::MatchDosPattern(pattern, entry.name)) continue;
        ListEntry(JoinPath(folder, entry.name), true);
        std::this_thread::yield();
    }
    // Setting stop at the limit ends the subfolder walk and every pending check too.
    if (Rows() >= kListLimit) stop_.store(true);
    if (!job_.subfolders) return;
    for (const auto &entry : *entries) {
        if (Stopping()) return;
        if (!entry.EnterAsFolder() || entry.name.empty() || entry.name[0] == '.') continue;
        Walk(JoinPath(folder, entry.name));
        std::this_thread::yield();
    }
}

void SearchWorker::ListEntry(const std::string &path, bool filter) {
    if (Stopping() || Rows() >= kListLimit) return;
    auto facts = plat::StatPath(path);
    // An entry that cannot be stat'ed is skipped silently.
    if (!facts) return;
    EntryFacts entry;
    entry.path = path;
    entry.modified = facts->modified;
    entry.size = facts->size;
    entry.regular = facts->is_regular;
    // Attribute rows follow only when the engine answered for the entry itself; each gets the
    // file's modified time and, for a text search under filter, the attribute's value.
    if (!RowStep(path, entry, filter)) return;
    for (const auto &name : UserAttributes(path)) {
        if (Stopping() || Rows() >= kListLimit) return;
        EntryFacts stream;
        stream.path = path + ":" + name;
        stream.modified = facts->modified;
        stream.is_stream = true;
        if (filter && !job_.criteria.text.empty()) stream.stream_value = AttributeValue(path, name);
        RowStep(stream.path, stream, filter);
    }
}

// Identifies one path and, when it passes, sends its row. Returns false when
// the engine gave no answer (the streams of such an entry are not listed).
bool SearchWorker::RowStep(const std::string &path, EntryFacts facts, bool filter) {
    // Valid UTF-8 goes to the engine both wide and copied narrow; other bytes go narrow only.
    if (Stopping()) return false;
    FileIdRecord &rec = *rec_;
    ClearDigests(rec);
    std::u16string wide;
    if (plat::IsValidUtf8(path)) {
        wide = plat::PathToUtf16(path);
        plat::CopyCut(rec.szFile, path);
    } else {
        // UTF-16 cannot carry these bytes: the engine takes the narrow path.
        if (path.size() >= sizeof rec.szFile) return false;
        std::memset(rec.szFile, 0, sizeof rec.szFile);
        std::memcpy(rec.szFile, path.data(), path.size());
    }
    const int32_t result = engine_.identify(&rec, wide.c_str());
    if (result != ZV_OK || Stopping()) return false;
    // A stream's size comes from the engine, since the stat size belongs to the whole file.
    if (facts.is_stream) facts.size = rec.dwFileSize;

    FormatDescription description{};
    const bool described = engine_.Describe(rec.nFormat, description);
    const FormatDescription *d = described ? &description : nullptr;
    if (filter) {
        const TextSearchContext context{read_only_mode_, &stop_};
        // Failing the criteria still returns true: the engine answered, so the entry's attribute
        // rows are still tried.
        if (!PassesCriteria(job_.criteria, rec, d, facts, today_, context)) return true;
        if (Stopping()) return true;
    }
    const columns::StringTable strings = [this](int table, int index) { return engine_.String(table, index); };
    const columns::ColumnInput input{rec, d, facts.size, strings};
    FoundRow row;
    row.cells.reserve(job_.columns.size());
    for (int column : job_.columns) row.cells.push_back(columns::ColumnText(column, input));
    row.path = path;
    row.format = rec.nFormat;
    row.key = {facts.size, rec.dwCreated, facts.modified, rec.dwAccessed, rec.nAccuracy, rec.nFormat};
    // fetch_add returns the old count, so the first row gets 1.
    const int rows = rows_.fetch_add(1) + 1;
    row.status = SearchingText(std::string(plat::FixedText(rec.szPath)), rows);
    emit rowFound(std::move(row));
    return true;
}

}  // namespace zv::find
