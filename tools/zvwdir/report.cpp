/*
 * Builds the texts the lister prints besides the entries: the options-used block in a console form
 * and a report form, the legal hash database list, the report's start line and the closing summary
 * table. OptionsUsed turns the parsed options into OptionLine entries once, and OptionsUsedConsole
 * and OptionsUsedReport only lay those entries out. SummaryCounters::Count is called once per
 * identified item and adds to the Included or Filtered bank, and SummaryText reads both banks at
 * the end. ReportFile owns the stream that all of these texts are written to.
 */
#include "tools/zvwdir/report.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/utf.h"
#include "tools/zvwdir/column_table.h"

namespace zv::wdir {
namespace {

// Formats into a fixed 512-byte buffer, so any output longer than 511 bytes is cut short by
// snprintf.
std::string Format(const char *format, auto... values) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

// Pads on the right with blanks up to width and never shortens a longer text, so a long label
// pushes the columns after it to the right.
std::string Padded(std::string_view text, std::size_t width) {
    std::string out(text);
    if (out.size() < width) out.resize(width, ' ');
    return out;
}

// A bound as local time, "%m/%d/%Y %I:%M:%S%p".
std::string BoundText(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    // When the time cannot be converted, or strftime returns 0 because the text does not fit, the
    // result is empty.
    if (::localtime_r(&t, &local) == nullptr) return {};
    char text[64];
    return std::strftime(text, sizeof text, "%m/%d/%Y %I:%M:%S%p", &local) ? text : "";
}

std::string ColumnTitle(int column) {
    // The column number is 1-based, so a value of 0 or below would index before the table.
    return HeadingTitle(kColumnTable[static_cast<std::size_t>(column - 1)].title);
}

// The console and report forms are the same text, and the line keeps the default indentation.
void Add(std::vector<OptionLine> &lines, std::string text) { lines.push_back({text, text}); }

void AddDates(std::vector<OptionLine> &lines, const char *what, std::int64_t after, std::int64_t before) {
    // A line is added when at least one bound of the pair is set, and it always shows both bounds.
    if (after == kAfterUnset && before == kBeforeUnset) return;
    Add(lines, std::string("Show files ") + what + " between " + BoundText(after) + " and " + BoundText(before) + ".");
}

// Only Must and MustNot add a line; any other value adds nothing.
void AddTri(std::vector<OptionLine> &lines, Tri value, const char *must, const char *must_not) {
    if (value == Tri::Must) Add(lines, must);
    if (value == Tri::MustNot) Add(lines, must_not);
}

std::string FormatName(const EngineTexts &texts, int format) {
    // Returns empty when the engine gives no describe function or has no description for the
    // format.
    const FormatDescription *d = texts.describe ? texts.describe(format) : nullptr;
    return d ? plat::ToDisplayText(plat::FixedText(d->szName)) : std::string();
}

std::string EngineString(const EngineTexts &texts, int table, int index) {
    return texts.string ? plat::ToDisplayText(texts.string(table, index)) : std::string();
}

// Example: Row("Files", 3, 2) pads "Files" to 72 columns, then adds three right-aligned 10-wide
// cells 3, 2 and 5. The total is a uint32 sum, so it wraps at 2^32.
std::string Row(std::string_view label, std::uint32_t included, std::uint32_t filtered) {
    return Padded(label, 72) + Format("%10u %10u %10u\n", included, filtered, included + filtered);
}

// Example: 3725 seconds gives "   1:02:05". The result is 10 characters wide while hours stay
// below 10000, so it lines up with the 10-wide count cells.
std::string Duration(std::uint32_t s) { return Format("%4u:%02u:%02u", s / 3600, (s / 60) % 60, s % 60); }

// Always 11 characters: one blank and a right-aligned 10-wide date. The date is blank when
// unusable or when conversion fails.
std::string DateCell(std::int32_t seconds, bool usable) {
    std::string text;
    if (usable) {
        const std::time_t t = seconds;
        std::tm local{};
        char buffer[32];
        if (::localtime_r(&t, &local) != nullptr && std::strftime(buffer, sizeof buffer, "%m/%d/%Y", &local))
            text = buffer;
    }
    return Format(" %10s", text.c_str());
}

// A zero mask is counted in slot 0, and bit b is counted in slot b+1. Example: mask 0x5 adds to
// slots 1 and 3. Bits whose slot would reach limit are dropped, so with 16 slots bits 15 to 31
// count nowhere.
void AddMask(std::uint32_t mask, std::size_t limit, auto &counters) {
    if (mask == 0) {
        ++counters[0];
        return;
    }
    for (std::size_t bit = 0; bit < 32; ++bit)
        if ((mask >> bit & 1u) && bit + 1 < limit) ++counters[bit + 1];
}

}  // namespace

std::vector<OptionLine> OptionsUsed(const ListerOptions &o, const FileSpec &spec, const EngineTexts &texts) {
    std::vector<OptionLine> lines;
    // spec.patterns must not be empty. A root folder "/" is turned into "" so the result reads
    // "/pattern" and not "//pattern".
    std::string spec_text = (spec.folder == "/" ? "" : spec.folder) + "/" + spec.patterns.front();
    for (std::size_t i = 1; i < spec.patterns.size(); ++i) spec_text += ";" + spec.patterns[i];
    spec_text = plat::ToDisplayText(spec_text);
    lines.push_back({"File Specification: " + spec_text, "File Specification: " + spec_text});

    if (o.test_mode) Add(lines, "Tests each file for accuracy.");
    if (o.pause == PauseMode::On) Add(lines, "Pauses after each screenful of information.");
    if (o.wide) Add(lines, "Uses wide list format.");
    if (o.sort_key > 0) Add(lines, "Sort by " + ColumnTitle(o.sort_key) + " column in ascending order.");
    // This line carries its own two leading blanks and indented false, so the console and the
    // report both show exactly those two blanks.
    if (o.sort_key < 0) {
        const std::string text = "  Sort by " + ColumnTitle(-o.sort_key) + " column in descending order.";
        lines.push_back({text, text, false});
    }
    if (o.folder_totals) Add(lines, "Recursively scans directories for directory, file and size totals.");
    // Only one of the three rename descriptions is added, and the combined one wins when both /EF
    // and a rename mode are on.
    if (o.fix_extensions && o.rename != RenameMode::Off)
        Add(lines, "Rename each file with metadata and type & fix wrong file extensions.");
    else if (o.fix_extensions)
        Add(lines, "Change each file's extension to a known good file extension, if it is wrong.");
    else if (o.rename != RenameMode::Off)
        Add(lines, "Rename each file with metadata obtained from inside the file, and the file type.");
    // The dry-run line only appears when something would be renamed.
    if (o.dry_run && (o.fix_extensions || o.rename != RenameMode::Off))
        Add(lines, "Dry run: shows what would be renamed, renames nothing.");
    // The table's order sets the order of the digest lines. CRC and checksum come after them.
    constexpr std::pair<std::uint32_t, const char *> kDigests[] = {
        {0x02, "SHA-1"}, {0x20, "SHA-256"}, {0x40, "SHA-384"}, {0x80, "SHA-512"}, {0x04, "MD5"}, {0x08, "MD4"}};
    for (const auto &[bit, name] : kDigests)
        if (o.hash_codes & bit) Add(lines, std::string("Calculates the ") + name + " hash value for each file.");
    if (o.hash_codes & 0x10) Add(lines, "Calculates the 32 bit Cyclic Redundance Code value for each file.");
    if (o.hash_codes & 0x01) Add(lines, "Calculates the 32 bit Checksum value for each file.");
    if (o.access_word & 0x01) Add(lines, "Adds unrecognized files to the AutoLearn database.");
    if (o.separator == Separator::NewLine) Add(lines, "Separate fields + values with New Lines rather than spaces.");
    if (o.four_digit_years) Add(lines, "Display years with 4 digits.");
    // A metadata value of 0 means no metadata is read at all, whatever the other options are.
    if (o.metadata == 0) Add(lines, "Accelerated processing (ignoring metadata).");
    if (o.metadata & 0x08) Add(lines, "Reading NTFS Alternate Data Stream (ADS) Names as text metadata.");
    if (o.metadata & 0x10) Add(lines, "Reading NTFS Owner Name as text metadata.");
    const AttributeFilters &a = o.attributes;
    AddTri(lines, a.archive, "Only show files with the Archive attribute.", "Only show files without the Archive attribute.");
    AddTri(lines, a.directory, "Only show Directories.", "Only show files (no directories).");
    AddTri(lines, a.hidden, "Only show files with the Hidden attribute.", "Only show files without the Hidden attribute.");
    AddTri(lines, a.read_only, "Only show files with the Read-Only (Locked) attribute.",
           "Only show files without the Read-Only (Locked) attribute.");
    AddTri(lines, a.system, "Only show files with the System attribute.", "Only show files without the System attribute.");
    AddTri(lines, a.stream, "Only show NTFS Alternate Data Stream files.", "Don't show NTFS Alternate Data Stream files.");
    if (o.subdirectories) Add(lines, "Displays files in specified directory and all subdirectories.");
    const DetailFilters &f = o.details;
    if (f.accuracy >= 0) {
        constexpr const char *kLevels[] = {"Unidentified", "LOW", "MEDIUM", "HIGH"};
        // An accuracy above 3 leaves the level name empty.
        const char *level = f.accuracy <= 3 ? kLevels[f.accuracy] : "";
        const char *mode = o.accuracy_compare == AccuracyCompare::AndLower    ? " and lower."
                           : o.accuracy_compare == AccuracyCompare::AndHigher ? " and higher."
                                                                              : ".";
        Add(lines, std::string("Only show files identified with the accuracy level of ") + level + mode);
    }
    // Tables 1, 2 and 3 are the engine's content, storage and platform names, the same tables
    // SummaryText uses for its sections.
    if (f.content >= 0) Add(lines, "Only show files with " + EngineString(texts, 1, f.content) + " content.");
    if (f.format >= 0) Add(lines, "Only show files stored in the " + FormatName(texts, f.format) + " format.");
    if (f.parent >= 0) Add(lines, "Only show files stored in the " + FormatName(texts, f.parent) + " parent/base format.");
    if (f.platform >= 0) Add(lines, "Only show files from the " + EngineString(texts, 3, f.platform) + " platform.");
    if (f.storage >= 0) Add(lines, "Only show files that use " + EngineString(texts, 2, f.storage) + " storage.");
    if (o.invalid_extensions_only) Add(lines, "Only show files with invalid extensions.");
    AddDates(lines, "created", o.dates.created_after, o.dates.created_before);
    AddDates(lines, "modified", o.dates.modified_after, o.dates.modified_before);
    AddDates(lines, "accessed", o.dates.accessed_after, o.dates.accessed_before);
    if (o.size_greater) Add(lines, "Only show files with a size greater than " + std::to_string(o.size_greater) + " bytes.");
    if (o.size_less) Add(lines, "Only show files with a size less than " + std::to_string(o.size_less) + " bytes.");
    if (!o.find_text.empty()) Add(lines, "Only show files containing the text \"" + plat::ToDisplayText(o.find_text) + "\".");
    if (o.case_sensitive_text) Add(lines, "Force the /CT command to be case sensitive.");
    const std::uint32_t st = o.stages;
    // Stage bits 0x002, 0x004, 0x008, 0x020, 0x400 and 0x010 are printed when clear, as "Don't
    // use". Bits 0x080, 0x040, 0x100 and 0x200 are printed when set.
    if (st & 0x080) Add(lines, "Use the Legal Hash Database(s) before all other testing stages.");
    if (!(st & 0x002)) Add(lines, "Don't use the File Header Pattern Matching Stage.");
    // This is the one option line whose console and report wording differ.
    if (!(st & 0x004))
        lines.push_back({"Don't use the Interfile Pattern Matching Stage.", "Don't use the Inter-File Pattern Matching Stage."});
    if (!(st & 0x008)) Add(lines, "Don't use the Byte Value Distribution Pattern Matching Stage.");
    if (!(st & 0x020)) Add(lines, "Don't use the File Interpreter Stage.");
    if (st & 0x040) Add(lines, "Use the Hash Database(s) Code Matching Stage.");
    if (!(st & 0x400)) Add(lines, "Don't use Fuzzy Patterns to identify unknown files.");
    if (!(st & 0x010)) Add(lines, "Don't use File Extensions to identify unknown files.");
    if (st & 0x100) Add(lines, "Use the Legal Hash Database(s) after all other testing stages (secondary).");
    if (st & 0x200) Add(lines, "Use the Floating Header stage after all other testing stages (secondary).");
    if (o.whole_file_buffer) Add(lines, "Uses byte array to load entire file into memory for processing.");
    if (o.report) Add(lines, "Create Text Summary Report file: " + plat::ToDisplayText(o.report_file));
    // Only this last line asks for a blank line after it on the console.
    if (o.access_word & 0x80) {
        Add(lines, "Open files in Read Only Mode & leave metadata preservation to a write blocker.");
        lines.back().blank_line_after_on_console = true;
    }
    return lines;
}

std::vector<std::string> OptionsUsedConsole(const std::vector<OptionLine> &lines) {
    // The heading and an empty line come first, and indented lines get three blanks.
    std::vector<std::string> out = {" Option(s) used:", ""};
    for (const OptionLine &line : lines) {
        out.push_back((line.indented ? "   " : "") + line.console);
        if (line.blank_line_after_on_console) out.emplace_back();
    }
    return out;
}

std::string OptionsUsedReport(const std::vector<OptionLine> &lines) {
    std::string out = "Option(s) used:\n\n";
    // In the report, indented lines get two blanks instead of the console's three.
    for (const OptionLine &line : lines) out += (line.indented ? "  " : "") + line.report + "\n";
    return out;
}

std::string HashDatabasesReport(const std::vector<HashDatabaseInfo> &databases) {
    // Without any databases, the report gets no section at all, not even a heading.
    if (databases.empty()) return {};
    std::string out = "\nLegal Hash Code Databases:                                            Entries:\n"
                      "--------------------------------------------------------------------- ---------\n";
    for (const auto &db : databases) out += HashDatabaseLine(db) + "\n";
    return out + "\n";
}

std::uint32_t SummaryBank::ScanSeconds() const {
    // Example: 5 seconds and 1500 milliseconds give 5 + 1 + 1 = 7, because the leftover 500 ms
    // rounds up to a whole second.
    return scan_seconds + scan_milliseconds / 1000 + (scan_milliseconds % 1000 != 0 ? 1 : 0);
}

void SummaryCounters::Count(const FileIdRecord &rec, const FormatDescription *d, bool extension_valid,
                            std::uint64_t size, bool shown) {
    // The shown flag picks the bank: Included for shown items, Filtered for hidden ones.
    SummaryBank &bank = shown ? included : filtered;
    if (rec.nFormat == ZV_FORMAT_DIRECTORY) {
        ++bank.directories;
    } else {
        ++bank.files;
        // Only files add to the size, in whole kilobytes rounded down. Example: 2047 bytes adds 1.
        // The value is then narrowed to 32 bits.
        bank.kilobytes += static_cast<std::uint32_t>(size / 1024);
    }
    if (!extension_valid) ++bank.wrong_extension;
    const std::uint32_t attrs = rec.dwAttributes;
    if (attrs & ZV_ATTR_ARCHIVE) ++bank.archive;
    if (attrs & ZV_ATTR_READONLY) ++bank.read_only;
    if (attrs & ZV_ATTR_HIDDEN) ++bank.hidden;
    if (attrs & ZV_ATTR_SYSTEM) ++bank.system;
    if (attrs & ZV_ATTR_STREAM) ++bank.streams;
    const std::uint32_t times[3] = {rec.dwCreated, rec.dwModified, rec.dwAccessed};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto t = static_cast<std::int32_t>(times[i]);
        // Times outside [kLatestFloor, kOldestStart) are ignored, so an oldest value still equal
        // to kOldestStart later means nothing was counted.
        if (t < kLatestFloor || t >= kOldestStart) continue;
        bank.oldest[i] = std::min(bank.oldest[i], t);
        bank.latest[i] = std::max(bank.latest[i], t);
    }
    // Accuracy values outside 0 to 3 are not counted anywhere.
    if (rec.nAccuracy >= 0 && rec.nAccuracy <= 3) ++bank.accuracy[static_cast<std::size_t>(rec.nAccuracy)];
    bank.scan_milliseconds += rec.dwElapsed;
    // Once more than 1,000,000 ms build up, whole seconds move into scan_seconds so the
    // millisecond counter stays small. Example: 1,000,500 ms moves 1000 s and leaves 500 ms.
    if (bank.scan_milliseconds > 1000000) {
        bank.scan_seconds += bank.scan_milliseconds / 1000;
        bank.scan_milliseconds %= 1000;
    }
    // Platform, storage and content counts need the format's description, so items of unknown
    // format add nothing here.
    if (d != nullptr) {
        AddMask(static_cast<std::uint32_t>(d->nPlatforms), bank.platforms.size(), bank.platforms);
        AddMask(static_cast<std::uint32_t>(d->nStorage), bank.storage.size(), bank.storage);
        AddMask(static_cast<std::uint32_t>(d->nContent), bank.content.size(), bank.content);
    }
    // Formats outside 0 to kFormatCounters-1 are not counted.
    if (rec.nFormat >= 0 && rec.nFormat < kFormatCounters) ++bank.formats[static_cast<std::size_t>(rec.nFormat)];
}

std::string SummaryText(const SummaryCounters &c, std::time_t start, std::time_t end, const EngineTexts &texts) {
    const SummaryBank &in = c.included, &out = c.filtered;
    std::string s = "\nSummary of Investigated Source:\n\n";
    s += Padded("Sum:", 72) + "Included:  Filtered:  Total:\n";
    s += std::string(71, '-') + " " + std::string(10, '-') + " " + std::string(10, '-') + " " + std::string(10, '-') + "\n";
    s += Row("Files", in.files, out.files);
    s += Row("Directories", in.directories, out.directories);
    s += Row("File Sizes (KB)", in.kilobytes, out.kilobytes);
    s += Row("Wrong File Extension", in.wrong_extension, out.wrong_extension);
    // The elapsed time is 0 when end is not after start.
    const auto total = static_cast<std::uint32_t>(end > start ? end - start : 0);
    // Padding to 94 puts the duration under the Total column, since 72 + 11 + 11 = 94.
    s += Padded("Total Time", 94) + Duration(total) + "\n";
    s += Padded("Scan Time", 72) + Duration(in.ScanSeconds()) + " " + Duration(out.ScanSeconds()) + " " +
         Duration(in.ScanSeconds() + out.ScanSeconds()) + "\n";
    s += "Attributes:\n";
    // A row is left out when both banks hold zero.
    const auto optional_row = [&s](std::string_view label, std::uint32_t a, std::uint32_t b) {
        if (a != 0 || b != 0) s += Row(label, a, b);
    };
    optional_row("  Archive", in.archive, out.archive);
    optional_row("  Read-Only/Locked", in.read_only, out.read_only);
    optional_row("  Hidden", in.hidden, out.hidden);
    optional_row("  System", in.system, out.system);
    optional_row("  NTFS Alternate Data Stream", in.streams, out.streams);
    constexpr const char *kTimeHeadings[] = {
        "Creation Time: (When a file was initially created or last copied to.)\n",
        "\nWrite Time: (When the contents of a file were last changed.)\n",
        "\nAccess Time: (When the contents or metadata of a file were last read or changed.)\n"};
    for (std::size_t i = 0; i < 3; ++i) {
        s += kTimeHeadings[i];
        // The label is padded to 71 and DateCell adds its own leading blank, so the date starts at
        // column 72 like the counts. An oldest date is usable once it has moved off kOldestStart,
        // and a latest date once it reaches kLatestFloor, which the initial 0 never does.
        s += Padded("  Oldest", 71) + DateCell(in.oldest[i], in.oldest[i] != kOldestStart) +
             DateCell(out.oldest[i], out.oldest[i] != kOldestStart);
        s += "\n" + Padded("  Latest", 71) + DateCell(in.latest[i], in.latest[i] >= kLatestFloor) +
             DateCell(out.latest[i], out.latest[i] >= kLatestFloor) + "\n";
    }
    s += "\nAccuracy:\n";
    // Rows run from the highest accuracy level down to the lowest.
    optional_row("  High (99.99%)", in.accuracy[3], out.accuracy[3]);
    optional_row("  Medium (90%)", in.accuracy[2], out.accuracy[2]);
    optional_row("  Low (50%)", in.accuracy[1], out.accuracy[1]);
    optional_row("  None", in.accuracy[0], out.accuracy[0]);
    const auto mask_section = [&](const char *heading, int table, const auto &a, const auto &b) {
        s += heading;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i] == 0 && b[i] == 0) continue;
            const std::string name = texts.string ? texts.string(table, static_cast<int>(i)) : std::string();
            // An index the engine has no name for is skipped, even when its counts are not zero.
            if (name.empty()) continue;
            s += Format("  %-40s                              %10u %10u %10u\n", plat::ToDisplayText(name).c_str(), a[i],
                        b[i], a[i] + b[i]);
        }
    };
    mask_section("\nPlatforms:\n", 3, in.platforms, out.platforms);
    mask_section("\nStorage:\n", 2, in.storage, out.storage);
    mask_section("\nContent:\n", 1, in.content, out.content);
    s += "\nFile Types:\n";
    s += std::string(66, ' ') + "Type\n";
    s += Padded("  File Type:", 66) + "Index Included:  Filtered:  Total:\n";
    const std::string dashes = "  " + std::string(63, '-') + " " + std::string(5, '-') + " " + std::string(10, '-') +
                               " " + std::string(10, '-') + " " + std::string(10, '-') + "\n";
    s += dashes;
    // Formats 0 to 2 never get a row, and formats with no description or an empty name are
    // skipped.
    for (int format = 3; format < kFormatCounters; ++format) {
        const std::uint32_t a = in.formats[static_cast<std::size_t>(format)], b = out.formats[static_cast<std::size_t>(format)];
        if (a == 0 && b == 0) continue;
        const FormatDescription *d = texts.describe ? texts.describe(format) : nullptr;
        if (d == nullptr || d->szName[0] == '\0') continue;
        std::string name = plat::ToDisplayText(plat::FixedText(d->szName));
        // The name is cut to 63 bytes at a UTF-8 character boundary so it fits the File Type
        // column.
        name.resize(plat::Utf8CutLength(name, 63));
        s += Format("  %-63s %5d %10u %10u %10u\n", name.c_str(), format, a, b, a + b);
    }
    s += dashes;
    return s;
}

// tzset is called first so that daylight and tzname reflect the current time zone before they are
// read.
std::string ReportHead(std::time_t start) {
    ::tzset();
    char when[64] = {};
    std::tm local{};
    if (::localtime_r(&start, &local) != nullptr) std::strftime(when, sizeof when, "%a %b %e %H:%M:%S %Y", &local);
    // %.24s limits the time text to 24 characters.
    std::string s = Format("Start Time: %.24s", when);
    if (::daylight) s += " Daylight Savings Time,";
    return s + Format(" %s\n\n", ::tzname[0]);
}

ReportFile::ReportFile(const std::string &name) : name_(name) {
    // Mode "w" empties an existing file of the same name. The glibc "e" flag opens the file
    // close-on-exec.
    file_ = std::fopen(name.c_str(), "we");
    // On failure, ok() is false and error() holds the system's message.
    if (file_ == nullptr) error_ = std::strerror(errno);
}

ReportFile::~ReportFile() {
    if (file_ != nullptr) std::fclose(file_);
}

void ReportFile::Write(std::string_view text) {
    // Writes are dropped while the file is not open. A short write is not checked here; Close
    // reports it through ferror.
    if (file_ != nullptr) std::fwrite(text.data(), 1, text.size(), file_);
}

bool ReportFile::Close() {
    // Returns false when the file never opened or was already closed.
    if (file_ == nullptr) return false;
    const bool failed = std::ferror(file_) != 0;
    // errno is saved before fclose, because fclose may set it again.
    const int code = errno;
    const bool closed = std::fclose(file_) == 0;
    // Clearing the handle keeps the destructor from closing the stream a second time.
    file_ = nullptr;
    if (failed || !closed) {
        error_ = std::strerror(failed ? code : errno);
        return false;
    }
    return true;
}

}  // namespace zv::wdir
