// The test every identified entry passes before it becomes a row, and the
// search for a text inside a file.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/api/zvengine.h"

namespace zv::find {

enum class DateRule { None, Between, PreviousMonths, PreviousDays };
enum class SizeRule { None, AtLeast, AtMost };

// Attribute pairs in the order of the page: archive, hidden, read-only,
// directory, system, stream.
inline constexpr std::array<std::uint32_t, 6> kAttributeBits = {0x20, 0x02, 0x01, 0x10, 0x04, 0x100};

struct SearchCriteria {
    int type = -1;  // -1 any, else a format number
    bool use_parent_type = false;
    int platform = -1, storage = -1, content = -1;  // -1 any, else an entry of the string table
    int accuracy = -1;
    bool wrong_extension = false;
    DateRule date_rule = DateRule::None;
    int start_day = 0, end_day = 0;  // day numbers for Between
    int count = 0;                   // N of the previous N months or days
    std::string text;                // "" for no text search
    bool case_sensitive = false;
    SizeRule size_rule = SizeRule::None;
    std::uint64_t kilobytes = 0;
    std::array<int, 6> attributes = {-1, -1, -1, -1, -1, -1};  // 1 required, 0 forbidden, -1 either
};

// day + 32 x month + 384 x year.
constexpr int DayNumber(int month, int day, int year) { return day + 32 * month + 384 * year; }

// The local date of seconds since 1970 as a day number (0 when it cannot be
// converted).
int DayNumberOf(std::int64_t seconds);
int TodayDayNumber();

// A date text "M/D/YYYY" (or with "-") as a day number. A text that does not
// parse, or names a month outside 1 to 12 or a day outside 1 to 31, gives 0.
// Two-digit years 00 to 29 are read as 2000 to 2029, 30 to 99 as 1930 to 1999.
int ParseDateText(std::string_view text);

// The facts of one entry the test needs besides the record.
struct EntryFacts {
    std::int64_t modified = 0;
    std::uint64_t size = 0;
    std::string path;           // the real path (for a stream row, the file and ":name")
    bool regular = false;       // a regular file (only those are read)
    std::string stream_value;   // for a stream row, the attribute's value
    bool is_stream = false;
};

struct TextSearchContext {
    bool read_only_mode = false;
    const std::atomic<bool> *stop = nullptr;
};

// True when the entry passes every criterion, tested in order.
bool PassesCriteria(const SearchCriteria &criteria, const FileIdRecord &rec, const FormatDescription *description,
                    const EntryFacts &facts, int today, const TextSearchContext &context);

// The text search over bytes: 1,024-byte blocks, each with every byte below
// 0x20, 0x7F and above as a space (lowered unless case sensitive), looked at
// for the text and for its spread form (each character followed by a space,
// as ASCII text stored as UTF-16 reads). Blocks overlap by the spread form's
// length less one, so a match across two blocks is found.
class TextSearch {
public:
    TextSearch(std::string_view text, bool case_sensitive);
    // Feeds the file block by block through read(offset, buffer) -> bytes
    // read (0 at the end, -1 on error); stops early when stop is set.
    template <typename Reader>
    bool Run(Reader &&read, const std::atomic<bool> *stop) const;
    bool InBuffer(std::string_view bytes, const std::atomic<bool> *stop) const;

private:
    bool Block(std::string &block) const;
    std::string text_, spread_;
    bool case_sensitive_;
};

// Searches the regular file at path. Opened without updating its access
// time (O_NOATIME where allowed) and non-blocking; the access time is put
// back afterwards unless read-only mode forbids touching the file.
bool FileContainsText(const std::string &path, const TextSearch &search, const TextSearchContext &context);

}  // namespace zv::find
