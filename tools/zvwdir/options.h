// Everything the lister's command line and its environment variable can say,
// and the parser that reads them. Every option of the lister is read and
// stored here, also those whose work (sorting, filters, renaming, reports)
// other parts of the program do.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cmdline.h"

namespace zv::wdir {

inline constexpr int kColumnCount = 116;
// Widths above this would not fit a cell of the entry line; /V clamps to it.
inline constexpr int kWidestCell = 2047;

enum class Separator { Spaces, CommaQuotes, Tab, NewLine };
enum class PauseMode : std::uint8_t { Off = 0, On = 1, SwitchedOff = 255 };
enum class RenameMode { Off, MetadataFirst, TypeFirst };
// What goes to standard output: the listing's columns, or one record per
// entry for other programs (JSON Lines, a DFXML document).
enum class OutputForm { Columns, JsonLines, Dfxml };
// Attribute and accuracy filter settings: 0 any, 1 must have / and higher,
// 255 must not have / and lower (the stored byte values).
enum class Tri : std::uint8_t { Any = 0, Must = 1, MustNot = 255 };
enum class AccuracyCompare : std::uint8_t { Exact = 0, AndHigher = 1, AndLower = 255 };

inline constexpr std::uint32_t kDefaultStages = 0x43E;
inline constexpr std::uint32_t kDefaultAccessWord = 0x1A;
inline constexpr std::int64_t kAfterUnset = 315637199;    // 0x12D03DCF
inline constexpr std::int64_t kBeforeUnset = 2145945600;  // 0x7FE88800
inline constexpr std::size_t kFindTextMax = 127;

struct Lists {
    bool accuracy = false, content = false, formats = false, columns = false, platforms = false,
         storage = false;
    bool Any() const { return accuracy || content || formats || columns || platforms || storage; }
};

// Attribute filters in the order archive, hidden, read-only, system,
// alternate data stream, directory.
struct AttributeFilters {
    Tri archive = Tri::Any, hidden = Tri::Any, read_only = Tri::Any, system = Tri::Any,
        stream = Tri::Any, directory = Tri::Any;
};

// Detail filters; negative means off.
struct DetailFilters {
    std::int32_t accuracy = -1, content = -1, format = -1, platform = -1, storage = -1, parent = -1;
};

// Date bounds in seconds since 1970 (local time as given, converted).
struct DateBounds {
    std::int64_t created_after = kAfterUnset, created_before = kBeforeUnset;
    std::int64_t modified_after = kAfterUnset, modified_before = kBeforeUnset;
    std::int64_t accessed_after = kAfterUnset, accessed_before = kBeforeUnset;
};

struct ListerOptions {
    PauseMode pause = PauseMode::Off;
    bool wide = false;
    std::int16_t sort_key = 0;  // 0 none, +n ascending by column n, -n descending
    std::int8_t group_dirs = 0;  // +1 directories first, -1 after files
    bool folder_totals = false;
    bool bare = false;
    Lists lists;
    Separator separator = Separator::Spaces;
    bool four_digit_years = false;
    AttributeFilters attributes;
    bool subdirectories = false;
    DetailFilters details;
    AccuracyCompare accuracy_compare = AccuracyCompare::Exact;
    bool invalid_extensions_only = false;
    DateBounds dates;
    std::uint64_t size_greater = 0, size_less = 0;  // 0: no bound
    std::string find_text;
    bool case_sensitive_text = false;
    int help_screen = 0;  // 0 none, 1 to 7
    std::uint32_t stages = kDefaultStages;
    std::uint32_t hash_codes = 0;
    bool version_record_only = false;
    bool test_mode = false;
    std::uint32_t metadata = 0x01;
    std::uint32_t access_word = kDefaultAccessWord;
    bool report = false;
    std::string report_file = "zvreport.txt";
    bool fix_extensions = false;
    RenameMode rename = RenameMode::Off;
    bool dry_run = false;  // /DR: the renames of /EF, /NM and /NT are shown, not done
    bool whole_file_buffer = false;
    bool write_version_record = true;
    OutputForm output_form = OutputForm::Columns;
    int workers = 1;         // identification processes; 0 one per core
    int archive_depth = 0;   // levels of archive members to list; 0 none
    bool explain = false;    // /WHY: every candidate of every file
    std::array<std::uint16_t, kColumnCount> widths{};  // current widths, column n at [n - 1]

    ListerOptions();
    std::uint16_t Width(int column) const { return widths[static_cast<std::size_t>(column - 1)]; }
    void SetWidth(int column, int width);
};

// A start folder and its name patterns, in the order given.
struct FileSpec {
    std::string folder;  // absolute, no trailing "/" (the root is "/")
    std::vector<std::string> patterns;
};

struct ParsedCommand {
    ListerOptions options;
    std::vector<FileSpec> specs;        // at least one after parsing
    std::vector<std::string> messages;  // lines for the user ("Unknown parameter: X", ...)
    std::string fatal;                  // a refusal: the run cannot go on (exit code 1)
};

// Reads the option texts (without their prefix) of the environment variable
// and the command line, in that order, and the file specifications. cwd is
// the current folder (absolute, as getcwd gives it).
ParsedCommand ParseCommand(std::span<const plat::CommandToken> tokens, const std::string &cwd);

// True when an argument that began with "/" was split into options although
// it is a path that does not exist ("/srv/typo/*.txt": its first part is no
// option). tokens are the tokens of that one argument.
bool IsMissingPath(std::string_view arg, std::span<const plat::CommandToken> tokens);

// The option text of an argument that is one option whatever "/" it holds
// further on: "/CT..." (the text to find) and "/R:...", "/RT:..." (the
// report's file name, any second letter but O), so that "/CTand/or" and
// "/RT:/tmp/report.txt" keep their slashes. nullopt for other arguments.
std::optional<std::string> WholeArgumentOption(std::string_view arg);

// Reads one option text into options; returns false when the option (or one
// of its letters) is unknown, after adding the message to messages.
bool ApplyOption(std::string_view text, ListerOptions &options, std::vector<std::string> &messages,
                 std::string &fatal);

// Turns one file specification token into its folder and patterns (the ";"
// list, at most nine; more give a message). cwd as above.
FileSpec ResolveFileSpec(std::string_view token, const std::string &cwd, std::vector<std::string> &messages);

// The date option text after its two letters (yyyymmddhhmmss, shorter forms
// allowed), as local time; nullopt when it does not convert. after selects
// the defaults of missing parts: the end of the period for an "after" bound,
// its start for a "before" bound.
std::optional<std::int64_t> ParseDateBound(std::string_view digits, bool after);

}  // namespace zv::wdir
