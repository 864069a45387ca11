// One run of the converter, from the command line to the final report.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <span>
#include <string>

#include "engine/hashing/hash_database.h"
#include "tools/zvhash/external_sort.h"
#include "tools/zvhash/prompts.h"

namespace zv::zvhash {

inline constexpr const char *kVersion = "3.33";

struct RunEnvironment {
    std::FILE *out = stdout;
    std::FILE *err = stderr;
    Prompts *prompts = nullptr;
    std::size_t sortBudget = kDefaultSortBudget;
    uint32_t entriesPerPart = hashdb::kMaxEntries;
    bool liveProgress = false;  // progress updated in place (a terminal)
};

// The exit code: 0 when the database was written, 1 otherwise (after an
// error, or when an existing output was not to be overwritten).
int RunConverter(std::span<const std::string> args, const RunEnvironment &env);

void PrintUsage(std::FILE *out);

}  // namespace zv::zvhash
