/*
 * Extracts one named zip member into memory by giving libzip a custom read-only, seekable source
 * that reads through the engine's guarded reader, starting at a chosen base offset. ZipExtractor
 * opens the archive lazily on the first Extract call. It tries base 0 first; if that fails, it
 * retries from the prefix length derived by FindCentralDirectory. ReaderSource and the extractor
 * share the Source struct: the callback advances its position and parks any exception there, and
 * the extractor rethrows it once libzip has returned. Extract caps both the declared and the
 * inflated size at kMemberCap, and leaves the output empty on any result but Done.
 */
#include "engine/interpreters/zip_extract.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "engine/interpreters/byte_view.h"
#include "engine/interpreters/read_at.h"
#include "engine/pipeline/stop_flag.h"

namespace zv::interp {

using engine::StopRequested;
using engine::YieldProcessor;
namespace {

constexpr uint32_t kEndSignature = 0x06054B50;           // PK 5 6
constexpr uint32_t kZip64EndSignature = 0x06064B50;      // PK 6 6
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;  // PK 6 7
// Fixed record lengths; the end record's comment length is its last field, at offset 20, which the
// search below relies on.
constexpr std::size_t kEndRecord = 22;
constexpr std::size_t kZip64EndRecord = 56;
constexpr std::size_t kZip64Locator = 20;

// Bytes shown to libzip: the file length past base, or 0 when base lies at or past the end, so the
// subtraction never wraps.
uint64_t SourceSize(const ZipExtractor::Source &s) {
    return s.reader->fileSize > s.base ? s.reader->fileSize - s.base : 0;
}

// Two little-endian halves, low first; 0 when fewer than 8 bytes remain at `at`.
uint64_t LE64(const ByteView &b, std::size_t at) {
    return b.Has(at, 8) ? static_cast<uint64_t>(b.LE32(at)) | static_cast<uint64_t>(b.LE32(at + 4)) << 32 : 0;
}

// Exactly dest.size() bytes at offset of the first `size` bytes, or false.
bool ReadExactly(io::ZVFILE &reader, const FileIdRecord &rec, uint64_t size, uint64_t offset,
                 std::span<uint8_t> dest) {
    // The comparison is ordered so size - offset is taken only when offset <= size; e.g. size 100,
    // offset 90 accepts at most 10 bytes.
    if (offset > size || dest.size() > size - offset) return false;
    return ReadAt(reader, rec, offset, dest) == dest.size();
}

// The libzip source: a read-only, seekable stream over the guarded reader.
// Nothing thrown may cross libzip's C frames, so a fault is kept and thrown
// again once libzip has returned.
zip_int64_t ReaderSource(void *userdata, void *data, zip_uint64_t length, zip_source_cmd_t command) {
    auto &s = *static_cast<ZipExtractor::Source *>(userdata);
    try {
        switch (command) {
        case ZIP_SOURCE_OPEN:
            s.position = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            if (StopRequested()) return -1;
            const uint64_t size = SourceSize(s);
            if (s.position >= size) return 0;
            // At most 1 MiB per call, never past the source end, so the uint32_t cast below cannot
            // truncate; e.g. length 4 MiB with 300 KiB left asks for 300 KiB.
            const uint64_t want = std::min<uint64_t>({length, size - s.position, 1u << 20});
            // libzip's offsets count from base, so the underlying seek adds it.
            if (io::zvSeek(*s.reader, s.base + s.position, 0, *s.rec, static_cast<uint32_t>(want)) != 0) return -1;
            const std::size_t got = io::zvRead(data, 1, static_cast<std::size_t>(want), s.reader);
            // Advancing by the bytes actually read keeps TELL and later reads consistent after a
            // short read.
            s.position += got;
            return static_cast<zip_int64_t>(got);
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            // For STAT, length is the size of libzip's buffer; one too small to hold zip_stat_t is
            // refused.
            if (length < sizeof(zip_stat_t)) return -1;
            auto *st = static_cast<zip_stat_t *>(data);
            zip_stat_init(st);
            st->size = SourceSize(s);
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR: {
            zip_error_t error;
            zip_error_init_with_code(&error, ZIP_ER_READ);
            // Every error reported back to libzip is the same generic read error.
            const zip_int64_t n = zip_error_to_data(&error, data, length);
            zip_error_fini(&error);
            return n;
        }
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_SEEK: {
            if (length < sizeof(zip_source_args_seek_t)) return -1;
            const auto *args = static_cast<const zip_source_args_seek_t *>(data);
            const int64_t size = static_cast<int64_t>(SourceSize(s));
            int64_t base = 0;
            switch (args->whence) {
            case SEEK_SET: base = 0; break;
            case SEEK_CUR: base = static_cast<int64_t>(s.position); break;
            case SEEK_END: base = size; break;
            default: return -1;
            }
            const int64_t target = base + args->offset;
            // Targets before the start or beyond the end are refused, so position stays within [0,
            // size].
            if (target < 0 || target > size) return -1;
            s.position = static_cast<uint64_t>(target);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return static_cast<zip_int64_t>(s.position);
        case ZIP_SOURCE_SUPPORTS:
            // The commands listed here are exactly those the switch handles; -1 ends the list.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                                  ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
        default:
            return -1;
        }
    } catch (...) {
        // Only the first exception is kept; later ones from the same operation are dropped.
        if (!s.fault) s.fault = std::current_exception();
        return -1;
    }
}

}  // namespace

ZipExtractor::~ZipExtractor() {
    // zip_discard closes without writing anything back, matching the read-only open.
    if (archive_ != nullptr) zip_discard(archive_);
}

void ZipExtractor::RethrowFault() {
    if (source_.fault) {
        // Cleared before rethrowing so a later RethrowFault cannot throw the same fault twice.
        const std::exception_ptr fault = source_.fault;
        source_.fault = nullptr;
        std::rethrow_exception(fault);
    }
}

bool ZipExtractor::Open() {
    // Opening is attempted once; later calls return the cached outcome, including failure.
    if (tried_) return archive_ != nullptr;
    tried_ = true;
    source_.reader = &reader_;
    source_.rec = &rec_;
    if (OpenFrom(0)) return true;
    // An archive behind a marker or stub whose offsets count from its own
    // first header, not from the start of the file (a zip written into a
    // file that already held a few bytes): its directory lies that many
    // bytes after where the end record says, and libzip is shown the file
    // from there on.
    const auto directory = FindCentralDirectory(reader_, rec_, reader_.fileSize);
    // Only a directory lying later than recorded implies a prefix; e.g. recorded 1000, found at
    // 1040 gives base 40.
    if (!directory || directory->recordedStart >= directory->start) return false;
    return OpenFrom(directory->start - directory->recordedStart);
}

std::optional<CentralDirectoryPlace> FindCentralDirectory(io::ZVFILE &reader, const FileIdRecord &rec,
                                                          uint64_t size) {
    // The window ends at `size`; a file shorter than 22 + 65535 bytes is read whole.
    const uint64_t blockLength = std::min<uint64_t>(size, kEndRecord + 65535);
    std::vector<uint8_t> block(static_cast<std::size_t>(blockLength));
    if (block.size() < kEndRecord || !ReadExactly(reader, rec, size, size - blockLength, block)) return std::nullopt;
    const ByteView b(block);
    std::optional<std::size_t> found;
    // Candidates run downward from the last position where a whole 22-byte record fits. The
    // nearest-to-end match is kept as a fallback, but one whose comment exactly reaches the end
    // wins; e.g. block size 100, record at 78 with comment 0: 78 + 22 + 0 = 100.
    for (std::size_t i = b.size() - kEndRecord + 1; i-- > 0;) {
        if (b.LE32(i) != kEndSignature) continue;
        if (!found) found = i;
        if (i + kEndRecord + b.LE16(i + 20) == b.size()) {  // its comment ends the file
            found = i;
            break;
        }
    }
    if (!found) return std::nullopt;
    // Converts the index within the block back to a file offset.
    const uint64_t endRecord = size - blockLength + *found;
    uint64_t directoryEnd = endRecord;
    // Directory size sits at offset 12 and the recorded start at offset 16 of the end record.
    uint64_t directorySize = b.LE32(*found + 12);
    uint64_t recordedStart = b.LE32(*found + 16);
    // A Zip64 archive: the locator stands just before the end record and the
    // Zip64 end record just before the locator.
    std::array<uint8_t, kZip64Locator> locator{};
    std::array<uint8_t, kZip64EndRecord> end64{};
    // Each test short-circuits, so any failed read or signature leaves the 32-bit values in place.
    if (endRecord >= kZip64Locator + kZip64EndRecord &&
        ReadExactly(reader, rec, size, endRecord - kZip64Locator, locator) &&
        ByteView(locator).LE32(0) == kZip64LocatorSignature &&
        ReadExactly(reader, rec, size, endRecord - kZip64Locator - kZip64EndRecord, end64) &&
        ByteView(end64).LE32(0) == kZip64EndSignature) {
        // In this case the directory ends where the Zip64 end record begins, not at the classic
        // record.
        directoryEnd = endRecord - kZip64Locator - kZip64EndRecord;
        directorySize = LE64(ByteView(end64), 40);
        recordedStart = LE64(ByteView(end64), 48);
    }
    // start = end - size, so a size larger than end would wrap and is refused.
    if (directorySize > directoryEnd) return std::nullopt;
    return CentralDirectoryPlace{directoryEnd - directorySize, directoryEnd, recordedStart};
}

bool ZipExtractor::OpenFrom(uint64_t base) {
    // Each attempt resets both fields, since the callback reads them from source_.
    source_.base = base;
    source_.position = 0;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *src = zip_source_function_create(ReaderSource, &source_, &error);
    if (src != nullptr) {
        archive_ = zip_open_from_source(src, ZIP_RDONLY, &error);
        // The source is freed here only when the open failed; otherwise the archive holds it.
        if (archive_ == nullptr) zip_source_free(src);
    }
    zip_error_fini(&error);
    // Thrown only after the error object is finished, so nothing leaks on the way out.
    RethrowFault();
    return archive_ != nullptr;
}

ExtractResult ZipExtractor::Extract(std::string_view name, std::string &out) {
    out.clear();
    if (!Open()) return ExtractResult::NoLibrary;
    const std::string member(name);
    // ZIP_FL_ENC_RAW compares the name bytes as stored, without encoding conversion.
    const zip_int64_t index = zip_name_locate(archive_, member.c_str(), ZIP_FL_ENC_RAW);
    if (index < 0) return ExtractResult::Failed;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &st) != 0) return ExtractResult::Failed;
    // The declared size is checked first; the read below is bounded as well,
    // since a declared size may lie.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > kMemberCap) return ExtractResult::TooLarge;
    zip_file_t *file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
    if (file == nullptr) {
        RethrowFault();
        return ExtractResult::Failed;
    }
    ExtractResult result = ExtractResult::Done;
    try {
        char block[16384];
        for (;;) {
            const zip_int64_t n = zip_fread(file, block, sizeof block);
            if (n < 0) {
                result = ExtractResult::Failed;
                break;
            }
            if (n == 0) break;
            // Checked before appending, so out never exceeds the cap; e.g. out at 8 MiB minus
            // 10000 with n = 16384 stops with TooLarge.
            if (out.size() + static_cast<uint64_t>(n) > kMemberCap) {
                result = ExtractResult::TooLarge;
                break;
            }
            out.append(block, static_cast<std::size_t>(n));
            YieldProcessor();
        }
    } catch (const std::bad_alloc &) {
        // An allocation failure while growing out is reported as TooLarge.
        result = ExtractResult::TooLarge;
    }
    // The file is closed before any rethrow, so a stored fault cannot leak the handle.
    zip_fclose(file);
    RethrowFault();
    // Partial content is discarded to keep the empty-on-failure rule.
    if (result != ExtractResult::Done) out.clear();
    return result;
}

}  // namespace zv::interp
