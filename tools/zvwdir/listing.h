// The listing: the walk over the start folders (and with /S their
// subfolders), one identification per entry, and the entry lines in the
// chosen form (columns separated by spaces, commas and quotes, tabs or new
// lines; wide; bare; test mode), with the folder and column headings before
// and the totals after.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/api/zvengine.h"
#include "platform/direnum.h"
#include "tools/zvwdir/columns.h"
#include "tools/zvwdir/engine_binding.h"
#include "tools/zvwdir/options.h"
#include "tools/zvwdir/pager.h"

namespace zv::wdir {

// The request part of the lister's one record, from the options.
void PrepareRequest(FileIdRecord &rec, const ListerOptions &options);

class Lister {
public:
    Lister(const EngineBinding &engine, const ListerOptions &options, Pager &pager, std::FILE *errors);

    // Lists every start folder with its patterns.
    void Run(const std::vector<FileSpec> &specs);
    // The totals lines (not in bare, comma or tab mode); free space of folder.
    void PrintTotals(const std::string &folder);

    // True when something could not be listed (a folder that cannot be read,
    // a path the engine refused); the run then ends with code 1.
    bool had_errors() const { return had_errors_; }
    int files_shown() const { return files_; }
    int dirs_shown() const { return dirs_; }

private:
    void ListFolder(const std::string &folder, const std::vector<std::string> &patterns);
    void Examine(const std::string &folder, const plat::FileFacts &facts);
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
    std::string heading_folder_;  // the folder whose heading was printed last
    bool run_heading_done_ = false;
    int wide_cells_ = 0;  // cells on the open wide line
    int files_ = 0, dirs_ = 0;
    std::uint64_t bytes_ = 0;
    bool had_errors_ = false;
};

}  // namespace zv::wdir
