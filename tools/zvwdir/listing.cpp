/*
 * Lists folders in the manner of a directory command while having an identification engine name
 * each entry's format. ListFolder reads and orders a folder, matches each DOS pattern and hands
 * the matches to ExamineAll or ExamineEntry. These identify each file either in the lister itself
 * or through a worker pool, then pass the result to Finish. Finish filters, counts, may rename,
 * and either prints the row at once or stores it in a swap-file sorter that is emptied at the end
 * of the folder. One record (rec_) and one candidate list (candidates_) are reused for every
 * entry, so each identification overwrites what the previous one left. Run starts the workers
 * before the walk and stops them after it.
 */
#include "tools/zvwdir/listing.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <sys/statvfs.h>
#include <sys/wait.h>

#include "platform/utf.h"
#include "platform/wildcard.h"
#include "tools/zvwdir/archive_members.h"
#include "tools/zvwdir/column_table.h"
#include "tools/zvwdir/dfxml.h"
#include "tools/zvwdir/json_lines.h"
#include "tools/zvwdir/evidence_read.h"
#include "tools/zvwdir/filters.h"
#include "tools/zvwdir/renaming.h"
#include "tools/zvwdir/streams.h"
#include "tools/zvwdir/text_forms.h"

namespace zv::wdir {
namespace {

// The number of leading bytes read for the ASCII and hex header columns.
constexpr std::size_t kHeaderBytes = 64;
constexpr int kWideCell = 16;
// Five cells of 16 characters each fill an 80-column line.
constexpr int kWideCellsPerLine = 5;  // 80 columns
// The engine takes an image of at most 4 GiB - 1 bytes (a 32-bit length).
constexpr std::uint64_t kImageLimit = 0xFFFFFFFFull;

// The root needs special handling so that ("/", "a") gives "/a" instead of "//a". ("/x", "a")
// gives "/x/a".
std::string JoinPath(const std::string &folder, const std::string &name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Names in the order NTFS gives them: ignoring ASCII case, then byte order.
bool NameBefore(const std::string &a, const std::string &b) {
    // Only a to z are folded, so bytes above 0x7F compare by value.
    const auto fold = [](unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; };
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int x = fold(static_cast<unsigned char>(a[i])), y = fold(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y;
    }
    // When names match apart from case, the shorter comes first. At equal length, plain byte order
    // decides, so "AB" comes before "ab" because 'A' (0x41) is below 'a' (0x61).
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

// A pattern that names one stream of a file ("notes.txt:user.origin"): no
// wildcard and a colon after the first character.
bool NamesStream(const std::string &pattern) {
    // The colon search starts at index 1, so a leading colon does not count as a stream separator.
    return pattern.find_first_of("*?") == std::string::npos && pattern.find(':', 1) != std::string::npos;
}

bool IsStreamRecord(const FileIdRecord &rec) { return (rec.dwAttributes & ZV_ATTR_STREAM) != 0; }

// Whether bytes hold text (ASCII letters compared in either case unless
// case_sensitive): the text filter over an archive member in memory.
bool BytesHoldText(std::span<const std::uint8_t> bytes, std::string_view text, bool case_sensitive) {
    // An empty search text matches any bytes, including none.
    if (text.empty()) return true;
    const auto fold = [case_sensitive](unsigned char c) {
        return !case_sensitive && c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
    };
    // A case-folding std::search. Only ASCII letters are folded, just as in NameBefore.
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end(), [&](std::uint8_t a, char b) {
               return fold(a) == fold(static_cast<unsigned char>(b));
           }) != bytes.end();
}

// Quotes are not doubled. Instead, quotes and line breaks become '.', which keeps each value
// inside one quoted field on one line. For example, a"b gives "a.b".
std::string CommaValue(std::string value) {
    for (char &c : value)
        if (c == '"' || c == '\n' || c == '\r') c = '.';
    return "\"" + value + "\"";
}

}  // namespace

// Fills only the request part of the record from the options. NoteRow calls it again because it
// clears the result part.
void PrepareRequest(FileIdRecord &rec, const ListerOptions &o) {
    rec.dwStages = o.stages;
    rec.dwScanDir = o.folder_totals ? 1 : 0;
    rec.dwHashCodes = o.hash_codes;
    rec.dwMetadata = o.metadata;
    rec.dwAccess = o.access_word;
    // With /NR nothing at all goes to the registry: the engine's own version
    // record is switched off too.
    if (!o.write_version_record) rec.dwAccess |= ZV_ACCESS_NO_VERSION_RECORD;
    rec.dwSearchDepth = 1;
    // Renaming asks for the full 255-byte summary whatever the column width. Otherwise the summary
    // column's width is used, capped at 255, so a width of 40 asks for 40.
    rec.dwSummaryLength =
        o.rename != RenameMode::Off ? 255u : std::min<std::uint32_t>(o.Width(col::kSummary), 255u);
    rec.dwReplaceCRLF = o.separator == Separator::Tab ? 1 : 0;
}

// The three sort callbacks resolve strings, format descriptions and header bytes through this
// lister whenever the sorter needs a key. The request part of rec_ is prepared once here and
// carried by every identification that reuses the record.
Lister::Lister(const EngineBinding &engine, const ListerOptions &options, Pager &pager, std::FILE *errors,
               SummaryCounters *counters)
    : engine_(engine),
      options_(options),
      pager_(pager),
      errors_(errors),
      renderer_(engine, options),
      rec_(std::make_unique<FileIdRecord>()),
      descriptions_(engine),
      counters_(counters),
      sort_order_{options.sort_key, options.group_dirs},
      sort_columns_([&engine](int table, int index) { return engine.String(table, index); },
                    [this](int format) { return descriptions_.Get(format); },
                    [this](const FileIdRecord &rec) { return HeaderBytes(rec); }) {
    PrepareRequest(*rec_, options_);
}

// Flushing the pager first keeps notes on the error stream in order with the rows already written.
void Lister::Note(const std::string &line) {
    pager_.Flush();
    std::fprintf(errors_, "%s\n", line.c_str());
    std::fflush(errors_);
}

bool Lister::Tabular() const {
    return options_.separator == Separator::CommaQuotes || options_.separator == Separator::Tab;
}

// Like Note, but it also marks the run as having had errors.
void Lister::Error(const std::string &message) {
    pager_.Flush();
    std::fprintf(errors_, "ERROR: %s\n", message.c_str());
    std::fflush(errors_);
    had_errors_ = true;
}

Lister::~Lister() = default;

// The workers start before any folder is walked. The wide line is closed only after all specs, so
// cells from several specs can share a line. Resetting the pool ends the workers.
void Lister::Run(const std::vector<FileSpec> &specs) {
    StartWorkers();
    for (const FileSpec &spec : specs) ListFolder(spec.folder, spec.patterns);
    CloseWideLine();
    pool_.reset();
}

// Runs at most once. A worker count of 0 means one per processor, and a count of 1 or less leaves
// pool_ empty so every file is identified in this process. If starting fails, the error is
// reported and the walk carries on the same way.
void Lister::StartWorkers() {
    if (pool_tried_) return;
    pool_tried_ = true;
    const int count = options_.workers == 0 ? ProcessorCount() : options_.workers;
    if (count <= 1) return;
    std::string error;
    auto identify = [this](const IdentifyRequest &request, FileIdRecord &rec, std::vector<Candidate> &candidates) {
        return IdentifyOne(request, rec, candidates);
    };
    pool_ = WorkerPool::Start(count, *rec_, identify, error);
    if (!pool_) Error("Unable to start the worker processes (" + error + "); the files are identified one by one.");
}

// The whole file is read into memory only when the option asks for it and the entry is a non-empty
// regular file rather than a stream. Otherwise the engine reads the path itself.
IdentifyRequest Lister::RequestFor(const std::string &path, const plat::FileFacts *facts, bool is_stream) const {
    const bool regular = facts != nullptr && facts->is_regular && !is_stream;
    return {path, options_.whole_file_buffer && regular && facts->size > 0};
}

// Fills rec and candidates, which may be a worker's or the lister's own, and returns the engine's
// result. An archive member passes its bytes as image. An empty image still passes a non-null
// pointer, with dwFileSize set to 0.
std::int32_t Lister::IdentifyOne(const IdentifyRequest &request, FileIdRecord &rec, std::vector<Candidate> &candidates,
                                 const std::span<const std::uint8_t> *image) const {
    plat::CopyCut(rec.szFile, request.path);
    const std::u16string wide = plat::PathToUtf16(request.path);
    const bool read_only = (options_.access_word & ZV_ACCESS_READ_ONLY) != 0;
    std::optional<std::vector<std::uint8_t>> whole;
    if (request.read_whole_file) whole = ReadWholeFile(request.path, kImageLimit, read_only);
    const void *bytes = nullptr;
    static const std::uint8_t kNoBytes[1] = {0};
    if (image != nullptr) {
        rec.dwFileSize = static_cast<std::uint32_t>(image->size());
        bytes = image->empty() ? kNoBytes : image->data();
    } else if (whole && !whole->empty()) {
        rec.dwFileSize = static_cast<std::uint32_t>(whole->size());
        bytes = whole->data();
    }
    candidates.clear();
    if (options_.explain && engine_.explain != nullptr) {
        // At most 256 candidates are kept. count may report more than fit, so it is capped at
        // kMost before the log is read.
        constexpr std::uint32_t kMost = 256;
        std::vector<ZvCandidateVX> log(kMost);
        std::uint32_t count = 0;
        const std::int32_t result = engine_.explain(&rec, wide.c_str(), bytes, log.data(), kMost, &count);
        candidates = CandidatesFrom(log.data(), std::min(count, kMost));
        return result;
    }
    return engine_.identify(&rec, wide.c_str(), bytes);
}

// The folder is read and sorted once for all its patterns. An entry that matches two patterns is
// examined and listed once for each pattern.
void Lister::ListFolder(const std::string &folder, const std::vector<std::string> &patterns) {
    int code = 0;
    auto entries = plat::ReadDirectory(folder, &code);
    if (!entries) {
        Error("Unable to read the folder " + plat::ToDisplayText(folder) + ": " + std::strerror(code));
        return;
    }
    std::sort(entries->begin(), entries->end(),
              [](const plat::FileFacts &a, const plat::FileFacts &b) { return NameBefore(a.name, b.name); });
    // A refused sort and the rename plan both apply to one folder only, so they are reset here.
    sort_refused_ = false;
    rename_plan_.Clear();
    for (const std::string &pattern : patterns) {
        std::vector<const plat::FileFacts *> matched_entries;
        for (const plat::FileFacts &facts : *entries)
            if (plat::MatchDosPattern(pattern, facts.name)) matched_entries.push_back(&facts);
        const bool matched = !matched_entries.empty();
        ExamineAll(folder, matched_entries);
        // "file:name" names a stream of file when no entry has that name.
        if (!matched && NamesStream(pattern) && SplitStreamPath(JoinPath(folder, pattern)))
            Examine(folder, JoinPath(folder, pattern), nullptr, true);
    }
    // Sorted rows are printed after every pattern has run, so one sort covers the whole folder.
    FlushSorted(folder);
    if (!options_.subdirectories) return;
    // Keep only the names of the subfolders while walking them, so that memory
    // does not grow with the size of the tree.
    std::vector<std::string> subfolders;
    for (const plat::FileFacts &facts : *entries)
        if (facts.EnterAsFolder()) subfolders.push_back(facts.name);
    // The folder's facts are dropped before recursing, so each level keeps only the names of its
    // subfolders.
    entries.reset();
    for (const std::string &name : subfolders) ListFolder(JoinPath(folder, name), patterns);
}

// The stream names are read under the entry's current name. Examine may rename the entry, so the
// streams are then examined under the path it returns.
void Lister::ExamineEntry(const std::string &folder, const plat::FileFacts &facts) {
    std::string path = JoinPath(folder, facts.name);
    // The streams are found before the entry may be renamed, and examined
    // under its name afterwards.
    const std::vector<std::string> streams =
        options_.attributes.stream == Tri::MustNot ? std::vector<std::string>{} : StreamNames(path);
    path = Examine(folder, path, &facts, false);
    for (const std::string &stream : streams) Examine(folder, path + ":" + stream, nullptr, true);
}

// With no pool, or fewer than two entries, the entries are handled in sequence. Otherwise workers
// identify the requests ahead, and the callback receives the answers by index in walk order.
void Lister::ExamineAll(const std::string &folder, const std::vector<const plat::FileFacts *> &entries) {
    if (!pool_ || entries.size() < 2) {
        for (const plat::FileFacts *facts : entries) ExamineEntry(folder, *facts);
        return;
    }
    // The workers identify ahead; every answer is taken in the order of the
    // walk, exactly where the lister would have asked for it itself.
    std::vector<IdentifyRequest> requests;
    requests.reserve(entries.size());
    for (const plat::FileFacts *facts : entries) requests.push_back(RequestFor(JoinPath(folder, facts->name), facts, false));
    pool_->Run(requests, [&](std::size_t i, IdentifyAnswer &answer) {
        const plat::FileFacts &facts = *entries[i];
        std::string path = requests[i].path;
        const std::vector<std::string> streams =
            options_.attributes.stream == Tri::MustNot ? std::vector<std::string>{} : StreamNames(path);
        std::int32_t result = ZV_OK;
        // Unanswered requests are identified here. For a lost worker, LostRow writes a note row
        // and result stays ZV_OK, so Finish still filters and shows it.
        if (answer.unanswered) {
            result = IdentifyOne(requests[i], *rec_, candidates_);
        } else if (answer.worker_lost) {
            LostRow(path, answer.worker_status);
        } else {
            // The worker's record, with this lister's own request part.
            *rec_ = *answer.rec;
            candidates_ = std::move(answer.candidates);
            result = answer.result;
        }
        path = Finish(folder, path, &facts, false, result);
        for (const std::string &stream : streams) Examine(folder, path + ":" + stream, nullptr, true);
    });
}

// Builds a record for a row that has no engine answer. Every field from szName to the end of the
// record is zeroed. The name is split at its last dot unless the dot comes first or the extension
// would not fit szExt. For example, "a/b/c.tar.gz" gives szName "c.tar", szExt "gz" and szPath
// "a/b", while ".profile" stays a whole name.
void Lister::NoteRow(const std::string &path, const std::string &summary) {
    FileIdRecord &rec = *rec_;
    PrepareRequest(rec, options_);
    std::memset(rec.szName, 0, sizeof(FileIdRecord) - offsetof(FileIdRecord, szName));
    plat::CopyCut(rec.szFile, path);
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && name.size() - dot - 1 < sizeof rec.szExt) {
        plat::CopyCut(rec.szName, name.substr(0, dot));
        plat::CopyCut(rec.szExt, name.substr(dot + 1));
    } else {
        plat::CopyCut(rec.szName, name);
    }
    plat::CopyCut(rec.szPath, slash == std::string::npos ? std::string() : path.substr(0, slash));
    plat::CopyCut(rec.szSummary, summary);
    candidates_.clear();
}

// status comes from waiting on the worker. A worker killed by signal 9 gives "the worker process
// ended on signal 9".
void Lister::LostRow(const std::string &path, int status) {
    std::string how = "the worker process ended";
    if (WIFSIGNALED(status)) how += " on signal " + std::to_string(WTERMSIG(status));
    NoteRow(path, std::string(kNotIdentified) + how);
    Error("The file " + plat::ToDisplayText(path) + " was not identified: " + how + ".");
}

// The one-by-one path: identify with rec_ and candidates_, then finish.
std::string Lister::Examine(const std::string &folder, const std::string &path, const plat::FileFacts *facts,
                            bool is_stream) {
    const std::int32_t result = IdentifyOne(RequestFor(path, facts, is_stream), *rec_, candidates_);
    return Finish(folder, path, facts, is_stream, result);
}

// Returns the entry's path after any rename, so its streams and archive members are read under the
// new name. ZV_NOT_FOUND is skipped silently. Any result other than the two checked here goes on
// through the filters with whatever the record holds.
std::string Lister::Finish(const std::string &folder, const std::string &path, const plat::FileFacts *facts,
                           bool is_stream, std::int32_t result) {
    FileIdRecord &rec = *rec_;
    const bool regular = facts != nullptr && facts->is_regular && !is_stream;
    if (result == ZV_NOT_FOUND) return path;  // gone since the folder was read
    if (result == ZV_BAD_ARGUMENT) {
        Error("The engine refused the path " + plat::ToDisplayText(path) + " (result 22: too long?)");
        return path;
    }

    // The record holds the low 32 bits of the size; the walk knows all of it.
    const bool same_size = regular && (facts->size & 0xFFFFFFFFull) == rec.dwFileSize;
    const std::uint64_t size = same_size ? facts->size : rec.dwFileSize;
    // With /AN an entry shows only through its streams.
    const bool shown = (is_stream || options_.attributes.stream != Tri::Must) && Passes(rec, size, is_stream);
    if (counters_ != nullptr) {
        const FormatDescription *d = descriptions_.Get(rec.nFormat);
        counters_->Count(rec, d, ExtensionValidFor(d, plat::FixedText(rec.szExt)), size, shown);
    }
    std::string now = path;
    if (shown) {
        // Only shown regular files are renamed.
        if (regular && (options_.fix_extensions || options_.rename != RenameMode::Off)) now = Rename(path, rec);
        if (sort_order_.Active() && !sort_refused_) Collect(rec, size, folder);
        else Present(rec, size, folder);
    }
    // Members are listed whether or not the archive's own row was shown.
    if (regular && options_.archive_depth > 0) ListMembers(folder, now);
    return now;
}

// Each member reuses rec_. A member that was not expanded, or that the engine could not read,
// becomes a note row with size 0. The text filter searches the member's bytes in memory, because
// the member has no path on disk.
void Lister::ListMembers(const std::string &folder, const std::string &path) {
    MemberLimits limits;
    limits.depth = options_.archive_depth;
    const bool read_only = (options_.access_word & ZV_ACCESS_READ_ONLY) != 0;
    ListArchiveMembers(path, limits, read_only, [&](const MemberRow &row) {
        FileIdRecord &rec = *rec_;
        std::uint64_t size = row.data.size();
        std::int32_t result = ZV_OK;
        if (row.not_expanded.empty()) {
            result = IdentifyOne({row.path, false}, rec, candidates_, &row.data);
            // The engine knows no times of an image in memory; the archive
            // may.
            const auto seconds = [](std::int64_t t) { return static_cast<std::uint32_t>(t); };
            // The archive's times override the engine's only when positive, and they are cut to 32
            // bits.
            if (row.modified > 0) rec.dwModified = seconds(row.modified);
            if (row.accessed > 0) rec.dwAccessed = seconds(row.accessed);
            if (row.created > 0) rec.dwCreated = seconds(row.created);
        }
        if (!row.not_expanded.empty() || result != ZV_OK) {
            // A row of its own that says what was not read, and why.
            NoteRow(row.path, std::string(kNotExpanded) +
                                  (row.not_expanded.empty() ? "the engine could not read the member" : row.not_expanded));
            size = 0;
        }
        const FormatDescription *d = descriptions_.Get(rec.nFormat);
        bool shown = PassesRecordFilters(options_, rec, size, FiltersNeedDescription(options_) ? d : nullptr);
        if (shown && !options_.find_text.empty()) shown = BytesHoldText(row.data, options_.find_text, options_.case_sensitive_text);
        if (counters_ != nullptr) counters_->Count(rec, d, ExtensionValidFor(d, plat::FixedText(rec.szExt)), size, shown);
        if (!shown) return;
        if (sort_order_.Active() && !sort_refused_) Collect(rec, size, folder);
        else Present(rec, size, folder);
    });
}

// The format description is looked up only if a filter needs it. The text search runs last because
// it reads the file.
bool Lister::Passes(const FileIdRecord &rec, std::uint64_t size, bool is_stream) {
    const FormatDescription *d = FiltersNeedDescription(options_) ? descriptions_.Get(rec.nFormat) : nullptr;
    if (!PassesRecordFilters(options_, rec, size, d)) return false;
    if (options_.find_text.empty()) return true;
    return FileHoldsText(std::string(plat::FixedText(rec.szFile)), is_stream, options_.find_text, options_.case_sensitive_text,
                         (options_.access_word & ZV_ACCESS_READ_ONLY) != 0);
}

// Changes files only outside dry-run and read-only modes. Otherwise the planned rename is recorded
// in rename_plan_, which is cleared for each folder. Only a completed rename changes the returned
// path, and that path is taken from the record's szFile.
std::string Lister::Rename(const std::string &path, FileIdRecord &rec) {
    const bool read_only = (options_.access_word & ZV_ACCESS_READ_ONLY) != 0;
    const bool apply = !options_.dry_run && !read_only;
    const RenameOutcome outcome =
        RenameFromRecord(path, rec, descriptions_.Get(rec.nFormat), options_, apply, apply ? nullptr : &rename_plan_);
    const std::string shown_path = plat::ToDisplayText(path), to = plat::ToDisplayText(outcome.to);
    using Kind = RenameOutcome::Kind;
    switch (outcome.kind) {
    case Kind::Unchanged: break;
    case Kind::Renamed:
        Note("Renamed: " + shown_path + " -> " + to);
        return std::string(plat::FixedText(rec.szFile));
    case Kind::WouldRename:
        if (options_.dry_run) Note("Would rename: " + shown_path + " -> " + to);
        else Note("Not renamed: " + shown_path + ": read-only mode (/RO) changes nothing; it would become " + to);
        break;
    case Kind::NotRenamed: Note("Not renamed: " + shown_path + ": " + outcome.reason); break;
    case Kind::Failed:
        Error("Unable to rename " + shown_path + " to " + to + ": " + outcome.reason);
        break;
    }
    return path;
}

// The sorter and its swap file are created for the first row of each folder that is sorted. If the
// swap file cannot be created, the error is shown only once per run, and the rest of the folder is
// printed unsorted. The sorter keeps only the record and size, so explanations are kept by path
// until the folder is printed.
void Lister::Collect(const FileIdRecord &rec, std::uint64_t size, const std::string &folder) {
    if (!sorter_) {
        std::string error;
        auto swap = SwapFile::Create(SwapFolder(), error);
        if (!swap) {
            if (!swap_error_shown_) Error("Unable to create a sort swap file. (" + plat::ToDisplayText(error) + ")");
            swap_error_shown_ = had_errors_ = true;
            sort_refused_ = true;
            Present(rec, size, folder);
            return;
        }
        sorter_.emplace(sort_order_, sort_columns_, std::move(*swap));
    }
    std::string error;
    if (sorter_->Add(rec, size, error)) {
        if (options_.explain) sorted_candidates_[std::string(plat::FixedText(rec.szFile))] = candidates_;
        return;
    }
    // The swap file is full: what it holds is printed sorted, the rest of
    // the folder as it is found.
    Error("Unable to write the sort swap file in " + plat::ToDisplayText(SwapFolder()) + " (" + error +
          "); the rest of " + plat::ToDisplayText(folder) + " is listed unsorted.");
    // Rows already in the swap file are printed sorted before this row, and everything after it
    // comes unsorted.
    sort_refused_ = true;
    FlushSorted(folder);
    Present(rec, size, folder);
}

// Rows with no stored explanation get an empty list instead of whatever candidates_ last held.
// Resetting the sorter makes the next folder start with a new swap file.
void Lister::FlushSorted(const std::string &folder) {
    if (!sorter_) return;
    const std::vector<Candidate> none;
    sorter_->Emit(
        [&](const FileIdRecord &rec, std::uint64_t size) {
            const auto it = sorted_candidates_.find(std::string(plat::FixedText(rec.szFile)));
            Present(rec, size, folder, it != sorted_candidates_.end() ? &it->second : &none);
        },
        [&](const std::string &error) { Error("Unable to read the sort swap file back: " + error); });
    sorter_.reset();
    sorted_candidates_.clear();
}

// Prefers fresh bytes read from disk: the start of a stream's value, or the first 64 bytes of a
// file. Directories, and reads that fail, fall back on the record's header, limited both by
// dwHeaderBytes and by the size of the array.
std::vector<std::uint8_t> Lister::HeaderBytes(const FileIdRecord &rec) {
    const std::string path(plat::FixedText(rec.szFile));
    const bool read_only = (options_.access_word & ZV_ACCESS_READ_ONLY) != 0;
    if (IsStreamRecord(rec)) {
        if (auto value = ReadStreamValue(path)) {
            value->resize(std::min(value->size(), kHeaderBytes));
            return {value->begin(), value->end()};
        }
    } else if ((rec.dwAttributes & ZV_ATTR_DIRECTORY) == 0) {
        if (auto bytes = ReadFileStart(path, kHeaderBytes, read_only)) return std::move(*bytes);
    }
    const std::size_t n = std::min<std::size_t>(rec.dwHeaderBytes, sizeof rec.abHeader);
    return {rec.abHeader, rec.abHeader + n};
}

void Lister::Present(const FileIdRecord &rec, std::uint64_t size, const std::string &folder,
                     const std::vector<Candidate> *candidates) {
    // Rows printed straight away show candidates_. Sorted rows show the list stored for them.
    shown_candidates_ = candidates != nullptr ? candidates : &candidates_;
    Entry entry{rec, size, {}, false};
    // Header bytes are read only when a header column is visible.
    if (options_.Width(col::kAsciiHeader) > 0 || options_.Width(col::kHexHeader) > 0) {
        entry.header = HeaderBytes(rec);
        entry.header_read = true;
    }
    Show(entry, folder);
}

// A folder heading is printed on the first row and whenever the folder changes, so an empty folder
// prints no heading. Every row presented, archive members included, adds to the totals.
void Lister::Show(Entry &entry, const std::string &folder) {
    renderer_.NewEntry();
    if (heading_folder_ != folder || !run_heading_done_) PrintFolderHeading(folder);
    if (MachineForm()) ShowMachine(entry);
    else if (options_.wide) PrintWideCell(entry.rec);
    else PrintColumns(entry);
    if (options_.explain && !MachineForm() && shown_candidates_ != nullptr) PrintExplanation(*shown_candidates_);
    if (entry.rec.dwAttributes & ZV_ATTR_DIRECTORY) ++dirs_;
    else ++files_;
    bytes_ += entry.size;
}

void Lister::ShowMachine(const Entry &entry) {
    const bool explained = options_.explain && shown_candidates_ != nullptr;
    const EntryFacts facts = GatherFacts(entry.rec, entry.size, descriptions_.Get(entry.rec.nFormat), engine_, options_,
                                         explained ? shown_candidates_ : nullptr);
    if (options_.output_form == OutputForm::JsonLines) pager_.Line(JsonLine(facts));
    else pager_.Write(DfxmlFileObject(facts));
}

// The wide line is closed first so explanation lines start on a line of their own.
void Lister::PrintExplanation(const std::vector<Candidate> &candidates) {
    CloseWideLine();
    const auto name = [this](std::int32_t format) {
        const FormatDescription *d = descriptions_.Get(format);
        return d != nullptr ? std::string(plat::FixedText(d->szName)) : std::string();
    };
    if (candidates.empty()) pager_.Line("  why: no stage proposed a format");
    for (const Candidate &c : candidates) pager_.Line(ExplanationLine(c, name(c.proposed), name(c.result)));
}

// The heading folder is recorded even in bare and machine forms, so Show does not call here again
// for each row of the same folder.
void Lister::PrintFolderHeading(const std::string &folder) {
    const bool first = !run_heading_done_;
    heading_folder_ = folder;
    run_heading_done_ = true;
    if (options_.bare || MachineForm()) return;
    if (Tabular()) {
        // Comma and tab output is one table: its title line comes once.
        if (first && !options_.wide) PrintColumnHeading();
        return;
    }
    CloseWideLine();
    pager_.EndLine();
    pager_.Line(" Directory of " + plat::ToDisplayText(folder));
    pager_.EndLine();
    pager_.EndLine();
    if (!options_.wide && options_.separator != Separator::NewLine) PrintColumnHeading();
}

// Hidden columns (width 0 or less) are skipped. Each underline is as wide as its column, up to
// 191, so a width of 12 gives 12 dashes.
void Lister::PrintColumnHeading() {
    std::string titles, dashes;
    bool first = true;
    for (int c = 1; c <= kColumnCount; ++c) {
        const int width = options_.Width(c);
        if (width <= 0) continue;
        const std::string title = HeadingTitle(kColumnTable[static_cast<std::size_t>(c - 1)].title);
        if (!first) {
            titles += options_.separator == Separator::CommaQuotes ? "," : options_.separator == Separator::Tab ? "\t" : " ";
            dashes += ' ';
        }
        first = false;
        switch (options_.separator) {
        case Separator::CommaQuotes: titles += "\"" + title + "\""; break;
        case Separator::Tab: titles += title; break;
        default: titles += FitCell(title, width); break;
        }
        dashes.append(static_cast<std::size_t>(std::min(width, 191)), '-');
    }
    pager_.Line(titles);
    if (!Tabular()) pager_.Line(dashes);
}

// In newline mode each column is written as "Title: value" on a line of its own. In test mode the
// line ends at the description-index column and is printed only when the test mark is not "+".
void Lister::PrintColumns(Entry &entry) {
    const Separator mode = options_.separator;
    const bool test = options_.test_mode;
    std::string line;  // the entry line (space, comma, tab and test modes)
    bool first = true, printed = false;
    if (mode == Separator::NewLine && !test) pager_.EndLine();
    for (int c = 1; c <= kColumnCount; ++c) {
        const int width = options_.Width(c);
        if (width <= 0) continue;
        std::string value = renderer_.Value(c, entry);
        const bool padded = mode == Separator::Spaces || mode == Separator::NewLine || test;
        // The extension and ASCII header values keep their own length instead of being fitted to
        // the width.
        if (padded && c != col::kExtension && c != col::kAsciiHeader) value = FitCell(value, width);
        if (!first) {
            if (test) line += ' ';
            else if (mode == Separator::CommaQuotes) line += ',';
            else if (mode == Separator::Tab) line += '\t';
            else if (mode == Separator::NewLine) pager_.EndLine();
            else line += ' ';
        }
        first = false;
        if (test) {
            line += value;
            if (c == col::kDescriptionIndex) {
                if (renderer_.TestMark(entry.rec) != "+") pager_.Line(line);
                printed = true;
                break;
            }
        } else if (mode == Separator::CommaQuotes) {
            line += CommaValue(std::move(value));
        } else if (mode == Separator::NewLine) {
            pager_.Write(std::string(kColumnTable[static_cast<std::size_t>(c - 1)].title) + ": " + value);
        } else {
            line += value;
        }
    }
    if (test) {
        // Column 20 hidden: the whole line, unless the mark says all is well.
        if (!printed && renderer_.TestMark(entry.rec) != "+") pager_.Line(line);
        return;
    }
    if (mode == Separator::NewLine) pager_.EndLine();
    else pager_.Line(line);
}

// The short name is used when there is one, otherwise name.ext. A directory appears in brackets,
// for example "[src]". Each cell is fitted to 16 characters.
void Lister::PrintWideCell(const FileIdRecord &rec) {
    const std::string_view short_name = plat::FixedText(rec.szShortName);
    const std::string_view name = plat::FixedText(rec.szName), ext = plat::FixedText(rec.szExt);
    std::string text = !short_name.empty() ? std::string(short_name)
                       : ext.empty()       ? std::string(name)
                                           : std::string(name) + "." + std::string(ext);
    text = plat::ToDisplayText(text);
    if (rec.dwAttributes & ZV_ATTR_DIRECTORY) text = "[" + text + "]";
    pager_.Write(FitCell(text, kWideCell));
    // The fifth cell ends the line, and the count starts again.
    if (++wide_cells_ == kWideCellsPerLine) {
        pager_.EndLine();
        wide_cells_ = 0;
    }
}

void Lister::CloseWideLine() {
    if (wide_cells_ == 0) return;
    pager_.EndLine();
    wide_cells_ = 0;
}

// Prints nothing in bare, tabular or machine form. The free space is f_bavail × f_frsize, the
// space open to unprivileged users, and it is left out when statvfs fails on the folder.
void Lister::PrintTotals(const std::string &folder) {
    if (options_.bare || Tabular() || MachineForm()) return;
    CloseWideLine();
    pager_.EndLine();
    char line[128];
    std::snprintf(line, sizeof line, "   %4d file(s)  %15s bytes", files_, SizeText(bytes_, 15).c_str());
    pager_.Line(line);
    struct statvfs vfs {};
    if (::statvfs(folder.c_str(), &vfs) == 0) {
        const std::uint64_t free_bytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
        std::snprintf(line, sizeof line, "   %4d dir(s)   %15s bytes free", dirs_, SizeText(free_bytes, 15).c_str());
    } else {
        std::snprintf(line, sizeof line, "   %4d dir(s)", dirs_);
    }
    pager_.Line(line);
}

}  // namespace zv::wdir
