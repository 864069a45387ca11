#include "tools/zvwdir/listing.h"

#include <algorithm>
#include <cstring>
#include <sys/statvfs.h>

#include "platform/utf.h"
#include "platform/wildcard.h"
#include "tools/zvwdir/column_table.h"
#include "tools/zvwdir/evidence_read.h"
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

Lister::Lister(const EngineBinding &engine, const ListerOptions &options, Pager &pager, std::FILE *errors)
    : engine_(engine),
      options_(options),
      pager_(pager),
      errors_(errors),
      renderer_(engine, options),
      rec_(std::make_unique<FileIdRecord>()) {
    PrepareRequest(*rec_, options_);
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
    for (const std::string &pattern : patterns)
        for (const plat::FileFacts &facts : *entries)
            if (plat::MatchDosPattern(pattern, facts.name)) Examine(folder, facts);
    if (!options_.subdirectories) return;
    // Keep only the names of the subfolders while walking them, so that memory
    // does not grow with the size of the tree.
    std::vector<std::string> subfolders;
    for (const plat::FileFacts &facts : *entries)
        if (facts.EnterAsFolder()) subfolders.push_back(facts.name);
    entries.reset();
    for (const std::string &name : subfolders) ListFolder(JoinPath(folder, name), patterns);
}

void Lister::Examine(const std::string &folder, const plat::FileFacts &facts) {
    const std::string path = JoinPath(folder, facts.name);
    FileIdRecord &rec = *rec_;
    plat::CopyCut(rec.szFile, path);
    const std::u16string wide = plat::PathToUtf16(path);
    const bool read_only = (options_.access_word & ZV_ACCESS_READ_ONLY) != 0;

    std::optional<std::vector<std::uint8_t>> image;
    if (options_.whole_file_buffer && facts.is_regular && facts.size > 0)
        image = ReadWholeFile(path, kImageLimit, read_only);
    if (image && !image->empty()) rec.dwFileSize = static_cast<std::uint32_t>(image->size());
    else image.reset();

    const std::int32_t result = engine_.identify(&rec, wide.c_str(), image ? image->data() : nullptr);
    image.reset();
    if (result == ZV_NOT_FOUND) return;  // gone since the folder was read
    if (result == ZV_BAD_ARGUMENT) {
        Error("The engine refused the path " + plat::ToDisplayText(path) + " (result 22: too long?)");
        return;
    }

    // The record holds the low 32 bits of the size; the walk knows all of it.
    const bool same_size = facts.is_regular && (facts.size & 0xFFFFFFFFull) == rec.dwFileSize;
    Entry entry{rec, same_size ? facts.size : rec.dwFileSize, {}, false};
    if (options_.Width(col::kAsciiHeader) > 0 || options_.Width(col::kHexHeader) > 0) {
        if (facts.is_regular) {
            if (auto bytes = ReadFileStart(path, kHeaderBytes, read_only)) {
                entry.header = std::move(*bytes);
                entry.header_read = true;
            }
        }
        if (!entry.header_read) {
            const std::size_t n = std::min<std::size_t>(rec.dwHeaderBytes, sizeof rec.abHeader);
            entry.header.assign(rec.abHeader, rec.abHeader + n);
        }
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
