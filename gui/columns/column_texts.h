// The text of each of the 116 columns for one identified entry, made from the
// engine's record and the format's description. Texts are returned as the
// bytes they are made of (file names as the file system holds them, metadata
// as the engine wrote it); turning them into what a person sees is the job of
// the program that shows them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/api/zvengine.h"

namespace zv::columns {

// The engine's string tables (1 content types, 2 storage methods, 3
// platforms, 4 text metadata labels): the entry's text, or "" when none.
using StringTable = std::function<std::string(int table, int index)>;

struct ColumnInput {
    const FileIdRecord &rec;
    const FormatDescription *description;  // nullptr when the engine has none for the format
    std::uint64_t size;                    // the whole size (the record keeps only its low 32 bits)
    const StringTable &strings;
};

// The text of column 0 to 115; "" for any other number.
std::string ColumnText(int column, const ColumnInput &in);

// Size in kilobytes (rounded up to whole KB): "  1 KB", "  1,000 KB",
// "  2,000,000 KB". All parts come from the one kilobyte count.
std::string SizeText(std::uint64_t bytes);

// Seconds since 1970 as local time in the locale's "%x %X"; "" when it
// cannot be converted.
std::string TimeText(std::int64_t seconds);

// Hundredths of an inch as "3.25", "3.5", "11" or "2.13".
std::string InchText(std::uint32_t hundredths);

// The extension rule: ext matches the valid extension entry when they are
// equal ignoring case, when the entry holds "*", or when the entry's "?"
// (the extension's character at that place; past its end, the end) and "n"
// (a digit) make them equal. An empty entry matches nothing.
bool ExtensionMatches(std::string_view entry, std::string_view ext);

// True when ext matches one of the description's valid extensions.
bool MatchesValidExtension(const FormatDescription &description, std::string_view ext);

// The "Extension Valid" answer: "Y", "N", or "?" without a description.
std::string ExtensionValidText(const FileIdRecord &rec, const FormatDescription *description);

}  // namespace zv::columns
