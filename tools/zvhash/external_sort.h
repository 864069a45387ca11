// Sorting entries into the order of a binary database within a memory
// budget: entries gather in memory; when the budget is full they are sorted
// and written out as a run to an anonymous temporary file; at the end the
// runs are merged (several passes when there are many). Equal entries keep
// their input order, so the first one read comes first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/hashing/hash_database.h"
#include "tools/zvhash/text_input.h"

namespace zv::zvhash {

// Memory for sorting, unless the environment variable ZVHASH_MEMORY_MB
// names another amount (at least 1 MiB).
inline constexpr std::size_t kDefaultSortBudget = std::size_t{256} << 20;

class ExternalSorter {
public:
    // Runs go to anonymous temporary files made in folder ("" the current
    // folder).
    ExternalSorter(std::string folder, std::size_t budgetBytes);

    // false (with error) when a run cannot be written.
    bool Add(const hashdb::HashDbEntry &entry, std::string &error);

    // Delivers every entry in order; stops early when out returns false.
    // false (with error) when a run cannot be read or written.
    bool Drain(const std::function<bool(const hashdb::HashDbEntry &)> &out, std::string &error);

    std::size_t runsWritten() const { return runsWritten_; }
    std::size_t capacity() const { return capacity_; }

    struct Item {
        hashdb::HashDbEntry entry;
        uint64_t seq;
    };

private:
    struct Run {
        UniqueFd fd;
        uint64_t items = 0;
    };
    bool SpillBuffer(std::string &error);
    bool MergeInto(std::vector<Run> &inputs, const std::function<bool(const Item &)> &out, std::string &error);
    bool NewRun(Run &run, std::string &error);
    void SortBuffer();

    std::string folder_;
    std::size_t budget_;
    std::size_t capacity_;
    std::vector<Item> buffer_;
    std::vector<Run> runs_;
    uint64_t nextSeq_ = 0;
    std::size_t runsWritten_ = 0;
};

// The budget from ZVHASH_MEMORY_MB, else the default.
std::size_t SortBudgetFromEnvironment();

}  // namespace zv::zvhash
