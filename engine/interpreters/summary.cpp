// Renders the record's number fields into its summary text.
#include "engine/interpreters/summary.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "engine/interpreters/field_kinds.h"
#include "engine/pipeline/stages.h"
#include "platform/utf.h"

namespace zv::interp {
namespace {

using K = NumberFieldKind;

// The printf format attribute lets the compiler check each call's arguments against its format
// string.
std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char *format, ...) {
    char text[128];
    va_list args;
    va_start(args, format);
    // Output is cut to the buffer, so at most 127 characters reach the returned string; a longer
    // item is shortened without notice.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// "%lu thing" or "%lu things": the plural unless the value is 1.
std::string Counted(uint32_t v, const char *one, const char *many) {
    return Format("%u %s", v, v == 1 ? one : many);
}

// Indexed by the compression code. Entry 0 is empty, so code 0 and codes past the table get the
// numbered "Sound Compression (n)" text from RenderNumberItem.
constexpr std::array<std::string_view, 24> kSoundCompression = {
    "", "PCM", "ADPCM", "Mu-Law", "Linear", "Floating point", "Double precision", "Fixed point",
    "Linear + emphasis", "Linear + comp", "Linear +emph+comp", "A-Law", "Fibonacci Delta",
    "MPEG 1.0 layer 1", "MPEG 1.0 layer 2", "MPEG 1.0 layer 3", "MPEG 2.0 layer 3", "MPEG 2.5 layer 3",
    "ITU G.729A", "IMA ADPCM", "MPEG 2.0 layer 1", "MPEG 2.0 layer 2", "MPEG 2.5 layer 1",
    "MPEG 2.5 layer 2"};

// Entry 0 is empty, so code 0 and codes 12 and up render as "Unknown Character Set".
constexpr std::array<std::string_view, 12> kCharacterSets = {
    "", "ANSI Character Set", "Mac Character Set", "PS/2 Character Set", "PC Character Set",
    "ASCII Character Set", "PC ASCII Character Set", "PC ANSI Character Set", "Single Byte",
    "Double Byte", "Extended ASCII Character Set", "Control Codes ASCII Character Set"};

// Codes 0 to 15 index this table; any other code renders as "Image Compression (n)".
constexpr std::array<std::string_view, 16> kImageCompression = {
    "uncompressed", "8bit RLE", "4bit RLE", "LZW", "Cinepak Codec", "compressed", "MS-CRAM", "IR32",
    "RTV 2.1(16)", "CCITT/3 1-D", "FAX CCITT Group 3", "FAX CCITT Group 4", "JPEG", "PackBit", "IR50",
    "ZLIB"};

// Entry 0 also serves as the text for codes 5 and up.
constexpr std::array<std::string_view, 5> kLineTermination = {
    "Unknown Line Termination", "CR Line Termination", "CR+LF Line Termination", "LF+CR Line Termination",
    "LF Line Termination"};

// Hundredths of an inch: 24, 49 and 99 hundredths are rounded up, then whole,
// quarter and half inches are written short.
std::string Inches(uint32_t &v, const char *unit) {
    // For example, v = 1249 has hundredths 49, becomes 1250 and renders "12.5" plus the unit. v =
    // 824 becomes 825 and gives "8.25x". v = 1299 becomes 1300 and gives "13 in". The caller sees
    // the raised v.
    const uint32_t h = v % 100;
    if (h == 24 || h == 49 || h == 99) ++v;
    const uint32_t whole = v / 100;
    switch (v % 100) {
    case 0: return Format("%u%s", whole, unit);
    case 25: return Format("%u.25%s", whole, unit);
    case 50: return Format("%u.5%s", whole, unit);
    default: return Format("%u.%02u%s", whole, v % 100, unit);
    }
}

std::string Permissions(uint32_t v) {
    std::string text;
    // Each decimal digit is read as a bit set, so 755 gives "rwxr-xr-x" and 640 gives "rw-r-----".
    for (const uint32_t digit : {v / 100 % 10, v % 100 / 10, v % 10}) {
        text += (digit & 4) ? 'r' : '-';
        text += (digit & 2) ? 'w' : '-';
        text += (digit & 1) ? 'x' : '-';
    }
    return text;
}

template <std::size_t N>
std::string_view Named(const std::array<std::string_view, N> &names, uint32_t v) {
    // Out-of-range codes give an empty view, which every caller treats as "no name".
    return v < N ? names[v] : std::string_view();
}

// Y kinds that complete the "x" item before them ("640x" + "480").
// Items that finish an "x" item: the Y sizes, and the resolution after its
// horizontal value ("72x72 dpi").
bool CompletesPair(int32_t kind) {
    // FormatNumberSummary only asks this when the summary so far ends in 'x'. The XDots, XInches,
    // XMillimetres and XDpi items all end that way.
    return kind == static_cast<int32_t>(K::YDots) || kind == static_cast<int32_t>(K::YInches) ||
           kind == static_cast<int32_t>(K::YMillimetres) || kind == static_cast<int32_t>(K::Dpi);
}

}  // namespace

std::string RenderNumberItem(int32_t kind, uint32_t &v) {
    switch (static_cast<K>(kind)) {
    // Versions are stored in hundredths: 312 renders "Format v3.12" and 105 renders "Format
    // v1.05".
    case K::FormatVersion: return Format("Format v%u.%02u", v / 100, v % 100);
    case K::ProgramVersion: return Format("Program v%u.%02u", v / 100, v % 100);
    case K::ColorBits: return Format("%u bit color", v);
    case K::Tempo: return Format("%u tempo", v);
    case K::Instruments: return Counted(v, "instrument", "instruments");
    case K::SoundBits: return Format("%u bit sound", v);
    case K::SoundChannels: return v == 1 ? "mono" : v == 2 ? "stereo" : Format("%u channel", v);
    case K::SamplingRate: return Format("%u Hz", v);
    case K::VolumePercent: return Format("%u%% volume", v);
    case K::Descriptions: return Format("%u descriptions", v);
    case K::Patterns: return Format("%u patterns", v);
    case K::TimeLength:
        // The value is in hundredths of a second. For 366150, hours = 1, minutes = 61 % 60 = 1,
        // seconds = 3661 % 60 = 1 and hundredths = 50, which gives "1:01:01.50".
        return Format("%u:%02u:%02u.%02u", v / 360000, v / 6000 % 60, v / 100 % 60, v % 100);
    case K::Frames: return Counted(v, "frame", "frames");
    case K::XDots: return Format("%ux", v);
    case K::YDots: return Format("%u", v);
    case K::XInches: return Inches(v, "x");
    case K::YInches: return Inches(v, " in");
    case K::XMillimetres: return Format("%ux", v);
    case K::YMillimetres: return Format("%u mm", v);
    case K::Dpi: return Format("%u dpi", v);
    // Hundredths of a frame per second: 2997 gives "29.97 frames/sec".
    case K::FramesPerSecond: return Format("%u.%02u frames/sec", v / 100, v % 100);
    case K::DiskSize:
        // Only 350 and 525 get the short forms; 300 renders "3.00 in".
        return v == 350 ? "3.5 in" : v == 525 ? "5.25 in" : Format("%u.%02u in", v / 100, v % 100);
    // Any side count other than 1 or 2 gives an empty item, which the summary skips.
    case K::DiskSides: return v == 1 ? "Single Sided" : v == 2 ? "Double Sided" : "";
    case K::Density: {
        constexpr std::array<std::string_view, 5> kDensity = {"", "Single Density", "Double Density",
                                                              "High Density", "Quad Density"};
        return std::string(Named(kDensity, v));
    }
    case K::SoundCompression: {
        const std::string_view name = Named(kSoundCompression, v);
        if (!name.empty()) return std::string(name);
        // Codes from 100 up carry a code of the file's own that has no name.
        return Format("Sound Compression (%u)", v >= 100 ? v - 100 : v);
    }
    case K::Pages: return Counted(v, "page", "pages");
    case K::SoundTracks: return Counted(v, "track", "tracks");
    case K::SoundSamples: return Counted(v, "sample", "samples");
    case K::CharacterSet: {
        const std::string_view name = Named(kCharacterSets, v);
        return name.empty() ? "Unknown Character Set" : std::string(name);
    }
    case K::LinkerVersion: return Format("Linker v%u.%02u", v / 100, v % 100);
    case K::ImageCompression: {
        const std::string_view name = Named(kImageCompression, v);
        // The value is printed as signed, so codes of 2^31 and above show as negative numbers.
        return name.empty() ? Format("Image Compression (%d)", static_cast<int32_t>(v)) : std::string(name);
    }
    case K::XDpi: return Format("%ux", v);
    case K::FileProtection: {
        constexpr std::array<std::string_view, 4> kProtection = {"unprotected", "passworded", "encrypted",
                                                                 "passworded (no editing)"};
        const std::string_view name = Named(kProtection, v);
        return name.empty() ? Format("Encryption (%d)", static_cast<int32_t>(v)) : std::string(name);
    }
    case K::Records: return Format("%u record(s)", v);
    case K::Programs: return Format("%u program(s)", v);
    case K::Icons: return Counted(v, "icon", "icons");
    case K::Repeats: return Counted(v, "repeat", "repeats");
    case K::Directories: return Counted(v, "directory", "directories");
    case K::Files: return Counted(v, "file", "files");
    // The high and low 16 bits are the two parts: 196610 (3 × 65536 + 2) gives "File v3.2".
    case K::FileVersion: return Format("File v%u.%u", v / 65536, v % 65536);
    // FormatNumberSummary attaches this item without a comma, so it extends the item before it,
    // e.g. "File v3.2" followed by ".1.0".
    case K::VersionExtension: return Format(".%u.%u", v / 65536, v % 65536);
    case K::ProductVersion: return Format("Product v%u.%u", v / 65536, v % 65536);
    case K::Words: return Counted(v, "word", "words");
    case K::Characters: return Counted(v, "character", "characters");
    case K::TrackNumber: return Format("Track #%u", v);
    case K::UnixPermissions: return Permissions(v);
    case K::LineTermination: {
        const std::string_view name = Named(kLineTermination, v);
        return std::string(name.empty() ? kLineTermination[0] : name);
    }
    case K::SecondaryId: return Format("Secondary ID #%u", v);
    default: return {};  // kind 49 and unknown kinds have no text
    }
}

}  // namespace zv::interp

namespace zv::engine {

// Items are appended to whatever szSummary already holds. The length stays within dwSummaryLength
// and one byte short of the buffer, leaving room for the terminator.
void FormatNumberSummary(FileIdRecord &rec) {
    const std::size_t limit = std::min<std::size_t>(rec.dwSummaryLength, sizeof rec.szSummary - 1);
    std::string summary(zv::plat::FixedText(rec.szSummary));
    for (ZvNumberField &field : rec.NumberFields) {
        // Kind 0 marks an unused field and contributes nothing.
        if (field.nKind == 0) continue;
        // The value goes through unsigned form and is written back, so Inches rounding (e.g. 1249
        // to 1250) is kept in the record.
        auto value = static_cast<uint32_t>(field.nValue);
        const std::string item = zv::interp::RenderNumberItem(field.nKind, value);
        field.nValue = static_cast<int32_t>(value);
        // The 2 allows for a ", " separator. An item that does not fit is skipped, but shorter
        // items after it may still be added.
        if (item.empty() || summary.size() + item.size() + 2 > limit) continue;
        // No separator goes before the first item, before a version extension, or between an "x"
        // item and the value that completes it. For example, XDots 640 followed by YDots 480 gives
        // "640x480".
        const bool joined = summary.empty() ||
                            field.nKind == static_cast<int32_t>(zv::interp::NumberFieldKind::VersionExtension) ||
                            (summary.back() == 'x' && zv::interp::CompletesPair(field.nKind));
        if (!joined) summary += ", ";
        summary += item;
    }
    zv::plat::CopyCut(rec.szSummary, summary);
}

}  // namespace zv::engine
