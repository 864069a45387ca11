#include "tools/zvwdir/listing.h"

#include <algorithm>
#include <cstring>
#include <sys/statvfs.h>

#include "platform/utf.h"
#include "platform/wildcard.h"
#include "tools/zvwdir/column_table.h"
#include "tools/zvwdir/evidence_read.h"
#include "tools/zvwdir/filters.h"
#include "tools/zvwdir/renaming.h"
#include "tools/zvwdir/streams.h"
#include "tools/zvwdir/text_forms.h"

namespace zv::wdir {
namespace {

constexpr std::size_t kHeaderBytes = 64;
constexpr int kWideCell = 16;
constexpr int kWideCellsPerLine = 5;  // 80 columns
// The engine takes an image of at most 4 GiB - 1 bytes (a 32-bit length).
constexpr std::uint64_t kImageLimit = 0xFFFFFFFFull;

std::string JoinPath(const std::string &folder, const std::string &name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Names in the order NTFS gives them: ignoring ASCII case, then byte order.
bool NameBefore(const std::string &a, const std::string &b) {
    const auto fold = [](unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; };
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int x = fold(static_cast<unsigned char>(a[i])), y = fold(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

// A pattern that names one stream of a file ("notes.txt:user.origin"): no
// wildcard and a colon after the first character.
bool NamesStream(const std::string &pattern) {
    return pattern.find_first_of("*?") == std::string::npos && pattern.find(':', 1) != std::string::npos;
}

bool IsStreamRecord(const FileIdRecord &rec) { return (rec.dwAttributes & ZV_ATTR_STREAM) != 0; }

std::string CommaValue(std::string value) {
    for (char &c : value)
        if (c == '"' || c == '\n' || c == '\r') c = '.';
    return "\"" + value + "\"";
}

}  // namespace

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
    rec.dwSummaryLength =
        o.rename != RenameMode::Off ? 255u : std::min<std::uint32_t>(o.Width(col::kSummary), 255u);
    rec.dwReplaceCRLF = o.separator == Separator::Tab ? 1 : 0;
}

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

void Lister::Note(const std::string &line) {
    pager_.Flush();
    std::fprintf(errors_, "%s\n", line.c_str());
    std::fflush(errors_);
}

bool Lister::Tabular() const {
    return options_.separator == Separator::CommaQuotes || options_.separator == Separator::Tab;
}

void Lister::Error(const std::string &message) {
    pager_.Flush();
    std::fprintf(errors_, "ERROR: %s\n", message.c_str());
    std::fflush(errors_);
    had_errors_ = true;
}

void Lister::Run(const std::vector<FileSpec> &specs) {
    for (const FileSpec &spec : specs) ListFolder(spec.folder, spec.patterns);
    CloseWideLine();
}

void Lister::ListFolder(const std::string &folder, const std::vector<std::string> &patterns) {
    int code = 0;
    auto entries = plat::ReadDirectory(folder, &code);
    if (!entries) {
        Error("Unable to read the folder " + plat::ToDisplayText(folder) + ": " + std::strerror(code));
        return;
    }
    std::sort(entries->begin(), entries->end(),
              [](const plat::FileFacts &a, const plat::FileFacts &b) { return NameBefore(a.name, b.name); });
    sort_refused_ = false;
    rename_plan_.Clear();
    for (const std::string &pattern : patterns) {
        bool matched = false;
        for (const plat::FileFacts &facts : *entries) {
            if (!plat::MatchDosPattern(pattern, facts.name)) continue;
            matched = true;
            ExamineEntry(folder, facts);
        }
        // "file:name" names a stream of file when no entry has that name.
        if (!matched && NamesStream(pattern) && SplitStreamPath(JoinPath(folder, pattern)))
            Examine(folder, JoinPath(folder, pattern), nullptr, true);
    }
    FlushSorted(folder);
    if (!options_.subdirectories) return;
    // Keep only the names of the subfolders while walking them, so that memory
    // does not grow with the size of the tree.
    std::vector<std::string> subfolders;
    for (const plat::FileFacts &facts : *entries)
        if (facts.EnterAsFolder()) subfolders.push_back(facts.name);
    entries.reset();
    for (const std::string &name : subfolders) ListFolder(JoinPath(folder, name), patterns);
}

void Lister::ExamineEntry(const std::string &folder, const plat::FileFacts &facts) {
    std::string path = JoinPath(folder, facts.name);
    // The streams are found before the entry may be renamed, and examined
    // under its name afterwards.
    const std::vector<std::string> streams =
        options_.attributes.stream == Tri::MustNot ? std::vector<std::string>{} : StreamNames(path);
    path = Examine(folder, path, &facts, false);
    for (const std::string &stream : streams) Examine(folder, path + ":" + stream, nullptr, true);
}

std::string Lister::Examine(const std::string &folder, const std::string &path, const plat::FileFacts *facts,
                            bool is_stream) {
    FileIdRecord &rec = *rec_;
    plat::CopyCut(rec.szFile, path);
    const std::u16string wide = plat::PathToUtf16(path);
    const bool read_only = (options_.access_word & ZV_ACCESS_READ_ONLY) != 0;
    const bool regular = facts != nullptr && facts->is_regular && !is_stream;

    std::optional<std::vector<std::uint8_t>> image;
    if (options_.whole_file_buffer && regular && facts->size > 0) image = ReadWholeFile(path, kImageLimit, read_only);
    if (image && !image->empty()) rec.dwFileSize = static_cast<std::uint32_t>(image->size());
    else image.reset();

    const std::int32_t result = engine_.identify(&rec, wide.c_str(), image ? image->data() : nullptr);
    image.reset();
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
    if (!shown) return path;
    std::string now = path;
    if (regular && (options_.fix_extensions || options_.rename != RenameMode::Off)) now = Rename(path, rec);
    if (sort_order_.Active() && !sort_refused_) Collect(rec, size, folder);
    else Present(rec, size, folder);
    return now;
}

bool Lister::Passes(const FileIdRecord &rec, std::uint64_t size, bool is_stream) {
    const FormatDescription *d = FiltersNeedDescription(options_) ? descriptions_.Get(rec.nFormat) : nullptr;
    if (!PassesRecordFilters(options_, rec, size, d)) return false;
    if (options_.find_text.empty()) return true;
    return FileHoldsText(std::string(plat::FixedText(rec.szFile)), is_stream, options_.find_text, options_.case_sensitive_text,
                         (options_.access_word & ZV_ACCESS_READ_ONLY) != 0);
}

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
    if (sorter_->Add(rec, size, error)) return;
    // The swap file is full: what it holds is printed sorted, the rest of
    // the folder as it is found.
    Error("Unable to write the sort swap file in " + plat::ToDisplayText(SwapFolder()) + " (" + error +
          "); the rest of " + plat::ToDisplayText(folder) + " is listed unsorted.");
    sort_refused_ = true;
    FlushSorted(folder);
    Present(rec, size, folder);
}

void Lister::FlushSorted(const std::string &folder) {
    if (!sorter_) return;
    sorter_->Emit([&](const FileIdRecord &rec, std::uint64_t size) { Present(rec, size, folder); },
                  [&](const std::string &error) { Error("Unable to read the sort swap file back: " + error); });
    sorter_.reset();
}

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

void Lister::Present(const FileIdRecord &rec, std::uint64_t size, const std::string &folder) {
    Entry entry{rec, size, {}, false};
    if (options_.Width(col::kAsciiHeader) > 0 || options_.Width(col::kHexHeader) > 0) {
        entry.header = HeaderBytes(rec);
        entry.header_read = true;
    }
    Show(entry, folder);
}

void Lister::Show(Entry &entry, const std::string &folder) {
    renderer_.NewEntry();
    if (heading_folder_ != folder || !run_heading_done_) PrintFolderHeading(folder);
    if (options_.wide) PrintWideCell(entry.rec);
    else PrintColumns(entry);
    if (entry.rec.dwAttributes & ZV_ATTR_DIRECTORY) ++dirs_;
    else ++files_;
    bytes_ += entry.size;
}

void Lister::PrintFolderHeading(const std::string &folder) {
    const bool first = !run_heading_done_;
    heading_folder_ = folder;
    run_heading_done_ = true;
    if (options_.bare) return;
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

void Lister::PrintWideCell(const FileIdRecord &rec) {
    const std::string_view short_name = plat::FixedText(rec.szShortName);
    const std::string_view name = plat::FixedText(rec.szName), ext = plat::FixedText(rec.szExt);
    std::string text = !short_name.empty() ? std::string(short_name)
                       : ext.empty()       ? std::string(name)
                                           : std::string(name) + "." + std::string(ext);
    text = plat::ToDisplayText(text);
    if (rec.dwAttributes & ZV_ATTR_DIRECTORY) text = "[" + text + "]";
    pager_.Write(FitCell(text, kWideCell));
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

void Lister::PrintTotals(const std::string &folder) {
    if (options_.bare || Tabular()) return;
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
