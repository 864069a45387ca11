// The members of archives (zip, tar with any usual compression, 7z, cpio,
// ar and Debian packages, RPM payloads, ISO 9660 images), read through
// libarchive into memory, never onto disk, and handed over one by one,
// archives inside archives down to a depth limit. Bounds keep a hostile
// archive from costing more than a moment: a cap per member, a cap on what
// one archive may expand to in all (relative to its own size, so that
// compression bombs stop early), a cap on the count of members.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace zv::wdir {

struct MemberLimits {
    int depth = 3;                                  // levels of members listed
    std::uint64_t member_cap = 64ull << 20;         // bytes of one member
    std::uint64_t total_cap = 1ull << 30;           // bytes below one archive, all levels
    std::uint64_t ratio = 100;                      // ... and at most this times its size
    std::uint64_t ratio_floor = 8ull << 20;         // (never less than this)
    std::uint64_t max_members = 100000;             // members of one archive
};

// One row: a member with its bytes, or (not_expanded non-empty) a member or
// the rest of an archive that was not read, and why. The members of an
// archive nested too deep stand as one row "a.zip#b.zip#" (b.zip itself has
// its own row), and so do notes about an archive as a whole (damaged, too
// many members): "a.zip#".
struct MemberRow {
    std::string path;  // archive path, "#", member name; nested: "a.zip#b.tar#c"
    std::span<const std::uint8_t> data;
    std::string not_expanded;
    // The member's times as the archive holds them (seconds since 1970,
    // UTC); 0 when it holds none.
    std::int64_t modified = 0, accessed = 0, created = 0;
};

// The path form of a member.
inline constexpr char kMemberSeparator = '#';

// Lists the members of the archive at path (nothing when it is no archive
// that libarchive reads). visit sees every row in archive order, a nested
// archive's rows right after the archive member itself.
// read_only_mode: the file's last-access time is not put back (/RO).
void ListArchiveMembers(const std::string &path, const MemberLimits &limits, bool read_only_mode,
                        const std::function<void(const MemberRow &)> &visit);

// The same over an archive held in memory; name stands for its path.
void ListArchiveMembersInMemory(std::span<const std::uint8_t> bytes, const std::string &name,
                                const MemberLimits &limits, const std::function<void(const MemberRow &)> &visit);

}  // namespace zv::wdir
