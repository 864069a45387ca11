// The listing: the walk over the start folders (and with /S their
// subfolders), one identification per entry, and the entry lines in the
// chosen form (columns separated by spaces, commas and quotes, tabs or new
// lines; wide; bare; test mode), with the folder and column headings before
// and the totals after.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/api/zvengine.h"
#include "platform/direnum.h"
#include "tools/zvwdir/columns.h"
#include "tools/zvwdir/engine_binding.h"
#include "tools/zvwdir/entry_facts.h"
#include "tools/zvwdir/format_cache.h"
#include "tools/zvwdir/options.h"
#include "tools/zvwdir/pager.h"
#include "tools/zvwdir/renaming.h"
#include "tools/zvwdir/report.h"
#include "tools/zvwdir/sorting.h"
#include "tools/zvwdir/workers.h"

namespace zv::wdir {

// The request part of the lister's one record, from the options.
void PrepareRequest(FileIdRecord &rec, const ListerOptions &options);

class Lister {
public:
    // counters, when given, receive the statistics of the report.
    Lister(const EngineBinding &engine, const ListerOptions &options, Pager &pager, std::FILE *errors,
           SummaryCounters *counters = nullptr);

    ~Lister();

    // Lists every start folder with its patterns.
    void Run(const std::vector<FileSpec> &specs);
    // The totals lines (not in bare, comma or tab mode); free space of folder.
    void PrintTotals(const std::string &folder);

    // True when something could not be listed (a folder that cannot be read,
    // a path the engine refused); the run then ends with code 1.
    bool had_errors() const { return had_errors_; }
    int files_shown() const { return files_; }
    int dirs_shown() const { return dirs_; }
    DescriptionCache &descriptions() { return descriptions_; }

private:
    // One identification into rec (with its candidates for /WHY): the file
    // at path, or image when given.
    std::int32_t IdentifyOne(const IdentifyRequest &request, FileIdRecord &rec, std::vector<Candidate> &candidates,
                             const std::span<const std::uint8_t> *image = nullptr) const;
    IdentifyRequest RequestFor(const std::string &path, const plat::FileFacts *facts, bool is_stream) const;
    // The worker processes of /WKn (none for one worker).
    void StartWorkers();
    // The entries of one pattern pass of a folder, in order: with workers,
    // identified ahead by them, each taken up where the walk reaches it.
    void ExamineAll(const std::string &folder, const std::vector<const plat::FileFacts *> &entries);
    // What follows an identification: filters, counts, renaming, showing or
    // storing, archive members. Returns the item's path afterwards.
    std::string Finish(const std::string &folder, const std::string &path, const plat::FileFacts *facts,
                       bool is_stream, std::int32_t result);
    // The record of a row that stands for something not identified: the
    // path and a summary that says why.
    void NoteRow(const std::string &path, const std::string &summary);
    void LostRow(const std::string &path, int status);
    // The members of the archive at path (/XA), as rows of folder.
    void ListMembers(const std::string &folder, const std::string &path);
    bool MachineForm() const { return options_.output_form != OutputForm::Columns; }
    void ShowMachine(const Entry &entry);
    void PrintExplanation(const std::vector<Candidate> &candidates);
    void ListFolder(const std::string &folder, const std::vector<std::string> &patterns);
    void ExamineEntry(const std::string &folder, const plat::FileFacts &facts);
    // Identifies one item (an entry or one of its streams), filters, counts,
    // renames and shows or stores it. Returns the item's path afterwards.
    std::string Examine(const std::string &folder, const std::string &path, const plat::FileFacts *facts,
                        bool is_stream);
    bool Passes(const FileIdRecord &rec, std::uint64_t size, bool is_stream);
    std::string Rename(const std::string &path, FileIdRecord &rec);
    void Collect(const FileIdRecord &rec, std::uint64_t size, const std::string &folder);
    void FlushSorted(const std::string &folder);
    // candidates: the entry's for /WHY (null: those of the entry just examined).
    void Present(const FileIdRecord &rec, std::uint64_t size, const std::string &folder,
                 const std::vector<Candidate> *candidates = nullptr);
    std::vector<std::uint8_t> HeaderBytes(const FileIdRecord &rec);
    void Note(const std::string &line);
    void Show(Entry &entry, const std::string &folder);
    void PrintFolderHeading(const std::string &folder);
    void PrintColumnHeading();
    void PrintColumns(Entry &entry);
    void PrintWideCell(const FileIdRecord &rec);
    void CloseWideLine();
    void Error(const std::string &message);
    bool Tabular() const;

    const EngineBinding &engine_;
    const ListerOptions &options_;
    Pager &pager_;
    std::FILE *errors_;
    ColumnRenderer renderer_;
    std::unique_ptr<FileIdRecord> rec_;
    DescriptionCache descriptions_;
    SummaryCounters *counters_;
    SortOrder sort_order_;
    SortColumns sort_columns_;
    std::optional<FolderSorter> sorter_;
    RenamePlan rename_plan_;  // what the unapplied renames of this folder would do
    bool sort_refused_ = false;    // the swap file of this folder failed: list as found
    bool swap_error_shown_ = false;
    std::string heading_folder_;  // the folder whose heading was printed last
    bool run_heading_done_ = false;
    int wide_cells_ = 0;  // cells on the open wide line
    int files_ = 0, dirs_ = 0;
    std::uint64_t bytes_ = 0;
    bool had_errors_ = false;
    std::vector<Candidate> candidates_;   // of the entry being examined
    // Candidates of the entries waiting in the sort swap file, by path.
    std::map<std::string, std::vector<Candidate>> sorted_candidates_;
    const std::vector<Candidate> *shown_candidates_ = nullptr;
    std::unique_ptr<WorkerPool> pool_;
    bool pool_tried_ = false;
};

}  // namespace zv::wdir
