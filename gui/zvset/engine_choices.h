// What the "Advanced" page edits: the engine settings under
// Software\KOVA\Varnix\Engine, as the page's controls hold them. Reading,
// checking and writing live here, apart from the widgets, so that the rules
// can be tested without a window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/registry.h"

namespace zv::zvset {

// The stage bits that have a box on the page; every other bit of a stored
// value is carried through unchanged.
inline constexpr std::uint32_t kStageBoxBits = 0x002 | 0x004 | 0x008 | 0x010 | 0x020 | 0x040 | 0x080 |
                                               0x100 | 0x200 | 0x400;
inline constexpr std::uint32_t kLegalFirst = 0x080;
inline constexpr std::uint32_t kLegalAfter = 0x100;
// The boxes on when nothing is stored: header, inter-file, byte value
// distribution, extension, interpreter, hash code and fuzzy matching.
inline constexpr std::uint32_t kDefaultStages = 0x002 | 0x004 | 0x008 | 0x010 | 0x020 | 0x040 | 0x400;
inline constexpr std::uint32_t kChecksumBoxBits = 0xFF;

enum class DepthChoice { Disable = 0, Fast = 1, Entire = 2, Custom = 3 };

struct EngineChoices {
    DepthChoice depth = DepthChoice::Entire;
    std::string custom_depth = "128";  // the text of the byte field (up to 7 digits)
    std::string summary_length = "255";
    std::uint32_t checksums = 0;       // "Add Checksum"
    bool scan_dir = false;
    bool metadata = true;
    bool stream_names = false;
    bool owner = false;
    bool read_only = false;
    bool replace_crlf = false;
    std::uint32_t stages = kDefaultStages;  // "Use Extension", presets expanded
};

// The page's defaults, then every value of the Engine key that is stored as a
// number. A preset of "Use Extension" (0, 1, 256 ...) is expanded as the
// engine expands it before the boxes take their bits.
EngineChoices ReadEngineChoices(const plat::HiveContents &hive);

// The corrections the page makes before saving: a custom depth of 2 or less
// becomes 3, a summary length below 10 becomes 10 and above 255 becomes 255
// (text that is no number counts as 0). Returns true when anything changed.
bool CorrectEngineChoices(EngineChoices &choices);

inline constexpr const char *kEngineInputError =
    "Invalid data range(s):\n\nText/BIFF Search Depth, Custom must be >2\n\nNumber Values Summary Length "
    "must be within 10 - 255\n\nThe values have been adjusted for you.";

// Writes the ten values in their order into the Engine key of hive. When both
// legal hash database bits are set the one that runs first is dropped.
void WriteEngineChoices(const EngineChoices &choices, plat::HiveContents &hive);

// A text of digits as a number; nullopt for anything else or more than 7 digits.
std::optional<std::uint32_t> DigitsValue(const std::string &text);

}  // namespace zv::zvset
