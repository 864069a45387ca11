// Text files: the class of their characters, their line ends, their first
// line as a title, and the refinement of plain text to markup, to HTML pages
// and fragments, to GNU gettext translation catalogs, to the text kinds whose
// first lines name them (X bitmaps, Sun icons, Windows setup information,
// SubStation Alpha subtitles, GNU assembler source) and to comma, tab and
// semicolon separated values. This is the interpreter that refuses
// binary files proposed as text, and the one that reads as far into the file
// as the "Search Depth" setting allows. Text in UTF-16 (either byte order,
// with or without a byte-order mark) is checked character by character by a
// routine of its own.
#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "engine/interpreters/ascii_text.h"
#include "engine/interpreters/text_lines.h"
#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/markup_text.h"
#include "engine/interpreters/read_at.h"
#include "engine/pipeline/stop_flag.h"
#include "platform/utf.h"

namespace zv::interp {
namespace {

constexpr std::size_t kFirstChunk = 2048;
constexpr std::size_t kLaterChunk = 1024;
constexpr std::size_t kTitleLimit = 255;
constexpr int kDelimitedLines = 10;  // lines 0 to 9 are examined for delimiters
constexpr int kMarkupTags = 21;      // '<' needed before text counts as markup

// The classes of characters, mildest first. Each byte raises the class until
// the class admits it; class 5 comes only from the byte value distribution
// stage, which names the class it saw as its variant.
enum CharClass : int {
    kAscii = 1,
    kPcAscii = 2,
    kPcAnsi = 3,
    kExtended = 4,
    kControlCodes = 5,
    kNotText = 6,
};

// The "Character Set" code stored for each class.
constexpr std::array<uint32_t, 6> kCharsetCode = {5, 6, 7, 10, 11, 0};
constexpr uint32_t kSingleByte = 8;

bool AsciiAdmits(uint8_t b) {
    switch (b) {
    case 0: case 2: case 3: case 4: case 9: case 10: case 12: case 13: case 26: return true;
    default: return b >= 32 && b <= 126;
    }
}

// Control codes text (the distribution stage's class 5) is 8-bit text that
// may also hold a few of the control bytes 6 to 8, 11, 21, 30 and 127.
bool ControlCodesAdmit(uint8_t b) {
    switch (b) {
    case 1: case 5: case 27: case 28: case 29: case 31: return false;
    default: return !(b >= 14 && b <= 20) && !(b >= 22 && b <= 25);
    }
}

bool Admits(int cls, uint8_t b) {
    switch (cls) {
    case kAscii: return AsciiAdmits(b);
    case kPcAscii: return AsciiAdmits(b) || (b >= 176 && b <= 223);
    case kPcAnsi: return Admits(kPcAscii, b) || b == 27 || b == 174;
    // Byte 255 is a letter of every 8-bit code page (y with diaeresis in
    // Latin-1 and Windows-1252, ya in Windows-1251, hard sign in KOI8-R), so
    // extended text admits it; a text whose upper half is mostly 255 is
    // refused once scanned (UpperHalfMostlyFill), as 0xFF fill is no text.
    case kExtended: return AsciiAdmits(b) || b >= 128;
    case kControlCodes: return ControlCodesAdmit(b);
    default: return false;
    }
}

// The next class for a byte that the current one does not admit: the byte
// classes rise one by one; extended ASCII and control codes have none above
// them but "not text".
int Raise(int cls) { return cls >= kExtended ? kNotText : cls + 1; }

// Line termination codes (number kind "Line Termination").
enum Termination : uint32_t { kUnknown = 0, kCr = 1, kCrLf = 2, kLfCr = 3, kLf = 4 };

enum Delimiter { kComma, kTab, kSemicolon };
constexpr std::array<int32_t, 3> kDelimitedFormat = {451, 1258, 1051};
constexpr int32_t kFormatPoCatalog = 4418;  // GetText Portable Object
constexpr int32_t kFormatEbcdic = 2729;     // Extended Binary Coded Decimal Interchange Code
constexpr int32_t kFormatUtf32Be = 2734;    // Text File (UTF-32BE)
constexpr int32_t kFormatUtf8Text = 1254;   // Text File (UTF-8)
constexpr int32_t kFormatXmlUtf8 = 2331;    // Extensible Markup Language (UTF-8)

class TextScan {
public:
    TextScan(int startClass, bool wantTitle) : wantTitle_(wantTitle), cls_(startClass) {}

    // Bytes are examined with one byte of look-ahead, which the line ends
    // need: the byte held back is examined when its successor arrives, so a
    // CR or LF at the end of one read is judged by the first byte of the next.
    void Feed(uint8_t b) {
        if (held_ >= 0) Examine(static_cast<uint8_t>(held_), b);
        held_ = b;
    }
    // The last byte, followed by `next` (-1: nothing follows), and the end of
    // the examined text: the line being read then counts as unknown for the
    // delimiter tests, whether the depth or the file ran out.
    void Finish(int next) {
        if (held_ >= 0 && cls_ < kNotText) Examine(static_cast<uint8_t>(held_), next);
        held_ = -1;
        if (line_ < kDelimitedLines)
            for (auto &table : counts_) table[line_] = -1;
    }

    int Class() const { return cls_; }
    Termination LineEnds() const { return term_; }
    bool LooksLikeMarkup() const {
        return opens_ >= kMarkupTags && opens_ == closes_ && 2 * endTags_ == closes_;
    }
    // The delimited format that the first ten lines show, or 0.
    int32_t DelimitedFormat() const {
        for (int start = 0; start < 5; ++start)
            for (int d = kComma; d <= kSemicolon; ++d)
                if (RunOfEqualCounts(counts_[d], start)) return kDelimitedFormat[d];
        return 0;
    }
    const std::string &Title() const { return title_; }
    // More bytes 255 than other bytes of the upper half (128 to 254).
    bool UpperHalfMostlyFill() const { return fillBytes_ > upperHalf_; }

private:
    static bool RunOfEqualCounts(const std::array<int32_t, kDelimitedLines> &t, int start) {
        const int32_t n = t[start];
        if (n < 2) return false;
        for (int i = start + 1; i < start + 5; ++i)
            if (t[i] != n) return false;
        return t[start + 5] == n || t[start + 5] == -1;
    }

    void Examine(uint8_t b, int next) {
        if (term_ == kUnknown) {
            if (b == '\r') term_ = next == '\n' ? kCrLf : kCr;
            if (b == '\n') term_ = next == '\r' ? kLfCr : kLf;
        }

        bool endedLine = false;
        if (line_ < kDelimitedLines) {
            if (b == '"') {
                inQuotes_ = !inQuotes_;
            } else if (!inQuotes_ && (b == '\t' || b == ';' || b == ',')) {
                // A delimiter inside brackets separates the items of a
                // structure (a C initializer, a JSON array, the arguments of
                // a call), not the fields of a record.
                if (blocks_ == 0 && parens_ == 0) ++counts_[b == ',' ? kComma : b == '\t' ? kTab : kSemicolon][line_];
            } else if ((b == '\r' && (term_ == kCr || term_ == kCrLf)) ||
                       (b == '\n' && (term_ == kLfCr || term_ == kLf))) {
                ++line_;
                endedLine = true;
                parens_ = 0;  // round brackets stay within their line
            } else if (!inQuotes_) {
                TrackBrackets(b);
            }
        }

        if (b == '<') ++opens_;
        if (b == '>') ++closes_;
        if (b == '/' && previous_ == '<') ++endTags_;
        previous_ = b;

        // A class named by the distribution stage is where the bytes start,
        // not a pass: that stage judges a profile of the whole file, in
        // which a few binary bytes of a short file look rare enough.
        while (cls_ < kNotText && !Admits(cls_, b)) cls_ = Raise(cls_);
        if (b == 0 || (b >= 2 && b <= 4)) {
            // One stray control byte is tolerated, two of the same are not.
            if (++controls_[b == 0 ? 0 : b - 1] >= 2) cls_ = kNotText;
        }
        if (b >= 128) ++(b == 255 ? fillBytes_ : upperHalf_);

        TrackTitle(b, endedLine);
    }

    // Braces and square brackets may span lines (the structures of C and
    // JSON); a closing bracket without its opening one is ignored.
    void TrackBrackets(uint8_t b) {
        if (b == '{' || b == '[') {
            ++blocks_;
        } else if ((b == '}' || b == ']') && blocks_ > 0) {
            --blocks_;
        } else if (b == '(') {
            ++parens_;
        } else if (b == ')' && parens_ > 0) {
            --parens_;
        }
    }

    // The first line that is not empty, among those that end within the
    // first ten, as it stands (at most 255 bytes).
    void TrackTitle(uint8_t b, bool endedLine) {
        if (!wantTitle_ || titleTaken_) return;
        if (endedLine) {
            if (!line_text_.empty()) {
                title_ = line_text_;
                titleTaken_ = true;
            }
            line_text_.clear();
            skipBreak_ = true;
            return;
        }
        if (skipBreak_) {
            skipBreak_ = false;
            if (b == '\r' || b == '\n') return;
        }
        if (line_text_.size() < kTitleLimit) line_text_.push_back(static_cast<char>(b));
    }

    const bool wantTitle_;
    int held_ = -1;
    int cls_;
    Termination term_ = kUnknown;
    int line_ = 0;
    bool inQuotes_ = false;
    uint32_t blocks_ = 0;  // open braces and square brackets
    uint32_t parens_ = 0;  // open round brackets on the current line
    std::array<std::array<int32_t, kDelimitedLines>, 3> counts_{};
    uint32_t opens_ = 0, closes_ = 0, endTags_ = 0;
    int previous_ = -1;
    std::array<uint32_t, 4> controls_{};  // bytes 0, 2, 3 and 4
    uint32_t fillBytes_ = 0;              // bytes 255
    uint32_t upperHalf_ = 0;              // bytes 128 to 254
    std::string line_text_;
    std::string title_;
    bool titleTaken_ = false;
    bool skipBreak_ = false;
};

// The bytes that may be examined: "Search Depth" 0 disables the text check,
// 1 is the fast setting, 2 the entire file; any larger value is a count.
uint64_t TextDepth(const Interpretation &call) {
    switch (call.rec.dwSearchDepth) {
    case 0: return 0;
    case 1: return kFirstChunk;
    case 2: return call.FileSize();
    default: return call.rec.dwSearchDepth;
    }
}

// A GNU gettext translation catalog (PO file): comment lines ("#" first) and
// blank lines, then the first entry, which opens with the keyword msgid (or
// msgctxt, its context) and a quoted string; a msgstr line follows. The
// first read of the file is examined, after a UTF-8 byte order mark.
bool LooksLikePoCatalog(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == '#') {
            pos = text.find_first_of("\r\n", pos);
            if (pos == std::string_view::npos) return false;
        } else if (text[pos] == '\r' || text[pos] == '\n') {
            ++pos;
        } else {
            break;
        }
    }
    const std::string_view entry = text.substr(pos);
    if (!entry.starts_with("msgid \"") && !entry.starts_with("msgctxt \"")) return false;
    return entry.find("\nmsgstr") != std::string_view::npos || entry.find("\rmsgstr") != std::string_view::npos;
}

// The ASCII characters of UTF-7 text (RFC 2152): "+" opens a run of
// modified base64 that holds UTF-16 units and ends at the first other
// character ("-" is taken with it); "+-" stands for "+". Characters beyond
// ASCII become "?"; enough to read a catalog's keywords and quotes.
std::string Utf7ToAscii(std::string_view text) {
    const auto sextet = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '+') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '-') {
            out.push_back('+');
            ++i;
            continue;
        }
        uint32_t bits = 0;
        int count = 0;
        while (i + 1 < text.size() && sextet(text[i + 1]) >= 0) {
            bits = (bits << 6 | static_cast<uint32_t>(sextet(text[++i]))) & 0xFFFFFF;
            count += 6;
            if (count >= 16) {
                count -= 16;
                const uint32_t unit = bits >> count & 0xFFFF;
                out.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
            }
        }
        if (i + 1 < text.size() && text[i + 1] == '-') ++i;
    }
    return out;
}

// ---- text kinds told by their first lines ---------------------------------

constexpr int32_t kFormatHtml = 315;
constexpr int32_t kFormatXBitmap = 179;      // X11 BitMap
constexpr int32_t kFormatSunIcon = 790;      // Sun Icon/Cursor Image
constexpr int32_t kFormatSetupInfo = 455;    // Setup Information (Windows INF)
constexpr int32_t kFormatAssSubtitles = 2707;  // Advanced SubStation Alpha Subtitle
constexpr int32_t kFormatAssembly = 1803;    // Assembly Source Code File

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::vector<std::string_view> Words(std::string_view s) {
    std::vector<std::string_view> words;
    while (true) {
        s = Trim(s);
        if (s.empty()) return words;
        const std::size_t end = std::min(s.find_first_of(" \t"), s.size());
        words.push_back(s.substr(0, end));
        s.remove_prefix(end);
    }
}

// A decimal number of 1 to 9 digits and nothing else.
bool Decimal(std::string_view s, uint32_t &value) {
    if (s.empty() || s.size() > 9) return false;
    value = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return true;
}

// The next line that is neither blank nor a C comment (/* ... */ or //),
// nor, with hashComments, a line comment opened by '#'; trimmed; false at
// the end of the text.
bool NextCodeLine(LineReader &lines, std::string_view &line, bool hashComments = false) {
    bool inComment = false;
    std::string_view raw;
    while (lines.Next(raw)) {
        const std::string_view t = Trim(raw);
        if (inComment) {
            inComment = t.find("*/") == std::string_view::npos;
            continue;
        }
        if (t.empty() || t.starts_with("//") || (hashComments && t.starts_with("#"))) continue;
        if (t.starts_with("/*")) {
            inComment = t.find("*/", 2) == std::string_view::npos;
            continue;
        }
        line = t;
        return true;
    }
    return false;
}

struct Dimensions {
    uint32_t width = 0;
    uint32_t height = 0;
};

// "#define NAME_<suffix> N" with N a decimal number.
bool DefineLine(std::string_view line, std::string_view suffix, uint32_t &value) {
    const auto w = Words(line);
    return w.size() == 3 && w[0] == "#define" && w[1].size() > suffix.size() && w[1].ends_with(suffix) &&
           Decimal(w[2], value);
}

// An X bitmap, the C source that Xlib's XWriteBitmapFile writes and
// XReadBitmapFile reads: "#define NAME_width W" and "#define NAME_height H",
// the hot spot defines NAME_x_hot and NAME_y_hot at will, then the array
// "static unsigned char NAME_bits[] = {" (X11; "static char" from some
// writers) or "static short NAME_bits[] = {" (the X10 form, which X11's
// reader takes as well). Blank lines and C comments may come first.
bool XBitmap(std::string_view text, Dimensions &size) {
    LineReader lines(text);
    std::string_view line;
    if (!NextCodeLine(lines, line) || !DefineLine(line, "_width", size.width)) return false;
    if (!NextCodeLine(lines, line) || !DefineLine(line, "_height", size.height)) return false;
    for (int hotSpot = 0; hotSpot <= 2; ++hotSpot) {
        if (!NextCodeLine(lines, line)) return false;
        uint32_t ignored = 0;
        if (DefineLine(line, "_x_hot", ignored) || DefineLine(line, "_y_hot", ignored)) continue;
        const auto w = Words(line);
        std::size_t i = 1;
        if (w.empty() || w[0] != "static") return false;
        while (i < w.size() && (w[i] == "const" || w[i] == "unsigned")) ++i;
        if (i + 1 >= w.size() || (w[i] != "char" && w[i] != "short")) return false;
        return w[i + 1].find("_bits[") != std::string_view::npos && size.width > 0 && size.height > 0;
    }
    return false;
}

// The value of "Key=N" inside a line, or false.
bool KeyedNumber(std::string_view line, std::string_view key, uint32_t &value) {
    const std::size_t at = line.find(key);
    if (at == std::string_view::npos) return false;
    std::string_view rest = line.substr(at + key.size());
    const std::size_t end = std::min(rest.find_first_not_of("0123456789"), rest.size());
    return Decimal(rest.substr(0, end), value);
}

// A Sun icon, the text of SunView's icon editor that netpbm's icontopbm
// reads: the comment "/* Format_version=1, Width=W, Height=H, Depth=1,
// Valid_bits_per_item=16" opens the file, the pixels follow as hexadecimal
// words.
bool SunIcon(std::string_view text, Dimensions &size) {
    LineReader lines(text);
    std::string_view line;
    if (!lines.Next(line) || !line.starts_with("/* Format_version=1, Width=")) return false;
    return KeyedNumber(line, "Width=", size.width) && KeyedNumber(line, "Height=", size.height) && size.width > 0 &&
           size.height > 0;
}

// Windows setup information (INF): the [Version] section that every INF
// file has holds a Signature entry of "$Windows NT$", "$Windows 95$" or
// "$Chicago$" (Windows Driver Kit, INF Version Section); section and entry
// names and the signature are not case-sensitive, the value may be quoted.
bool SetupInformation(std::string_view text) {
    LineReader lines(text);
    std::string_view raw;
    bool inVersion = false;
    while (lines.Next(raw)) {
        const std::string_view t = Trim(raw);
        if (t.starts_with("[")) {
            inVersion = EqualNoCase(t, "[Version]");
            continue;
        }
        if (!inVersion || !StartsWithNoCase(t, "Signature")) continue;
        std::string_view value = Trim(t.substr(9));
        if (!value.starts_with("=")) continue;
        value = Trim(value.substr(1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        return EqualNoCase(value, "$Windows NT$") || EqualNoCase(value, "$Windows 95$") || EqualNoCase(value, "$Chicago$");
    }
    return false;
}

// Advanced SubStation Alpha subtitles (the "Sub Station Alpha v4.00+ Script
// Format"): the script opens with its [Script Info] section, whose
// ScriptType line reads v4.00+ ("v4.00" is the older SubStation Alpha).
bool AssSubtitles(std::string_view text) {
    LineReader lines(text);
    std::string_view raw;
    if (!lines.Next(raw) || Trim(raw) != "[Script Info]") return false;
    while (lines.Next(raw)) {
        const std::string_view t = Trim(raw);
        if (t.starts_with("[")) return false;
        if (StartsWithNoCase(t, "ScriptType:")) return EqualNoCase(Trim(t.substr(11)), "v4.00+");
    }
    return false;
}

// GNU assembler source: the first line that is not blank or a comment ('#',
// "//" or /* */) holds one of the directives that open what compilers write
// for GNU as (GCC begins with .file) and most hand-written files (Using as,
// the GNU assembler manual, chapter Assembler Directives).
bool GnuAssembler(std::string_view text) {
    static constexpr std::array<std::string_view, 11> kOpeners = {
        ".file", ".text", ".data", ".section", ".globl", ".global", ".intel_syntax", ".att_syntax",
        ".arch", ".syntax", ".code64"};
    LineReader lines(text);
    std::string_view line;
    if (!NextCodeLine(lines, line, true)) return false;
    const auto w = Words(line);
    return std::find(kOpeners.begin(), kOpeners.end(), w.front()) != kOpeners.end();
}

// Text that opens with markup: after a UTF-8 byte order mark and blank
// space, its first character is '<'.
bool OpensWithMarkup(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    return start != std::string_view::npos && text[start] == '<';
}

// An HTML page or fragment: after blank space and comments, the text opens
// with the html document type or with the start tag of an element that
// HTML defines and markup vocabularies do not take as their root (the
// elements of the HTML Living Standard).
bool OpensWithHtml(std::string_view text) {
    static constexpr std::array<std::string_view, 29> kElements = {
        "html", "head", "body", "div", "span", "p", "table", "style", "script", "meta", "link", "title", "h1", "h2",
        "h3", "h4", "h5", "h6", "form", "center", "font", "pre", "ul", "ol", "iframe", "noscript", "br", "hr", "img"};
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    while (true) {
        const std::size_t start = text.find_first_not_of(" \t\r\n");
        if (start == std::string_view::npos) return false;
        text.remove_prefix(start);
        if (!text.starts_with("<!--")) break;
        const std::size_t end = text.find("-->", 4);
        if (end == std::string_view::npos) return false;
        text.remove_prefix(end + 3);
    }
    if (StartsWithNoCase(text, "<!doctype html")) return true;
    if (!text.starts_with("<")) return false;
    const std::size_t end = std::min(text.find_first_of(" \t\r\n/>", 1), text.size());
    if (end == text.size()) return false;  // the tag must end within the text
    const std::string_view name = text.substr(1, end - 1);
    return std::any_of(kElements.begin(), kElements.end(), [&](std::string_view e) { return EqualNoCase(name, e); });
}

// Text proposed as UTF-8 by its byte order mark (EF BB BF): characters must
// follow the mark, and the first read after it must be UTF-8 throughout; a
// character cut by the end of that read counts when the file goes on. The
// class of the characters is judged by the text scan like that of any text.
bool MarkedUtf8(const Interpretation &call) {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    std::string_view text = call.header.Text(0, call.header.size());
    if (!text.starts_with(kMark) || text.size() == kMark.size()) return false;
    text.remove_prefix(kMark.size());
    if (call.header.size() < call.FileSize()) {
        // Drop a sequence that the read cut short: a lead byte among the
        // last three bytes whose sequence would run past the end.
        for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
            const auto b = static_cast<uint8_t>(text[text.size() - back]);
            if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
            const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            if (length > back) text.remove_suffix(back);
            break;
        }
    }
    return zv::plat::IsValidUtf8(text);
}

void SetNumberSlot(FileIdRecord &rec, int slot, NumberFieldKind kind, uint32_t value) {
    rec.NumberFields[slot].nKind = static_cast<int32_t>(kind);
    rec.NumberFields[slot].nValue = static_cast<int32_t>(value);
}

// ---- UTF-16 text ----------------------------------------------------------

constexpr int32_t kFormatUtf16Be = 2345;  // Text File (UTF-16BE); 1242 is little-endian
constexpr uint32_t kDoubleByte = 9;

// The characters of a UTF-16 text, judged as the bytes of narrow text are:
// with one character of look-ahead for the line ends, the first line that is
// not empty among the first ten as the title, and a refusal at the first
// character that text does not hold: a control character other than TAB,
// LF, FF, CR and SUB (one NUL is tolerated, as in narrow text), DEL and the
// C1 controls, the noncharacters U+FFFE and U+FFFF, and a surrogate that is
// not one half of a pair.
class Utf16Scan {
public:
    explicit Utf16Scan(bool wantTitle) : wantTitle_(wantTitle) {}

    void Feed(char16_t unit) {
        if (held_ >= 0) Examine(static_cast<char16_t>(held_), unit);
        held_ = unit;
    }
    // The last unit, followed by `next` (-1: nothing follows). A high
    // surrogate whose partner lies beyond the examined text stands.
    void Finish(int next) {
        if (held_ >= 0 && text_) Examine(static_cast<char16_t>(held_), next);
        held_ = -1;
    }

    bool IsText() const { return text_; }
    Termination LineEnds() const { return term_; }
    // The title as UTF-8, at most 255 bytes, cut between characters.
    std::string Title() const {
        std::string utf8 = zv::plat::Utf16ToUtf8(title_);
        utf8.resize(zv::plat::Utf8CutLength(utf8, kTitleLimit));
        return utf8;
    }

private:
    static bool RefusedByText(char16_t u) {
        if (u == 0xFFFE || u == 0xFFFF || (u >= 0x7F && u <= 0x9F)) return true;
        return u != 0 && u < 0x20 && u != '\t' && u != '\n' && u != '\f' && u != '\r' && u != 26;
    }

    void Examine(char16_t u, int next) {
        if (highPending_) {
            highPending_ = false;
            if (u < 0xDC00 || u > 0xDFFF) {
                text_ = false;
                return;
            }
            Keep(u);
            return;
        }
        if (u >= 0xD800 && u <= 0xDBFF) {
            highPending_ = true;
            Keep(u);
            return;
        }
        if ((u >= 0xDC00 && u <= 0xDFFF) || RefusedByText(u)) {
            text_ = false;
            return;
        }
        if (u == 0 && ++nuls_ >= 2) {
            text_ = false;
            return;
        }
        if (term_ == kUnknown) {
            if (u == '\r') term_ = next == '\n' ? kCrLf : kCr;
            if (u == '\n') term_ = next == '\r' ? kLfCr : kLf;
        }
        const bool endsLine = (u == '\r' && (term_ == kCr || term_ == kCrLf)) ||
                              (u == '\n' && (term_ == kLfCr || term_ == kLf));
        if (!endsLine) {
            if (u == '\r' || u == '\n') {
                if (!skipBreak_) Keep(u);  // a lone break of the other kind is a character of the line
            } else {
                Keep(u);
            }
            skipBreak_ = false;
            return;
        }
        skipBreak_ = true;
        if (line_ >= kDelimitedLines) return;
        ++line_;
        if (wantTitle_ && title_.empty() && !line_text_.empty()) title_ = line_text_;
        line_text_.clear();
    }

    void Keep(char16_t u) {
        if (wantTitle_ && title_.empty() && line_ < kDelimitedLines && line_text_.size() < kTitleLimit)
            line_text_.push_back(u);
    }

    const bool wantTitle_;
    int held_ = -1;
    bool text_ = true;
    bool highPending_ = false;
    bool skipBreak_ = false;
    int nuls_ = 0;
    int line_ = 0;
    Termination term_ = kUnknown;
    std::u16string line_text_;
    std::u16string title_;
};

}  // namespace

Verdict InterpretTextFile(Interpretation &call) {
    const uint64_t depth = TextDepth(call);
    if (depth == 0) return Verdict::Reject;
    // Text File (UTF-8) is this text marked as UTF-8; it refines as plain
    // text does, markup to its UTF-8 record.
    const bool utf8 = call.Format() == kFormatUtf8Text;
    if (utf8 && !MarkedUtf8(call)) return Verdict::Reject;

    FileIdRecord &rec = call.rec;
    const bool wantTitle = call.work.MetadataOn() && rec.TextFields[0].szText[0] == '\0';
    const int start = call.Origin() == engine::Origin::Distribution ? std::clamp(call.Variant(), 1, 6) : kAscii;
    TextScan scan(start, wantTitle);

    std::vector<uint8_t> chunk(kFirstChunk);
    std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(depth, kFirstChunk));
    uint64_t consumed = 0;
    if (io::zvSeek(call.reader, 0, 0, rec, static_cast<uint32_t>(want)) != 0) return Verdict::Reject;
    std::size_t got = io::zvRead(chunk.data(), 1, want, &call.reader);
    if (got == 0 && call.reader.fileSize == 0) return Verdict::Reject;

    bool depthRanOut = false;
    while (got > 0) {
        for (std::size_t i = 0; i < got && scan.Class() < kNotText; ++i) scan.Feed(chunk[i]);
        consumed += got;
        const std::size_t next = static_cast<std::size_t>(std::min<uint64_t>(depth - std::min(depth, consumed), kLaterChunk));
        depthRanOut = next == 0;
        if (got < want || io::zvEOF(call.reader) || engine::StopRequested() || scan.Class() >= kNotText || next == 0)
            break;
        want = next;
        got = io::zvRead(chunk.data(), 1, want, &call.reader);
    }
    // The byte after the examined text, when there is one, only tells the
    // line end of a CR or LF that closes the examined text.
    const int after = depthRanOut && !io::zvEOF(call.reader) ? io::zvGETC(call.reader) : -1;
    scan.Finish(after >= 0 && consumed < call.FileSize() ? after & 0xFF : -1);

    const int cls = scan.Class();
    if (cls >= kNotText || (cls == kExtended && scan.UpperHalfMostlyFill())) return Verdict::Reject;

    // The character set and the line ends are part of the verdict on a text
    // file, so they are stored whether or not metadata was requested.
    SetNumberSlot(rec, 0, NumberFieldKind::CharacterSet, kCharsetCode[cls - 1]);
    if (scan.LineEnds() != kUnknown) SetNumberSlot(rec, 1, NumberFieldKind::LineTermination, scan.LineEnds());
    if (cls == kControlCodes) {
        SetNumberSlot(rec, 1, NumberFieldKind::CharacterSet, kSingleByte);
    } else if (std::string_view title = scan.Title(); !title.empty()) {
        // The mark is no character of the first line.
        if (utf8 && title.starts_with("\xEF\xBB\xBF")) title.remove_prefix(3);
        if (!title.empty()) AddTextField(rec, 0, TextFieldKind::Title, title);
    }
    call.RaiseAccuracy(cls <= kPcAscii ? Accuracy::High : Accuracy::Medium);

    const std::string_view first = call.header.Text(0, call.header.size());
    if (OpensWithHtml(first)) {
        // The page is read as one that a pattern found: its character set
        // and title take the places of the text's.
        rec.NumberFields[0] = {};
        rec.NumberFields[1] = {};
        rec.TextFields[0] = {};
        call.Refine(kFormatHtml);
        return InterpretHtml(call);
    }
    // Tags balanced in a program's strings (a script's search index, page
    // templates written by a Pascal program) do not make markup of a text
    // that does not open with a tag.
    if (scan.LooksLikeMarkup() && OpensWithMarkup(first)) {
        call.Refine(utf8 ? kFormatXmlUtf8 : kFormatXml);
        call.RaiseAccuracy(Accuracy::Medium);
        // Markup found here is classified like markup that a pattern found.
        return ClassifyMarkup(call, true);
    }
    if (LooksLikePoCatalog(first) || (first.starts_with("msgid +") && LooksLikePoCatalog(Utf7ToAscii(first)))) {
        call.Refine(kFormatPoCatalog);
        return Verdict::Accept;
    }
    // Pictures in text keep the text's character set and line ends and add
    // their size.
    Dimensions size;
    const bool xBitmap = XBitmap(first, size);
    if (xBitmap || SunIcon(first, size)) {
        call.Refine(xBitmap ? kFormatXBitmap : kFormatSunIcon);
        call.Number(2, NumberFieldKind::XDots, size.width);
        call.Number(3, NumberFieldKind::YDots, size.height);
        return Verdict::Accept;
    }
    if (SetupInformation(first)) {
        call.Refine(kFormatSetupInfo);
        return Verdict::Accept;
    }
    if (AssSubtitles(first)) {
        call.Refine(kFormatAssSubtitles);
        return Verdict::Accept;
    }
    if (GnuAssembler(first)) {
        call.Refine(kFormatAssembly);
        return Verdict::Accept;
    }
    if (const int32_t delimited = scan.DelimitedFormat(); delimited != 0) call.Refine(delimited);
    return Verdict::Accept;
}


// Text in UTF-16: little-endian (1242) or big-endian (2345), proposed by its
// byte-order mark or, without one, by the zero bytes of characters below
// U+0100. Every character within the search depth must be text; a file of an
// odd number of bytes holds no UTF-16 text, and text without a mark must show
// the zero bytes of its order. The mark makes the identification
// certain; without it the text stays at medium accuracy. A gettext catalog in
// UTF-16 is named as such.
Verdict InterpretUtf16Text(Interpretation &call) {
    const uint64_t depth = TextDepth(call) & ~uint64_t{1};
    if (depth == 0 || call.FileSize() % 2 != 0) return Verdict::Reject;
    const bool big = call.Format() == kFormatUtf16Be;
    const ByteView &h = call.header;
    const bool marked = big ? h.U8(0) == 0xFE && h.U8(1) == 0xFF : h.U8(0) == 0xFF && h.U8(1) == 0xFE;
    const bool otherMark = big ? h.U8(0) == 0xFF && h.U8(1) == 0xFE : h.U8(0) == 0xFE && h.U8(1) == 0xFF;
    if (otherMark) return Verdict::Reject;

    FileIdRecord &rec = call.rec;
    Utf16Scan scan(call.work.MetadataOn() && rec.TextFields[0].szText[0] == '\0');
    const auto unitAt = [big](const uint8_t *p) {
        return static_cast<char16_t>(big ? p[0] << 8 | p[1] : p[0] | p[1] << 8);
    };

    std::vector<uint8_t> chunk(kFirstChunk);
    std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(depth, kFirstChunk));
    if (io::zvSeek(call.reader, 0, 0, rec, static_cast<uint32_t>(want)) != 0) return Verdict::Reject;
    std::size_t got = io::zvRead(chunk.data(), 1, want, &call.reader);
    uint64_t consumed = 0;
    std::size_t characters = 0;
    // Zero bytes in the high and the low half of the units: in text, the
    // characters below U+0100 are far more common than those of the form
    // U+xx00, so text read in the wrong byte order shows its zeros low.
    std::size_t zeroHigh = 0, zeroLow = 0;
    bool depthRanOut = false;
    while (got >= 2) {
        for (std::size_t i = consumed == 0 && marked ? 2 : 0; i + 1 < got && scan.IsText(); i += 2, ++characters) {
            const char16_t unit = unitAt(&chunk[i]);
            zeroHigh += (unit >> 8) == 0;
            zeroLow += (unit & 0xFF) == 0;
            scan.Feed(unit);
        }
        consumed += got;
        const std::size_t next =
            static_cast<std::size_t>(std::min<uint64_t>(depth - std::min(depth, consumed), kLaterChunk));
        depthRanOut = next == 0;
        if (got < want || io::zvEOF(call.reader) || engine::StopRequested() || !scan.IsText() || next == 0) break;
        want = next;
        got = io::zvRead(chunk.data(), 1, want, &call.reader);
    }
    // The unit after the examined text only tells the line end of a CR or LF
    // that closes the examined text.
    int after = -1;
    if (depthRanOut && scan.IsText() && consumed + 2 <= call.FileSize()) {
        std::array<uint8_t, 2> pair{};
        if (io::zvSeek(call.reader, consumed, 0, rec, 2) == 0 && io::zvRead(pair.data(), 1, 2, &call.reader) == 2)
            after = unitAt(pair.data());
    }
    scan.Finish(after);
    if (!scan.IsText() || characters == 0) return Verdict::Reject;
    // Without a mark nothing but the zeros tells the byte order.
    if (!marked && zeroHigh <= zeroLow) return Verdict::Reject;

    // As for narrow text, the character set and the line ends are part of
    // the verdict and are stored whether or not metadata was requested.
    SetNumberSlot(rec, 0, NumberFieldKind::CharacterSet, kDoubleByte);
    if (scan.LineEnds() != kUnknown) SetNumberSlot(rec, 1, NumberFieldKind::LineTermination, scan.LineEnds());
    if (const std::string title = scan.Title(); !title.empty()) AddTextField(rec, 0, TextFieldKind::Title, title);
    call.RaiseAccuracy(marked ? Accuracy::High : Accuracy::Medium);

    const std::size_t start = marked ? 2 : 0;
    const std::u16string units = DecodeUtf16(h.bytes().subspan(std::min(start, h.size())),
                                             big ? ByteOrder::Big : ByteOrder::Little, kFirstChunk);
    if (LooksLikePoCatalog(zv::plat::Utf16ToUtf8(units))) call.Refine(kFormatPoCatalog);
    return Verdict::Accept;
}


// ---- catalogs in other encodings ----------------------------------------------

// EBCDIC code page 037 to ASCII for the characters a gettext catalog needs:
// letters, digits, punctuation, and the line ends LF (0x25) and NL (0x15).
// Every other byte maps to zero.
constexpr std::string_view kEbcdicToAscii(
    "\0\0\0\0\0\t\0\0\0\0\0\0\0\r\0\0"
    "\0\0\0\0\0\n\0\0\0\0\0\0\0\0\0\0"
    "\0\0\0\0\0\n\0\0\0\0\0\0\0\0\0\0"
    "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"
    " \0\0\0\0\0\0\0\0\0\0.<(+|"
    "&\0\0\0\0\0\0\0\0\0!$*);\0"
    "-/\0\0\0\0\0\0\0\0\0,%_>\?"
    "\0\0\0\0\0\0\0\0\0`:#@'=\""
    "\0abcdefghi\0\0\0\0\0\0"
    "\0jklmnopqr\0\0\0\0\0\0"
    "\0~stuvwxyz\0\0\0\0\0\0"
    "^\0\0\0\0\0\0\0\0\0[]\0\0\0\0"
    "{ABCDEFGHI\0\0\0\0\0\0"
    "}JKLMNOPQR\0\0\0\0\0\0"
    "\\\0STUVWXYZ\0\0\0\0\0\0"
    "0123456789\0\0\0\0\0\0",
    256);

// Text in UTF-32 (2733 little-endian, 2734 big-endian, named by its byte
// order mark) and EBCDIC text (2729, named by its byte value profile) keep
// their records; a gettext catalog in either is named as one, as in UTF-16.
Verdict InterpretWideOrEbcdicText(Interpretation &call) {
    const std::span<const uint8_t> bytes = call.header.bytes().first(std::min<std::size_t>(call.header.size(), kFirstChunk));
    std::string text;
    if (call.Format() == kFormatEbcdic) {
        for (const uint8_t b : bytes) {
            const char c = kEbcdicToAscii[b];
            if (c == '\0') break;
            text.push_back(c);
        }
    } else {
        const bool big = call.Format() == kFormatUtf32Be;
        for (std::size_t i = 4; i + 4 <= bytes.size(); i += 4) {
            const uint32_t unit = big ? call.header.BE32(i) : call.header.LE32(i);
            if (unit == 0 || unit > 0x7E) break;  // the catalog's opening is ASCII
            text.push_back(static_cast<char>(unit));
        }
    }
    if (LooksLikePoCatalog(text)) call.Refine(kFormatPoCatalog);
    return Verdict::Accept;
}

// A GNU Info document (what makeinfo writes, and the dir file of the Info
// tree): a pattern found its first separator, the byte 0x1F alone on its
// line, followed by a node header line "File: name,  Node: name, ..." or, in
// the main file of a manual split in pieces, by the indirect table
// "Indirect:" whose lines give each piece's name and offset. The text before
// the separator must be text (the preamble, or a dir file's introduction),
// and what follows it must be one of the two.
Verdict InterpretGnuInfo(Interpretation &call) {
    constexpr std::string_view kSeparator = "\x1F\n";
    constexpr std::size_t kSearched = 16384;  // as far as the patterns look
    const std::vector<uint8_t> head = ReadBlock(call.reader, call.rec, 0, kSearched);
    const std::string_view text(reinterpret_cast<const char *>(head.data()), head.size());
    const std::size_t at = text.find(kSeparator);
    if (at == std::string_view::npos || (at > 0 && text[at - 1] != '\n')) return Verdict::Reject;
    for (const char c : text.substr(0, at)) {
        const auto b = static_cast<uint8_t>(c);
        if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f') || b == 0x7F) return Verdict::Reject;
    }
    LineReader lines(text.substr(at + kSeparator.size()));
    std::string_view first, second;
    if (!lines.Next(first)) return Verdict::Reject;
    bool named = false;
    if (first.starts_with("File: ")) {
        named = first.find("Node: ") != std::string_view::npos;
    } else if (first == "Indirect:" && lines.Next(second)) {
        const std::size_t colon = second.find(": ");
        named = colon != std::string_view::npos && colon > 0 && colon + 2 < second.size() &&
                std::isdigit(static_cast<unsigned char>(second[colon + 2])) != 0;
    }
    if (!named) return Verdict::Reject;
    call.RaiseAccuracy(Accuracy::High);
    return Verdict::Accept;
}

}  // namespace zv::interp
