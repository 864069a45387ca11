// What the lister tells about a run besides the entries: the options-used
// block (console and report), and the text report of /R: banner, start
// time, options, the legal hash databases and, at the end, the "Summary of
// Investigated Source" with its counts of the items shown (Included) and
// of those the filters hid (Filtered).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "engine/api/zvengine.h"
#include "tools/zvwdir/hashdb_list.h"
#include "tools/zvwdir/options.h"

namespace zv::wdir {

// The engine's texts as the report and the options block need them.
struct EngineTexts {
    std::function<std::string(int table, int index)> string;
    std::function<const FormatDescription *(int format)> describe;  // nullptr: not described
};

// One line of the options-used block: the console form and the report form
// (they differ in one wording); indented lines get three blanks on the
// console and two in the report.
struct OptionLine {
    std::string console, report;
    bool indented = true;
    bool blank_line_after_on_console = false;
};

// Every line of the block after its heading, the file specification first.
std::vector<OptionLine> OptionsUsed(const ListerOptions &options, const FileSpec &spec, const EngineTexts &texts);

// The block as the console shows it, and as the report holds it.
std::vector<std::string> OptionsUsedConsole(const std::vector<OptionLine> &lines);
std::string OptionsUsedReport(const std::vector<OptionLine> &lines);

// The legal hash database list in the report's form (empty without any).
std::string HashDatabasesReport(const std::vector<HashDatabaseInfo> &databases);

inline constexpr std::int32_t kOldestStart = 2145945600;
inline constexpr std::int32_t kLatestFloor = 315637200;
inline constexpr int kFormatCounters = 5000;

// The counts of one bank (Included or Filtered). Counters wrap at 2^32.
struct SummaryBank {
    std::uint32_t files = 0, directories = 0, kilobytes = 0, wrong_extension = 0;
    std::uint32_t archive = 0, read_only = 0, hidden = 0, system = 0, streams = 0;
    std::array<std::int32_t, 3> oldest{kOldestStart, kOldestStart, kOldestStart};  // created, written, accessed
    std::array<std::int32_t, 3> latest{0, 0, 0};
    std::array<std::uint32_t, 4> accuracy{};
    std::uint32_t scan_seconds = 0, scan_milliseconds = 0;
    std::array<std::uint32_t, 16> platforms{}, storage{};
    std::array<std::uint32_t, 64> content{};
    std::vector<std::uint32_t> formats = std::vector<std::uint32_t>(kFormatCounters);

    // Whole seconds of scanning, a remainder of milliseconds rounded up.
    std::uint32_t ScanSeconds() const;
};

struct SummaryCounters {
    SummaryBank included, filtered;

    // Counts one identified item (a file, a folder or a stream) as found,
    // before any renaming. description is its format's (nullptr: unknown);
    // extension_valid the rule of column 25; size its whole size.
    void Count(const FileIdRecord &rec, const FormatDescription *description, bool extension_valid,
               std::uint64_t size, bool shown);
};

// "Summary of Investigated Source" as the report ends with it.
std::string SummaryText(const SummaryCounters &counters, std::time_t start, std::time_t end, const EngineTexts &texts);

// "Start Time: ..." with the time zone, then an empty line.
std::string ReportHead(std::time_t start);

// The report file of /R, written as the run goes; created anew (an existing
// file of that name is replaced, as asked).
class ReportFile {
public:
    explicit ReportFile(const std::string &name);
    ~ReportFile();
    ReportFile(const ReportFile &) = delete;
    ReportFile &operator=(const ReportFile &) = delete;

    bool ok() const { return file_ != nullptr; }
    const std::string &name() const { return name_; }
    const std::string &error() const { return error_; }
    void Write(std::string_view text);
    // Closes the file; false (with error()) when anything could not be written.
    bool Close();

private:
    std::string name_, error_;
    std::FILE *file_ = nullptr;
};

}  // namespace zv::wdir
