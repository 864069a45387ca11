// The output databases. Each part is written under a hidden temporary name
// beside its final name (made with mkstemp, so it never collides with
// anything) and gets its final name only when every part is complete: an
// interrupted run never leaves a database that looks complete, and an
// existing database is replaced only by a finished one. A set of more than
// kMaxEntries entries is written as several databases: name.zvh,
// name-2.zvh, name-3.zvh...
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/hashing/hash_database.h"

namespace zv::zvhash {

// The path of part k (counted from 1) of an output: the path itself for
// part 1, else "-k" before the extension of its file name.
std::string PartPath(const std::string &output, uint32_t part);

// The parts of an output that exist already: the output itself, then its
// later parts up to the first one missing.
std::vector<std::string> ExistingParts(const std::string &output);

// Whether the output, or a later part of it, exists already.
bool OutputExists(const std::string &output);

class DatabaseOutput {
public:
    DatabaseOutput(std::string output, std::string title, uint32_t presence, bool replace,
                   uint32_t entriesPerPart = hashdb::kMaxEntries);
    DatabaseOutput(const DatabaseOutput &) = delete;
    DatabaseOutput &operator=(const DatabaseOutput &) = delete;
    // Removes every temporary file that was not installed.
    ~DatabaseOutput();

    // Makes the first part's temporary file; false with the reason in error.
    bool Open(std::string &error);
    bool Append(const hashdb::HashDbEntry &entry, std::string &error);
    // Writes the final headers, syncs the parts and gives them their names.
    // Installed paths are listed in installed. When replacing, the later
    // parts of the set replaced that the new set does not reach are removed
    // (listed in removed): the engine would go on finding their entries.
    bool Commit(std::vector<std::string> &installed, std::vector<std::string> &removed, std::string &error);

private:
    // One part being written: entries gather in a buffer and go out a
    // thousand at a time, each batch followed by the header with the new
    // count, so that the file is always a consistent database of what it
    // holds so far.
    class PartWriter {
    public:
        PartWriter(int fd, std::string title, uint32_t presence);
        ~PartWriter();
        PartWriter(const PartWriter &) = delete;
        PartWriter &operator=(const PartWriter &) = delete;
        bool Header();
        // false for an entry that does not sort after the one before, or a
        // write error (errno).
        bool Append(const hashdb::HashDbEntry &entry, bool &outOfOrder);
        bool Finish();  // flushes, writes the final header, syncs and closes

    private:
        bool Flush();
        int fd_;
        std::string title_;
        uint32_t presence_;
        uint32_t count_ = 0;     // entries in the file
        std::vector<uint8_t> pending_;
        uint32_t pendingCount_ = 0;
        hashdb::HashDbEntry last_{};
    };

    bool StartPart(std::string &error);
    std::string output_;
    std::string title_;
    uint32_t presence_;
    bool replace_;
    uint32_t perPart_;
    std::vector<std::string> temps_;  // one per part, in order
    std::optional<PartWriter> writer_;
    uint32_t inPart_ = 0;
    bool committed_ = false;
};

// Removes the temporary files of every DatabaseOutput alive when the process
// is ended by SIGINT, SIGTERM or SIGHUP, then ends it by that signal.
void InstallCleanupOnSignals();

}  // namespace zv::zvhash
