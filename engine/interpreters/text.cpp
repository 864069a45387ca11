// Text files: the class of their characters, their line ends, their first
// line as a title, and the refinement of plain text to markup, to GNU gettext
// translation catalogs and to comma, tab and semicolon separated values. This is the interpreter that refuses
// binary files proposed as text, and the one that reads as far into the file
// as the "Search Depth" setting allows.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/markup_text.h"
#include "engine/pipeline/stop_flag.h"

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
    case kExtended: return AsciiAdmits(b) || (b >= 128 && b <= 254);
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
                ++counts_[b == ',' ? kComma : b == '\t' ? kTab : kSemicolon][line_];
            } else if ((b == '\r' && (term_ == kCr || term_ == kCrLf)) ||
                       (b == '\n' && (term_ == kLfCr || term_ == kLf))) {
                ++line_;
                endedLine = true;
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

        TrackTitle(b, endedLine);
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
    std::array<std::array<int32_t, kDelimitedLines>, 3> counts_{};
    uint32_t opens_ = 0, closes_ = 0, endTags_ = 0;
    int previous_ = -1;
    std::array<uint32_t, 4> controls_{};  // bytes 0, 2, 3 and 4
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
bool LooksLikePoCatalog(const ByteView &header) {
    std::string_view text = header.Text(0, header.size());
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

void SetNumberSlot(FileIdRecord &rec, int slot, NumberFieldKind kind, uint32_t value) {
    rec.NumberFields[slot].nKind = static_cast<int32_t>(kind);
    rec.NumberFields[slot].nValue = static_cast<int32_t>(value);
}

}  // namespace

Verdict InterpretTextFile(Interpretation &call) {
    const uint64_t depth = TextDepth(call);
    if (depth == 0) return Verdict::Reject;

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
    if (cls >= kNotText) return Verdict::Reject;

    // The character set and the line ends are part of the verdict on a text
    // file, so they are stored whether or not metadata was requested.
    SetNumberSlot(rec, 0, NumberFieldKind::CharacterSet, kCharsetCode[cls - 1]);
    if (scan.LineEnds() != kUnknown) SetNumberSlot(rec, 1, NumberFieldKind::LineTermination, scan.LineEnds());
    if (cls == kControlCodes) {
        SetNumberSlot(rec, 1, NumberFieldKind::CharacterSet, kSingleByte);
    } else if (!scan.Title().empty()) {
        AddTextField(rec, 0, TextFieldKind::Title, scan.Title());
    }
    call.RaiseAccuracy(cls <= kPcAscii ? Accuracy::High : Accuracy::Medium);

    if (scan.LooksLikeMarkup()) {
        call.Refine(kFormatXml);
        call.RaiseAccuracy(Accuracy::Medium);
        // Markup found here is classified like markup that a pattern found.
        return ClassifyMarkup(call, true);
    }
    if (LooksLikePoCatalog(call.header)) {
        call.Refine(kFormatPoCatalog);
        return Verdict::Accept;
    }
    if (const int32_t delimited = scan.DelimitedFormat(); delimited != 0) call.Refine(delimited);
    return Verdict::Accept;
}

}  // namespace zv::interp
