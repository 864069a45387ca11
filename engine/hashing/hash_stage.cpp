#include "engine/hashing/hash_stage.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "engine/hashing/hash_database.h"
#include "engine/hashing/hash_lookup.h"
#include "engine/interpreters/fields.h"
#include "engine/pipeline/guard.h"
#include "engine/pipeline/scan_work.h"
#include "engine/pipeline/settings.h"
#include "engine/pipeline/stages.h"
#include "engine/pipeline/stop_flag.h"
#include "platform/direnum.h"
#include "platform/wildcard.h"

namespace zv::engine {
namespace {

using hashdb::HashDatabase;
using hashdb::HashDbEntry;

using interp::NumberFieldKind;
using interp::TextFieldKind;

constexpr int32_t kSecondaryIdKind = static_cast<int32_t>(NumberFieldKind::SecondaryId);
// A match fills its three texts from the first empty slot among these.
constexpr int kLastTextSlotForMatch = 21;

struct HashList {
    std::mutex mutex;
    bool built = false;
    std::string folder;
    std::vector<std::string> names;
};

HashList &List() {
    static HashList list;
    return list;
}

int CompareIgnoringCase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int x = std::tolower(static_cast<unsigned char>(a[i]));
        const int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool NameLess(const std::string &a, const std::string &b) {
    const int c = CompareIgnoringCase(a, b);
    return c != 0 ? c < 0 : a < b;  // names that differ only in case keep a fixed order
}

void Build(HashList &list) {
    ForgetKeptDatabases();
    list.folder = InstallFolder();
    list.names = ListHashDatabases(list.folder);
    list.built = true;
}

void AddMatchTexts(ScanWork &work, const HashDatabase &db, const HashDbEntry &entry) {
    FileIdRecord &rec = work.rec;
    int first = -1;
    for (int i = 0; i <= kLastTextSlotForMatch && first < 0; ++i)
        if (rec.TextFields[i].szText[0] == '\0') first = i;
    if (first < 0) return;
    // Each text takes its slot after the first empty one, or the next empty
    // slot when that one is in use: a text already there is never replaced.
    const std::pair<TextFieldKind, std::string_view> texts[] = {
        {TextFieldKind::Source, db.title()},
        {TextFieldKind::Software, hashdb::GetText(entry.szProduct)},
        {TextFieldKind::Description, hashdb::GetText(entry.szType)},
    };
    for (int i = 0; i < 3; ++i)
        if (!texts[i].second.empty()) interp::AddTextField(rec, first + i, texts[i].first, texts[i].second);
}

// A secondary answer: the matching format as a Secondary ID number field,
// unless the record already says so.
void AddSecondaryId(FileIdRecord &rec, int32_t format) {
    auto &slots = rec.NumberFields;
    for (int i = 0; i < ZV_NUMBER_SLOTS; ++i) {
        if (slots[i].nKind != 0) continue;
        if (rec.nFormat == format) return;
        if (i > 0 && slots[i - 1].nValue == format) return;
        slots[i].nKind = kSecondaryIdKind;
        slots[i].nValue = format;
        return;
    }
    if (rec.nFormat == format || slots[kOriginMarkSlot].nValue == format) return;
    slots[kStageMarkSlot].nKind = kSecondaryIdKind;
    slots[kStageMarkSlot].nValue = format;
}

hashdb::Probe ProbeOf(const ScanWork &work) {
    hashdb::Probe p;
    const FileIdRecord &rec = work.rec;
    std::copy(std::begin(rec.abSHA1), std::end(rec.abSHA1), p.sha1.begin());
    std::copy(std::begin(rec.abMD5), std::end(rec.abMD5), p.md5.begin());
    std::copy(std::begin(rec.abCRC32), std::end(rec.abCRC32), p.crc32.begin());
    p.size = work.fileSize;
    return p;
}

// The digests a look-up needs, computed once per identification.
void EnsureLookupDigests(ScanWork &work) {
    constexpr uint32_t kLookupDigests = ZV_HASH_SHA1 | ZV_HASH_MD5 | ZV_HASH_CRC32;
    FileIdRecord &rec = work.rec;
    const uint32_t asked = rec.dwHashCodes;
    rec.dwHashCodes |= kLookupDigests;
    ComputeFileDigests(work);
    rec.dwHashCodes = asked;
}

bool AnyBuiltInSize(uint64_t size) {
    const auto entries = hashdb::BuiltInEntries();
    return std::any_of(entries.begin(), entries.end(), [&](const HashDbEntry &e) { return e.dwSize == size; });
}

// One database visit: true when the file matched (and, in primary mode, the
// interpreters accepted the match). A look-up reads about log2(count)
// entries, never the whole database (hash_lookup.h); a read error or a stop
// ends it without a match.
template <class Search>
bool Visit(ScanWork &work, const HashDatabase &db, Search &&search, bool secondary) {
    if (db.count() == 0) return false;
    if (StopRequested()) return false;
    if (!work.Stage(ZV_STAGE_ST0 | ZV_STAGE_ST5 | ZV_STAGE_ST7)) return false;
    EnsureLookupDigests(work);
    if (StopRequested()) return false;

    HashDbEntry entry{};
    const std::optional<uint32_t> index = search(ProbeOf(work), entry);
    if (!index || StopRequested()) return false;

    FileIdRecord &rec = work.rec;
    if (secondary) {
        AddSecondaryId(rec, entry.nFormat);
    } else if (!Propose(work, entry.nFormat, Accuracy::High, Origin::HashDatabase, static_cast<int32_t>(*index))) {
        return false;
    }
    if (work.MetadataOn()) {
        work.hashPlatforms = entry.dwPlatforms;
        work.hashExtension = hashdb::GetText(entry.szExt);
        AddMatchTexts(work, db, entry);
        if (!secondary) {
            work.origin = Origin::HashDatabase;
            work.variant = static_cast<int32_t>(*index);
        }
    }
    return true;
}

}  // namespace

std::vector<std::string> ListHashDatabases(const std::string &folder) {
    const auto entries = zv::plat::ReadDirectory(folder);
    if (!entries) return {};
    std::vector<std::string> kept;
    for (const std::string_view pattern : {"*.zvh", "*.hash"}) {
        std::vector<std::string> group;
        for (const auto &e : *entries) {
            if (!e.is_regular || e.name.empty() || e.name[0] == '.') continue;
            if (CompareIgnoringCase(e.name, kSkippedDatabaseName) == 0) continue;
            if (zv::plat::MatchDosPattern(pattern, e.name)) group.push_back(e.name);
        }
        std::sort(group.begin(), group.end(), NameLess);
        for (auto &name : group) {
            if (kept.size() >= kMaxHashDatabases || StopRequested()) break;
            kept.push_back(std::move(name));
        }
    }
    std::sort(kept.begin(), kept.end(), NameLess);
    return kept;
}

void BuildHashListOnce() {
    HashList &list = List();
    std::lock_guard lock(list.mutex);
    if (list.built) return;
    list.built = true;  // a fault while building leaves an empty list, never a retry loop
    Build(list);
}

void RebuildHashList() {
    HashList &list = List();
    std::lock_guard lock(list.mutex);
    list.built = true;
    Build(list);
}

std::vector<std::string> HashListNames() {
    HashList &list = List();
    std::lock_guard lock(list.mutex);
    return list.names;
}

bool HashStage(ScanWork &work, HashPass pass) {
    const bool legal = pass != HashPass::Primary;
    const bool secondary = pass == HashPass::LegalSecondary && work.identified;
    // ST5 together with ST0: the files were searched first, only the
    // built-in list is left.
    const bool builtInOnly = pass == HashPass::Primary && work.Stage(ZV_STAGE_ST0);

    std::string folder;
    std::vector<std::string> names;
    {
        HashList &list = List();
        std::lock_guard lock(list.mutex);
        folder = list.folder;
        if (!builtInOnly) names = list.names;
    }

    if (!legal) {
        // When the built-in list is all there is to search, a size that none
        // of its entries has ends the look-up before any digest is computed.
        if ((builtInOnly || names.empty()) && !AnyBuiltInSize(work.fileSize)) return false;
        bool completed = false;
        const bool matched = Guarded("HASHScan()", work.path, hashdb::kBuiltInTitle, false, [&] {
            const HashDatabase builtIn = HashDatabase::BuiltIn();
            const bool m = Visit(
                work, builtIn,
                [&](const hashdb::Probe &probe, HashDbEntry &found) { return SearchByIndex(builtIn, probe, found); },
                secondary);
            completed = true;
            return m;
        });
        if (matched) return true;
        if (!completed) return false;  // a fault ends the stage at once
    }
    for (const std::string &name : names) {
        if (StopRequested()) return false;
        const std::string path = folder + name;
        bool completed = false;
        const bool matched = Guarded("HASHScan()", work.path, path, false, [&] {
            // The database file as it is now, kept open from an earlier
            // look-up while it is unchanged.
            const std::shared_ptr<const KeptDatabase> kept = AcquireDatabase(path);
            const bool m = kept && Visit(
                                       work, kept->db(),
                                       [&](const hashdb::Probe &probe, HashDbEntry &found) {
                                           return kept->Search(probe, found);
                                       },
                                       secondary);
            completed = true;
            return m;
        });
        if (matched) return true;
        if (!completed) return false;  // a fault ends the stage at once
    }
    return false;
}

}  // namespace zv::engine
