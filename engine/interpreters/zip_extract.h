// One named member of the zip archive under examination, extracted into
// memory through libzip. The archive is read through the identify call's
// guarded reader (a libzip source over zvSeek and zvRead), so a file on disk
// and an image in memory are treated alike, the file is never opened a second
// time, and nothing is written anywhere: no temporary folder, no external
// program.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "engine/api/zvengine.h"
#include "engine/io/zvfile.h"

struct zip;

namespace zv::interp {

// The most bytes one extracted member may hold. Property parts, content
// types, manifests and version lists are a few kilobytes; anything larger
// than this (a zip bomb among them) is refused before or while it is
// inflated, so that no archive can make the engine hold more than this.
inline constexpr uint64_t kMemberCap = 8u << 20;  // 8 MiB

// Where an archive's central directory lies, [start, end): it ends where the
// end record (or the Zip64 end record) begins and is as long as that record
// says, which also holds for an archive behind a prefix. recordedStart is
// where the record itself places the start; the two differ by the length of
// a prefix that the archive's offsets do not count.
struct CentralDirectoryPlace {
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t recordedStart = 0;
};

// The place of the central directory of the archive in the first `size`
// bytes of the reader's file. nullopt when there is no end record, or when
// its size would put the start before the beginning of the file (a damaged
// or crafted record is not followed). The end record is searched from the
// end, over the 22 bytes of the record and the 65,535 of its longest
// comment; a record whose comment ends the file wins over later lookalikes.
std::optional<CentralDirectoryPlace> FindCentralDirectory(io::ZVFILE &reader, const FileIdRecord &rec,
                                                          uint64_t size);

// Result codes of an extraction.
enum class ExtractResult : int {
    Done = 0,
    NoLibrary = 28,   // the archive could not be opened by the zip library
    TooLarge = 35,    // the member declares or inflates to more than kMemberCap
    Failed = 38,      // no such member, encrypted, damaged data
};

class ZipExtractor {
public:
    ZipExtractor(io::ZVFILE &reader, const FileIdRecord &rec) : reader_(reader), rec_(rec) {}
    ~ZipExtractor();
    ZipExtractor(const ZipExtractor &) = delete;
    ZipExtractor &operator=(const ZipExtractor &) = delete;

    // Extracts the member of exactly this name (no wildcards: "[" and "]"
    // are literal) into out, at most kMemberCap bytes. On any result but
    // Done, out is empty. The archive is opened at the first call.
    ExtractResult Extract(std::string_view name, std::string &out);

    // Callback state of the libzip source (public for the C callback). The
    // archive is presented to libzip from `base` on: 0, or the length of a
    // prefix when the archive's recorded offsets count from behind it.
    struct Source {
        io::ZVFILE *reader = nullptr;
        const FileIdRecord *rec = nullptr;
        uint64_t base = 0;
        uint64_t position = 0;
        std::exception_ptr fault;
    };

private:
    bool Open();
    bool OpenFrom(uint64_t base);
    void RethrowFault();

    io::ZVFILE &reader_;
    const FileIdRecord &rec_;
    Source source_{};
    ::zip *archive_ = nullptr;
    bool tried_ = false;
};

}  // namespace zv::interp
