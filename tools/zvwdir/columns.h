// The value of each of the 116 columns for one entry, built from the
// engine's record, the format's description and (for the header columns)
// the file's first bytes. Every text from a file or the engine passes
// through the display filter: the console never receives raw bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/api/zvengine.h"
#include "tools/zvwdir/engine_binding.h"
#include "tools/zvwdir/options.h"

namespace zv::wdir {

// One identified entry as the listing shows it.
struct Entry {
    const FileIdRecord &rec;
    std::uint64_t size;                 // the full size (the record holds its low 32 bits)
    std::vector<std::uint8_t> header;   // first bytes for columns 21 and 22 (may be empty)
    bool header_read = false;           // header came from the file itself
};

class ColumnRenderer {
public:
    ColumnRenderer(const EngineBinding &engine, const ListerOptions &options) : engine_(engine), options_(options) {}

    // The value of column (1 to 116) before padding, display-safe.
    std::string Value(int column, const Entry &entry);

    // Forget the cached description: call before each new entry.
    void NewEntry() {
        description_.reset();
        description_failed_ = false;
    }

    // True when the entry's extension is valid for its format.
    bool ExtensionValid(const FileIdRecord &rec);

    // The test mode mark of an entry name "ZVnnnnX...": "+", "-I", "-A" or
    // "-E"; empty when the name has another form.
    std::string TestMark(const FileIdRecord &rec);

private:
    const FormatDescription *Description(const FileIdRecord &rec);
    std::string NumberColumn(int column, const FileIdRecord &rec) const;
    std::string TextKind(const FileIdRecord &rec, int kind) const;
    std::string MaskNames(std::int32_t mask, int table) const;
    std::string TextSummary(const FileIdRecord &rec) const;
    std::string AsciiHeader(const Entry &entry, int width) const;
    std::string HexHeader(const Entry &entry, int width) const;

    const EngineBinding &engine_;
    const ListerOptions &options_;
    std::optional<FormatDescription> description_;
    bool description_failed_ = false;
};

// The rule of column 25: ext matches a valid extension entry when they are
// equal ignoring case, the entry holds "*", or the entry's "?" (any
// character) and "n" (any digit) make them equal. An empty entry matches
// nothing.
bool ExtensionMatches(std::string_view entry, std::string_view ext);

}  // namespace zv::wdir
