// What a run tells the user: bad lines with file and line, notices, the
// progress line, duplicate accounting and the final report.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "engine/hashing/hash_database.h"

namespace zv::zvhash {

// Bad input lines: each is counted; the first kShown are printed as
// "ERROR: <file>, line <n>: <reason>" ("row" for database rows).
class Diagnostics {
public:
    static constexpr uint64_t kShown = 50;
    Diagnostics(std::FILE *out, std::FILE *err) : out_(out), err_(err) {}
    void Bad(std::string_view file, std::string_view unit, uint64_t number, std::string_view reason);
    void Notice(const std::string &text);
    uint64_t bad() const { return bad_; }

private:
    std::FILE *out_;
    std::FILE *err_;
    uint64_t bad_ = 0;
};

// "Database Entries Processed:" with the thousands read; updated in place
// on a terminal, written once at the end otherwise.
class Progress {
public:
    Progress(std::FILE *out, bool live) : out_(out), live_(live) {}
    void Start();
    void Count() {
        if (++read_ % 1000 == 0 && live_) Show();
    }
    void Finish();
    uint64_t read() const { return read_; }

private:
    void Show();
    std::FILE *out_;
    bool live_;
    uint64_t read_ = 0;
};

struct Counts {
    uint64_t read = 0;
    uint64_t duplicates = 0;
    uint64_t extensionMismatches = 0;
    uint64_t detailsMismatches = 0;
    uint64_t written = 0;
};

// Drops duplicates from entries that come in sort order (equal ones in input
// order, so the first one read is kept) and counts the mismatches between a
// duplicate and the entry kept.
class Deduplicator {
public:
    explicit Deduplicator(Counts &counts) : counts_(counts) {}
    // true when the entry is to be written.
    bool Take(const hashdb::HashDbEntry &entry);

private:
    Counts &counts_;
    bool any_ = false;
    hashdb::HashDbEntry kept_{};
};

void PrintReport(std::FILE *out, const Counts &counts);

}  // namespace zv::zvhash
