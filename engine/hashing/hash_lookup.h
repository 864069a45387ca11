// Looking a file up in one hash database: the binary search by index, and
// the database files kept open between identify calls.
//
// Every search in a database of n entries visits the same entries first:
// the middle one, then the middle of either half, and so on. A database
// kept open remembers the sort keys of the entries on the first levels of
// that tree as searches read them, and reads the last small range of a
// search in one go, so that a look-up in 10,000,000 entries reads the file
// two or three times instead of two dozen, and the file is opened once per
// process instead of once per look-up. The steps are the same as the plain
// search's, entry for entry: an unsorted or damaged database gives the
// answer it gave before.
//
// A kept database is used only while the file at its path is the file that
// was opened, unchanged (FileStamp, checked with one stat per look-up), and
// only once its change time lies a safe margin in the past, so that a write
// within the same clock tick cannot go unseen. Memory: the remembered keys
// take at most about 3 MiB per database and 16 MiB for all of them
// together; at most kMaxHashDatabases files are kept open. The database is
// never loaded whole.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/hashing/hash_database.h"

namespace zv::engine {

// The plain search, one read per step: entry 0 first (unreadable or of
// format 0: no match; the file sorts before it: no match), then halving by
// index. A read error or a stop ends the search without a match; the
// processor is given away now and then (YieldProcessor). The index of the
// matching entry, which is copied to found.
std::optional<uint32_t> SearchByIndex(const hashdb::HashDatabase &db, const hashdb::Probe &probe,
                                      hashdb::HashDbEntry &found);

class KeptDatabase {
public:
    // memoLevels: how many levels of the search tree to remember (0: none).
    KeptDatabase(hashdb::HashDatabase db, int memoLevels);
    ~KeptDatabase();
    KeptDatabase(const KeptDatabase &) = delete;
    KeptDatabase &operator=(const KeptDatabase &) = delete;

    const hashdb::HashDatabase &db() const { return db_; }

    // The same answer as SearchByIndex on the same file. Safe to call from
    // several threads at once.
    std::optional<uint32_t> Search(const hashdb::Probe &probe, hashdb::HashDbEntry &found) const;

    // The memory the remembered keys take.
    std::size_t memoBytes() const;

private:
    // What a comparison needs of an entry.
    struct Key {
        uint32_t presence;
        uint32_t size;
        uint8_t sha1[20];
        uint8_t md5[16];
        uint8_t crc32[4];
    };
    static Key KeyOf(const hashdb::HashDbEntry &e);
    static hashdb::HashDbEntry EntryOf(const Key &k);

    // The key of entry `index`, the node'th of the search tree (1 = the
    // root); false when the entry cannot be read.
    bool NodeKey(uint32_t node, uint32_t index, hashdb::HashDbEntry &key) const;
    std::optional<uint32_t> SearchRange(const hashdb::Probe &probe, uint32_t lo, uint32_t hi, uint32_t steps,
                                        hashdb::HashDbEntry &found) const;

    hashdb::HashDatabase db_;
    std::optional<hashdb::HashDbEntry> first_;  // entry 0, when it reads and has a format
    uint32_t rangeEntries_ = 0;                 // ranges this small are read in one go
    uint32_t memoNodes_ = 0;
    std::unique_ptr<Key[]> memo_;
    std::unique_ptr<std::atomic<uint8_t>[]> memoState_;  // 0 empty, 1 being filled, 2 filled
};

// The database at path as it is now: the kept one when the file is
// unchanged since it was opened, else the file opened anew (and kept once
// settled). nullptr when the file cannot be opened or is no database.
std::shared_ptr<const KeptDatabase> AcquireDatabase(const std::string &path);

// Closes every kept database (the install folder's list was built anew).
void ForgetKeptDatabases();

// How long after its last change a file is first kept (2 s by default,
// which is longer than the time granularity of every local file system);
// tests shorten it.
void SetSettleTime(std::chrono::milliseconds time);

}  // namespace zv::engine
