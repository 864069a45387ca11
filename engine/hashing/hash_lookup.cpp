#include "engine/hashing/hash_lookup.h"

#include <time.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "engine/hashing/hash_stage.h"
#include "engine/pipeline/stop_flag.h"

namespace zv::engine {
namespace {

using hashdb::HashDatabase;
using hashdb::HashDbEntry;
using hashdb::ReadStatus;

// A range of the search this small (in bytes of the file) is read at once.
constexpr std::size_t kRangeBytes = 16 * 1024;
// Levels of the search tree remembered for one database: 65,535 keys of 48
// bytes; with the ranges above, a search in 10,000,000 entries then reads
// the file twice.
constexpr int kMaxMemoLevels = 16;
// All remembered keys of all kept databases together.
constexpr std::size_t kMemoBudget = 16u << 20;

std::atomic<std::size_t> g_memoBytes{0};
std::atomic<int64_t> g_settleNs{2'000'000'000};

int64_t RealTimeNs() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

uint32_t RangeEntriesFor(const HashDatabase &db) {
    const std::size_t size = db.recordSize();
    return size == 0 ? 0 : static_cast<uint32_t>(std::max<std::size_t>(2, kRangeBytes / size));
}

// The levels a search goes down before its range is small enough to be
// read at once: ceil(count / 2^d) entries are left after d levels.
int LevelsFor(const HashDatabase &db) {
    const uint32_t range = RangeEntriesFor(db);
    if (range == 0) return 0;
    uint64_t left = db.count();
    int levels = 0;
    while (left > range && levels < kMaxMemoLevels) {
        left = (left + 1) / 2;
        ++levels;
    }
    return levels;
}

// A remembered key and its state.
constexpr std::size_t kNodeBytes = 48 + sizeof(std::atomic<uint8_t>);

// Takes the memory for `levels` levels from the common budget, fewer levels
// when the budget has less left; the nodes granted.
uint32_t ReserveNodes(int levels) {
    for (; levels > 0; --levels) {
        const uint32_t nodes = (1u << levels) - 1;
        const std::size_t bytes = nodes * kNodeBytes;
        std::size_t used = g_memoBytes.load(std::memory_order_relaxed);
        while (used + bytes <= kMemoBudget) {
            if (g_memoBytes.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed)) return nodes;
        }
    }
    return 0;
}

struct Kept {
    std::string path;
    std::shared_ptr<const KeptDatabase> db;
};

struct KeptList {
    std::mutex mutex;
    std::vector<Kept> kept;
};

KeptList &Kepts() {
    static KeptList list;
    return list;
}

// The steps of the binary search over (lo, hi), as every search makes them:
// the stop flag at every step, the processor offered away every eighth
// (YieldProcessor gives it at most once per 10 ms: a yield at each step cost
// more than the reads themselves on a busy machine). fetch(mid, entry)
// gets the entry at mid and says whether it could.
template <class Fetch>
std::optional<uint32_t> StepThrough(const hashdb::Probe &probe, uint32_t lo, uint32_t hi, uint32_t steps,
                                    HashDbEntry &found, Fetch &&fetch) {
    HashDbEntry entry{};
    while (hi - lo >= 2) {
        if (StopRequested()) return std::nullopt;
        if ((++steps & 7) == 0) YieldProcessor();
        const uint32_t mid = lo + (hi - lo) / 2;
        if (!fetch(mid, entry)) return std::nullopt;
        const int c = hashdb::CompareProbe(probe, entry);
        if (c == 0) {
            found = entry;
            return mid;
        }
        (c < 0 ? hi : lo) = mid;
    }
    return std::nullopt;
}

}  // namespace

// Binary search by index, one read per step: about log2(count) entries are
// read, never the whole database.
std::optional<uint32_t> SearchByIndex(const HashDatabase &db, const hashdb::Probe &probe, HashDbEntry &found) {
    HashDbEntry entry{};
    if (db.ReadEntry(0, entry) != ReadStatus::Ok || entry.nFormat == 0) return std::nullopt;
    const int first = hashdb::CompareProbe(probe, entry);
    if (first == 0) {
        found = entry;
        return 0u;
    }
    if (first < 0) return std::nullopt;
    return StepThrough(probe, 0, db.count(), 0, found, [&db](uint32_t mid, HashDbEntry &at) {
        return db.ReadEntry(mid, at) == ReadStatus::Ok;
    });
}

KeptDatabase::KeptDatabase(HashDatabase db, int memoLevels) : db_(std::move(db)) {
    static_assert(sizeof(Key) == 48);
    rangeEntries_ = RangeEntriesFor(db_);
    if (rangeEntries_ == 0 || db_.count() == 0) return;
    HashDbEntry entry{};
    if (db_.ReadEntry(0, entry) == ReadStatus::Ok && entry.nFormat != 0) first_ = entry;
    memoNodes_ = ReserveNodes(std::min(memoLevels, LevelsFor(db_)));
    if (memoNodes_ == 0) return;
    try {
        memo_ = std::make_unique<Key[]>(memoNodes_);
        memoState_ = std::make_unique<std::atomic<uint8_t>[]>(memoNodes_);
    } catch (const std::bad_alloc &) {
        // Without the memory the search reads every step, as the plain one.
        g_memoBytes.fetch_sub(memoBytes(), std::memory_order_relaxed);
        memo_.reset();
        memoNodes_ = 0;
        return;
    }
    for (uint32_t i = 0; i < memoNodes_; ++i) memoState_[i].store(0, std::memory_order_relaxed);
}

KeptDatabase::~KeptDatabase() { g_memoBytes.fetch_sub(memoBytes(), std::memory_order_relaxed); }

std::size_t KeptDatabase::memoBytes() const { return memoNodes_ * kNodeBytes; }

KeptDatabase::Key KeptDatabase::KeyOf(const HashDbEntry &e) {
    Key k{};
    k.presence = e.dwPresence;
    k.size = e.dwSize;
    std::memcpy(k.sha1, e.abSHA1, sizeof k.sha1);
    std::memcpy(k.md5, e.abMD5, sizeof k.md5);
    std::memcpy(k.crc32, e.abCRC32, sizeof k.crc32);
    return k;
}

HashDbEntry KeptDatabase::EntryOf(const Key &k) {
    HashDbEntry e{};
    e.dwPresence = k.presence;
    e.dwSize = k.size;
    std::memcpy(e.abSHA1, k.sha1, sizeof k.sha1);
    std::memcpy(e.abMD5, k.md5, sizeof k.md5);
    std::memcpy(e.abCRC32, k.crc32, sizeof k.crc32);
    return e;
}

bool KeptDatabase::NodeKey(uint32_t node, uint32_t index, HashDbEntry &key) const {
    if (node > memoNodes_) return db_.ReadEntry(index, key) == ReadStatus::Ok;
    std::atomic<uint8_t> &state = memoState_[node - 1];
    if (state.load(std::memory_order_acquire) == 2) {
        key = EntryOf(memo_[node - 1]);
        return true;
    }
    if (db_.ReadEntry(index, key) != ReadStatus::Ok) return false;
    // The first thread to get here fills the node; others use what they read.
    uint8_t empty = 0;
    if (state.compare_exchange_strong(empty, 1, std::memory_order_acquire)) {
        memo_[node - 1] = KeyOf(key);
        state.store(2, std::memory_order_release);
    }
    return true;
}

std::optional<uint32_t> KeptDatabase::Search(const hashdb::Probe &probe, HashDbEntry &found) const {
    if (rangeEntries_ == 0) return SearchByIndex(db_, probe, found);
    if (!first_) return std::nullopt;
    const int first = hashdb::CompareProbe(probe, *first_);
    if (first == 0) {
        found = *first_;
        return 0u;
    }
    if (first < 0) return std::nullopt;
    uint32_t lo = 0, hi = db_.count(), steps = 0;
    uint64_t node = 1;  // the root of the search tree; the children of n are 2n and 2n + 1
    HashDbEntry entry{};
    while (hi - lo >= 2) {
        if (hi - lo <= rangeEntries_) return SearchRange(probe, lo, hi, steps, found);
        if (StopRequested()) return std::nullopt;
        if ((++steps & 7) == 0) YieldProcessor();
        const uint32_t mid = lo + (hi - lo) / 2;
        const uint32_t at = node <= memoNodes_ ? static_cast<uint32_t>(node) : memoNodes_ + 1;
        if (!NodeKey(at, mid, entry)) return std::nullopt;
        const int c = hashdb::CompareProbe(probe, entry);
        if (c == 0) {
            // A remembered key holds no texts: the whole entry is read.
            if (db_.ReadEntry(mid, found) != ReadStatus::Ok) return std::nullopt;
            return mid;
        }
        node = 2 * node + (c > 0 ? 1 : 0);
        (c < 0 ? hi : lo) = mid;
    }
    return std::nullopt;
}

// The rest of a search whose range (lo, hi) is small: its entries read in
// one go, then the same steps in memory. Entries that one read did not get
// (the file ends early, a read error) are read one by one as the plain
// search would.
std::optional<uint32_t> KeptDatabase::SearchRange(const hashdb::Probe &probe, uint32_t lo, uint32_t hi,
                                                  uint32_t steps, HashDbEntry &found) const {
    std::array<uint8_t, kRangeBytes> buffer;
    const std::size_t size = db_.recordSize();
    const uint32_t first = lo + 1;
    const auto room = static_cast<uint32_t>(buffer.size() / size);
    const uint32_t got = db_.ReadRecords(first, std::min(hi - lo - 1, room), buffer.data());
    return StepThrough(probe, lo, hi, steps, found, [&](uint32_t mid, HashDbEntry &at) {
        if (mid - first < got) {
            at = db_.DecodeRecord(buffer.data() + (mid - first) * size);
            return true;
        }
        return db_.ReadEntry(mid, at) == ReadStatus::Ok;
    });
}

std::shared_ptr<const KeptDatabase> AcquireDatabase(const std::string &path) {
    // The clock is read before the file is looked at: a change made after
    // that gets a later change time than one made a margin before it.
    const int64_t now = RealTimeNs();
    const std::optional<hashdb::FileStamp> stamp = hashdb::StampOfPath(path);
    KeptList &list = Kepts();
    if (stamp) {
        std::lock_guard lock(list.mutex);
        for (const Kept &k : list.kept)
            if (k.path == path && k.db->db().stamp() == *stamp) return k.db;
    }

    std::optional<HashDatabase> opened = HashDatabase::Open(path);
    const bool settled = opened && opened->stamp().changedNs <= now - g_settleNs.load(std::memory_order_relaxed);
    std::shared_ptr<const KeptDatabase> db;
    if (opened) db = std::make_shared<const KeptDatabase>(std::move(*opened), settled ? kMaxMemoLevels : 0);

    std::lock_guard lock(list.mutex);
    std::erase_if(list.kept, [&](const Kept &k) { return k.path == path; });
    if (db && settled) {
        if (list.kept.size() >= kMaxHashDatabases) list.kept.erase(list.kept.begin());
        list.kept.push_back({path, db});
    }
    return db;
}

void ForgetKeptDatabases() {
    KeptList &list = Kepts();
    std::vector<Kept> dropped;
    {
        std::lock_guard lock(list.mutex);
        dropped.swap(list.kept);
    }
}

void SetSettleTime(std::chrono::milliseconds time) {
    g_settleNs.store(std::chrono::duration_cast<std::chrono::nanoseconds>(time).count(), std::memory_order_relaxed);
}

}  // namespace zv::engine
