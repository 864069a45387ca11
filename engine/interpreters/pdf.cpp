// Portable Document Format files: the conformance level (PDF/A, PDF/E,
// PDF/UA, PDF/X, PDF/VT) or else the version of the header line, the end
// marker that confirms the file, encryption, and the document information
// dictionary that the cross-reference tables lead to.
//
// The routine never refuses a PDF candidate and writes nothing anywhere: no
// trace file beside the evidence or elsewhere.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/pdf_syntax.h"
#include "engine/interpreters/read_at.h"
#include "engine/io/text_search.h"
#include "engine/pipeline/stop_flag.h"
#include "platform/utf.h"

namespace zv::interp {
namespace {

using pdf::Parser;
using pdf::Value;

constexpr int32_t kPdf = 258;
constexpr int32_t kPdfMacBinary = 1331;
constexpr std::string_view kHeaderText = "%PDF-";
constexpr std::size_t kHeaderSearch = 1024;
constexpr uint64_t kMacBinaryHeader = 128;

// ---- conformance ----------------------------------------------------------

// Texts that name a conformance level, tested in this order against the text
// that follows a conformance mark; the first one contained names the format.
struct LevelText {
    std::string_view text;
    int32_t format;
};
constexpr std::array kLevelTexts = {
    LevelText{"PDFA1A", 4062},   LevelText{"PDF/A1A", 4062},  LevelText{"PDFA1", 4063},
    LevelText{"PDF/A1", 4063},   LevelText{"PDFA2A", 4516},   LevelText{"PDF/A2A", 4516},
    LevelText{"PDFA2U", 4521},   LevelText{"PDF/A2U", 4521},  LevelText{"PDFA2", 4517},
    LevelText{"PDF/A2", 4517},   LevelText{"PDFA3A", 4522},   LevelText{"PDF/A3A", 4522},
    LevelText{"PDFA3U", 4524},   LevelText{"PDF/A3U", 4524},  LevelText{"PDFA3", 4523},
    LevelText{"PDF/A3", 4523},   LevelText{"PDF/A-1a", 4062}, LevelText{"PDF/A-1b", 4063},
    LevelText{"PDF/A-2a", 4516}, LevelText{"PDF/A-2b", 4517}, LevelText{"PDF/A-2u", 4521},
    LevelText{"PDF/A-3a", 4522}, LevelText{"PDF/A-3b", 4523}, LevelText{"PDF/A-3u", 4524},
    LevelText{"PDF/E-1", 4573},  LevelText{"PDF/E", 4572},    LevelText{"PDF/UA", 4574},
    LevelText{"PDF/X-1a", 4575}, LevelText{"PDF/X-1", 4683},  LevelText{"PDF/X-2", 4685},
    LevelText{"PDF/X-3", 4576},  LevelText{"PDF/X-4p", 4578}, LevelText{"PDF/X-4", 4577},
    LevelText{"PDF/X-5g", 4580}, LevelText{"PDF/X-5n", 4581}, LevelText{"PDF/X-5pg", 4582},
    LevelText{"PDF/X-5", 4579},  LevelText{"PDF/VT-1", 4584}, LevelText{"PDF/VT-2s", 4586},
    LevelText{"PDF/VT-2", 4585}, LevelText{"PDF/VT", 4583},   LevelText{"PDFA", 4065},
    LevelText{"PDF/A", 4065},    LevelText{"PDFX", 4064},     LevelText{"PDF/X", 4064},
};

constexpr int32_t kPdfA = 4065;
constexpr int32_t kPdfUA = 4574;
constexpr int32_t kPdfE = 4572;
constexpr int32_t kPdfVT = 4583;

// PDF/A by part and conformance level, as the pdfaid schema of the XMP
// packet states them (ISO 19005-1 to -3: levels a and b, and u from part 2).
struct PdfALevel {
    char part;
    char conformance;
    int32_t format;
};
constexpr std::array kPdfALevels = {
    PdfALevel{'1', 'A', 4062}, PdfALevel{'1', 'B', 4063}, PdfALevel{'2', 'A', 4516},
    PdfALevel{'2', 'B', 4517}, PdfALevel{'2', 'U', 4521}, PdfALevel{'3', 'A', 4522},
    PdfALevel{'3', 'B', 4523}, PdfALevel{'3', 'U', 4524},
};

// The places a conformance level is stated. The XMP identification schemas
// of the standards come first; the other marks are looser texts that some
// writers leave (an output intent, an XMP history entry, the PDF/X key of
// the information dictionary).
enum Mark : std::size_t {
    kPdfaPart,
    kPdfaConformance,
    kPdfxVersion,
    kPdfuaPart,
    kPdfeVersion,
    kPdfvtVersion,
    kOutputIntent,
    kPdfaSchema,
    kConvertedTo,
    kVersionElement,
    kGtsNearEnd,
    kGts,
    kMarkCount
};

enum class Window { First4096, First8M, Last1M, Scanned };

struct MarkSpec {
    std::string_view text;
    Window window;
};
constexpr std::array<MarkSpec, kMarkCount> kMarks = {{
    {"pdfaid:part", Window::Scanned},
    {"pdfaid:conformance", Window::Scanned},
    {"GTS_PDFXVersion", Window::Scanned},
    {"pdfuaid:part", Window::Scanned},
    {"ISO_PDFEVersion", Window::Scanned},
    {"GTS_PDFVTVersion", Window::Scanned},
    {"/OutputIntent/", Window::First4096},
    {"<pdfaSchema:schema>PDF", Window::First4096},
    {"<stEvt:parameters>converted to PDF/", Window::First8M},
    {"Version>PDF/", Window::First8M},
    {"/GTS_PDF", Window::Last1M},
    {"/GTS_PDF", Window::First8M},
}};

constexpr uint64_t kNearStart = 4096;
constexpr uint64_t kFirstPart = 8'000'000;
constexpr uint64_t kLastPart = 1'000'000;
constexpr std::size_t kScanChunk = 256 * 1024;
constexpr std::size_t kLongestMark = 35;

struct Range {
    uint64_t begin = 0;
    uint64_t end = 0;
};

Range WindowRange(Window w, uint64_t size) {
    switch (w) {
    case Window::First4096: return {0, std::min(size, kNearStart)};
    case Window::First8M: return {0, std::min(size, kFirstPart)};
    case Window::Last1M: return size > kLastPart + 1 ? Range{size - kLastPart, size} : Range{};
    case Window::Scanned: return {0, size};
    }
    return {};
}

// Finds the first place of every mark in one pass over the start of the file
// (up to 8,000,000 bytes) and its last 1,000,000 bytes, reading no byte twice
// and no more bytes than the search budget allows.
std::array<int64_t, kMarkCount> FindMarks(Interpretation &call) {
    std::array<int64_t, kMarkCount> found;
    found.fill(-1);
    const uint64_t size = call.FileSize();
    const uint64_t budget = call.Budget();
    const Range head{0, std::min({size, kFirstPart, budget})};
    Range tail{std::max(head.end, size > kLastPart + 1 ? size - kLastPart : size), size};
    tail.end = std::min(tail.end, tail.begin + (budget - head.end));

    std::vector<uint8_t> chunk;
    for (const Range &part : {head, tail}) {
        for (uint64_t at = part.begin; at < part.end && !engine::StopRequested(); at += kScanChunk) {
            const uint64_t from = at > part.begin ? at - std::min<uint64_t>(at - part.begin, kLongestMark - 1) : at;
            const uint64_t to = std::min(part.end, at + kScanChunk);
            chunk = ReadBlock(call.reader, call.rec, from, static_cast<std::size_t>(to - from));
            for (std::size_t m = 0; m < kMarkCount; ++m) {
                if (found[m] >= 0) continue;
                const Range w = WindowRange(kMarks[m].window, size);
                const uint64_t lo = std::max(from, w.begin);
                const uint64_t hi = std::min<uint64_t>(from + chunk.size(), w.end);
                const std::string_view text = kMarks[m].text;
                if (hi < lo + text.size()) continue;
                const void *hit = ::memmem(chunk.data() + (lo - from), hi - lo, text.data(), text.size());
                if (hit != nullptr) found[m] = static_cast<int64_t>(from + (static_cast<const uint8_t *>(hit) - chunk.data()));
            }
            engine::YieldProcessor();
        }
    }
    return found;
}

// The value of an XMP property whose name ends at `at`: the element text of
// <name>value</name> or the attribute value of name="value".
std::string XmpValue(Interpretation &call, uint64_t at) {
    const std::vector<uint8_t> bytes = ReadBlock(call.reader, call.rec, at, 96);
    std::string_view s(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    std::size_t i = 0;
    auto skipSpace = [&] {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
    };
    skipSpace();
    char end;
    if (i < s.size() && s[i] == '>') {
        end = '<';
    } else if (i < s.size() && s[i] == '=') {
        ++i;
        skipSpace();
        if (i >= s.size() || (s[i] != '"' && s[i] != '\'')) return {};
        end = s[i];
    } else if (i < s.size() && s[i] == '(') {  // the PDF/X key of an information dictionary
        end = ')';
    } else {
        return {};
    }
    ++i;
    const std::size_t stop = s.find(end, i);
    if (stop == std::string_view::npos) return {};
    std::string value(s.substr(i, stop - i));
    while (!value.empty() && (value.back() == ' ' || value.back() == '\n' || value.back() == '\r')) value.pop_back();
    value.erase(0, value.find_first_not_of(" \r\n\t"));
    return value;
}

int32_t LevelFromText(std::string_view text) {
    for (const LevelText &row : kLevelTexts)
        if (text.find(row.text) != std::string_view::npos) return row.format;
    return 0;
}

int32_t PdfALevelFromXmp(std::string_view part, std::string_view conformance) {
    if (part.size() != 1) return kPdfA;
    const char level = conformance.size() == 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(conformance[0]))) : 0;
    for (const PdfALevel &row : kPdfALevels)
        if (row.part == part[0] && row.conformance == level) return row.format;
    return kPdfA;  // PDF/A-4 and levels without a record of their own
}

// The conformance level of the file, or 0.
int32_t ConformanceLevel(Interpretation &call, bool macBinary) {
    std::array<int64_t, kMarkCount> marks;
    if (macBinary) {
        // The wrapped document is looked at only near its start.
        marks.fill(-1);
        marks[kOutputIntent] = io::FindTextInFile(call.reader, kMarks[kOutputIntent].text, kNearStart, 0, true,
                                                  false, call.rec);
    } else {
        marks = FindMarks(call);
    }
    auto valueOf = [&](Mark m) { return XmpValue(call, static_cast<uint64_t>(marks[m]) + kMarks[m].text.size()); };

    if (marks[kPdfaPart] >= 0)
        return PdfALevelFromXmp(valueOf(kPdfaPart), marks[kPdfaConformance] >= 0 ? valueOf(kPdfaConformance) : "");
    if (marks[kPdfxVersion] >= 0)
        if (const int32_t f = LevelFromText(valueOf(kPdfxVersion)); f != 0) return f;
    if (marks[kPdfuaPart] >= 0) return kPdfUA;
    if (marks[kPdfeVersion] >= 0) {
        const int32_t f = LevelFromText(valueOf(kPdfeVersion));
        return f != 0 ? f : kPdfE;
    }
    if (marks[kPdfvtVersion] >= 0) {
        const int32_t f = LevelFromText(valueOf(kPdfvtVersion));
        return f != 0 ? f : kPdfVT;
    }
    for (const Mark m : {kOutputIntent, kPdfaSchema, kConvertedTo, kVersionElement, kGtsNearEnd, kGts}) {
        if (marks[m] <= 0) continue;
        std::array<char, 256> text{};
        ReadTextField(call.reader, call.rec, static_cast<uint64_t>(marks[m]) + 5, 255, text, TextMode::Markup, 0);
        const std::string_view t(text.data());
        // The output intent subtype GTS_PDFA1 is shared by every part of
        // PDF/A; alone it tells PDF/A, not its part.
        const bool intent = m == kOutputIntent || m == kGtsNearEnd || m == kGts;
        if (intent && (t.find("GTS_PDFA1") != std::string_view::npos || t.starts_with("PDFA1")) &&
            !(t.size() > 5 && t.starts_with("PDFA1") && std::isalnum(static_cast<unsigned char>(t[5]))))
            return kPdfA;
        if (const int32_t f = LevelFromText(t); f != 0) return f;
    }
    return 0;
}

// ---- version ----------------------------------------------------------------

struct VersionFormat {
    uint32_t version;
    int32_t format;
};
constexpr std::array kVersionFormats = {
    VersionFormat{110, 4676}, VersionFormat{120, 4677}, VersionFormat{130, 4678}, VersionFormat{140, 4679},
    VersionFormat{150, 4680}, VersionFormat{160, 4681}, VersionFormat{170, 4682},
};

// PDF/X levels whose later edition is told by the file's version.
struct EditionByVersion {
    int32_t format;
    uint32_t fromVersion;
    int32_t edition;
};
constexpr std::array kEditions = {
    EditionByVersion{4683, 121, 4684},  // PDF/X-1:1999 -> PDF/X-1:2001
    EditionByVersion{4575, 131, 4686},  // PDF/X-1a:2001 -> PDF/X-1a:2003
    EditionByVersion{4576, 131, 4687},  // PDF/X-3:2002 -> PDF/X-3:2003
};

// "n.m" after "%PDF-" as n * 100 + m * 10, for versions 1.0 to 2.0 only.
std::optional<uint32_t> HeaderVersion(const ByteView &h, uint64_t headerAt) {
    const std::string_view v = h.Text(static_cast<std::size_t>(headerAt) + kHeaderText.size(), 3);
    if (v.size() != 3 || v[1] != '.' || !std::isdigit(static_cast<unsigned char>(v[0])) ||
        !std::isdigit(static_cast<unsigned char>(v[2])))
        return std::nullopt;
    const uint32_t version = (v[0] - '0') * 100 + (v[2] - '0') * 10;
    if (version < 100 || version > 200) return std::nullopt;
    return version;
}

// Where "%PDF-" begins.
std::optional<uint64_t> HeaderOffset(const Interpretation &call) {
    if (call.Format() == kPdfMacBinary) return kMacBinaryHeader;
    std::optional<uint64_t> expected;
    switch (call.Variant()) {
    case 1: expected = 15; break;  // prefixed by a 15-byte MIME type
    case 2: expected = 33; break;  // prefixed by a 33-byte MIME type
    case 3: expected = 2; break;
    default: break;
    }
    if (expected && call.header.Matches(static_cast<std::size_t>(*expected), kHeaderText)) return expected;
    const std::string_view head(reinterpret_cast<const char *>(call.header.bytes().data()),
                                std::min(call.header.size(), kHeaderSearch));
    const std::size_t at = head.find(kHeaderText);
    if (at == std::string_view::npos) return std::nullopt;
    return at;
}

// ---- the end of the file ------------------------------------------------------

std::string Tail(Interpretation &call, std::size_t count) {
    std::string bytes(static_cast<std::size_t>(std::min<uint64_t>(count, call.FileSize())), '\0');
    bytes.resize(call.ReadTail(std::span(reinterpret_cast<uint8_t *>(bytes.data()), bytes.size())));
    return bytes;
}

// "%%EOF" within the last 20, 128, 256, 512, 1,024 or 4,096 bytes, read as a
// plain text (a control byte in front of the marker ends that window's text).
bool EndMarkerFound(std::string_view tail) {
    for (const std::size_t window : {20, 128, 256, 512, 1024, 4096}) {
        std::string_view text = tail.substr(tail.size() - std::min(window, tail.size()));
        const std::size_t stop = text.find_first_of(std::string_view("\0\3\7\b\t\x1a\xff", 7));
        text = text.substr(0, stop);
        if (text.find("%%EOF") != std::string_view::npos) return true;
        if (window >= tail.size()) break;
    }
    return false;
}

// ---- cross-reference tables and streams ------------------------------------

constexpr int kMaxTables = 99;
constexpr int kMaxSubsections = 4096;
constexpr std::size_t kEntrySize = 20;
constexpr std::size_t kTrailerBlock = 2048;
constexpr std::size_t kObjectBlock = 16384;
constexpr std::size_t kStreamLimit = 8u << 20;
// All streams of one file together inflate to no more than this, so that a
// chain of small compressed sections cannot cost more than a few reads.
constexpr std::size_t kInflateBudget = 32u << 20;
constexpr int kMaxReferencesFollowed = 24;

struct Subsection {
    int64_t first = 0;
    int64_t count = 0;
    uint64_t entries = 0;  // absolute offset of the first entry
};

// One cross-reference section: a table of 20-byte entries, or the decoded
// rows of a cross-reference stream.
struct XrefSection {
    std::vector<Subsection> subsections;  // table form
    bool stream = false;
    std::string rows;                      // stream form
    std::array<int, 3> widths{};
    std::vector<std::pair<int64_t, int64_t>> index;  // (first, count) pairs
};

struct Location {
    enum class Kind { Unknown, Free, Offset, InStream } kind = Kind::Unknown;
    uint64_t offset = 0;   // Offset: the object's offset as the file states it
    int64_t stream = 0;    // InStream: the object stream's number
    int64_t position = 0;  // InStream: its index there
};

uint64_t Field(std::string_view row, std::size_t from, int width) {
    uint64_t v = 0;
    for (int i = 0; i < width; ++i) v = v << 8 | static_cast<uint8_t>(row[from + i]);
    return v;
}

class CrossReference {
public:
    CrossReference(Interpretation &call, uint64_t base) : call_(call), base_(base) {}

    void Walk();
    Location Find(int64_t object);
    // The value of an object (its dictionary, string, ...), by the sections.
    std::optional<Value> Object(int64_t object);

    std::optional<int64_t> info;  // the information dictionary's object number
    bool encrypted = false;
    bool bad = false;

private:
    std::string Block(uint64_t offset, std::size_t limit) {
        const std::vector<uint8_t> b = ReadBlock(call_.reader, call_.rec, offset, limit);
        return std::string(b.begin(), b.end());
    }
    std::optional<uint64_t> LastSectionOffset();
    bool ReadTable(uint64_t at, XrefSection &section, Value &trailer);
    bool ReadStreamSection(uint64_t at, XrefSection &section, Value &dictionary);
    std::optional<std::string> StreamData(uint64_t objectAt, Value &dictionary, int64_t expectedNumber = -1);
    void TakeTrailer(const Value &trailer, std::string_view raw);
    std::optional<Value> ObjectInStream(int64_t stream, int64_t position, int64_t object);

    Interpretation &call_;
    const uint64_t base_;
    std::vector<XrefSection> sections_;
    std::set<uint64_t> seen_;
    std::size_t inflated_ = 0;
    int64_t cachedStream_ = -1;
    std::string cachedStreamData_;
    int64_t cachedFirst_ = 0;
    int64_t cachedCount_ = 0;
};

// The offset of the last cross-reference section: the number on the line in
// front of the last "%%EOF", or the one after the last "startxref".
std::optional<uint64_t> CrossReference::LastSectionOffset() {
    const std::string tail = Tail(call_, 1024);
    const std::size_t eof = tail.rfind("%%EOF");
    if (eof == std::string::npos) return std::nullopt;
    std::size_t end = eof;
    while (end > 0 && pdf::IsSpace(static_cast<uint8_t>(tail[end - 1]))) --end;
    std::size_t begin = end;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(tail[begin - 1])) && end - begin < 19) --begin;
    if (begin == end) {
        const std::size_t word = tail.rfind("startxref", eof);
        if (word == std::string::npos) return std::nullopt;
        begin = tail.find_first_not_of(" \t\r\n", word + 9);
        if (begin == std::string::npos) return std::nullopt;
        end = begin;
        while (end < eof && std::isdigit(static_cast<unsigned char>(tail[end])) && end - begin < 19) ++end;
        if (begin == end) return std::nullopt;
    }
    return std::stoull(tail.substr(begin, end - begin));
}

void CrossReference::TakeTrailer(const Value &trailer, std::string_view raw) {
    if (const Value *i = trailer.Find("Info"); i != nullptr && i->kind == Value::Kind::Reference && !info)
        info = i->number;
    if (trailer.Find("Encrypt") != nullptr || raw.find("/Encrypt") != std::string_view::npos ||
        raw.find("RC4") != std::string_view::npos)
        encrypted = true;
}

// A cross-reference table: "xref", subsections of "first count" and their
// 20-byte entries, then the trailer.
bool CrossReference::ReadTable(uint64_t at, XrefSection &section, Value &trailer) {
    std::string block = Block(at, 64);
    Parser p(block);
    if (!p.Keyword("xref")) return false;
    uint64_t pos = at + p.Position();
    for (int n = 0; n <= kMaxSubsections; ++n) {
        block = Block(pos, kTrailerBlock);
        Parser q(block);
        q.SkipSpace();
        if (q.Position() < block.size() && std::isdigit(static_cast<unsigned char>(block[q.Position()])) &&
            n < kMaxSubsections) {
            const Value first = q.Next();
            const Value count = q.Next();
            if (first.kind != Value::Kind::Number || count.kind != Value::Kind::Number || !first.integer ||
                !count.integer || first.number < 0 || count.number < 0) {
                bad = true;
                return true;
            }
            q.SkipSpace();
            const uint64_t entries = pos + q.Position();
            const uint64_t length = static_cast<uint64_t>(count.number) * kEntrySize;
            if (count.number > INT64_C(1) << 40 || entries + length > call_.FileSize()) {
                bad = true;  // the table is cut short
                return true;
            }
            section.subsections.push_back({first.number, count.number, entries});
            pos = entries + length;
            continue;
        }
        // The trailer follows the last entry; where entries are shorter than
        // they should be it begins a little earlier.
        std::size_t word = block.find("trailer");
        uint64_t blockAt = pos;
        if (word == std::string::npos && pos >= 16) {
            blockAt = pos - 16;
            block = Block(blockAt, kTrailerBlock);
            word = block.find("trailer");
        }
        if (word == std::string::npos) {
            bad = true;
            return true;
        }
        Parser t(block, word + 7);
        trailer = t.Next();
        TakeTrailer(trailer, std::string_view(block).substr(word));
        return true;
    }
    bad = true;
    return true;
}

// The decoded data of the stream object at objectAt (absolute), with its
// dictionary; only unfiltered and Flate-encoded streams are read.
std::optional<std::string> CrossReference::StreamData(uint64_t objectAt, Value &dictionary, int64_t expectedNumber) {
    const std::string block = Block(objectAt, kObjectBlock);
    Parser p(block);
    const std::optional<int64_t> number = p.ObjectHeader();
    if (!number || (expectedNumber >= 0 && *number != expectedNumber)) return std::nullopt;
    dictionary = p.Next();
    if (dictionary.kind != Value::Kind::Dictionary || !p.Keyword("stream")) return std::nullopt;
    std::size_t dataAt = p.Position();
    if (dataAt < block.size() && block[dataAt] == '\r') ++dataAt;
    if (dataAt < block.size() && block[dataAt] == '\n') ++dataAt;
    std::optional<int64_t> length = dictionary.Integer("Length");
    if (const Value *l = dictionary.Find("Length"); !length && l != nullptr && l->kind == Value::Kind::Reference &&
                                                    l->number != expectedNumber) {
        const Location where = Find(l->number);
        if (where.kind == Location::Kind::Offset) {
            const std::string lb = Block(base_ + where.offset, 64);
            Parser lp(lb);
            if (lp.ObjectHeader() == l->number) {
                const Value v = lp.Next();
                if (v.kind == Value::Kind::Number && v.integer) length = v.number;
            }
        }
    }
    const uint64_t start = objectAt + dataAt;
    if (!length || *length < 0 || static_cast<uint64_t>(*length) > kStreamLimit || start > call_.FileSize() ||
        static_cast<uint64_t>(*length) > call_.FileSize() - start)
        return std::nullopt;
    const std::string raw = Block(start, static_cast<std::size_t>(*length));

    const Value *filter = dictionary.Find("Filter");
    if (filter != nullptr && filter->kind == Value::Kind::Array && filter->items.size() == 1) filter = &filter->items[0];
    std::optional<std::string> data;
    if (filter == nullptr) data = raw;
    else if (filter->IsName("FlateDecode") && inflated_ < kInflateBudget)
        data = pdf::Inflate(raw, std::min(kStreamLimit, kInflateBudget - inflated_));
    if (!data) return std::nullopt;
    inflated_ += data->size();

    const Value *parms = dictionary.Find("DecodeParms");
    if (parms != nullptr && parms->kind == Value::Kind::Array && parms->items.size() == 1) parms = &parms->items[0];
    if (parms != nullptr && parms->kind == Value::Kind::Dictionary) {
        const int64_t predictor = parms->Integer("Predictor").value_or(1);
        if (predictor >= 10) {
            const int64_t columns = parms->Integer("Columns").value_or(1);
            if (parms->Integer("Colors").value_or(1) != 1 || parms->Integer("BitsPerComponent").value_or(8) != 8 ||
                columns < 1 || columns > 4096)
                return std::nullopt;
            data = pdf::UndoPngPredictor(*data, static_cast<std::size_t>(columns));
        } else if (predictor != 1) {
            return std::nullopt;
        }
    }
    return data;
}

// A cross-reference stream: an object of type XRef whose rows hold, per
// object, its type and two fields of the widths that /W gives.
bool CrossReference::ReadStreamSection(uint64_t at, XrefSection &section, Value &dictionary) {
    const std::optional<std::string> rows = StreamData(at, dictionary);
    if (!rows || !dictionary.Find("Type") || !dictionary.Find("Type")->IsName("XRef")) return false;
    const Value *w = dictionary.Find("W");
    if (w == nullptr || w->kind != Value::Kind::Array || w->items.size() != 3) return false;
    for (int i = 0; i < 3; ++i) {
        const Value &item = w->items[static_cast<std::size_t>(i)];
        if (item.kind != Value::Kind::Number || !item.integer || item.number < 0 || item.number > 8) return false;
        section.widths[static_cast<std::size_t>(i)] = static_cast<int>(item.number);
    }
    if (const Value *index = dictionary.Find("Index"); index != nullptr && index->kind == Value::Kind::Array) {
        for (std::size_t i = 0; i + 1 < index->items.size(); i += 2) {
            const Value &a = index->items[i];
            const Value &b = index->items[i + 1];
            if (a.kind != Value::Kind::Number || b.kind != Value::Kind::Number || a.number < 0 || b.number < 0) return false;
            section.index.emplace_back(a.number, b.number);
        }
    } else {
        section.index.emplace_back(0, dictionary.Integer("Size").value_or(0));
    }
    section.stream = true;
    section.rows = *rows;
    TakeTrailer(dictionary, {});
    return true;
}

void CrossReference::Walk() {
    std::optional<uint64_t> next = LastSectionOffset();
    if (!next) {
        bad = true;
        return;
    }
    while (next && static_cast<int>(sections_.size()) < kMaxTables && !engine::StopRequested()) {
        const uint64_t offset = *next;
        next.reset();
        // A section beyond the end of the file or one already read ends the walk.
        if (offset >= call_.FileSize() || !seen_.insert(offset).second) break;
        XrefSection section;
        Value trailer;
        bool read = false;
        for (const uint64_t shift : {base_, uint64_t{0}}) {
            read = ReadTable(shift + offset, section, trailer) || ReadStreamSection(shift + offset, section, trailer);
            if (read || base_ == 0) break;
        }
        if (!read) {
            bad = true;
            break;
        }
        sections_.push_back(std::move(section));
        if (bad) break;
        // A hybrid file keeps its compressed objects in a stream that the
        // table's trailer names.
        if (const std::optional<int64_t> stm = trailer.Integer("XRefStm");
            stm && *stm >= 0 && static_cast<int>(sections_.size()) < kMaxTables &&
            seen_.insert(static_cast<uint64_t>(*stm)).second) {
            XrefSection hybrid;
            Value dictionary;
            if (ReadStreamSection(base_ + static_cast<uint64_t>(*stm), hybrid, dictionary))
                sections_.push_back(std::move(hybrid));
        }
        if (const std::optional<int64_t> prev = trailer.Integer("Prev"); prev && *prev >= 0)
            next = static_cast<uint64_t>(*prev);
    }
}

Location CrossReference::Find(int64_t object) {
    for (const XrefSection &section : sections_) {
        if (!section.stream) {
            for (const Subsection &sub : section.subsections) {
                if (object < sub.first || object - sub.first >= sub.count) continue;
                const std::string entry =
                    Block(sub.entries + static_cast<uint64_t>(object - sub.first) * kEntrySize, kEntrySize);
                // nnnnnnnnnn ggggg n
                if (entry.size() < 18 || entry[10] != ' ' || entry[16] != ' ' ||
                    !std::all_of(entry.begin(), entry.begin() + 10, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
                    return {};
                if (entry[17] == 'f') return {Location::Kind::Free};
                if (entry[17] != 'n') return {};
                return {Location::Kind::Offset, std::stoull(entry.substr(0, 10))};
            }
            continue;
        }
        const std::size_t rowWidth =
            static_cast<std::size_t>(section.widths[0] + section.widths[1] + section.widths[2]);
        if (rowWidth == 0) continue;
        uint64_t row = 0;
        for (const auto &[first, count] : section.index) {
            if (object >= first && object - first < count) {
                const uint64_t at = (row + static_cast<uint64_t>(object - first)) * rowWidth;
                if (at + rowWidth > section.rows.size()) return {};
                const std::string_view r = std::string_view(section.rows).substr(at, rowWidth);
                const uint64_t type = section.widths[0] == 0 ? 1 : Field(r, 0, section.widths[0]);
                const uint64_t f2 = Field(r, section.widths[0], section.widths[1]);
                const uint64_t f3 = Field(r, section.widths[0] + section.widths[1], section.widths[2]);
                if (type == 0) return {Location::Kind::Free};
                if (type == 1) return {Location::Kind::Offset, f2};
                if (type == 2) return {Location::Kind::InStream, 0, static_cast<int64_t>(f2), static_cast<int64_t>(f3)};
                return {};
            }
            row += static_cast<uint64_t>(count);
        }
    }
    return {};
}

std::optional<Value> CrossReference::ObjectInStream(int64_t stream, int64_t position, int64_t object) {
    if (cachedStream_ != stream) {
        const Location where = Find(stream);
        if (where.kind != Location::Kind::Offset) return std::nullopt;
        Value dictionary;
        const std::optional<std::string> data = StreamData(base_ + where.offset, dictionary, stream);
        if (!data || !dictionary.Find("Type") || !dictionary.Find("Type")->IsName("ObjStm")) return std::nullopt;
        cachedStream_ = stream;
        cachedStreamData_ = *data;
        cachedFirst_ = dictionary.Integer("First").value_or(-1);
        cachedCount_ = dictionary.Integer("N").value_or(0);
    }
    if (cachedFirst_ < 0 || static_cast<uint64_t>(cachedFirst_) > cachedStreamData_.size()) return std::nullopt;
    // The stream begins with pairs of object number and offset (from First);
    // the pair at the object's index is the one expected, any pair of the
    // same number will do.
    Parser header(std::string_view(cachedStreamData_).substr(0, static_cast<std::size_t>(cachedFirst_)));
    std::optional<uint64_t> at;
    for (int64_t i = 0; i < cachedCount_ && !header.AtEnd(); ++i) {
        const Value number = header.Next();
        const Value offset = header.Next();
        if (number.kind != Value::Kind::Number || offset.kind != Value::Kind::Number || offset.number < 0) break;
        if (number.number != object) continue;
        at = static_cast<uint64_t>(cachedFirst_) + static_cast<uint64_t>(offset.number);
        if (i == position) break;
    }
    if (!at || *at >= cachedStreamData_.size()) return std::nullopt;
    Parser body(cachedStreamData_, static_cast<std::size_t>(*at));
    return body.Next();
}

std::optional<Value> CrossReference::Object(int64_t object) {
    const Location where = Find(object);
    if (where.kind == Location::Kind::InStream) return ObjectInStream(where.stream, where.position, object);
    if (where.kind != Location::Kind::Offset) return std::nullopt;
    // Offsets count from the header; files that carry bytes in front of it
    // sometimes count from the start of the file instead.
    for (const uint64_t shift : {base_, uint64_t{0}}) {
        const std::string block = Block(shift + where.offset, kObjectBlock);
        Parser p(block);
        if (p.ObjectHeader() == object) return p.Next();
        if (base_ == 0) break;
    }
    return std::nullopt;
}

// ---- the fallback searches ------------------------------------------------

// The first place of "text" within the search budget where it begins a
// token of its own (so "15 0 obj" is not taken for object 5).
int64_t FindToken(Interpretation &call, const std::string &text) {
    const uint64_t budget = call.Budget();
    uint64_t start = 0;
    while (start < budget && !engine::StopRequested()) {
        const int64_t at = io::FindTextInFile(call.reader, text, budget - start, start, true, false, call.rec);
        if (at < 0) return -1;
        uint8_t before = ' ';
        if (at > 0) ReadAt(call.reader, call.rec, static_cast<uint64_t>(at) - 1, std::span(&before, 1));
        if (pdf::IsSpace(before) || pdf::IsDelimiter(before)) return at;
        start = static_cast<uint64_t>(at) + 1;
    }
    return -1;
}

// The dictionary of the object that begins at an absolute offset.
std::optional<Value> DictionaryAt(Interpretation &call, int64_t at) {
    if (at < 0) return std::nullopt;
    const std::vector<uint8_t> bytes = ReadBlock(call.reader, call.rec, static_cast<uint64_t>(at), kObjectBlock);
    const std::string_view block(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    const std::size_t open = block.find("<<");
    if (open == std::string_view::npos) return std::nullopt;
    Parser p(block, open);
    Value v = p.Next();
    if (v.kind != Value::Kind::Dictionary) return std::nullopt;
    return v;
}

// The information dictionary by text search: the object named by the
// trailer's /Info when that is known, else the object that the first "/Info "
// of the file refers to.
std::optional<Value> InfoBySearch(Interpretation &call, std::optional<int64_t> info) {
    if (info) return DictionaryAt(call, FindToken(call, std::to_string(*info) + " 0 obj"));
    const int64_t key = io::FindTextInFile(call.reader, "/Info ", call.Budget(), 0, true, false, call.rec);
    if (key < 0) return std::nullopt;
    const std::vector<uint8_t> bytes = ReadBlock(call.reader, call.rec, static_cast<uint64_t>(key) + 6, 32);
    Parser p(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
    const Value ref = p.Next();
    if (ref.kind != Value::Kind::Reference) return std::nullopt;
    return DictionaryAt(call, FindToken(call, std::to_string(ref.number) + " " + std::to_string(ref.generation) + " obj"));
}

// ---- the information dictionary -------------------------------------------

struct KeyKind {
    std::string_view key;
    TextFieldKind kind;
};
// Tested in this order, each as a part of the key.
constexpr std::array kKeyKinds = {
    KeyKind{"Producer", TextFieldKind::ProgramName},
    KeyKind{"Keywords", TextFieldKind::Keywords},
    KeyKind{"ModDate", TextFieldKind::DateSaved},
    KeyKind{"LastAuthor", TextFieldKind::LastAuthor},
    KeyKind{"lastAuthor", TextFieldKind::LastAuthor},
    KeyKind{"Author", TextFieldKind::AuthorFrom},
    KeyKind{"Subject", TextFieldKind::Subject},
    KeyKind{"CreationDate", TextFieldKind::DateCreatedSent},
    KeyKind{"Title", TextFieldKind::Title},
    KeyKind{"Creator", TextFieldKind::Software},
    KeyKind{"LastPrinted", TextFieldKind::LastDatePrinted},
    KeyKind{"lastPrinted", TextFieldKind::LastDatePrinted},
    KeyKind{"LastModifiedBy", TextFieldKind::LastModifiedBy},
    KeyKind{"lastModifiedBy", TextFieldKind::LastModifiedBy},
};

TextFieldKind KindOfKey(std::string_view key) {
    for (const KeyKind &row : kKeyKinds)
        if (key.find(row.key) != std::string_view::npos) return row.kind;
    return TextFieldKind::Miscellaneous;
}

// PDFDocEncoding (ISO 32000-1 Annex D) from 0x80 to 0xA0: typographic
// marks and letters where Latin-1 has control characters; 0 where the
// encoding leaves the code undefined. From 0xA1 on it is Latin-1 (0xAD
// undefined).
constexpr std::array<char16_t, 33> kPdfDocHigh = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0x0000, 0x20AC,
};

// A PDF text string as UTF-8: UTF-16 of either byte order or UTF-8 after a
// byte-order mark, else PDFDocEncoding; control characters become dots and
// "%20" a space.
std::string TextOfString(std::string_view bytes) {
    if (bytes.size() >= 2 && ((bytes[0] == '\xFE' && bytes[1] == '\xFF') || (bytes[0] == '\xFF' && bytes[1] == '\xFE'))) {
        const ByteOrder order = bytes[0] == '\xFE' ? ByteOrder::Big : ByteOrder::Little;
        const std::u16string units =
            DecodeUtf16(std::span(reinterpret_cast<const uint8_t *>(bytes.data()) + 2, bytes.size() - 2), order, 512);
        return zv::plat::Utf16ToUtf8(units);
    }
    const bool utf8 = bytes.starts_with("\xEF\xBB\xBF");
    if (utf8) bytes.remove_prefix(3);
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<uint8_t>(bytes[i]);
        if (c == '%' && bytes.substr(i, 3) == "%20") {
            text.push_back(' ');
            i += 2;
        } else if (c < 32 || c == 127) {
            text.push_back('.');
        } else if (c < 128 || utf8) {
            text.push_back(static_cast<char>(c));
        } else {
            const char16_t unit = c <= 0xA0 ? kPdfDocHigh[c - 0x80] : (c == 0xAD ? 0 : c);
            if (unit == 0) text.push_back('.');
            else text += zv::plat::Utf16ToUtf8(std::u16string_view(&unit, 1));
        }
    }
    return text;
}

// "D:YYYYMMDDHHmmSS" and its time zone as "YYYY/MM/DD HH:mm:SS" followed by
// the time zone; missing digits are zeros.
std::string DateText(std::string_view value) {
    std::string_view rest = value.substr(2);
    std::string digits;
    while (!rest.empty() && digits.size() < 14 && std::isdigit(static_cast<unsigned char>(rest[0]))) {
        digits.push_back(rest[0]);
        rest.remove_prefix(1);
    }
    digits.resize(14, '0');
    std::string out;
    out.reserve(19 + rest.size());
    out.append(digits, 0, 4).append("/").append(digits, 4, 2).append("/").append(digits, 6, 2);
    out.append(" ").append(digits, 8, 2).append(":").append(digits, 10, 2).append(":").append(digits, 12, 2);
    out.append(rest);
    return out;
}

void StoreInfo(Interpretation &call, const Value &info, CrossReference *xref) {
    int followed = 0;
    for (const auto &[key, entry] : info.entries) {
        if (call.TextCursor() >= ZV_TEXT_SLOTS - 1) break;
        const Value *value = &entry;
        std::optional<Value> resolved;
        if (value->kind == Value::Kind::Reference && xref != nullptr && followed < kMaxReferencesFollowed) {
            ++followed;
            resolved = xref->Object(value->number);
            if (resolved) value = &*resolved;
        }
        if (value->kind != Value::Kind::String) continue;
        const TextFieldKind kind = KindOfKey(key);
        std::string text = TextOfString(value->text);
        if ((kind == TextFieldKind::DateSaved || kind == TextFieldKind::DateCreatedSent) &&
            text.find('/') == std::string::npos && text.starts_with("D:"))
            text = DateText(text);
        if (kind == TextFieldKind::Miscellaneous) text = key + ": " + text;
        if (text.empty()) continue;
        call.TextAtCursor(kind, text);
    }
}

}  // namespace

Verdict InterpretPdf(Interpretation &call) {
    const bool macBinary = call.Format() == kPdfMacBinary;

    if (call.Format() == kPdf || macBinary)
        if (const int32_t level = ConformanceLevel(call, macBinary); level != 0) call.Refine(level);

    // Encryption, told by the last 1,024 bytes (the trailer or the
    // cross-reference stream's dictionary names /Encrypt).
    const std::string tail = Tail(call, 4096);
    bool encrypted = std::string_view(tail).substr(tail.size() - std::min<std::size_t>(1024, tail.size()))
                         .find("/Encrypt") != std::string_view::npos;
    if (EndMarkerFound(tail)) call.RaiseAccuracy(Accuracy::High);

    const std::optional<uint64_t> headerAt = HeaderOffset(call);
    if ((call.Variant() == 1 || call.Variant() == 2) && !macBinary && headerAt && *headerAt == (call.Variant() == 1 ? 15u : 33u))
        call.TextAtCursor(TextFieldKind::Title, call.Variant() == 1
                                                    ? "The file header is prepended by the 15 byte MIME type"
                                                    : "The file header is prepended by the 33 byte MIME type");
    if (headerAt) {
        if (const std::optional<uint32_t> version = HeaderVersion(call.header, *headerAt)) {
            call.Number(0, NumberFieldKind::FormatVersion, *version);
            if (call.Format() == kPdf) {
                for (const VersionFormat &row : kVersionFormats)
                    if (row.version == *version) call.Refine(row.format);
            }
            for (const EditionByVersion &row : kEditions)
                if (call.Format() == row.format && *version >= row.fromVersion) call.Refine(row.edition);
        }
    }

    if (!call.work.MetadataOn()) {
        if (encrypted) call.Number(1, NumberFieldKind::FileProtection, 2);
        return Verdict::Accept;
    }
    CrossReference xref(call, headerAt.value_or(0));
    xref.Walk();
    encrypted = encrypted || xref.encrypted;
    if (encrypted) {
        call.Number(1, NumberFieldKind::FileProtection, 2);
        return Verdict::Accept;  // the information strings are encrypted too
    }
    std::optional<Value> info;
    bool viaSections = false;
    if (xref.info) {
        info = xref.Object(*xref.info);
        viaSections = info.has_value();
    }
    if (!info || info->kind != Value::Kind::Dictionary) info = InfoBySearch(call, xref.info), viaSections = false;
    if (info && info->kind == Value::Kind::Dictionary) StoreInfo(call, *info, viaSections || !xref.bad ? &xref : nullptr);
    return Verdict::Accept;
}

}  // namespace zv::interp
