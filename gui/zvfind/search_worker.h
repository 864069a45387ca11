// The search worker: one thread per search walks the folder tree, has the
// engine identify every entry, applies the criteria and hands each found row
// to the window as plain values through queued signals. It never touches a
// widget or the model; the window never waits for it except on close, after
// it has set the stop flag and called StopFile.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/api/zvengine.h"
#include "gui/zvfind/criteria.h"
#include "gui/zvfind/engine_link.h"

namespace zv::find {

inline constexpr int kListLimit = 30000;
inline constexpr int kMaxStreamRows = 10;

// What a click on a header sorts by, for the columns that do not sort by text.
struct RowSortKey {
    std::uint64_t size = 0;
    std::int64_t created = 0, modified = 0, accessed = 0;
    std::int32_t accuracy = 0;
    std::int32_t format = 0;
};

struct FoundRow {
    std::vector<std::string> cells;  // the column texts, in the order of the showing columns
    std::string path;                // the real path, bytes as the file system holds them
    std::int32_t format = 0;
    RowSortKey key;
    QString status;                  // the status line once the row is in the list
};

struct SearchJob {
    std::string folder;   // absolute; "" for a job of dropped paths only
    std::string pattern;  // DOS pattern; "" means every name
    bool subfolders = true;
    SearchCriteria criteria;
    std::vector<int> columns;        // showing columns, in order
    std::vector<std::string> drops;  // listed whatever the criteria, after the walk
};

class SearchWorker : public QObject {
    Q_OBJECT
public:
    SearchWorker(const EngineLink &engine, std::atomic<bool> &stop, std::atomic<int> &rows);
    ~SearchWorker() override;

    // Starts the thread; options gives the record's option fields.
    void Start(SearchJob job, const FileIdRecord &options);
    // Hands dropped paths to the running worker; false when none is running
    // or it no longer takes them (start a new one then).
    bool OfferDrops(const std::vector<std::string> &paths);
    // Waits for the thread to return (after finished, or after stopping it).
    void Join();
    bool Running() const { return thread_.joinable(); }
    // True once the thread has sent finished and is returning.
    bool Done() const { return done_.load(); }

signals:
    void rowFound(zv::find::FoundRow row);
    void statusChanged(QString text);
    void limitReached();
    void finished();

private:
    void Run();
    void Walk(const std::string &folder);
    void ListEntry(const std::string &path, bool filter);
    bool RowStep(const std::string &path, EntryFacts facts, bool filter);
    bool TakeDrops(std::vector<std::string> &out, bool last);
    bool Stopping() const { return stop_.load(); }
    int Rows() const { return rows_.load(); }

    const EngineLink &engine_;
    std::atomic<bool> &stop_;
    std::atomic<int> &rows_;
    std::unique_ptr<FileIdRecord> rec_;
    SearchJob job_;
    bool read_only_mode_ = false;
    int today_ = 0;
    std::thread thread_;
    std::mutex drops_mutex_;
    std::vector<std::string> pending_drops_;
    bool accepting_ = false;
    std::atomic<bool> done_{false};
};

// The user attributes of path, at most kMaxStreamRows, in the order the file
// system lists them (llistxattr: the path's own, never a link's target).
std::vector<std::string> UserAttributes(const std::string &path);

}  // namespace zv::find

Q_DECLARE_METATYPE(zv::find::FoundRow)
