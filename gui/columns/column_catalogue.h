// The 116 columns of the finder's results list: the header name, how the
// list aligns the cells, the default width in pixels, and the text alignment
// and field width in characters of the formatted (space delimited) export.
// The settings program offers the same catalogue when the user picks the
// columns to show.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zv::columns {

// How the results list aligns a column's cells. The formatted export keeps its own alignment in
// text_align, and the two can differ: Checksum is Left in the list but 'R' in the export.
enum class Align : std::uint8_t { Left, Right };

// One row of the catalogue. The number is the column's identity everywhere, in settings value
// names and in the ColumnText switch. Names are not unique (Product Version is both 59 and 92), so
// look columns up by number, not by name.
struct ColumnSpec {
    // Equal to the row's index in kCatalogue, which CatalogueIsNumbered checks at compile time.
    int number;
    // The header text shown in the list and offered by the settings program.
    std::string_view name;
    // Cell alignment in the list, set independently of text_align.
    Align list_align;
    int default_width;  // pixels; 0 keeps the column in the list but out of sight
    char text_align;    // 'L' or 'R' in the formatted export
    int field_width;    // characters in the formatted export
};

// Sizes kCatalogue and the arrays built from it, such as the width array of ColumnWidths, and
// bounds valid column numbers to 0 to 115. Adding a row needs this raised. With too few
// initializers, std::array fills the remaining rows with number 0, which the numbering check
// rejects. With too many, the initializer does not compile.
inline constexpr int kColumnCount = 116;

// Rows in column-number order. The digest rows (103 to 106 and 109 to 111) export as many
// characters as their pixel width. Text columns 65 to 102 all export 16 characters. A width of 0
// hides a column without removing it.
inline constexpr std::array<ColumnSpec, kColumnCount> kCatalogue = {{
    {0, "Filename+Ext", Align::Left, 130, 'L', 64},
    {1, "DOS Filename", Align::Left, 100, 'L', 12},
    {2, "Filename", Align::Left, 120, 'L', 64},
    {3, "Extension", Align::Left, 60, 'L', 15},
    {4, "Location", Align::Left, 150, 'L', 128},
    {5, "Size", Align::Right, 90, 'R', 15},
    {6, "Created", Align::Left, 105, 'L', 21},
    {7, "Modified", Align::Left, 105, 'L', 21},
    {8, "Accessed", Align::Left, 105, 'L', 21},
    {9, "Attributes", Align::Left, 55, 'L', 10},
    {10, "Description", Align::Left, 200, 'L', 39},
    {11, "Numbers Metadata Summary", Align::Left, 260, 'L', 64},
    {12, "Valid File Extensions", Align::Left, 0, 'L', 32},
    {13, "Valid MIME Label(s)", Align::Left, 130, 'L', 64},
    {14, "Accuracy", Align::Left, 60, 'L', 6},
    {15, "Text Metadata Summary", Align::Left, 300, 'L', 64},
    {16, "Platforms", Align::Left, 180, 'L', 32},
    {17, "Storage", Align::Left, 90, 'L', 32},
    {18, "Content", Align::Left, 210, 'L', 32},
    {19, "Description Index", Align::Right, 0, 'R', 6},
    {20, "ASCII Header", Align::Left, 210, 'L', 64},
    {21, "Hexadecimal Header", Align::Left, 560, 'L', 191},
    {22, "Checksum", Align::Left, 80, 'R', 10},
    {23, "Scan Time", Align::Right, 65, 'R', 7},
    {24, "Extension Valid", Align::Left, 85, 'L', 1},
    {25, "Format Version", Align::Right, 85, 'R', 11},
    {26, "Program Version", Align::Right, 90, 'R', 11},
    {27, "Color Bits", Align::Right, 60, 'R', 2},
    {28, "Tempo", Align::Right, 50, 'R', 4},
    {29, "Instruments (sum)", Align::Right, 100, 'R', 3},
    {30, "Sound Bits", Align::Right, 65, 'R', 3},
    {31, "Sound Channels", Align::Right, 90, 'R', 9},
    {32, "Sound Sampling Rate (Hz)", Align::Right, 140, 'R', 6},
    {33, "Volume Level (%)", Align::Right, 105, 'R', 3},
    {34, "Time Length", Align::Right, 75, 'R', 11},
    {35, "Frames/Images", Align::Right, 90, 'R', 10},
    {36, "Resolution (dots)", Align::Right, 95, 'R', 15},
    {37, "Resolution (in)", Align::Right, 90, 'R', 15},
    {38, "Resolution (mm)", Align::Right, 90, 'R', 15},
    {39, "Frames/Second", Align::Right, 90, 'R', 5},
    {40, "Disk Size (in)", Align::Right, 75, 'R', 4},
    {41, "Disk Sides", Align::Right, 65, 'R', 12},
    {42, "Disk Density", Align::Right, 75, 'R', 14},
    {43, "Sound Compression", Align::Right, 110, 'R', 25},
    {44, "Pages", Align::Right, 45, 'R', 10},
    {45, "Sound Tracks (sum)", Align::Right, 115, 'R', 10},
    {46, "Sound Samples (sum)", Align::Right, 115, 'R', 12},
    {47, "Character Set", Align::Right, 135, 'R', 22},
    {48, "Linker Version", Align::Right, 100, 'R', 5},
    {49, "Image Compression", Align::Right, 110, 'R', 25},
    {50, "Resolution (dpi)", Align::Right, 90, 'R', 15},
    {51, "File Protection", Align::Right, 85, 'R', 18},
    {52, "Records", Align::Right, 55, 'R', 10},
    {53, "Programs (sum)", Align::Right, 90, 'R', 5},
    {54, "Icons", Align::Right, 40, 'R', 5},
    {55, "Repeates", Align::Right, 60, 'R', 5},
    {56, "Directories (sum)", Align::Right, 90, 'R', 5},
    {57, "Files (sum)", Align::Right, 65, 'R', 5},
    {58, "File Version", Align::Right, 70, 'R', 11},
    {59, "Product Version", Align::Right, 90, 'R', 11},
    {60, "Words (sum)", Align::Right, 75, 'R', 10},
    {61, "Characters (sum)", Align::Right, 90, 'R', 10},
    {62, "Track (sum)", Align::Right, 70, 'R', 5},
    {63, "UNIX Permissions", Align::Right, 100, 'R', 3},
    {64, "Line Termination", Align::Left, 130, 'R', 5},
    {65, "Miscellaneous (text)", Align::Left, 370, 'L', 16},
    {66, "Title", Align::Left, 225, 'L', 16},
    {67, "Author", Align::Left, 125, 'L', 16},
    {68, "Program Name", Align::Left, 125, 'L', 16},
    {69, "Software", Align::Left, 100, 'L', 16},
    {70, "Name", Align::Left, 100, 'L', 16},
    {71, "File Version (text)", Align::Left, 95, 'L', 16},
    {72, "Comments", Align::Left, 215, 'L', 16},
    {73, "Display Name", Align::Left, 100, 'L', 16},
    {74, "Product", Align::Left, 100, 'L', 16},
    {75, "Source", Align::Left, 100, 'L', 16},
    {76, "Subject", Align::Left, 180, 'L', 16},
    {77, "Mac Type ID", Align::Left, 75, 'L', 16},
    {78, "Description (in file)", Align::Left, 310, 'L', 16},
    {79, "Copyright", Align::Left, 220, 'L', 16},
    {80, "Artist", Align::Left, 100, 'L', 16},
    {81, "Instrument", Align::Left, 100, 'L', 16},
    {82, "Lyric", Align::Left, 100, 'L', 16},
    {83, "Text", Align::Left, 100, 'L', 16},
    {84, "Keywords", Align::Left, 120, 'L', 16},
    {85, "Date Created (in file)", Align::Left, 140, 'L', 16},
    {86, "Mac Creator", Align::Left, 75, 'L', 16},
    {87, "Compiler", Align::Left, 65, 'L', 16},
    {88, "Compressor", Align::Left, 80, 'L', 16},
    {89, "Company", Align::Left, 175, 'L', 16},
    {90, "Internal Name", Align::Left, 120, 'L', 16},
    {91, "File Name (in file)", Align::Left, 95, 'L', 16},
    {92, "Product Version", Align::Left, 90, 'L', 16},
    {93, "Unknown Object", Align::Left, 120, 'L', 16},
    {94, "Album", Align::Left, 60, 'L', 16},
    {95, "Year", Align::Left, 40, 'L', 16},
    {96, "Genre", Align::Left, 100, 'L', 16},
    {97, "Template", Align::Left, 120, 'L', 16},
    {98, "Revision Number", Align::Left, 95, 'L', 16},
    {99, "Date Edited (in file)", Align::Left, 180, 'L', 16},
    {100, "Date Printed", Align::Left, 180, 'L', 16},
    {101, "Date Saved", Align::Left, 180, 'L', 16},
    {102, "Mime Type (in file)", Align::Left, 150, 'L', 16},
    {103, "SHA-1", Align::Left, 270, 'R', 270},
    {104, "MD5", Align::Left, 220, 'R', 220},
    {105, "MD4", Align::Left, 220, 'R', 220},
    {106, "CRC32", Align::Left, 90, 'R', 90},
    {107, "Alternate Data Stream", Align::Left, 250, 'L', 300},
    {108, "NTFS Owner", Align::Left, 100, 'L', 200},
    {109, "SHA-256", Align::Left, 270, 'R', 270},
    {110, "SHA-384", Align::Left, 270, 'R', 270},
    {111, "SHA-512", Align::Left, 270, 'R', 270},
    {112, "Parent Index", Align::Left, 30, 'R', 6},
    {113, "Last Date Printed", Align::Left, 105, 'L', 21},
    {114, "Last Author", Align::Left, 105, 'L', 21},
    {115, "Last Modified By", Align::Left, 105, 'L', 21},
}};

// Walks every row and returns false at the first whose number differs from its index. Because it
// is constexpr, it runs inside the static_assert, so a misordered or skipped row stops the build
// instead of shifting every lookup by index.
constexpr bool CatalogueIsNumbered() {
    for (int i = 0; i < kColumnCount; ++i)
        if (kCatalogue[static_cast<std::size_t>(i)].number != i) return false;
    return true;
}
static_assert(CatalogueIsNumbered(), "each row sits at its own column number");

// Column numbers the finder refers to by name.
namespace col {
// Only the columns named in finder code. Every other column is used by its bare number, through
// FindColumn or direct indexing.
inline constexpr int kFilenameExt = 0, kDosName = 1, kName = 2, kExtension = 3, kLocation = 4, kSize = 5,
                     kCreated = 6, kModified = 7, kAccessed = 8, kAttributes = 9, kDescription = 10,
                     kNumbersSummary = 11, kValidExtensions = 12, kMime = 13, kAccuracy = 14,
                     kTextSummary = 15, kDescriptionIndex = 19, kAsciiHeader = 20, kExtensionValid = 24,
                     kSha256 = 109;
}  // namespace col

// The columns shown when the settings name none, in this order. Valid File
// Extensions and Description Index have width 0: they are kept for the
// commands that read them but are not seen.
inline constexpr std::array<int, 7> kDefaultShow = {col::kFilenameExt, col::kLocation, col::kDescription,
                                                    col::kNumbersSummary, col::kValidExtensions,
                                                    col::kTextSummary, col::kDescriptionIndex};

// Returns the row by direct indexing, which the numbering check makes correct. A number outside 0
// to 115, such as -1 or a stale 116 from settings, gives nullptr, so callers must test the result
// before use.
constexpr const ColumnSpec *FindColumn(int number) {
    return number >= 0 && number < kColumnCount ? &kCatalogue[static_cast<std::size_t>(number)] : nullptr;
}

}  // namespace zv::columns
