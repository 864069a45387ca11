/*
 * Sorts hash database entries when they may not all fit in memory. Add tags each entry with a
 * sequence number and gathers it in a buffer sized from the byte budget; a full buffer is sorted
 * and written to an unlinked temporary file as a run. Drain either sorts the buffer alone, when no
 * run was written, or spills what is left and merges the runs, at most kFanIn at a time, into
 * longer runs until a single merge can feed the callback. Ties between equal entries are broken by
 * sequence number, so they come out in the order they were added.
 */
#include "tools/zvhash/external_sort.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <queue>

namespace zv::zvhash {

using hashdb::HashDbEntry;
using Item = ExternalSorter::Item;

namespace {

// At most this many runs are merged at once; more runs take extra merge passes.
constexpr std::size_t kFanIn = 64;
constexpr std::size_t kMinReadBuffer = 64 << 10;
constexpr std::size_t kMaxReadBuffer = 4 << 20;

bool ItemLess(const Item &a, const Item &b) {
    const int c = hashdb::CompareEntries(a.entry, b.entry);
    // Equal entries keep the order they were added in, which makes the sort stable.
    return c != 0 ? c < 0 : a.seq < b.seq;
}

// A prefix of the sort order in one number: fewer digests later, then the
// first bits of the SHA-1. Items with different keys need no further look.
uint64_t SortKey(const HashDbEntry &e) {
    // Counts which of the three digests the entry has.
    const int present = std::popcount(e.dwPresence & (hashdb::kHasSha1 | hashdb::kHasMd5 | hashdb::kHasCrc32));
    uint64_t sha = 0;
    for (int i = 0; i < 8; ++i) sha = sha << 8 | e.abSHA1[i];
    // The top two bits hold 3 minus that count, so an entry with all three digests gets 00 and
    // sorts first and one with two gets 01; the other 62 bits are the first 62 bits of the SHA-1.
    return static_cast<uint64_t>(3 - present) << 62 | sha >> 2;
}

// Reads the items of one run through a buffer of its own.
class RunReader {
public:
    // The buffer holds at least one item however small the share.
    RunReader(int fd, uint64_t items, std::size_t bufferBytes)
        : fd_(fd), left_(items), buffer_(std::max<std::size_t>(1, bufferBytes / sizeof(Item))) {}
    // false at the end; error set on a read failure.
    bool Next(Item &item, bool &failed) {
        if (pos_ == held_) {
            if (left_ == 0) return false;
            // Never reads past the items left in the run; a short read counts as a failure, since
            // the run's size is known.
            const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(left_, buffer_.size()));
            const std::size_t bytes = n * sizeof(Item);
            if (ReadAt(fd_, buffer_.data(), bytes, offset_) != bytes) {
                failed = true;
                return false;
            }
            offset_ += bytes;
            left_ -= n;
            held_ = n;
            pos_ = 0;
        }
        item = buffer_[pos_++];
        return true;
    }

private:
    int fd_;
    uint64_t left_;
    uint64_t offset_ = 0;
    std::vector<Item> buffer_;
    std::size_t held_ = 0, pos_ = 0;
};

// Writes items to a run through a buffer.
class RunWriter {
public:
    RunWriter(int fd, std::size_t bufferBytes) : fd_(fd), buffer_(std::max<std::size_t>(1, bufferBytes / sizeof(Item))) {}
    bool Put(const Item &item) {
        buffer_[held_++] = item;
        // The buffer flushes itself when full, so Flush is only needed for the last partial
        // buffer.
        return held_ < buffer_.size() || Flush();
    }
    bool Flush() {
        const bool ok = held_ == 0 || WriteAll(fd_, buffer_.data(), held_ * sizeof(Item));
        // The buffer is emptied even after a failed write.
        held_ = 0;
        return ok;
    }

private:
    int fd_;
    std::vector<Item> buffer_;
    std::size_t held_ = 0;
};

}  // namespace

std::size_t SortBudgetFromEnvironment() {
    // Values from 1 to 1048576 are taken as megabytes, so 512 gives 512 << 20 bytes; any other
    // value, or text that does not parse, keeps the default.
    if (const char *text = std::getenv("ZVHASH_MEMORY_MB")) {
        const auto mb = ParseDecimal(text);
        if (mb && *mb >= 1 && *mb <= (std::size_t{1} << 20)) return static_cast<std::size_t>(*mb) << 20;
    }
    return kDefaultSortBudget;
}

ExternalSorter::ExternalSorter(std::string folder, std::size_t budgetBytes)
    : folder_(std::move(folder)),
      budget_(std::max<std::size_t>(budgetBytes, 16 * sizeof(Item))),
      // Each buffered item costs its own bytes and a key with its index.
      capacity_(budget_ / (sizeof(Item) + 16)) {}

bool ExternalSorter::NewRun(Run &run, std::string &error) {
    // folder_ is used as a plain prefix, so it ends in a separator or is empty.
    std::string pattern = folder_ + ".zvhash-run-XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "ERROR: Unable to create a temporary file in " + (folder_.empty() ? std::string(".") : folder_) +
                ": " + std::strerror(errno) + "\a\n";
        return false;
    }
    ::unlink(pattern.c_str());  // anonymous: gone whatever happens to the run
    run.fd = UniqueFd(fd);
    run.items = 0;
    ++runsWritten_;
    return true;
}

void ExternalSorter::SortBuffer() {
    struct Keyed {
        uint64_t key;
        uint32_t index;
    };
    std::vector<Keyed> order(buffer_.size());
    for (std::size_t i = 0; i < buffer_.size(); ++i) order[i] = {SortKey(buffer_[i].entry), static_cast<uint32_t>(i)};
    // Keys are compared first; only items with equal keys need the full comparison.
    std::sort(order.begin(), order.end(), [this](const Keyed &a, const Keyed &b) {
        if (a.key != b.key) return a.key < b.key;
        return ItemLess(buffer_[a.index], buffer_[b.index]);
    });
    // Put the items in that order in place, following the cycles of the
    // permutation.
    std::vector<bool> done(buffer_.size());
    for (std::size_t start = 0; start < buffer_.size(); ++start) {
        if (done[start]) continue;
        Item carried = buffer_[start];
        std::size_t at = start;
        for (;;) {
            done[at] = true;
            const std::size_t from = order[at].index;
            if (from == start) {
                buffer_[at] = carried;
                break;
            }
            buffer_[at] = buffer_[from];
            at = from;
        }
    }
}

bool ExternalSorter::SpillBuffer(std::string &error) {
    // An empty buffer makes no run.
    if (buffer_.empty()) return true;
    SortBuffer();
    Run run;
    if (!NewRun(run, error)) return false;
    if (!WriteAll(run.fd.get(), buffer_.data(), buffer_.size() * sizeof(Item))) {
        error = std::string("ERROR: Unable to write a temporary file: ") + std::strerror(errno) + "\a\n";
        return false;
    }
    run.items = buffer_.size();
    runs_.push_back(std::move(run));
    buffer_.clear();
    return true;
}

bool ExternalSorter::Add(const HashDbEntry &entry, std::string &error) {
    // The full capacity is reserved once, so the buffer never regrows; after Drain frees it, the
    // next Add reserves again.
    if (buffer_.capacity() < capacity_) buffer_.reserve(capacity_);
    buffer_.push_back({entry, nextSeq_++});
    if (buffer_.size() >= capacity_) return SpillBuffer(error);
    return true;
}

bool ExternalSorter::MergeInto(std::vector<Run> &inputs, const std::function<bool(const Item &)> &out,
                               std::string &error) {
    // Each reader gets an equal share of the budget, one share kept for the output, clamped to 64
    // KiB to 4 MiB: a budget of 8 MiB over 3 runs gives 2 MiB each.
    const std::size_t share = std::clamp(budget_ / (inputs.size() + 1), kMinReadBuffer, kMaxReadBuffer);
    std::vector<RunReader> readers;
    readers.reserve(inputs.size());
    for (const auto &run : inputs) readers.emplace_back(run.fd.get(), run.items, share);
    std::vector<Item> heads(inputs.size());
    // priority_queue keeps its greatest element on top, so the comparison is reversed to pop the
    // run with the smallest head.
    auto greater = [&heads](std::size_t a, std::size_t b) { return ItemLess(heads[b], heads[a]); };
    std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(greater)> queue(greater);
    bool failed = false;
    for (std::size_t i = 0; i < readers.size(); ++i)
        if (readers[i].Next(heads[i], failed)) queue.push(i);
    while (!queue.empty() && !failed) {
        const std::size_t i = queue.top();
        queue.pop();
        // A callback returning false ends the merge early and still counts as success; the caller
        // keeps track of its own failure.
        if (!out(heads[i])) return true;
        if (readers[i].Next(heads[i], failed)) queue.push(i);
    }
    if (failed) {
        error = "ERROR: Unable to read back a temporary file!\a\n";
        return false;
    }
    return true;
}

bool ExternalSorter::Drain(const std::function<bool(const HashDbEntry &)> &out, std::string &error) {
    if (runs_.empty()) {
        // Everything fits the budget: no temporary file at all.
        SortBuffer();
        for (const auto &item : buffer_)
            if (!out(item.entry)) break;
        buffer_.clear();
        return true;
    }
    if (!SpillBuffer(error)) return false;
    // A fresh vector releases the buffer's memory, not just its items.
    buffer_ = std::vector<Item>();  // the budget goes to the merge now
    // Merge passes until one merge can take every run.
    while (runs_.size() > kFanIn) {
        std::vector<Run> next;
        // Runs are merged in groups of kFanIn, each into one new run, which cuts their number
        // about kFanIn times per pass.
        for (std::size_t first = 0; first < runs_.size(); first += kFanIn) {
            std::vector<Run> group;
            for (std::size_t i = first; i < std::min(first + kFanIn, runs_.size()); ++i)
                group.push_back(std::move(runs_[i]));
            Run merged;
            if (!NewRun(merged, error)) return false;
            // The writer's buffer is one share of the budget split between kFanIn readers and the
            // output, capped at 4 MiB.
            RunWriter writer(merged.fd.get(), std::min(budget_ / (kFanIn + 2), kMaxReadBuffer));
            bool writeFailed = false;
            if (!MergeInto(group, [&](const Item &item) {
                    if (!writer.Put(item)) writeFailed = true;
                    ++merged.items;
                    return !writeFailed;
                }, error))
                return false;
            if (writeFailed || !writer.Flush()) {
                error = std::string("ERROR: Unable to write a temporary file: ") + std::strerror(errno) + "\a\n";
                return false;
            }
            next.push_back(std::move(merged));
        }
        runs_ = std::move(next);
    }
    // The last merge feeds the caller's callback directly, without a temporary file.
    const bool ok = MergeInto(runs_, [&](const Item &item) { return out(item.entry); }, error);
    runs_.clear();
    return ok;
}

}  // namespace zv::zvhash
