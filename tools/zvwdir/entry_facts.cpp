/*
 * Turns the engine's FileIdRecord into EntryFacts for the machine-readable forms. GatherFacts
 * copies names, times, attributes and the format description's extensions, MIME types and parent.
 * It looks up labels for texts and numbers in engine tables 4 and 13 and adds the digests selected
 * by option bits. It also sets the error text and the stage that identified the file.
 * CandidatesFrom converts the engine's candidate log when explanations were requested. StageName,
 * VerdictName and AccuracyName map codes to fixed names shared by DFXML and ExplanationLine.
 */
#include "tools/zvwdir/entry_facts.h"

#include <ctime>

#include "platform/utf.h"
#include "tools/zvwdir/format_cache.h"
#include "tools/zvwdir/text_forms.h"

namespace zv::wdir {
namespace {

using plat::FixedText;

// The hidden mark of the stage that identified the file (number slot 22,
// its kind left 0), as the engine's origin tags number them.
constexpr int kOriginSlot = 22;
// Indexed by the origin value; index 0 is empty and only 1 to 6 are ever looked up.
constexpr std::string_view kOriginNames[] = {"", "pattern", "byte value distribution", "extension",
                                             "hash database", "headerless data class", "fuzzy pattern"};
constexpr int kSourceKind = 10;  // text kind "Source": a hash database's title

// Writes each byte as two digits, high nibble first; for example, 0xA5 becomes "a5".
std::string LowerHex(const std::uint8_t *bytes, std::size_t n) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

// Bit 0x01 gives "sum32", the 32-bit checksum as eight hex digits (255 becomes "000000ff"). The
// other bits select the record's digest arrays, which are emitted in table order whatever order
// the bits are in.
void AddDigests(const FileIdRecord &rec, std::uint32_t asked, EntryFacts &f) {
    if (asked & 0x01) {
        char b[16];
        std::snprintf(b, sizeof b, "%08x", rec.dwChecksum);
        f.digests.emplace_back("sum32", b);
    }
    const std::pair<std::uint32_t, std::pair<const char *, std::pair<const std::uint8_t *, std::size_t>>> digests[] = {
        {0x02, {"sha1", {rec.abSHA1, sizeof rec.abSHA1}}},       {0x04, {"md5", {rec.abMD5, sizeof rec.abMD5}}},
        {0x08, {"md4", {rec.abMD4, sizeof rec.abMD4}}},          {0x10, {"crc32", {rec.abCRC32, sizeof rec.abCRC32}}},
        {0x20, {"sha256", {rec.abSHA256, sizeof rec.abSHA256}}}, {0x40, {"sha384", {rec.abSHA384, sizeof rec.abSHA384}}},
        {0x80, {"sha512", {rec.abSHA512, sizeof rec.abSHA512}}},
    };
    for (const auto &[bit, d] : digests)
        if (asked & bit) f.digests.emplace_back(d.first, LowerHex(d.second.first, d.second.second));
}

}  // namespace

// log must hold at least count entries; each one is copied field by field, and its source text is
// cut at the terminator.
std::vector<Candidate> CandidatesFrom(const ZvCandidateVX *log, std::size_t count) {
    std::vector<Candidate> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const ZvCandidateVX &c = log[i];
        out.push_back({c.nStage, c.nRow, c.nProposed, c.nVerdict, c.nResult, c.nAccuracy,
                       std::string(FixedText(c.szSource))});
    }
    return out;
}

std::string_view StageName(std::int32_t stage) {
    switch (stage) {
    case ZV_CAND_HEADER_PATTERN: return "header pattern";
    case ZV_CAND_INTERFILE_PATTERN: return "inter-file pattern";
    case ZV_CAND_DISTRIBUTION: return "byte value distribution";
    case ZV_CAND_HEADERLESS_CLASS: return "headerless data class";
    case ZV_CAND_HASH_DATABASE: return "hash database";
    case ZV_CAND_FUZZY_PATTERN: return "fuzzy pattern";
    case ZV_CAND_EXTENSION: return "extension";
    case ZV_CAND_FILE_FACTS: return "file facts";
    default: return "unknown";
    }
}

std::string_view VerdictName(std::int32_t verdict) {
    switch (verdict) {
    case ZV_VERDICT_ACCEPTED: return "accepted";
    case ZV_VERDICT_VERIFIED: return "verified";
    case ZV_VERDICT_REFINED: return "refined";
    case ZV_VERDICT_REFUSED: return "refused";
    case ZV_VERDICT_SET_ASIDE: return "set aside";
    default: return "unknown";
    }
}

std::string_view AccuracyName(std::int32_t accuracy) {
    constexpr std::string_view kLevels[] = {"NONE", "LOW", "MEDIUM", "HIGH"};
    // Values outside 0 to 3 give an empty view rather than a name.
    return accuracy >= 0 && accuracy <= 3 ? kLevels[accuracy] : std::string_view();
}

// If gmtime_r fails, the result is an empty string. For example, 0 gives "1970-01-01T00:00:00Z".
std::string IsoTime(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (::gmtime_r(&t, &tm) == nullptr) return {};
    char b[32];
    std::strftime(b, sizeof b, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return b;
}

EntryFacts GatherFacts(const FileIdRecord &rec, std::uint64_t size, const FormatDescription *d,
                       const EngineBinding &engine, const ListerOptions &options,
                       const std::vector<Candidate> *candidates) {
    EntryFacts f;
    f.path = std::string(FixedText(rec.szFile));
    f.size = size;
    // A row that stands for something not read (an archive member not
    // expanded, a file whose worker ended) has no times of its own.
    const std::string_view summary = FixedText(rec.szSummary);
    // Note rows get no created, modified or accessed time at all.
    const bool note = summary.starts_with(kNotExpanded) || summary.starts_with(kNotIdentified);
    // A creation time of 0 is always treated as unknown.
    if (rec.dwCreated != 0 && !note) f.created = rec.dwCreated;
    // Modified and accessed times are reported only when metadata bit 0x01 is set.
    if ((options.metadata & 0x01) && !note) {
        // A time of 0 of something never opened as a file (an archive
        // member, an image in memory) is a time nobody knows.
        const bool never_opened = rec.dwFileState == 0 && (rec.dwAttributes & ZV_ATTR_DIRECTORY) == 0;
        // A zero time is kept only for opened files or directories. For example, an archive member
        // with modified 0 gets no mtime, while a directory with 0 gets mtime 0.
        if (rec.dwModified != 0 || !never_opened) f.modified = rec.dwModified;
        if (rec.dwAccessed != 0 || !never_opened) f.accessed = rec.dwAccessed;
    }
    f.attributes = rec.dwAttributes;
    constexpr std::pair<std::uint32_t, const char *> kAttributes[] = {
        {ZV_ATTR_READONLY, "read-only"}, {ZV_ATTR_HIDDEN, "hidden"},   {ZV_ATTR_SYSTEM, "system"},
        {ZV_ATTR_DIRECTORY, "directory"}, {ZV_ATTR_ARCHIVE, "archive"}, {ZV_ATTR_STREAM, "stream"}};
    for (const auto &[bit, name] : kAttributes)
        if (rec.dwAttributes & bit) f.attribute_names.emplace_back(name);
    f.format = rec.nFormat;
    f.description = std::string(FixedText(rec.szDescription));
    f.accuracy = rec.nAccuracy;
    if (d != nullptr) {
        // The parent is nParent shifted right by one as unsigned, so a raw value of 913 gives
        // parent 456; raw values 0 and 1 give no parent.
        if (d->nParent >> 1 != 0) f.parent = static_cast<std::int32_t>(static_cast<std::uint32_t>(d->nParent) >> 1);
        for (const auto &e : d->Extensions)
            if (!FixedText(e.szExt).empty()) f.extensions.emplace_back(FixedText(e.szExt));
        for (const auto &m : d->MimeTypes)
            if (!FixedText(m.szMime).empty()) f.mime_types.emplace_back(FixedText(m.szMime));
    }
    f.extension_valid = ExtensionValidFor(d, FixedText(rec.szExt));
    for (const auto &field : rec.TextFields) {
        const std::string_view text = FixedText(field.szText);
        if (text.empty()) continue;
        // Each label comes from engine table 4. text_summary joins "label: text" pairs with ";  ",
        // for example "Title: A;  Author: B".
        f.texts.push_back({field.nKind, engine.String(4, field.nKind), std::string(text)});
        if (!f.text_summary.empty()) f.text_summary += ";  ";
        f.text_summary += f.texts.back().label + ": " + std::string(text);
    }
    // Number fields of kind 0 are skipped, which also keeps the hidden origin slot out of the
    // list.
    for (const auto &field : rec.NumberFields)
        if (field.nKind != 0) f.numbers.push_back({field.nKind, engine.String(13, field.nKind), field.nValue});
    f.summary = std::string(FixedText(rec.szSummary));
    AddDigests(rec, options.hash_codes, f);
    f.scan_ms = rec.dwElapsed;
    // The error repeats the summary only for unreadable, not-expanded and not-identified rows.
    if (f.summary == kUnreadable || f.summary.starts_with(kNotExpanded) || f.summary.starts_with(kNotIdentified))
        f.error = f.summary;

    // The stage that identified the file: the accepted candidate when the
    // candidates are known, else the engine's hidden mark.
    int origin = 0;
    // Slot 22 counts as the origin mark only while its kind is 0.
    if (rec.NumberFields[kOriginSlot].nKind == 0) origin = rec.NumberFields[kOriginSlot].nValue;
    if (candidates != nullptr) {
        f.explained = true;
        f.candidates = *candidates;
        // Every candidate that is neither refused nor set aside overwrites stage, so the last such
        // candidate in the log names the stage.
        for (const Candidate &c : f.candidates)
            if (c.verdict != ZV_VERDICT_REFUSED && c.verdict != ZV_VERDICT_SET_ASIDE) f.stage = StageName(c.stage);
    } else if (rec.nFormat != 0) {
        // Without candidates, origin values 1 to 6 name the stage; otherwise, HIGH accuracy on the
        // directory format or format 316 gives "file facts".
        if (origin >= 1 && origin <= 6) f.stage = kOriginNames[origin];
        else if (rec.nAccuracy == 3 && (rec.nFormat == ZV_FORMAT_DIRECTORY || rec.nFormat == 316)) f.stage = "file facts";
    }
    // The database title is taken from the text of kind 10, and only when the hash database stage
    // identified the file.
    if (rec.nFormat != 0 && (f.stage == "hash database")) {
        for (const EntryFacts::Text &t : f.texts)
            if (t.kind == kSourceKind) f.hash_database = t.text;
    }
    return f;
}

// Example: a header pattern candidate with source "row 12", proposed 456 and name "PNG Image",
// verified at accuracy 3, gives "  why: header pattern (row 12) proposed 456 PNG Image: verified,
// HIGH". An empty name is left out.
std::string ExplanationLine(const Candidate &c, std::string_view proposed_name, std::string_view result_name) {
    std::string line = "  why: " + std::string(StageName(c.stage));
    if (!c.source.empty()) line += " (" + c.source + ")";
    line += " proposed " + std::to_string(c.proposed);
    if (!proposed_name.empty()) line += " " + std::string(proposed_name);
    line += ": " + std::string(VerdictName(c.verdict));
    if (c.verdict == ZV_VERDICT_REFINED) {
        line += " to " + std::to_string(c.result);
        if (!result_name.empty()) line += " " + std::string(result_name);
    }
    // Accuracy is appended only for verdicts that kept the format, not for refused or set-aside
    // ones.
    if (c.verdict != ZV_VERDICT_REFUSED && c.verdict != ZV_VERDICT_SET_ASIDE)
        line += ", " + std::string(AccuracyName(c.accuracy));
    // The finished line goes through the display filter so engine texts never reach the console
    // raw.
    return plat::ToDisplayText(line);
}

}  // namespace zv::wdir
