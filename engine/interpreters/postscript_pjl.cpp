// PostScript programs, Encapsulated PostScript and printer job language
// streams: the document structuring comments near the start of a PostScript
// program (creator, date, title, pages, bounding box), and the PJL job header
// that names the printer language of the job that follows it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/interpreters/ascii_text.h"
#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/read_at.h"
#include "engine/io/text_search.h"

namespace zv::interp {
namespace {

constexpr int32_t kEncapsulatedPostScript = 171;
constexpr int32_t kPostScriptPjl = 410;
constexpr int32_t kIllustrator = 441;
constexpr int32_t kPclPjl = 836;
constexpr int32_t kHpglPjl = 841;

constexpr uint64_t kCommentWindow = 1024;
constexpr uint64_t kJobHeaderWindow = 640;
constexpr std::size_t kLineLength = 254;
// The PostScript section of a DOS EPS binary file is searched up to this far
// into the file.
constexpr uint64_t kEpsSectionReach = 1 << 20;
constexpr std::string_view kDosEpsMagic("\xC5\xD0\xD3\xC6", 4);

constexpr std::string_view kEnterLanguage = "@PJL ENTER LANGUAGE";

// A line of the file: up to 254 bytes at `at`, cut at its first carriage
// return or line feed.
std::string LineAt(Interpretation &call, uint64_t at) {
    const std::vector<uint8_t> bytes = ReadBlock(call.reader, call.rec, at, kLineLength);
    std::string line(bytes.begin(), bytes.end());
    line = line.substr(0, line.find_first_of(std::string_view("\r\n\0", 3)));
    return line;
}

std::string_view TrimSpaces(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The leading decimal digits of a text (after spaces) as a number; 0 for none.
uint32_t LeadingNumber(std::string_view s) {
    s = TrimSpaces(s);
    uint64_t n = 0;
    for (std::size_t i = 0; i < s.size() && s[i] >= '0' && s[i] <= '9' && n < UINT32_MAX; ++i) n = n * 10 + (s[i] - '0');
    return static_cast<uint32_t>(std::min<uint64_t>(n, UINT32_MAX));
}

int64_t Find(Interpretation &call, std::string_view text, uint64_t window, bool caseSensitive) {
    return io::FindTextInFile(call.reader, text, window, 0, caseSensitive, false, call.rec);
}

// "n.m" at offset as n * 100 + m * 10 when both are digits.
std::optional<uint32_t> DottedVersion(const ByteView &h, std::size_t dot) {
    const uint8_t major = h.U8(dot - 1), minor = h.U8(dot + 1);
    if (h.U8(dot) != '.' || major < '0' || major > '9' || minor < '0' || minor > '9') return std::nullopt;
    return (major - '0') * 100u + (minor - '0') * 10u;
}

// A PJL value: the text after the command, read as markup (up to '}' or
// '<'), cut at its first line feed.
std::string JobValue(Interpretation &call, uint64_t at) {
    std::array<char, 256> text{};
    ReadTextField(call.reader, call.rec, at, 255, text, TextMode::Markup, 0);
    std::string value(text.data());
    value = value.substr(0, value.find('\n'));
    if (!value.empty() && value.back() == '\r') value.pop_back();
    return value;
}

// Drops each of the given characters once from the front, in this order,
// where it stands there.
std::string_view SkipOnce(std::string_view s, std::string_view chars) {
    for (const char c : chars)
        if (!s.empty() && s.front() == c) s.remove_prefix(1);
    return s;
}

std::string_view CutAtLastQuote(std::string_view s) {
    const std::size_t quote = s.rfind('"');
    return quote == std::string_view::npos || quote == 0 ? s : s.substr(0, quote);
}

// Four numbers of a %%BoundingBox: line; false for "(atend)" and the like.
bool BoundingBox(std::string_view line, std::array<long, 4> &box) {
    std::size_t at = 0;
    for (long &v : box) {
        while (at < line.size() && line[at] == ' ') ++at;
        bool negative = false;
        if (at < line.size() && (line[at] == '-' || line[at] == '+')) negative = line[at++] == '-';
        const std::size_t from = at;
        long n = 0;
        while (at < line.size() && line[at] >= '0' && line[at] <= '9' && n < 10'000'000) n = n * 10 + (line[at++] - '0');
        if (at == from) return false;
        while (at < line.size() && (line[at] == '.' || (line[at] >= '0' && line[at] <= '9'))) ++at;  // fractions
        v = negative ? -n : n;
    }
    return true;
}

// fromJob: the PJL routine hands over, and has stored the character set.
Verdict PostScriptComments(Interpretation &call, bool fromJob) {
    const ByteView &h = call.header;
    if (call.Format() == kEncapsulatedPostScript &&
        (Find(call, "%%AI3_DOCUMENTPREVIEW", kCommentWindow, false) >= 0 ||
         Find(call, "%%+ PROCSET ADOBE_ILLUSTRATOR", kCommentWindow, false) >= 0)) {
        call.Refine(kIllustrator);
        call.RaiseAccuracy(Accuracy::High);
    }
    if (!fromJob) call.Number(2, NumberFieldKind::CharacterSet, 8);

    // How far past the first 1,024 bytes the comments may lie: behind a PJL
    // job header, or at the PostScript section of a DOS EPS binary file.
    uint64_t extension = 0;
    if (call.Format() == kPostScriptPjl) {
        const int64_t enter = Find(call, kEnterLanguage, kJobHeaderWindow, false);
        if (enter >= 0) extension = static_cast<uint64_t>(enter) + kEnterLanguage.size();
    } else if (h.Matches(0, kDosEpsMagic)) {
        const uint64_t section = h.LE32(4);
        if (section < call.FileSize() && section <= kEpsSectionReach) extension = section;
    }

    if (call.Format() == kEncapsulatedPostScript) {
        std::optional<uint32_t> version = DottedVersion(h, 21);
        if (!version) version = DottedVersion(h, 12);
        if (version) call.Number(0, NumberFieldKind::FormatVersion, *version);
    }

    const uint64_t window = kCommentWindow + extension;
    struct Comment {
        std::string_view text;
        TextFieldKind kind;
    };
    for (const Comment c : {Comment{"%%Creator:", TextFieldKind::Software},
                            Comment{"%%CreationDate:", TextFieldKind::DateCreatedSent},
                            Comment{"%%Title:", TextFieldKind::Title}, Comment{"%%For:", TextFieldKind::NameTo}}) {
        const int64_t at = Find(call, c.text, window, true);
        if (at < 0) continue;
        call.RaiseAccuracy(Accuracy::High);
        const std::string line = LineAt(call, static_cast<uint64_t>(at) + c.text.size());
        const std::string_view value = TrimSpaces(line);
        // An empty date in parentheses, "()", is left out.
        if (c.kind == TextFieldKind::DateCreatedSent && value.starts_with("(") &&
            TrimSpaces(value.substr(1)).starts_with(")"))
            continue;
        if (!value.empty()) call.TextAtCursor(c.kind, value);
    }
    if (const int64_t at = Find(call, "%%Pages:", window, true); at >= 0) {
        const uint32_t pages = LeadingNumber(LineAt(call, static_cast<uint64_t>(at) + 8));
        if (pages != 0) {
            call.Number(1, NumberFieldKind::Pages, pages);
            call.RaiseAccuracy(Accuracy::High);
        }
    }
    if (const int64_t at = Find(call, "%%LanguageLevel:", window, true); at >= 0) {
        const uint32_t level = LeadingNumber(LineAt(call, static_cast<uint64_t>(at) + 16));
        if (level != 0) call.TextAtCursor(TextFieldKind::Miscellaneous, "LanguageLevel: " + std::to_string(level));
    }
    // The bounding box in points (1/72 inch) as the picture's size in dots.
    if (const int64_t at = Find(call, "%%BoundingBox:", window, true); at >= 0) {
        std::array<long, 4> box{};
        if (BoundingBox(LineAt(call, static_cast<uint64_t>(at) + 14), box) && box[2] > box[0] && box[3] > box[1]) {
            call.Number(3, NumberFieldKind::XDots, static_cast<uint32_t>(box[2] - box[0]));
            call.Number(4, NumberFieldKind::YDots, static_cast<uint32_t>(box[3] - box[1]));
        }
    }
    return Verdict::Accept;
}

}  // namespace

Verdict InterpretPostScript(Interpretation &call) { return PostScriptComments(call, false); }

Verdict InterpretPrinterJobLanguage(Interpretation &call) {
    call.Number(1, NumberFieldKind::CharacterSet, 8);
    if (const int64_t at = Find(call, "@PJL COMMENT", kJobHeaderWindow, false); at >= 0) {
        call.RaiseAccuracy(Accuracy::High);
        const std::string value = JobValue(call, static_cast<uint64_t>(at) + 13);
        const std::string_view comment = SkipOnce(CutAtLastQuote(value), "= \"");
        if (!comment.empty()) call.TextAtCursor(TextFieldKind::Comments, comment);
    }
    if (const int64_t at = Find(call, "@PJL JOB NAME", kJobHeaderWindow, false); at >= 0) {
        call.RaiseAccuracy(Accuracy::High);
        const std::string value = JobValue(call, static_cast<uint64_t>(at) + 13);
        const std::string_view name = SkipOnce(CutAtLastQuote(value), " = \"");
        if (!name.empty()) call.TextAtCursor(TextFieldKind::FileName, name);
    }
    if (const int64_t at = Find(call, "@PJL SET RESOLUTION", kJobHeaderWindow, false); at >= 0) {
        call.RaiseAccuracy(Accuracy::High);
        const std::string value = JobValue(call, static_cast<uint64_t>(at) + 19);
        call.Number(0, NumberFieldKind::Dpi, LeadingNumber(SkipOnce(value, " = ")));
    }
    if (const int64_t at = Find(call, kEnterLanguage, kJobHeaderWindow, false); at >= 0) {
        call.RaiseAccuracy(Accuracy::High);
        const std::string value = JobValue(call, static_cast<uint64_t>(at) + kEnterLanguage.size());
        const std::string_view language = SkipOnce(value, " = ");
        if (ContainsNoCase(language, "PCL")) {
            call.Refine(kPclPjl);
            return Verdict::Accept;
        }
        if (ContainsNoCase(language, "HPGL")) {
            call.Refine(kHpglPjl);
            return Verdict::Accept;
        }
        if (ContainsNoCase(language, "POSTSCRIPT")) call.Refine(kPostScriptPjl);
    }
    // No language line, PostScript, or another language: the job may carry
    // PostScript comments.
    return PostScriptComments(call, true);
}

}  // namespace zv::interp
