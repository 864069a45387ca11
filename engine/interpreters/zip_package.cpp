// Zip archives and the many document formats that are zip archives inside:
// Office Open XML documents and templates, OpenDocument and OpenOffice files,
// e-books, Java archives, iWork documents, application and extension
// packages. The member names decide the format; for Office Open XML the
// package's content types then tell a document from its template and
// macro-enabled variants, and the property parts (extracted into memory)
// give title, author, dates and the rest. Encrypted and advanced-compression
// archives are told from plain ones. A file that the pattern stage called a
// zip archive stays at least a zip archive: the routine never refuses, but
// for a script line ("#!") that it was offered in case an archive follows it
// (a Python zipapp, a self-running shell archive).
//
// The archive is walked three ways: local headers one after the other; the
// central directory, found through the end record when a local header does
// not give the size of its data (streamed entries); and a forward scan for
// the next local header when there is no usable end record.
#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/interpreters/ascii_text.h"
#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/package_properties.h"
#include "engine/interpreters/zip_extract.h"
#include "engine/pipeline/stop_flag.h"

namespace zv::interp {

using engine::StopRequested;
using engine::YieldProcessor;
namespace {

constexpr uint32_t kLocalSignature = 0x04034B50;    // PK 3 4
constexpr uint32_t kCentralSignature = 0x02014B50;  // PK 1 2
constexpr uint32_t kDescriptorSignature = 0x08074B50;

constexpr std::size_t kNameCap = 1023;     // bytes of a member name kept
constexpr std::size_t kExtraCap = 4096;    // bytes of an extra field kept
constexpr std::size_t kMediaTypeCap = 255; // bytes of a "mimetype" member kept
constexpr std::size_t kEncryptionProbe = 32;  // members looked at for encryption

constexpr int32_t kZip = 12;
constexpr int32_t kScriptLineVariant = 2;  // the pattern row of "#!" at 0
constexpr std::size_t kScriptLineCap = 1024;  // bytes of the script line searched
constexpr int32_t kZipAdvanced = 4571;
constexpr int32_t kJavaArchive = 1432;
constexpr int32_t kWord = 2208;
constexpr int32_t kExcel = 2209;
constexpr int32_t kExcelBinary = 2626;
constexpr int32_t kPowerPoint = 2210;
constexpr int32_t kOfficeTheme = 4014;
constexpr int32_t kVisio = 4551;
constexpr int32_t kXps = 2148;
constexpr int32_t kKeynote = 4105;
constexpr int32_t kPages = 4106;
constexpr int32_t kNumbers = 4107;

// ---- small text helpers ----------------------------------------------------

bool Contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n' || s.back() == '\t' || s.back() == 0))
        s.remove_suffix(1);
    return s;
}

uint16_t LE16(std::span<const uint8_t> b, std::size_t at) {
    return at + 2 <= b.size() ? static_cast<uint16_t>(b[at] | b[at + 1] << 8) : 0;
}
uint32_t LE32(std::span<const uint8_t> b, std::size_t at) {
    return at + 4 <= b.size() ? static_cast<uint32_t>(LE16(b, at)) | static_cast<uint32_t>(LE16(b, at + 2)) << 16 : 0;
}
uint64_t LE64(std::span<const uint8_t> b, std::size_t at) {
    return at + 8 <= b.size() ? static_cast<uint64_t>(LE32(b, at)) | static_cast<uint64_t>(LE32(b, at + 4)) << 32 : 0;
}

// ---- the media types of "mimetype" members -------------------------------

struct MediaTypeRow {
    std::string_view type;
    int32_t format;
    bool nameForm;     // may also follow "mimetype" directly in the first member's name
    bool contains;     // content test: contains (else equal)
};

// Equal rows are tested in order, then the "contains" rows. Compared
// without regard to case.
constexpr MediaTypeRow kMediaTypes[] = {
    {"application/vnd.adobe.air-application-installer-package+zip", 4414, false, false},
    {"application/vnd.adobe.air-ucf-package+zip", 4543, false, false},
    {"application/vnd.kde.karbon", 2475, true, false},
    {"application/vnd.kde.kchart", 2476, true, false},
    {"application/vnd.kde.kformula", 2477, true, false},
    {"application/vnd.kde.kivio", 2478, true, false},
    {"application/vnd.kde.kontour", 2479, true, false},
    {"application/vnd.kde.kpresenter", 2480, true, false},
    {"application/vnd.kde.kspread", 2481, true, false},
    {"application/vnd.kde.kword", 2482, true, false},
    {"application/vnd.oasis.opendocument.chart", 2488, true, false},
    {"application/vnd.oasis.opendocument.chart-template", 2489, true, false},
    {"application/vnd.oasis.opendocument.formula", 2490, true, false},
    {"application/vnd.oasis.opendocument.formula-template", 2491, true, false},
    {"application/vnd.oasis.opendocument.graphics", 2492, true, false},
    {"application/vnd.oasis.opendocument.graphics-template", 2493, true, false},
    {"application/vnd.oasis.opendocument.image", 2494, true, false},
    {"application/vnd.oasis.opendocument.image-template", 2495, true, false},
    {"application/vnd.oasis.opendocument.presentation", 2496, true, false},
    {"application/vnd.oasis.opendocument.presentation-template", 2497, true, false},
    {"application/vnd.oasis.opendocument.spreadsheet", 2498, true, false},
    {"application/vnd.oasis.opendocument.spreadsheet-template", 2499, true, false},
    {"application/vnd.oasis.opendocument.text", 2500, true, false},
    {"application/vnd.oasis.opendocument.text-master", 2501, true, false},
    {"application/vnd.oasis.opendocument.text-template", 2502, true, false},
    {"application/vnd.oasis.opendocument.text-web", 2503, true, false},
    {"application/vnd.oasis.opendocument.database", 3376, true, false},
    // LibreOffice writes its databases with this type.
    {"application/vnd.oasis.opendocument.base", 3376, false, false},
    {"application/epub+zip", 3573, true, true},
    {"application/vnd.sun.xml.draw", 2610, false, false},
    {"application/vnd.sun.xml.draw.template", 2610, false, false},
    {"application/vnd.sun.xml.math", 2611, false, false},
    {"application/vnd.sun.xml.impress", 2612, false, false},
    {"application/vnd.sun.xml.impress.template", 2612, false, false},
    {"application/vnd.sun.xml.calc", 2613, false, false},
    {"application/vnd.sun.xml.calc.template", 2613, false, false},
    {"application/vnd.sun.xml.writer", 2614, false, false},
    {"application/vnd.sun.xml.writer.template", 2614, false, false},
    {"application/vnd.sun.xml.base", 2615, false, false},
    // The IDML package of InDesign (its registered media type).
    {"application/vnd.adobe.indesign-idml-package", 4372, false, false},
    {"application/vnd.oasis.opendocument.", 1499, false, true},
};

// The format of a "mimetype" member's content; 0 when unknown.
int32_t MediaTypeFormat(std::string_view content) {
    content = TrimRight(content);
    if (content.empty()) return 0;
    for (const MediaTypeRow &row : kMediaTypes)
        if (!row.contains && EqualNoCase(content, row.type)) return row.format;
    for (const MediaTypeRow &row : kMediaTypes)
        if (row.contains && ContainsNoCase(content, row.type)) return row.format;
    return 0;
}

// The format of a first member named "mimetype" with its media type run on;
// 0 when none.
int32_t MediaTypeInName(std::string_view name) {
    if (name.size() <= 8 || !EqualNoCase(name.substr(0, 8), "mimetype")) return 0;
    const std::string_view type = name.substr(8);
    for (const MediaTypeRow &row : kMediaTypes)
        if (row.nameForm && EqualNoCase(type, row.type)) return row.format;
    return 0;
}

// ---- the archive's structures ---------------------------------------------

struct Member {
    uint64_t offset = 0;        // of its header (local or central)
    bool central = false;       // read from the central directory
    uint16_t versionNeeded = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint64_t compressed = 0;
    uint64_t uncompressed = 0;
    bool sizeUnknown = false;   // compressed size 0 or still 0xFFFFFFFF
    uint16_t nameLength = 0;
    uint16_t extraLength = 0;
    uint16_t commentLength = 0;
    uint64_t dataOffset = 0;    // local headers: where the data begins
    std::string name;           // at most kNameCap bytes, "\" turned into "/"
    std::string rawName;        // the same bytes as stored
    std::string extra;          // at most kExtraCap bytes
};

// Fills in 64-bit sizes from the Zip64 extended information field (header
// ID 1): each value that the header marks with 0xFFFFFFFF follows in order.
void ApplyZip64(Member &m, bool uncompressedMarked, bool compressedMarked) {
    const auto extra = std::span(reinterpret_cast<const uint8_t *>(m.extra.data()), m.extra.size());
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        const uint16_t id = LE16(extra, at);
        const uint16_t size = LE16(extra, at + 2);
        if (id == 1) {
            std::size_t field = at + 4;
            const std::size_t end = std::min<std::size_t>(field + size, extra.size());
            if (uncompressedMarked && field + 8 <= end) {
                m.uncompressed = LE64(extra, field);
                field += 8;
            }
            if (compressedMarked && field + 8 <= end) {
                m.compressed = LE64(extra, field);
                m.sizeUnknown = false;
            }
            return;
        }
        at += 4u + size;
    }
}

class Archive {
public:
    explicit Archive(Interpretation &call) : call_(call), size_(call.FileSize()) {}

    uint64_t size() const { return size_; }

    // Reads exactly out.size() bytes at offset; false when they are not all
    // inside the file.
    bool Read(uint64_t offset, std::span<uint8_t> out) {
        if (offset > size_ || out.size() > size_ - offset) return false;
        if (out.empty()) return true;
        if (io::zvSeek(call_.reader, offset, 0, call_.rec, static_cast<uint32_t>(out.size())) != 0) return false;
        return io::zvRead(out.data(), 1, out.size(), &call_.reader) == out.size();
    }

    std::string ReadText(uint64_t offset, std::size_t length) {
        std::string text(length, '\0');
        if (!Read(offset, std::span(reinterpret_cast<uint8_t *>(text.data()), text.size()))) return {};
        return text;
    }

    std::optional<Member> ReadLocal(uint64_t offset) {
        std::array<uint8_t, 30> h{};
        if (!Read(offset, h) || LE32(h, 0) != kLocalSignature) return std::nullopt;
        Member m;
        m.offset = offset;
        m.versionNeeded = LE16(h, 4);
        m.flags = LE16(h, 6);
        m.method = LE16(h, 8);
        const uint32_t compressed = LE32(h, 18);
        const uint32_t uncompressed = LE32(h, 22);
        m.compressed = compressed;
        m.uncompressed = uncompressed;
        m.nameLength = LE16(h, 26);
        m.extraLength = LE16(h, 28);
        m.dataOffset = offset + 30 + m.nameLength + m.extraLength;
        m.sizeUnknown = compressed == 0 || compressed == 0xFFFFFFFFu;
        ReadNameAndExtra(m, offset + 30);
        if (compressed == 0xFFFFFFFFu || uncompressed == 0xFFFFFFFFu)
            ApplyZip64(m, uncompressed == 0xFFFFFFFFu, compressed == 0xFFFFFFFFu);
        return m;
    }

    std::optional<Member> ReadCentral(uint64_t offset) {
        std::array<uint8_t, 46> h{};
        if (!Read(offset, h) || LE32(h, 0) != kCentralSignature) return std::nullopt;
        Member m;
        m.offset = offset;
        m.central = true;
        m.versionNeeded = LE16(h, 6);
        m.flags = LE16(h, 8);
        m.method = LE16(h, 10);
        m.compressed = LE32(h, 20);
        m.uncompressed = LE32(h, 24);
        m.nameLength = LE16(h, 28);
        m.extraLength = LE16(h, 30);
        m.commentLength = LE16(h, 32);
        ReadNameAndExtra(m, offset + 46);
        if (m.compressed == 0xFFFFFFFFu || m.uncompressed == 0xFFFFFFFFu)
            ApplyZip64(m, m.uncompressed == 0xFFFFFFFFu, m.compressed == 0xFFFFFFFFu);
        return m;
    }

    // The central directory as [start, end) (FindCentralDirectory), looked
    // for once.
    std::optional<std::pair<uint64_t, uint64_t>> CentralDirectory() {
        if (directoryLooked_) return directory_;
        directoryLooked_ = true;
        if (const auto place = FindCentralDirectory(call_.reader, call_.rec, size_))
            directory_ = std::make_pair(place->start, place->end);
        return directory_;
    }

    // The first local header signature at or after from, below limit.
    std::optional<uint64_t> FindLocalHeader(uint64_t from, uint64_t limit) {
        limit = std::min(limit, size_);
        std::vector<uint8_t> block(65536);
        while (from + 4 <= limit && !StopRequested()) {
            const uint64_t length = std::min<uint64_t>(block.size(), limit - from);
            if (length < 4 || !Read(from, std::span(block.data(), static_cast<std::size_t>(length)))) return std::nullopt;
            for (std::size_t i = 0; i + 4 <= length; ++i)
                if (block[i] == 'P' && LE32(block, i) == kLocalSignature) return from + i;
            from += length - 3;
            YieldProcessor();
        }
        return std::nullopt;
    }

private:
    void ReadNameAndExtra(Member &m, uint64_t nameOffset) {
        m.rawName = ReadText(nameOffset, std::min<std::size_t>(m.nameLength, kNameCap));
        m.name = m.rawName;
        std::replace(m.name.begin(), m.name.end(), '\\', '/');
        m.extra = ReadText(nameOffset + m.nameLength, std::min<std::size_t>(m.extraLength, kExtraCap));
    }

    Interpretation &call_;
    uint64_t size_;
    bool directoryLooked_ = false;
    std::optional<std::pair<uint64_t, uint64_t>> directory_;
};

// Visits the members one after the other. It starts with the local headers;
// the first member whose local header does not tell the size of its data
// turns the walk to the central directory or, without one, to scanning
// forward for the next local header. Local and scanning walks stay within
// the search budget; the central directory is walked to its end.
class MemberWalk {
public:
    enum class Mode { Local, Central, Scan };

    MemberWalk(Archive &archive, uint64_t first, uint64_t budget)
        : archive_(archive), offset_(first), budget_(std::max<uint64_t>(budget, first + 1)) {}

    Mode mode() const { return mode_; }

    bool Next(Member &m) {
        if (StopRequested() || done_) return false;
        if (mode_ == Mode::Central) {
            if (offset_ >= directoryEnd_) return false;
            auto member = archive_.ReadCentral(offset_);
            if (!member) return false;
            m = std::move(*member);
            offset_ += 46u + m.nameLength + m.extraLength + m.commentLength;
            return true;
        }
        if (offset_ >= budget_) return false;
        auto member = archive_.ReadLocal(offset_);
        if (!member) member = archive_.ReadLocal(offset_ + 4);
        if (!member && lastHadDescriptor_) {
            // A data descriptor (with or without its signature, 32- or
            // 64-bit sizes) between the data and the next header.
            for (const uint64_t skip : {12u, 16u, 20u, 24u}) {
                if ((member = archive_.ReadLocal(offset_ + skip))) break;
            }
        }
        if (!member) return false;
        m = std::move(*member);
        lastHadDescriptor_ = (m.flags & 8) != 0;
        if (m.sizeUnknown && !chosen_) {
            chosen_ = true;
            if (const auto directory = archive_.CentralDirectory()) {
                mode_ = Mode::Central;
                offset_ = directory->first;
                directoryEnd_ = directory->second;
                return true;
            }
            mode_ = Mode::Scan;
        }
        if (mode_ == Mode::Scan) {
            const auto next = archive_.FindLocalHeader(m.dataOffset, budget_);
            if (next) offset_ = *next;
            else done_ = true;
        } else {
            offset_ = m.dataOffset + m.compressed;
            if (offset_ < m.dataOffset) done_ = true;  // wrapped: a size beyond any file
        }
        return true;
    }

private:
    Archive &archive_;
    uint64_t offset_;
    uint64_t budget_;
    uint64_t directoryEnd_ = 0;
    Mode mode_ = Mode::Local;
    bool chosen_ = false;
    bool done_ = false;
    bool lastHadDescriptor_ = false;
};

// ---- the routine's state ------------------------------------------------------

struct Probe {
    Interpretation &call;
    Archive archive;
    ZipExtractor extractor;
    uint64_t first;         // offset of the first local header
    Member firstMember;
    int32_t base;           // 12, or 4571 for advanced compression
    int32_t format;
    bool macros = false;

    Probe(Interpretation &c, uint64_t h, Member m)
        : call(c), archive(c), extractor(c.reader, c.rec), first(h), firstMember(std::move(m)), base(kZip), format(kZip) {}

    // The content of a member, at most cap bytes, in memory: a stored member
    // met in a local walk as its bytes lie in the file (this also serves an
    // archive behind a prefix), any other through the zip library.
    std::string Content(const Member &m, std::size_t cap) {
        if (!m.central && m.method == 0 && !m.sizeUnknown && (m.flags & 1) == 0)
            return archive.ReadText(m.dataOffset, static_cast<std::size_t>(std::min<uint64_t>(m.compressed, cap)));
        std::string out;
        if (extractor.Extract(m.rawName, out) == ExtractResult::Done && out.size() > cap) out.resize(cap);
        return out;
    }
};

// Names that make the archive an Office Open XML or related package.
bool IsPackageName(std::string_view name) {
    static constexpr std::array<std::string_view, 13> kParts = {
        "[Content_Types].xml/", "docProps/", "customXml/", "xl/", "word/", "ppt/slides", "[trash]/",
        "workbook.xml", "Document_PT.xml", "Documents/", "_rels/",
        // An XML Paper Specification document may begin with its sequence.
        "FixedDocumentSequence.fdseq", "FixedDocSeq.fdseq"};
    if (name == "[Content_Types].xml") return true;
    return std::any_of(kParts.begin(), kParts.end(), [&](std::string_view p) { return Contains(name, p); });
}

// ---- step W: the Office Open XML package walk ------------------------------------

int32_t PackageMemberFormat(std::string_view n) {
    if (n == "xl/_rels/workbook.bin.rels") return kExcelBinary;
    if (Contains(n, "xl/")) return kExcel;
    if (Contains(n, "_rels/workbook.xml.rels")) return kExcel;
    if (Contains(n, "visio/")) return kVisio;
    if (n == "workbook.xml") return kExcel;
    if (Contains(n, "ppt/")) return kPowerPoint;
    if (Contains(n, "word/_rels") || Contains(n, "word/media")) return kWord;
    if (Contains(n, "theme/")) return kOfficeTheme;
    if (Contains(n, "template/database")) return 2396;
    if (Contains(n, "FixedDocSeq.fdseq") || Contains(n, "FixedDocumentSequence.fdseq") ||
        n == "Metadata/JobPrintTicket.xml" || n == "Metadata/Job_PT.xml" || Contains(n, "Metadata/Document_PT.xml"))
        return kXps;
    if (Contains(n, ".nuspec")) return 4541;
    if (Contains(n, ".pkgdef") || Contains(n, ".VisualStudio11.resources.dll") ||
        n == "package/services/digital-signature/origin.psdor" || n == "extension.vsixmanifest")
        return 4549;
    return 0;
}

void PackageWalk(Probe &p) {
    MemberWalk walk(p.archive, p.first, p.call.Budget());
    Member m;
    std::size_t count = 0;
    while (walk.Next(m)) {
        if (const int32_t f = PackageMemberFormat(m.name)) p.format = f;
        if (Contains(m.name, "vbaProject.bin")) p.macros = true;
        // A later member may make a spreadsheet binary, or a theme a document.
        if (p.format != p.base && p.format != kExcel && p.format != kOfficeTheme) break;
        if (++count % 256 == 0) YieldProcessor();
    }
    // A macro project may lie after the member that decided the format.
    if (!p.macros && p.format != p.base) {
        MemberWalk rest(p.archive, p.first, p.call.Budget());
        while (rest.Next(m)) {
            if (Contains(m.name, "vbaProject.bin")) {
                p.macros = true;
                break;
            }
            if (++count % 256 == 0) YieldProcessor();
        }
    }
}

// ---- step 2: the first member's name ---------------------------------------------

enum class Match { Equal, EqualNoCase, Contains, EqualOrContains };

struct FirstNameRow {
    Match match;
    std::string_view text;
    int32_t format;
};

constexpr FirstNameRow kFirstNames[] = {
    {Match::Equal, "word/document.xml", kWord},
    {Match::EqualNoCase, "NOTSEARCHING.GIF", 3579},
    {Match::Equal, "auxdata.xml", 1802},
    {Match::EqualOrContains, "doc.kml", 3526},
    {Match::Contains, ".twb", 4697},
    {Match::Equal, "designmap.xml", 4372},
    {Match::Equal, "eModel", 4829},
    {Match::Contains, "MasterSpreads", 4372},
    {Match::EqualNoCase, "content.zmf", 2137},
    {Match::EqualNoCase, "bitmaps.xml", 2389},
    {Match::EqualNoCase, "palmdefs1.zip", 935},
    // (the "mimetype" rows are tested in FirstNameFormat)
    {Match::EqualNoCase, "install.rdf", 2511},
    {Match::EqualNoCase, "Metadata/Job_PT.xml", kXps},
    {Match::Contains, "mimetypeapplication/vnd.oasis.opendocument.", 1499},
    {Match::Contains, "/Reference/Microsoft.LightSwitch.", 4547},
    {Match::Contains, ".kml", 3316},
    {Match::EqualNoCase, "__PrimaryMap__.mcm", kJavaArchive},
    {Match::Equal, "model.xml", 4545},
};

bool Matches(const FirstNameRow &row, std::string_view name) {
    switch (row.match) {
    case Match::Equal: return name == row.text;
    case Match::EqualNoCase: return EqualNoCase(name, row.text);
    case Match::Contains: return Contains(name, row.text);
    case Match::EqualOrContains: return Contains(name, row.text);
    }
    return false;
}

// ---- step 3: the member walk of other packages --------------------------------------

// What one member says about the archive.
struct Hint {
    int32_t format = 0;
    bool telling = false;  // decides at once
    int weight = 0;        // otherwise: the likeliest guess stands when nothing tells
};

Hint BuildVersionHistory(Probe &p, const Member &m) {
    const std::string content = p.Content(m, 1024);
    if (Contains(content, "<string>pages-")) return {kPages, true};
    if (Contains(content, "<string>numbers-")) return {kNumbers, true};
    return {};
}

Hint MemberHint(Probe &p, const Member &m) {
    const std::string_view n = m.name;
    if (m.extra.size() >= 5 && m.extra[0] == 'N' && m.extra[1] == 'U' && Contains(n, ".xml")) {
        const uint16_t v = static_cast<uint16_t>(static_cast<uint8_t>(m.extra[2]) | static_cast<uint8_t>(m.extra[3]) << 8);
        if (v == 18 || v == 30) return {4542, true};
    }
    // A thumbnail is in every iWork '09 document and a preview in Pages and
    // Numbers ones: they name a likely application only until the version
    // history or the slide index tells which one it is.
    if (EqualNoCase(n, "QuickLook/Thumbnail.jpg")) return {kNumbers, false, 1};
    if (n == "AppxSignature.p7x") return {4544, true};
    if (n == "SpcSearchConfigXmlSchema.xsd") return {4546, true};
    if (EqualNoCase(n, "thumbs/st0.jpg")) return {kKeynote, false, 2};
    if (EqualNoCase(n, "index.apxl")) return {kKeynote, true};
    if (EqualNoCase(n, "QuickLook/Preview.pdf")) return {kPages, false, 2};
    if (n.starts_with("thumbs/PageCapThumb")) return {kPages, false, 3};
    if (Contains(n, ".class")) return {kJavaArchive, true};
    if (Contains(n, ".twb")) return {4697, true};
    if (Contains(n, "package/services/metadata/core-properties/")) return {4548, true};
    if (EqualNoCase(n, "META-INF/MANIFEST.MF")) return {kJavaArchive, true};
    if (EqualNoCase(n, "buildVersionHistory.plist") || EndsWithNoCase(n, "/buildVersionHistory.plist"))
        return BuildVersionHistory(p, m);
    // Keynote '13 keeps its slides as Index/Slide.iwa, Index/Slide-N.iwa.
    if (n.starts_with("Index/Slide") && n.ends_with(".iwa")) return {kKeynote, true};
    // An OpenDocument or e-book whose "mimetype" is not the first member.
    if (EqualNoCase(n, "mimetype")) {
        if (const int32_t f = MediaTypeFormat(p.Content(m, kMediaTypeCap))) return {f, true};
    }
    return {};
}

// Walks the members; answers the format found, 0 for none. `manifest` is set
// when an OpenDocument manifest was seen.
int32_t MemberWalkFormat(Probe &p, std::optional<Member> &manifest) {
    MemberWalk walk(p.archive, p.first, p.call.Budget());
    Member m;
    int32_t likely = 0;
    int likelyWeight = 0;
    std::size_t count = 0;
    while (walk.Next(m)) {
        const Hint hint = MemberHint(p, m);
        if (hint.telling) return hint.format;
        if (hint.format != 0 && hint.weight > likelyWeight) {
            likely = hint.format;
            likelyWeight = hint.weight;
        }
        if (!manifest && m.name == "META-INF/manifest.xml") manifest = m;
        if (++count % 256 == 0) YieldProcessor();
    }
    return likely;
}

// The OpenDocument and OpenOffice files without a leading "mimetype": the
// manifest names the package's media type.
int32_t ManifestFormat(Probe &p, const Member &manifest) {
    const std::string xml = p.Content(manifest, kMemberCap);
    return MediaTypeFormat(ManifestRootMediaType(xml));
}

int32_t FirstNameFormat(Probe &p) {
    const Member &m = p.firstMember;
    const std::string_view name = m.name;
    for (const FirstNameRow &row : kFirstNames) {
        if (row.format == 2511) {
            // The "mimetype" rows come before install.rdf.
            if (const int32_t f = MediaTypeInName(name)) return f;
            if (EqualNoCase(name, "mimetype")) {
                const int32_t f = MediaTypeFormat(p.Content(m, kMediaTypeCap));
                if (f != 0) return f;
            }
        }
        if (Matches(row, name)) return row.format;
    }
    return 0;
}

// ---- steps P and E -----------------------------------------------------------------

bool IsOfficeOpenXml(int32_t f) {
    switch (f) {
    case 2148: case 2207: case 2208: case 2209: case 2210: case 2396: case 4014: case 4551: case 2626:
        return true;
    default:
        return f >= 4216 && f <= 4225;
    }
}

bool IsOpenDocument(int32_t f) {
    return f == 1499 || (f >= 2475 && f <= 2482) || (f >= 2488 && f <= 2503) || f == 3376 || (f >= 2610 && f <= 2615);
}

void ReadPart(Probe &p, std::string_view member, PropertyPart part) {
    std::string xml;
    if (p.extractor.Extract(member, xml) == ExtractResult::Done)
        p.format = ReadPropertyXml(xml, part, p.call.rec, p.format);
    YieldProcessor();
}

void PackageProperties(Probe &p, bool sawContentTypes) {
    Interpretation &call = p.call;
    const bool metadata = call.work.MetadataOn();
    const uint8_t version = static_cast<uint8_t>(p.firstMember.versionNeeded & 0xFF);
    if (p.format == kZip && version != 0) call.Number(0, NumberFieldKind::FormatVersion, version * 10u);

    // A package whose members named no application still has its content
    // types to tell.
    if (IsOfficeOpenXml(p.format) || (p.format == p.base && sawContentTypes)) {
        if (p.format != kOfficeTheme) ReadPart(p, "[Content_Types].xml", PropertyPart::ContentTypes);
        if (metadata && IsOfficeOpenXml(p.format)) {
            ReadPart(p, "docProps/core.xml", PropertyPart::Core);
            ReadPart(p, "docProps/custom.xml", PropertyPart::Custom);
            ReadPart(p, "docProps/app.xml", PropertyPart::App);
        }
    } else if (IsOpenDocument(p.format) && metadata) {
        ReadPart(p, "meta.xml", PropertyPart::OdfMeta);
    }
}

bool TimelessTrailer(Probe &p) {
    std::array<uint8_t, 11> t{};
    if (p.archive.size() < t.size() || !p.archive.Read(p.archive.size() - t.size(), t)) return false;
    const std::string_view s(reinterpret_cast<const char *>(t.data()), t.size());
    return s.substr(0, 7) == "\r\nNODE=" && s[7] != ' ' && s[8] != ' ' && s.substr(9) == "\r\n";
}

// Encryption: the first members are looked at (a folder entry before the
// files is never encrypted, so the first member alone would not tell).
void Encryption(Probe &p) {
    MemberWalk walk(p.archive, p.first, p.call.Budget());
    Member m;
    std::optional<Member> encrypted;
    for (std::size_t i = 0; i < kEncryptionProbe && walk.Next(m); ++i) {
        if (m.flags & 1) {
            encrypted = std::move(m);
            break;
        }
    }
    if (!encrypted) return;
    p.call.Number(1, NumberFieldKind::FileProtection, 2);
    if (p.format != p.base) return;
    const std::string_view extra = encrypted->extra;
    if (encrypted->method == 99) {
        const bool encryptOnClick = extra.size() >= 27 && extra.substr(19, 2) == "NU" && extra.substr(23, 4) == "NUCX";
        p.format = encryptOnClick ? 3178 : 3177;
    } else {
        p.format = TimelessTrailer(p) ? 4462 : 3176;
    }
}

// An archive behind a script line: the local header right after the first
// line feed, and an end record whose central directory lies where its
// offsets say, counted from the start of the file or from that header. The
// offset of the header, or nullopt.
std::optional<uint64_t> ArchiveAfterScriptLine(Interpretation &call) {
    const ByteView &h = call.header;
    std::size_t lineFeed = 2;
    while (lineFeed < kScriptLineCap && lineFeed < h.size() && h.U8(lineFeed) != '\n') ++lineFeed;
    const uint64_t first = lineFeed + 1;
    if (h.U8(lineFeed) != '\n' || h.LE32(first) != kLocalSignature) return std::nullopt;
    const auto place = FindCentralDirectory(call.reader, call.rec, call.FileSize());
    if (!place || (place->recordedStart != place->start && place->recordedStart + first != place->start))
        return std::nullopt;
    return first;
}

}  // namespace

Verdict InterpretZipPackage(Interpretation &call) {
    uint64_t first;
    if (call.header.LE32(0) == kLocalSignature) first = 0;
    else if (call.header.LE32(4) == kLocalSignature) first = 4;
    else if (call.Variant() != kScriptLineVariant) return Verdict::Accept;
    else if (const auto after = ArchiveAfterScriptLine(call)) first = *after;
    else return Verdict::Reject;

    Archive archive(call);
    auto firstMember = archive.ReadLocal(first);
    if (!firstMember) return Verdict::Accept;
    Probe p(call, first, std::move(*firstMember));
    const Member &head = p.firstMember;
    const uint8_t versionNeeded = static_cast<uint8_t>(head.versionNeeded & 0xFF);
    const uint8_t method = static_cast<uint8_t>(head.method & 0xFF);
    if (versionNeeded >= 61 || (method >= 20 && method <= 98)) p.base = p.format = kZipAdvanced;

    bool sawContentTypes = false;
    if (IsPackageName(head.name)) {
        sawContentTypes = true;
        PackageWalk(p);
        if (p.format != p.base) call.RaiseAccuracy(Accuracy::High);
        if (p.macros) call.Number(2, NumberFieldKind::MacroProject, 4096);
    } else if (const int32_t named = FirstNameFormat(p); named != 0) {
        p.format = named;
    } else {
        std::optional<Member> manifest;
        int32_t found = MemberWalkFormat(p, manifest);
        if (found == 0 && manifest) found = ManifestFormat(p, *manifest);
        // A Java archive begins with "META-INF/", but so may an e-book, whose
        // "mimetype" member the walk has then found.
        if (found == 0 && Contains(head.name, "META-INF/")) found = kJavaArchive;
        if (found != 0) p.format = found;
    }

    PackageProperties(p, sawContentTypes);
    Encryption(p);
    if (p.format != kZip) {
        call.Refine(p.format);
        call.RaiseAccuracy(Accuracy::High);
    }
    return Verdict::Accept;
}

}  // namespace zv::interp
