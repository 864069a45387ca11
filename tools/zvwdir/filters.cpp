/*
 * Decides whether an identified entry is shown. PassesRecordFilters checks the engine's record,
 * and the format description when one is given, against the options. ContentHoldsText scans
 * content through a BlockReader callback for the search text in its narrow or UTF-16LE form.
 * FileHoldsText supplies that callback either over a stream value held in memory or over an
 * EvidenceFile, so the scan does not depend on where the bytes come from.
 */
#include "tools/zvwdir/filters.h"

#include <algorithm>
#include <vector>

#include "platform/utf.h"
#include "tools/zvwdir/evidence_read.h"
#include "tools/zvwdir/format_cache.h"
#include "tools/zvwdir/streams.h"

namespace zv::wdir {
namespace {

constexpr std::size_t kBlock = 1024;

// A bit-set test of the platform, storage and content filters: 0 wants a
// format that names none, n wants bit n - 1.
bool MaskMatches(std::int32_t wanted, std::int32_t mask) {
    // Example: wanted 3 tests bit 2 (value 4), so a mask of 0x05 passes and 0x02 fails; above 32
    // the shift would leave the 32-bit mask, so those never match.
    if (wanted == 0) return mask == 0;
    if (wanted > 32) return false;
    return (static_cast<std::uint32_t>(mask) >> (wanted - 1) & 1u) != 0;
}

bool TriMatches(Tri filter, bool present) {
    switch (filter) {
    case Tri::Must: return present;
    case Tri::MustNot: return !present;
    default: return true;
    }
}

bool DatePasses(std::uint32_t stamp, std::int64_t after, std::int64_t before) {
    // The record's 32-bit time, widened with its sign.
    const std::int64_t t = static_cast<std::int32_t>(stamp);
    // Both bounds are strict, so a stamp equal to a bound is rejected; a stamp with its top bit
    // set widens to a negative value.
    if (after != kAfterUnset && !(t > after)) return false;
    if (before != kBeforeUnset && !(t < before)) return false;
    return true;
}

// Only ASCII letters fold; bytes of multibyte UTF-8 sequences pass through unchanged, so
// case-insensitive search applies to ASCII only.
unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

std::string LowerText(std::string_view text) {
    std::string out(text);
    for (char &c : out) c = static_cast<char>(Lower(static_cast<unsigned char>(c)));
    return out;
}

// The text in UTF-16LE bytes.
std::string WideForm(std::string_view text) {
    std::string out;
    for (char16_t unit : plat::PathToUtf16(text)) {
        // Each UTF-16 unit is written low byte first, then high byte, which is the little-endian
        // byte order searched for in the content.
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    return out;
}

}  // namespace

bool FiltersNeedDescription(const ListerOptions &o) {
    return o.details.parent >= 0 || o.details.platform >= 0 || o.details.storage >= 0 || o.details.content >= 0 ||
           o.invalid_extensions_only;
}

bool PassesRecordFilters(const ListerOptions &o, const FileIdRecord &rec, std::uint64_t size,
                         const FormatDescription *d) {
    const DetailFilters &f = o.details;
    if (f.format >= 0 && rec.nFormat != f.format) return false;
    if (d != nullptr) {
        // The description's nParent is compared with its lowest bit shifted away.
        if (f.parent >= 0 && (static_cast<std::uint32_t>(d->nParent) >> 1) != static_cast<std::uint32_t>(f.parent))
            return false;
        if (f.platform >= 0 && !MaskMatches(f.platform, d->nPlatforms)) return false;
        if (f.storage >= 0 && !MaskMatches(f.storage, d->nStorage)) return false;
        if (f.content >= 0 && !MaskMatches(f.content, d->nContent)) return false;
    }
    if (f.accuracy >= 0) {
        switch (o.accuracy_compare) {
        case AccuracyCompare::Exact: if (rec.nAccuracy != f.accuracy) return false; break;
        case AccuracyCompare::AndHigher: if (rec.nAccuracy < f.accuracy) return false; break;
        case AccuracyCompare::AndLower: if (rec.nAccuracy > f.accuracy) return false; break;
        }
    }
    // The invalid-extension test can only reject an entry when a description exists; without one
    // the entry passes it.
    if (o.invalid_extensions_only && d != nullptr && ExtensionValidFor(d, plat::FixedText(rec.szExt))) return false;

    const DateBounds &b = o.dates;
    if (!DatePasses(rec.dwCreated, b.created_after, b.created_before)) return false;
    if (!DatePasses(rec.dwModified, b.modified_after, b.modified_before)) return false;
    if (!DatePasses(rec.dwAccessed, b.accessed_after, b.accessed_before)) return false;

    // A bound of 0 means the bound is unset, so /GT0 cannot ask for non-empty files; both bounds
    // are strict.
    if (o.size_greater != 0 && !(size > o.size_greater)) return false;
    if (o.size_less != 0 && !(size < o.size_less)) return false;

    const AttributeFilters &a = o.attributes;
    const std::uint32_t attrs = rec.dwAttributes;
    // Each masked bit converts to bool, so TriMatches sees only whether the attribute is present.
    return TriMatches(a.archive, attrs & ZV_ATTR_ARCHIVE) && TriMatches(a.hidden, attrs & ZV_ATTR_HIDDEN) &&
           TriMatches(a.read_only, attrs & ZV_ATTR_READONLY) && TriMatches(a.system, attrs & ZV_ATTR_SYSTEM) &&
           TriMatches(a.directory, attrs & ZV_ATTR_DIRECTORY);
}

bool ContentHoldsText(const BlockReader &read, std::string_view text, bool case_sensitive) {
    if (text.empty()) return true;
    // The search text is lowered once here and each block is lowered below, so both sides compare
    // in lower case; the wide form is built from the lowered text.
    const std::string narrow = case_sensitive ? std::string(text) : LowerText(text);
    const std::string wide = WideForm(narrow);
    // Each block after the first starts early enough that a match across the
    // boundary lies whole in one of them.
    const std::size_t overlap = std::max(narrow.size(), wide.size()) - 1;
    std::vector<unsigned char> block(kBlock + overlap);
    std::uint64_t offset = 0;
    for (;;) {
        const long n = read(offset, std::span<unsigned char>(block.data(), kBlock));
        // A read error and an empty read both end the search without a match, including the empty
        // read after a last full block.
        if (n <= 0) return false;
        std::string_view seen(reinterpret_cast<const char *>(block.data()), static_cast<std::size_t>(n));
        std::string lowered;
        if (!case_sensitive) {
            lowered.assign(seen);
            for (char &c : lowered) c = static_cast<char>(Lower(static_cast<unsigned char>(c)));
            seen = lowered;
        }
        if (seen.find(narrow) != std::string_view::npos || seen.find(wide) != std::string_view::npos) return true;
        // A block shorter than kBlock means the end was reached; a full block may be followed by
        // more content.
        if (static_cast<std::size_t>(n) < kBlock) return false;
        // The min keeps the step at least one byte, so a text longer than a block still moves the
        // offset forward.
        offset += kBlock - std::min(overlap, kBlock - 1);
    }
}

bool FileHoldsText(const std::string &path, bool is_stream, std::string_view text, bool case_sensitive,
                   bool read_only_mode) {
    if (is_stream) {
        const auto value = ReadStreamValue(path);
        if (!value) return false;
        // The stream's whole value is in memory; the lambda serves slices of it and returns 0 at
        // or past its end.
        const BlockReader read = [&value](std::uint64_t offset, std::span<unsigned char> buffer) -> long {
            if (offset >= value->size()) return 0;
            const std::size_t n = std::min<std::size_t>(buffer.size(), value->size() - offset);
            std::copy_n(value->begin() + static_cast<std::ptrdiff_t>(offset), n, buffer.begin());
            return static_cast<long>(n);
        };
        return ContentHoldsText(read, text, case_sensitive);
    }
    // The file stays open for the whole search, and its access time is written back when it leaves
    // scope, unless read_only_mode.
    EvidenceFile file(path, read_only_mode);
    if (!file.ok()) return false;
    return ContentHoldsText([&file](std::uint64_t offset, std::span<unsigned char> buffer) { return file.ReadAt(offset, buffer); },
                            text, case_sensitive);
}

}  // namespace zv::wdir
