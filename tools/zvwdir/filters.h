// The filters of /A, /F, /I, the date bounds, the size bounds and /CT: after
// the engine has identified an entry they decide whether it is shown. Tests
// run from the cheapest to the dearest: the record's own fields, then the
// format's description, then the file's content.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "engine/api/zvengine.h"
#include "tools/zvwdir/options.h"

namespace zv::wdir {

// The tests that need no content: format, description-based tests,
// accuracy, invalid extension, dates, size and attributes. description is
// the format's (nullptr: the engine could not describe it, and the tests
// that need it pass). size is the entry's whole size in bytes.
bool PassesRecordFilters(const ListerOptions &options, const FileIdRecord &rec, std::uint64_t size,
                         const FormatDescription *description);

// True when any filter needs the format's description.
bool FiltersNeedDescription(const ListerOptions &options);

// The text search of /CT over a content read block by block: read(offset,
// buffer) fills buffer from offset and returns the bytes read (0 at the end,
// negative on an error). The text is found as it stands or as UTF-16LE,
// ignoring ASCII case unless case_sensitive, also across block boundaries.
using BlockReader = std::function<long(std::uint64_t offset, std::span<unsigned char> buffer)>;
bool ContentHoldsText(const BlockReader &read, std::string_view text, bool case_sensitive);

// The text search over a regular file (opened read-only, its last-access
// time put back unless read_only_mode) or, for a path "file:name", over the
// stream's value. A file that cannot be read does not hold the text.
bool FileHoldsText(const std::string &path, bool is_stream, std::string_view text, bool case_sensitive,
                   bool read_only_mode);

}  // namespace zv::wdir
