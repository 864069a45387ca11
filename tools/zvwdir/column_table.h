// The 116 columns the lister can show: title and the three widths (current by
// default, the details level of /VD and the maximum of /VM). In the heading
// the title is used as a format text, so "%%" shows one percent sign.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zv::wdir {

// One column's heading text and its widths in characters; the column number is the row's position
// in kColumnTable plus one.
struct ColumnSpec {
    std::string_view title;
    // Only columns 1, 10 and 11 have a non-zero width here.
    std::uint16_t current;
    // Only columns 2, 11 and 12 have a non-zero width at the details level.
    std::uint16_t details;
    // The hash maximums give two hex digits per digest byte (40 for SHA-1's 20 bytes), and the
    // hexadecimal header's 191 fits 64 bytes at three characters each, less the last space.
    std::uint16_t maximum;
};

// Row order is the column numbering used everywhere: row 0 is column 1 (Filename+Ext) and row 115
// is column 116. Titles are not unique, since "Product Version" is both column 60, a number, and
// column 93, a text, so columns are always told apart by number.
inline constexpr std::array<ColumnSpec, 116> kColumnTable = {{
    {"Filename+Ext", 36, 0, 2048},
    {"DOS Filename", 0, 12, 12},
    {"Filename", 0, 0, 255},
    {"Extension", 0, 0, 15},
    {"Location", 0, 0, 2048},
    {"Size", 0, 0, 15},
    {"Created", 0, 0, 21},
    {"Modified", 0, 0, 21},
    {"Accessed", 0, 0, 21},
    {"Attributes", 6, 0, 10},
    {"Description", 35, 35, 39},
    {"Numbers Metadata Summary", 0, 30, 255},
    {"Valid File Extensions", 0, 0, 135},
    {"Valid MIME Label(s)", 0, 0, 197},
    {"Accuracy", 0, 0, 12},
    {"Text Metadata Summary", 0, 0, 255},
    {"Platforms", 0, 0, 255},
    {"Storage", 0, 0, 255},
    {"Content", 0, 0, 255},
    {"Description Index", 0, 0, 6},
    {"ASCII Header", 0, 0, 64},
    {"Hexadecimal Header", 0, 0, 191},
    {"Checksum", 0, 0, 10},
    {"Scan Time", 0, 0, 7},
    {"Extension Valid", 0, 0, 1},
    {"Format Version", 0, 0, 11},
    {"Program Version", 0, 0, 11},
    {"Color Bits", 0, 0, 2},
    {"Tempo", 0, 0, 4},
    {"Instruments (sum)", 0, 0, 3},
    {"Sound Bits", 0, 0, 3},
    {"Sound Channels", 0, 0, 9},
    {"Sound Sampling Rate (Hz)", 0, 0, 6},
    {"Volume Level (%%)", 0, 0, 3},
    {"Time Length", 0, 0, 11},
    {"Frames/Images", 0, 0, 10},
    {"Resolution (dots)", 0, 0, 15},
    {"Resolution (in)", 0, 0, 15},
    {"Resolution (mm)", 0, 0, 15},
    {"Frames/Second", 0, 0, 5},
    {"Disk Size (in)", 0, 0, 4},
    {"Disk Sides", 0, 0, 12},
    {"Disk Density", 0, 0, 14},
    {"Sound Compression", 0, 0, 25},
    {"Pages", 0, 0, 10},
    {"Sound Tracks (sum)", 0, 0, 10},
    {"Sound Samples (sum)", 0, 0, 12},
    {"Character Set", 0, 0, 22},
    {"Linker Version", 0, 0, 5},
    {"Image Compression", 0, 0, 25},
    {"Resolution (dpi)", 0, 0, 15},
    {"File Protection", 0, 0, 18},
    {"Records", 0, 0, 10},
    {"Programs (sum)", 0, 0, 5},
    {"Icons", 0, 0, 5},
    {"Repeates", 0, 0, 5},
    {"Directories (sum)", 0, 0, 5},
    {"Files (sum)", 0, 0, 5},
    {"File Version", 0, 0, 11},
    {"Product Version", 0, 0, 11},
    {"Words (sum)", 0, 0, 10},
    {"Characters (sum)", 0, 0, 10},
    {"Track (sum)", 0, 0, 5},
    {"UNIX Permissions", 0, 0, 3},
    {"Line Termination", 0, 0, 5},
    {"Miscellaneous (text)", 0, 0, 255},
    {"Title", 0, 0, 255},
    {"Author", 0, 0, 255},
    {"Program Name", 0, 0, 255},
    {"Software", 0, 0, 255},
    {"Name", 0, 0, 255},
    {"File Version (text)", 0, 0, 255},
    {"Comments", 0, 0, 255},
    {"Display Name", 0, 0, 255},
    {"Product", 0, 0, 255},
    {"Source", 0, 0, 255},
    {"Subject", 0, 0, 255},
    {"Mac Type ID", 0, 0, 255},
    {"Description (in file)", 0, 0, 255},
    {"Copyright", 0, 0, 255},
    {"Artist", 0, 0, 255},
    {"Instrument", 0, 0, 255},
    {"Lyric", 0, 0, 255},
    {"Text", 0, 0, 255},
    {"Keywords", 0, 0, 255},
    {"Date Created (in file)", 0, 0, 255},
    {"Mac Creator", 0, 0, 255},
    {"Compiler", 0, 0, 255},
    {"Compressor", 0, 0, 255},
    {"Company", 0, 0, 255},
    {"Internal Name", 0, 0, 255},
    {"File Name (in file)", 0, 0, 255},
    {"Product Version", 0, 0, 255},
    {"Unknown Object", 0, 0, 255},
    {"Album", 0, 0, 255},
    {"Year", 0, 0, 255},
    {"Genre", 0, 0, 255},
    {"Template", 0, 0, 255},
    {"Revision Number", 0, 0, 255},
    {"Date Edited (in file)", 0, 0, 255},
    {"Date Printed", 0, 0, 255},
    {"Date Saved", 0, 0, 255},
    {"Mime Type (in file)", 0, 0, 255},
    {"SHA-1", 0, 0, 40},
    {"MD5", 0, 0, 32},
    {"MD4", 0, 0, 32},
    {"CRC32", 0, 0, 8},
    {"Alternate Data Stream", 0, 0, 255},
    {"NTFS Owner", 0, 0, 100},
    {"SHA-256", 0, 0, 64},
    {"SHA-384", 0, 0, 96},
    {"SHA-512", 0, 0, 128},
    {"Parent Index", 0, 0, 6},
    {"Last Date Printed", 0, 0, 255},
    {"Last Author", 0, 0, 255},
    {"Last Modified By", 0, 0, 255},
}};

// Every later column shifts if a row is added or removed, and columns.cpp picks values by those
// numbers, so the count is fixed here.
static_assert(kColumnTable.size() == 116);

// The title as the heading shows it: "%%" becomes "%".
std::string HeadingTitle(std::string_view stored);

// Column numbers the program refers to by name.
namespace col {
// Each constant is a 1-based column number, so kColumnTable[kX - 1] is its spec; kSummary is the
// numbers metadata summary column.
inline constexpr int kFilenameExt = 1, kDosName = 2, kName = 3, kExtension = 4, kLocation = 5, kSize = 6,
                     kCreated = 7, kModified = 8, kAccessed = 9, kAttributes = 10, kDescription = 11,
                     kSummary = 12, kAccuracy = 15, kDescriptionIndex = 20, kAsciiHeader = 21,
                     kHexHeader = 22;
}  // namespace col

}  // namespace zv::wdir
