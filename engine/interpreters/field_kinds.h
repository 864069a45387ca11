// The kinds of metadata that interpreters store in the record's text and
// number slots. The labels live in the string tables (text labels, number
// labels and legends), indexed by these values.
#pragma once

#include <cstdint>

#include "engine/knowledge/string_tables.h"

namespace zv::interp {

enum class TextFieldKind : int32_t {
    Miscellaneous = 0,  // may hold name=value
    Title = 1,
    AuthorFrom = 2,
    ProgramName = 3,
    Software = 4,
    NameTo = 5,
    FileVersion = 6,
    Comments = 7,
    DisplayName = 8,
    Product = 9,
    Source = 10,
    Subject = 11,
    MacTypeId = 12,
    Description = 13,
    Copyright = 14,
    Artist = 15,
    Instrument = 16,
    Lyric = 17,
    Text = 18,
    Keywords = 19,
    DateCreatedSent = 20,
    MacCreator = 21,
    Compiler = 22,
    Compressor = 23,
    Company = 24,
    InternalName = 25,
    FileName = 26,
    ProductVersion = 27,
    UnknownObject = 28,  // may hold name=value
    Album = 29,
    EncryptionAlgorithm = 30,
    Genre = 31,
    Template = 32,
    RevisionNumber = 33,
    EditTime = 34,
    DatePrinted = 35,
    DateSaved = 36,
    MimeType = 37,
    AlternateDataStream = 38,
    NtfsOwner = 39,
    LastDatePrinted = 40,
    LastAuthor = 41,
    LastModifiedBy = 42,
};
inline constexpr int kLastTextFieldKind = 42;
static_assert(kLastTextFieldKind + 1 == zv::knowledge::kTextLabelCount);

enum class NumberFieldKind : int32_t {
    None = 0,                 // an empty slot
    FormatVersion = 1,        // version x 100
    ProgramVersion = 2,       // version x 100
    ColorBits = 3,
    Tempo = 4,
    Instruments = 5,
    SoundBits = 6,
    SoundChannels = 7,
    SamplingRate = 8,         // Hz
    VolumePercent = 9,
    Descriptions = 10,
    Patterns = 11,
    TimeLength = 12,          // hundredths of a second
    Frames = 13,
    XDots = 14,
    YDots = 15,
    XInches = 16,             // hundredths of an inch
    YInches = 17,             // hundredths of an inch
    XMillimetres = 18,
    YMillimetres = 19,
    Dpi = 20,
    FramesPerSecond = 21,     // hundredths
    DiskSize = 22,            // hundredths of an inch
    DiskSides = 23,           // 1 or 2
    Density = 24,             // 1..4
    SoundCompression = 25,    // code; 100 + the file's own code when unnamed
    Pages = 26,
    SoundTracks = 27,
    SoundSamples = 28,
    CharacterSet = 29,        // code
    LinkerVersion = 30,       // version x 100
    ImageCompression = 31,    // code
    XDpi = 32,
    FileProtection = 33,      // code
    Records = 34,
    Programs = 35,
    Icons = 36,
    Repeats = 37,
    Directories = 38,
    Files = 39,
    FileVersion = 40,         // major x 65536 + minor
    VersionExtension = 41,    // build x 65536 + revision, follows kind 40 or 42
    ProductVersion = 42,      // major x 65536 + minor
    Words = 43,
    Characters = 44,
    TrackNumber = 45,
    UnixPermissions = 46,     // three decimal digits, as 755
    LineTermination = 47,     // code
    SecondaryId = 48,         // a format number
    MacroProject = 49,        // 4096 when a document carries macros; never shown
};
inline constexpr int kLastNumberFieldKind = 49;
static_assert(static_cast<int>(NumberFieldKind::SecondaryId) == zv::knowledge::kNumberKindCount);

// Image compression codes of NumberFieldKind::ImageCompression.
enum class ImageCompression : uint32_t {
    Uncompressed = 0,
    Rle8 = 1,
    Rle4 = 2,
    Lzw = 3,
    Cinepak = 4,
    Compressed = 5,
    MsCram = 6,
    Ir32 = 7,
    Rtv21 = 8,
    Ccitt3OneD = 9,
    FaxGroup3 = 10,
    FaxGroup4 = 11,
    Jpeg = 12,
    PackBits = 13,
    Ir50 = 14,
    Zlib = 15,
};

}  // namespace zv::interp
