/*
 * Holds the help text as constant tables of lines, one table per screen, and hands them out as
 * spans. HelpSummaryLines and HelpOptionLines give the summary and help-option tables,
 * HelpScreenLines selects screens 2 to 6 by number, and ProgramLines builds the versions block
 * from name and version pairs. Each entry is a whole display line with its alignment done by
 * spaces, so the tables carry the layout themselves; nothing in this file reads the text back, so
 * editing a line changes only what is shown.
 */
#include "tools/zvwdir/help.h"

#include <array>
#include <cstdio>

namespace zv::wdir {
namespace {

// Continuation lines are indented 13 spaces so they align after 13-character labels such as
// "Summary:" with its five spaces; ProgramLines below uses the same width for "Programs:".
constexpr std::string_view kSummary[] = {
    "Summary:     This utility identifies files by analyzing their content, and is",
    "             used in the same way as the MS DOS DIR command.  It provides",
    "             extra information for each file, found during the analysis.",
    "",
    "Usage:       zvwdir [path][filename] [options]",
    "",
};

// Screens 1 and 7 named here have no table in HelpScreenLines, which gives an empty span for them;
// the summary and this table are reached through their own functions.
constexpr std::string_view kHelpOptions[] = {
    "HELP OPTIONS",
    "  /H or /H1  Displays program Summary, Versions and Help Options.",
    "  /H2        Displays program Command Input Options.",
    "  /H3        Displays program Display Options.",
    "  /H4        Displays program Filter Options.",
    "  /H5        Displays program Configuration Options.",
    "  /H6        Displays program Usage Examples.",
    "  /H7        Displays ALL of the help screens listed above.",
    "  Every option may also begin with \"-\" in place of \"/\" (-W is /W, --P is /-P).",
    "",
};

// Each table ends with an empty string, which gives a blank line after its screen.
constexpr std::string_view kScreen2[] = {
    "COMMAND INPUT OPTIONS",
    "  Step 1: Options are read from the environment variable ZVWDIR.",
    "  Step 2: Options are read from the ZVWDIR command line parameters.",
    "  filename    A name or a pattern with * and ?, or up to nine of them joined",
    "              by \";\" (quote them: 'zvwdir \"*.txt;*.ini\"').  Names that the",
    "              shell has expanded are accepted as one list.",
    "  path        A folder ending in \"/\" lists its contents; a folder named",
    "              without a trailing \"/\" lists only that folder's own entry.",
    "",
};

// Most options start in column 3 with their description in column 14, and value lists such as
// sortorder put their values in column 15; longer option names push their text further right.
constexpr std::string_view kScreen3[] = {
    "DISPLAY OPTIONS",
    "  /RT<file>  Report statistics to ZVREPORT.TXT or optionally <file> text file.",
    "  /P         Pauses after each screenful of information.",
    "  /-P        Never pauses, also after the help screens.",
    "  /W         Uses wide list format.",
    "  /D         Recursively scans directories for directory, file and size totals.",
    "  /B         Uses bare format (no heading information or summary).",
    "  /BY        Uses byte array to load entire file into memory for processing.",
    "  /Osortorder  List by files in sorted order:",
    "  sortorder   N  By name (alphabetic)         S  By size (smallest first)",
    "              E  By extension (alphabetic)    D  By date & time (newest first)",
    "              G  Group directories first      -  Prefix to reverse order",
    "              n  By column n",
    "  /Vlevel    Change the width of the columns:",
    "  level       0   Change all column widths to 0 characters.",
    "              D   Use column widths that show Descriptions and Details.",
    "              M   Use the maximum column widths.",
    "              m=n Change the width of column m to n characters.",
    "  /Ln        Display a list of Varnix values:",
    "  lists       A  Accuracy levels     F  Formats       P  Platforms",
    "              C  Contents            O  Columns       S  Storage methods",
    "  /C         Separate fields with commas, surrounded by quotes.",
    "  /T         Separate fields with tabs.",
    "  /N         Separate fields + values with New Lines rather than spaces.",
    "  /TEST      Tests each file for accuracy.",
    "  /4         Display years with 4 digits.",
    "  /JSON      Writes one JSON object per entry (JSON Lines) and nothing else.",
    "  /DFXML     Writes the listing as a DFXML document, one fileobject per entry.",
    "  /WHY       Shows every candidate format the stages proposed, and its verdict.",
    "  /XAn       Also lists the members of archives, n levels deep (default 3),",
    "             as archive#member; nothing is written to disk.",
    "",
};

// The date options show their argument as fourteen digits in the order given by their own text,
// while the examples screen gives the matching date as mm/dd/yyyy; both are display text only.
constexpr std::string_view kScreen4[] = {
    "FILTER OPTIONS",
    "  /An        Show files with specific attributes:",
    "  attributes  D Directory     R Read-only file   H Hidden  - Prefix meaning not",
    "              S System file   A UnArchived file  N NTFS Alternate Data Stream",
    "  /S         Displays files in specified directory and all subdirectories.",
    "  /Fn        Show files with specific details:",
    "  details     A=n Accuracy level    F=n Format       C=n Content type",
    "              P=n Platform          S=n Storage      B=n Parent format",
    "              H   And higher (after A=n)             L   And lower (after A=n)",
    "  /I         Show files with invalid extensions.",
    "  /CAyyyymmddhhmmss  Show files created after mm/dd/yyyy hh:mm:ss.",
    "  /CByyyymmddhhmmss  Show files created before mm/dd/yyyy hh:mm:ss.",
    "  /MAyyyymmddhhmmss  Show files modified after mm/dd/yyyy hh:mm:ss.",
    "  /MByyyymmddhhmmss  Show files modified before mm/dd/yyyy hh:mm:ss.",
    "  /EAyyyymmddhhmmss  Show files accessed after mm/dd/yyyy hh:mm:ss.",
    "  /EByyyymmddhhmmss  Show files accessed before mm/dd/yyyy hh:mm:ss.",
    "  /GTn       Show files with a size greater than n bytes.",
    "  /LTn       Show files with a size less than n bytes.",
    "  /CT\"string\"  Show files containing text \"string\".",
    "  /CS        Force the /CT command to be case sensitive.",
    "",
};

// A description that needs two lines, as for /RO, continues on a line whose text starts in the
// same column 14.
constexpr std::string_view kScreen5[] = {
    "CONFIGURATION OPTIONS",
    "  /EF        Fix/change file extension to valid file extension if it is wrong.",
    "  /NM        Fix/rename filename to metadata found in the file.",
    "  /NT        Fix/rename filename to metadata, starting with the file type.",
    "  /DR        Dry run: show what /EF, /NM and /NT would rename, rename nothing.",
    "  /HC1       Calculate the SHA-1 hash value for each file.",
    "  /HC6       Calculate the SHA-256 hash value for each file.",
    "  /HC7       Calculate the SHA-384 hash value for each file.",
    "  /HC8       Calculate the SHA-512 hash value for each file.",
    "  /HC32      Calculate the 32 bit Cyclic Redundance Code value for each file.",
    "  /HC4       Calculate the MD4 hash value for each file.",
    "  /HC5       Calculate the MD5 hash value for each file.",
    "  /HCC       Calculate the 32 bit Checksum value for each file. (same as /SUM)",
    "  /ST0       Use the Legal Hash Database(s) first. (includes /HC1 /HC32 /HC5)",
    "  /ST1       Don't use the File Header Pattern Matching Stage.",
    "  /ST2       Don't use the Inter-File Pattern Matching Stage.",
    "  /ST3       Don't use the Byte Value Distribution Pattern Matching Stage.",
    "  /ST4       Don't use the File Interpreter Stage.",
    "  /ST5       Use the Hash Database(s) Code Matching Stage.",
    "  /ST6       Don't use File Extensions to identify unknown files. (same as /E)",
    "  /ST7       Use the Legal Hash Database(s) after all other testing stages.",
    "  /ST8       Use the Floating Header stage after all other testing stages.",
    "  /ST9       Don't use the Fuzzy Pattern Stage after ST3.",
    "  /MD        Accelerated processing (ignoring metadata).",
    "  /MO        Read the NTFS Owner Name as text metadata.",
    "  /MS        Read NTFS Alternate Data Stream (ADS) Names as text metadata.",
    "  /AL        Add unrecognized files to the AutoLearn database.",
    "  /RO        Open files in Read Only Mode & leave metadata preservation to a",
    "             write blocker.",
    "  /NR        Supress Windows Registry version writes, for live forensics.",
    "  /Q         Only record the program's version, then end.",
    "  /WKn       Identifies with n worker processes (0: one per core; default 1).",
    "",
};

// Each example is a command at indent 2 followed by its explanation at indent 4; the last
// explanation runs over four lines.
constexpr std::string_view kScreen6[] = {
    "USAGE EXAMPLES",
    "  zvwdir",
    "    Lists every file of the current folder with its format.",
    "  zvwdir /data/ /S",
    "    Lists every file of /data and of all its subfolders.",
    "  zvwdir \"/data/*.txt;*.exe;*.ini\"",
    "    Lists the .txt, .exe and .ini files of /data.",
    "  zvwdir /W /P",
    "    Lists the names in wide format, pausing after each screenful.",
    "  zvwdir /D /OS",
    "    Lists folders with their totals, sorted by size.",
    "  zvwdir /B /O-S",
    "    Lists the files without heading or totals, largest first.",
    "  zvwdir /VD /C",
    "    Lists descriptions and details as comma separated values.",
    "  zvwdir /LF",
    "    Lists every known file format.",
    "  zvwdir /4 /T",
    "    Lists with four digit years, fields separated by tabs.",
    "  zvwdir /AA /A-R",
    "    Lists the files with the archive attribute that are not read-only.",
    "  zvwdir /A-N /V108=79",
    "    Lists the alternate data stream names of each file, not the streams.",
    "  zvwdir /FF=4",
    "    Lists only the files of format number 4.",
    "  zvwdir /FA=2H",
    "    Lists only the files identified with medium or high accuracy.",
    "  zvwdir /FA=1L",
    "    Lists only the files identified with low accuracy or not at all.",
    "  zvwdir /I /GT100",
    "    Lists the files larger than 100 bytes with an invalid extension.",
    "  zvwdir /MA19920205131215",
    "    Lists the files modified after 02/05/1992 01:12:15PM.",
    "  zvwdir /CT\"My Speech\"",
    "    Lists the files that contain the text \"My Speech\".",
    "  zvwdir /E",
    "    Lists without identifying unknown files by their extension.",
    "  zvwdir >output.txt",
    "    Writes the listing to the file output.txt.",
    "  zvwdir /SUM /V11=23 /V23=8",
    "    Lists the checksum of each file beside a shorter description.",
    "  zvwdir /HC1 /V104=40",
    "    Lists the SHA-1 value of each file.",
    "  zvwdir /S /JSON /HC6 /data/ >data.jsonl",
    "    Writes one JSON record per file of the tree, with its SHA-256 value.",
    "  zvwdir /S /WK0 /XA /data/",
    "    Lists the tree and the members of its archives, on every core.",
    "  zvwdir /WHY picture.txt",
    "    Shows why picture.txt was given its format.",
    "  zvwdir /ST0",
    "    Calculates the SHA-1, MD5 & CRC32 values and checks for matching files in",
    "    any .ZVH and .HASH databases (except ZVEngine.zvh) in the ZVWDIR directory",
    "    before using the other pattern matching stages.  The databases are used in",
    "    alphabetical order, by their filenames.",
    "",
};

}  // namespace

// The spans refer to static constexpr arrays, so they stay valid for the whole run and nothing is
// copied.
std::span<const std::string_view> HelpSummaryLines() { return kSummary; }
std::span<const std::string_view> HelpOptionLines() { return kHelpOptions; }

// Any number other than 2 to 6 gives an empty span, which yields no lines when iterated.
std::span<const std::string_view> HelpScreenLines(int screen) {
    switch (screen) {
    case 2: return kScreen2;
    case 3: return kScreen3;
    case 4: return kScreen4;
    case 5: return kScreen5;
    case 6: return kScreen6;
    default: return {};
    }
}

std::vector<std::string> ProgramLines(const std::vector<std::pair<std::string, std::string>> &versions) {
    std::vector<std::string> lines;
    for (const auto &[name, version] : versions) {
        char line[128];
        // %-33.33s pads a shorter name to 33 characters and cuts a longer one there, so versions
        // start in one column: a 10-character name gets 23 spaces. The 128-byte buffer holds at
        // most 127 characters, leaving 93 for the version after name and space.
        std::snprintf(line, sizeof line, "%-33.33s %s", name.c_str(), version.c_str());
        // Only the first line carries the label; later lines get 13 spaces in its place, so every
        // version lines up under the first.
        lines.push_back((lines.empty() ? "Programs:    " : "             ") + std::string(line));
    }
    // With no versions the label still appears, alone and without trailing spaces.
    if (lines.empty()) lines.emplace_back("Programs:");
    return lines;
}

}  // namespace zv::wdir
