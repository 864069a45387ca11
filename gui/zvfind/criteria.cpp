/*
 * Decides whether an identified entry becomes a row: PassesCriteria applies each SearchCriteria
 * test in turn and returns at the first failure. Dates are compared as day numbers from DayNumber,
 * sizes in bytes, and the platform, storage and content choices as bits of the description's
 * masks. The text test, run last, sends either a stream's value or a regular file's bytes through
 * TextSearch::Run, which pulls overlapping blocks from a caller-given reader and normalises each
 * with Block before searching it.
 */
#include "gui/zvfind/criteria.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <vector>

#include "gui/columns/column_texts.h"
#include "platform/utf.h"

namespace zv::find {
namespace {

constexpr std::size_t kBlock = 1024;

bool Stopping(const std::atomic<bool> *stop) { return stop != nullptr && stop->load(std::memory_order_relaxed); }

// entry is a string-table index: -1 matches any mask, 0 only a mask with no bit set, and k from 1
// to 32 tests bit k-1, so entry 3 with mask 0x4 matches; above 32 nothing matches.
bool MaskMatches(int entry, std::int32_t mask) {
    if (entry < 0) return true;
    if (entry == 0) return mask == 0;
    if (entry > 32) return false;
    return ((static_cast<std::uint32_t>(mask) >> (entry - 1)) & 1u) != 0;
}

bool DatePasses(const SearchCriteria &c, int day, int today) {
    switch (c.date_rule) {
    case DateRule::None: return true;
    case DateRule::Between: return day >= c.start_day && day <= c.end_day;
    // Each month takes 32 day numbers, as in DayNumber, and days are counted as numbers, not
    // calendar days: from March 2 (98 + 384 × year) the previous 5 days reach back to 93, which is
    // February 29.
    case DateRule::PreviousMonths: return day >= today - 32 * c.count && day <= today;
    case DateRule::PreviousDays: return day >= today - c.count && day <= today;
    }
    return true;
}

// The limit is kilobytes × 1024 bytes: 5 KB gives 5,120, so AtLeast passes 5,120 bytes and more
// and AtMost passes up to 5,120.
bool SizePasses(const SearchCriteria &c, std::uint64_t size) {
    // Kilobytes beyond what 64 bits can hold in bytes pass "at most" always.
    const std::uint64_t limit = c.kilobytes > (UINT64_MAX >> 10) ? UINT64_MAX : c.kilobytes << 10;
    switch (c.size_rule) {
    case SizeRule::None: return true;
    case SizeRule::AtLeast: return size >= limit;
    case SizeRule::AtMost: return size <= limit;
    }
    return true;
}

}  // namespace

int DayNumberOf(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) return 0;
    return DayNumber(local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
}

int TodayDayNumber() { return DayNumberOf(static_cast<std::int64_t>(std::time(nullptr))); }

// Each number may have spaces around it and the two separators may differ; any text after the year
// gives 0, and day 31 is accepted in every month. 1/2/99 has a two-digit year and reads as 1999,
// while 1/2/0099 keeps year 99.
int ParseDateText(std::string_view text) {
    int parts[3] = {};
    int digits[3] = {};
    std::size_t i = 0;
    for (int p = 0; p < 3; ++p) {
        while (i < text.size() && text[i] == ' ') ++i;
        const char *begin = text.data() + i;
        const auto [end, error] = std::from_chars(begin, text.data() + text.size(), parts[p]);
        if (error != std::errc() || end == begin) return 0;
        digits[p] = static_cast<int>(end - begin);
        i = static_cast<std::size_t>(end - text.data());
        while (i < text.size() && text[i] == ' ') ++i;
        if (p < 2) {
            if (i >= text.size() || (text[i] != '/' && text[i] != '-')) return 0;
            ++i;
        }
    }
    if (i != text.size()) return 0;
    int month = parts[0], day = parts[1], year = parts[2];
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 0 || year > 9999) return 0;
    if (digits[2] <= 2) year += year < 30 ? 2000 : 1900;
    return DayNumber(month, day, year);
}

// Text "ab" gives text_ "ab" and spread_ "a b ", the form the bytes of UTF-16LE "ab" take once
// Block turns each zero byte into a space.
TextSearch::TextSearch(std::string_view text, bool case_sensitive) : case_sensitive_(case_sensitive) {
    for (char c : text) {
        const char t = case_sensitive ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        text_ += t;
        spread_ += t;
        spread_ += ' ';
    }
}

bool TextSearch::Block(std::string &block) const {
    for (char &ch : block) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c >= 0x7F) ch = ' ';
        else if (!case_sensitive_) ch = static_cast<char>(std::tolower(c));
    }
    return block.find(text_) != std::string::npos || block.find(spread_) != std::string::npos;
}

template <typename Reader>
bool TextSearch::Run(Reader &&read, const std::atomic<bool> *stop) const {
    if (text_.empty()) return true;
    std::string block(kBlock, '\0');
    std::uint64_t offset = 0;
    // For "abc" spread_ is 6 bytes, so each next block starts 5 bytes early (offsets 1019, then
    // 2038) and a match crossing a block end lies whole in the next block.
    const std::uint64_t step_back = spread_.size() - 1;
    while (!Stopping(stop)) {
        block.resize(kBlock);
        const long got = read(offset, block.data(), kBlock);
        if (got <= 0) return false;
        block.resize(static_cast<std::size_t>(got));
        if (Block(block)) return true;
        // A short block is the last one; a full block ending exactly at the end is followed by a
        // read of 0, which ends the search as not found.
        if (static_cast<std::size_t>(got) < kBlock) return false;
        offset += kBlock - step_back;
    }
    return false;
}

bool TextSearch::InBuffer(std::string_view bytes, const std::atomic<bool> *stop) const {
    return Run(
        [&](std::uint64_t offset, char *out, std::size_t size) -> long {
            if (offset >= bytes.size()) return 0;
            const std::size_t n = std::min<std::size_t>(size, bytes.size() - offset);
            std::copy_n(bytes.data() + offset, n, out);
            return static_cast<long>(n);
        },
        stop);
}

bool FileContainsText(const std::string &path, const TextSearch &search, const TextSearchContext &context) {
    constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    // O_NOATIME fails with EPERM when the caller does not own the file, so the open is retried
    // without it; O_NONBLOCK keeps a FIFO or device from blocking the open, and fstat then refuses
    // anything not regular.
    int fd = ::open(path.c_str(), kFlags | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = ::open(path.c_str(), kFlags);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    const bool found = search.Run(
        [&](std::uint64_t offset, char *out, std::size_t size) -> long {
            ssize_t n;
            // Reads interrupted by a signal are retried; other errors reach Run as -1 and end the
            // search.
            do n = ::pread(fd, out, size, static_cast<off_t>(offset));
            while (n < 0 && errno == EINTR);
            return static_cast<long>(n);
        },
        context.stop);
    if (!context.read_only_mode) {
        // The access time fstat saw before the search goes back; UTIME_OMIT leaves the
        // modification time as it is.
        const struct timespec times[2] = {st.st_atim, {0, UTIME_OMIT}};
        ::futimens(fd, times);
    }
    ::close(fd);
    return found;
}

bool PassesCriteria(const SearchCriteria &c, const FileIdRecord &rec, const FormatDescription *d,
                    const EntryFacts &facts, int today, const TextSearchContext &context) {
    if (c.type >= 0 && !c.use_parent_type && rec.nFormat != c.type) return false;
    // With Use Parent Type the description's nParent shifted right by one must equal the type, and
    // an entry with no description fails.
    if (c.type >= 0 && c.use_parent_type && (d == nullptr || (static_cast<std::uint32_t>(d->nParent) >> 1) !=
                                                                 static_cast<std::uint32_t>(c.type)))
        return false;
    if (d != nullptr) {
        if (!MaskMatches(c.platform, d->nPlatforms) || !MaskMatches(c.storage, d->nStorage) ||
            !MaskMatches(c.content, d->nContent))
            return false;
    }
    if (c.accuracy >= 0 && rec.nAccuracy != c.accuracy) return false;
    // Without a description this test is skipped. A description listing no extension at all fails
    // it, since none can be wrong; otherwise the entry passes only when its extension matches
    // none.
    if (c.wrong_extension && d != nullptr) {
        if (plat::FixedText(d->Extensions[0].szExt).empty()) {
            bool any = false;
            for (const auto &e : d->Extensions) any = any || !plat::FixedText(e.szExt).empty();
            if (!any) return false;
        }
        if (columns::MatchesValidExtension(*d, plat::FixedText(rec.szExt))) return false;
    }
    if (!DatePasses(c, DayNumberOf(facts.modified), today)) return false;
    if (!SizePasses(c, facts.size)) return false;
    for (std::size_t i = 0; i < kAttributeBits.size(); ++i) {
        const bool set = (rec.dwAttributes & kAttributeBits[i]) != 0;
        if (c.attributes[i] == 1 && !set) return false;
        if (c.attributes[i] == 0 && set) return false;
    }
    if (!c.text.empty()) {
        const TextSearch search(c.text, c.case_sensitive);
        // A stream row is searched in its value in memory; other non-regular entries, such as
        // directories, fail any text search.
        if (facts.is_stream) return search.InBuffer(facts.stream_value, context.stop);
        if (!facts.regular) return false;
        return FileContainsText(facts.path, search, context);
    }
    return true;
}

}  // namespace zv::find
