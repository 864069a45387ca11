/*
 * Lists archive members through libarchive for a file on disk or a buffer in memory.
 * ListArchiveMembers feeds libarchive through EvidenceFile via read, seek and skip callbacks;
 * ListArchiveMembersInMemory opens the bytes directly. Both work out one byte budget and hand the
 * opened reader to Walker::List, which reads the headers in order, loads each regular member fully
 * into a vector, passes it to visit and then tries that member as an archive of its own through
 * Nested. Nested recurses into List one level deeper with a smaller budget, and whatever it uses
 * is taken off the caller's budget, which is shared by reference. Anything that is not read
 * becomes a row carrying a not_expanded reason, produced by Row.
 */
#include "tools/zvwdir/archive_members.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "tools/zvwdir/evidence_read.h"

namespace zv::wdir {
namespace {

struct ArchiveCloser {
    void operator()(archive *a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

// The formats and compressions listed, by name: no format that would take
// any text for an archive (mtree, raw) and no filter that runs an outside
// program.
ArchivePtr NewReader() {
    // When libarchive cannot make a reader, the empty pointer goes back and every caller returns
    // without listing anything.
    ArchivePtr a(archive_read_new());
    if (!a) return a;
    archive *r = a.get();
    archive_read_support_format_zip(r);
    archive_read_support_format_tar(r);
    archive_read_support_format_gnutar(r);
    archive_read_support_format_7zip(r);
    archive_read_support_format_cpio(r);
    archive_read_support_format_ar(r);
    archive_read_support_format_iso9660(r);
    archive_read_support_filter_gzip(r);
    archive_read_support_filter_bzip2(r);
    archive_read_support_filter_xz(r);
    archive_read_support_filter_lzma(r);
    archive_read_support_filter_zstd(r);
    archive_read_support_filter_lz4(r);
    archive_read_support_filter_compress(r);
    archive_read_support_filter_rpm(r);
    return a;
}

std::string Message(archive *a) {
    const char *text = archive_error_string(a);
    // Falls back to a fixed text when libarchive has no message or an empty one.
    return text != nullptr && *text != '\0' ? text : "the archive cannot be read";
}

// Whole mebibytes, rounded down: 64 << 20 shows as "64 MiB", and 1.5 MiB as "1 MiB".
std::string Mebibytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

class Walker {
public:
    // Holds references to limits and visit, so a Walker must not outlive the call that created it.
    Walker(const MemberLimits &limits, const std::function<void(const MemberRow &)> &visit)
        : limits_(limits), visit_(visit) {}

    // Lists the members of one opened archive at level (1 for the members
    // of the file on disk). budget: what may still be expanded below it.
    void List(archive *a, const std::string &prefix, int level, std::uint64_t &budget) {
        archive_entry *entry = nullptr;
        std::uint64_t members = 0;
        bool any = false;
        for (;;) {
            // ARCHIVE_WARN is treated like ARCHIVE_OK; only other codes end the listing.
            const int rc = archive_read_next_header(a, &entry);
            if (rc == ARCHIVE_EOF) return;
            if (rc == ARCHIVE_FATAL || (rc != ARCHIVE_OK && rc != ARCHIVE_WARN)) {
                // Damage after a first member, or a format that was
                // recognised and then failed, deserves a row; anything else
                // is simply no archive.
                if (any || archive_format(a) != 0) Row(prefix + kMemberSeparator, "the archive is damaged: " + Message(a));
                return;
            }
            any = true;
            const char *raw_name = archive_entry_pathname(entry);
            const std::string name = raw_name != nullptr && *raw_name != '\0' ? raw_name : "(no name)";
            const std::string path = prefix + kMemberSeparator + name;
            // Only regular files count toward max_members and get read; folders, links and other
            // kinds are passed over without a row.
            if (archive_entry_filetype(entry) != AE_IFREG) continue;
            if (++members > limits_.max_members) {
                Row(prefix + kMemberSeparator, "more than " + std::to_string(limits_.max_members) + " members; the rest is not listed");
                return;
            }
            // Encrypted members do count toward max_members; they get a row but are never read.
            if (archive_entry_is_encrypted(entry) || archive_entry_is_data_encrypted(entry)) {
                Row(path, "encrypted member");
                continue;
            }
            // A negative stated size counts as 0; members whose size is not stated are caught by
            // the same cap in ReadMember while reading.
            if (archive_entry_size_is_set(entry) &&
                static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0)) > limits_.member_cap) {
                Row(path, "the member is larger than " + Mebibytes(limits_.member_cap));
                continue;
            }
            std::vector<std::uint8_t> data;
            std::string why;
            if (!ReadMember(a, data, budget, why)) {
                Row(path, why);
                // A blown budget ends this whole archive, because the budget is now 0; this test
                // relies on ReadMember's message starting with exactly these words.
                if (why.starts_with("the archive expands")) return;
                continue;
            }
            // data is a local vector, so the span in row is only valid during the visit call;
            // visit must copy the bytes if it keeps them.
            MemberRow row{path, data, {}};
            if (archive_entry_mtime_is_set(entry)) row.modified = archive_entry_mtime(entry);
            if (archive_entry_atime_is_set(entry)) row.accessed = archive_entry_atime(entry);
            if (archive_entry_birthtime_is_set(entry)) row.created = archive_entry_birthtime(entry);
            visit_(row);
            // A nested archive's rows come right after its own member row.
            Nested(path, data, level, budget);
        }
    }

private:
    // Reads the current member in 64 KiB blocks. The budget test comes before the member cap, so a
    // bomb is reported as a bomb and zeroes the budget, while an oversized member leaves the
    // budget for later members.
    bool ReadMember(archive *a, std::vector<std::uint8_t> &data, std::uint64_t &budget, std::string &why) {
        std::uint8_t block[65536];
        for (;;) {
            const la_ssize_t n = archive_read_data(a, block, sizeof block);
            if (n == 0) return true;
            if (n < 0) {
                why = Message(a);
                return false;
            }
            const auto k = static_cast<std::uint64_t>(n);
            if (k > budget) {
                why = "the archive expands to more than " + std::to_string(limits_.ratio) +
                      " times its size (a compression bomb?)";
                budget = 0;
                return false;
            }
            if (data.size() + k > limits_.member_cap) {
                why = "the member is larger than " + Mebibytes(limits_.member_cap);
                return false;
            }
            budget -= k;
            data.insert(data.end(), block, block + n);
        }
    }

    // A member that is itself an archive: its members follow it, while the
    // depth allows.
    void Nested(const std::string &path, std::span<const std::uint8_t> data, int level, std::uint64_t &budget) {
        // An empty member is never tried as an archive.
        if (data.empty()) return;
        ArchivePtr inner = NewReader();
        if (!inner || archive_read_open_memory(inner.get(), data.data(), data.size()) != ARCHIVE_OK) return;
        // At the depth limit only a first header is read, enough to tell that the member is an
        // archive; with depth 3, archives found among the level-3 members get this note instead of
        // being listed.
        if (level >= limits_.depth) {
            archive_entry *entry = nullptr;
            if (archive_read_next_header(inner.get(), &entry) == ARCHIVE_OK)
                Row(path + kMemberSeparator, "an archive nested deeper than " + std::to_string(limits_.depth) + " levels");
            return;
        }
        // Below a member, no more than ratio times the member's size.
        std::uint64_t own = std::min<std::uint64_t>(
            budget, std::max<std::uint64_t>(limits_.ratio * data.size(), limits_.ratio_floor));
        const std::uint64_t before = own;
        List(inner.get(), path, level + 1, own);
        // Only what the nested listing used is charged to the parent: own can only shrink, so
        // before - own never underflows.
        budget -= before - own;
    }

    void Row(const std::string &path, const std::string &why) { visit_({path, {}, why}); }

    const MemberLimits &limits_;
    const std::function<void(const MemberRow &)> &visit_;
};

// libarchive reads the file through the lister's evidence reader, so that
// its last-access time goes back afterwards.
struct FileSource {
    const EvidenceFile &file;
    std::uint64_t position = 0;
    // One 64 KiB buffer is reused for every read; libarchive is handed a pointer into it, valid
    // until the next read.
    std::vector<std::uint8_t> block = std::vector<std::uint8_t>(65536);
};

la_ssize_t SourceRead(archive *a, void *data, const void **buffer) {
    auto *s = static_cast<FileSource *>(data);
    // A negative count is a read error; 0 is passed on as the end of the data.
    const long n = s->file.ReadAt(s->position, s->block);
    if (n < 0) {
        archive_set_error(a, EIO, "read error");
        return -1;
    }
    s->position += static_cast<std::uint64_t>(n);
    *buffer = s->block.data();
    return n;
}

la_int64_t SourceSeek(archive *, void *data, la_int64_t offset, int whence) {
    auto *s = static_cast<FileSource *>(data);
    const auto size = static_cast<la_int64_t>(s->file.size());
    // SEEK_END counts from the file's size; a position beyond the end is allowed, and only a
    // negative one fails.
    la_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<la_int64_t>(s->position) : size;
    const la_int64_t to = base + offset;
    if (to < 0) return ARCHIVE_FATAL;
    s->position = static_cast<std::uint64_t>(to);
    return to;
}

la_int64_t SourceSkip(archive *a, void *data, la_int64_t request) {
    // Skips by seeking from the current position; when the seek fails, 0 bytes are reported as
    // skipped.
    return SourceSeek(a, data, request, SEEK_CUR) < 0 ? 0 : request;
}

}  // namespace

void ListArchiveMembers(const std::string &path, const MemberLimits &limits, bool read_only_mode,
                        const std::function<void(const MemberRow &)> &visit) {
    // A depth below 1 lists nothing at all, not even the file's own members.
    if (limits.depth < 1) return;
    EvidenceFile file(path, read_only_mode);
    if (!file.ok()) return;
    // source is declared before a, so the reader is freed before the source and file it reads
    // through.
    FileSource source{file};
    ArchivePtr a = NewReader();
    if (!a) return;
    // The callbacks must all be set before archive_read_open1; a file that opens as no known
    // format simply produces no rows.
    archive_read_set_callback_data(a.get(), &source);
    archive_read_set_read_callback(a.get(), SourceRead);
    archive_read_set_seek_callback(a.get(), SourceSeek);
    archive_read_set_skip_callback(a.get(), SourceSkip);
    if (archive_read_open1(a.get()) != ARCHIVE_OK) return;
    // Example: a 2 MiB file may expand to 200 MiB in all, a 10 KiB file to the 8 MiB floor, and a
    // 20 GiB file is held to total_cap.
    std::uint64_t budget = std::min<std::uint64_t>(
        limits.total_cap, std::max<std::uint64_t>(limits.ratio * file.size(), limits.ratio_floor));
    Walker walker(limits, visit);
    walker.List(a.get(), path, 1, budget);
}

void ListArchiveMembersInMemory(std::span<const std::uint8_t> bytes, const std::string &name,
                                const MemberLimits &limits, const std::function<void(const MemberRow &)> &visit) {
    // An empty buffer is no archive, so nothing is listed.
    if (limits.depth < 1 || bytes.empty()) return;
    ArchivePtr a = NewReader();
    if (!a || archive_read_open_memory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) return;
    std::uint64_t budget = std::min<std::uint64_t>(
        limits.total_cap, std::max<std::uint64_t>(limits.ratio * bytes.size(), limits.ratio_floor));
    Walker walker(limits, visit);
    walker.List(a.get(), name, 1, budget);
}

}  // namespace zv::wdir
