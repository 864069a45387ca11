// Rich Text Format documents: the version and character set of the header
// ("{\rtf1\ansi"), and the texts and numbers of the information group
// ("{\info{\title ...}{\author ...}}") and the document format properties.
// Any control word found makes the identification certain; the routine never
// refuses a document.
#include <array>
#include <cctype>
#include <string>
#include <string_view>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/markup_text.h"
#include "engine/io/text_search.h"
#include "platform/utf.h"

namespace zv::interp {
namespace {

constexpr uint64_t kSearchRange = 10240;
constexpr uint32_t kSingleByte = 8;

// The character set of the control word after "{\rtf1\" (or "{\rtf1 \"):
// ansi, mac, pc (code page 437) and pca (code page 850).
uint32_t CharacterSet(const ByteView &h) {
    const std::size_t at = h.U8(6) == ' ' && h.U8(7) == '\\' ? 8 : 7;
    switch (h.U8(at)) {
    case 'a': return 1;
    case 'm': return 2;
    case 'p': return h.U8(at + 2) == 'a' ? 3 : 4;
    default: return 0;
    }
}

bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The position just after the first occurrence of a whole control word (a
// word followed by a letter, like "\titlepg" for "\title", is another word),
// or -1.
int64_t FindControlWord(Interpretation &call, std::string_view word) {
    uint64_t from = 0;
    while (from < kSearchRange) {
        const int64_t at = io::FindTextInFile(call.reader, word, kSearchRange - from, from, true, false, call.rec);
        if (at < 0) return -1;
        const uint64_t end = static_cast<uint64_t>(at) + word.size();
        if (end >= call.FileSize()) return static_cast<int64_t>(end);
        uint8_t next = 0;
        if (io::zvSeek(call.reader, end, 0, call.rec, 1) != 0 || io::zvRead(&next, 1, 1, &call.reader) != 1) return -1;
        if (!IsLetter(next)) return static_cast<int64_t>(end);
        from = static_cast<uint64_t>(at) + 1;
    }
    return -1;
}

// Windows-1252 characters 0x80 to 0x9F (0 where the code page has none).
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

// Symbols that the information group writes as control words.
struct SymbolWord {
    std::string_view word;
    char16_t symbol;
};
constexpr std::array kSymbolWords = {
    SymbolWord{"lquote", 0x2018},    SymbolWord{"rquote", 0x2019}, SymbolWord{"ldblquote", 0x201C},
    SymbolWord{"rdblquote", 0x201D}, SymbolWord{"endash", 0x2013}, SymbolWord{"emdash", 0x2014},
    SymbolWord{"bullet", 0x2022},    SymbolWord{"tab", u' '},      SymbolWord{"~", 0x00A0},
    SymbolWord{"line", u' '},        SymbolWord{"par", u' '},
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The text of a destination group as a reader shows it: escaped braces and
// backslashes are characters, "\'hh" is a character of the document's code
// page (decoded when that is Windows-1252, kept as written otherwise), "\uN"
// a Unicode character followed by its ANSI stand-in, a few symbol words their
// symbol; other control words and line breaks (which readers ignore) are
// dropped. The text ends at the brace that closes the group.
std::string DecodeGroupText(std::string_view raw, bool cp1252) {
    std::u16string out;
    std::size_t skip = 0;  // ANSI stand-ins still to skip after "\uN"
    std::size_t i = 0;
    const auto put = [&](char16_t c) {
        if (skip > 0) {
            --skip;
            return;
        }
        out.push_back(c);
    };
    while (i < raw.size()) {
        const char c = raw[i];
        if (c == '}') break;
        if (c == '\r' || c == '\n' || c == '{') {
            ++i;
            continue;
        }
        if (c != '\\') {
            put(static_cast<unsigned char>(c));
            ++i;
            continue;
        }
        if (i + 1 >= raw.size()) break;
        const char n = raw[i + 1];
        if (n == '\\' || n == '{' || n == '}') {
            put(static_cast<char16_t>(n));
            i += 2;
        } else if (n == '\'') {
            const int hi = i + 2 < raw.size() ? HexDigit(raw[i + 2]) : -1;
            const int lo = i + 3 < raw.size() ? HexDigit(raw[i + 3]) : -1;
            if (hi < 0 || lo < 0) break;
            const auto byte = static_cast<uint8_t>(hi * 16 + lo);
            if (!cp1252) {
                for (std::size_t k = 0; k < 4; ++k) put(static_cast<unsigned char>(raw[i + k]));
            } else if (byte >= 0x80 && byte < 0xA0) {
                put(kCp1252High[byte - 0x80] ? kCp1252High[byte - 0x80] : u'?');
            } else {
                put(byte);
            }
            i += 4;
        } else if (IsLetter(n) || n == '~') {
            std::size_t end = i + 1;
            while (end < raw.size() && IsLetter(raw[end])) ++end;
            if (n == '~') end = i + 2;
            const std::string_view word = raw.substr(i + 1, end - i - 1);
            std::size_t numEnd = end;
            if (numEnd < raw.size() && raw[numEnd] == '-') ++numEnd;
            while (numEnd < raw.size() && raw[numEnd] >= '0' && raw[numEnd] <= '9') ++numEnd;
            const std::string_view number = raw.substr(end, numEnd - end);
            i = numEnd < raw.size() && raw[numEnd] == ' ' ? numEnd + 1 : numEnd;
            if (word == "u" && !number.empty()) {
                // \uN is a signed 16-bit value; longer digit runs only keep
                // their low 16 bits, so the sum is taken modulo 65536.
                uint32_t value = 0;
                for (const char d : number)
                    if (d != '-') value = (value * 10 + static_cast<uint32_t>(d - '0')) & 0xFFFFu;
                if (number[0] == '-') value = (65536u - value) & 0xFFFFu;
                put(static_cast<char16_t>(value));
                skip = 1;
                continue;
            }
            for (const SymbolWord &s : kSymbolWords)
                if (word == s.word) put(s.symbol);
        } else {
            i += 2;  // a control symbol without text
        }
    }
    return CollapseSpace(zv::plat::Utf16ToUtf8(out));
}

// A group's text after its control word: the space that delimits the word
// is not part of it.
std::string GroupText(Interpretation &call, uint64_t end, bool cp1252) {
    std::string raw = ReadMarkupValue(call, end, 1024, TextEncoding::Narrow, "");
    return DecodeGroupText(raw, cp1252);
}

// A numeric parameter of up to five digits right after its control word.
uint32_t Parameter(Interpretation &call, uint64_t end) {
    uint32_t n = 0;
    for (const char c : ReadMarkupValue(call, end, 5, TextEncoding::Narrow, "}<")) {
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        n = n * 10 + static_cast<uint32_t>(c - '0');
    }
    return n;
}

struct InfoText {
    std::string_view word;
    TextFieldKind kind;
};
constexpr std::array kInfoTexts = {
    InfoText{"\\title", TextFieldKind::Title},       InfoText{"\\subject", TextFieldKind::Subject},
    InfoText{"\\author", TextFieldKind::AuthorFrom}, InfoText{"\\keywords", TextFieldKind::Keywords},
    InfoText{"\\doccomm", TextFieldKind::Comments},
};

// Twips (1/1440 inch) to hundredths of an inch.
uint32_t Hundredths(uint32_t twips) { return twips * 10 / 144; }

}  // namespace

Verdict InterpretRtf(Interpretation &call) {
    const ByteView &h = call.header;
    if (const uint8_t digit = h.U8(5); digit >= '0' && digit <= '9')
        call.Number(3, NumberFieldKind::FormatVersion, static_cast<uint32_t>(digit - '0') * 100);
    call.Number(4, NumberFieldKind::CharacterSet, CharacterSet(h));
    call.Number(5, NumberFieldKind::CharacterSet, kSingleByte);
    const bool metadata = call.work.MetadataOn();
    // "\\'hh" escapes are decoded when the document declares Windows-1252
    // (or no ANSI code page at all).
    const int64_t codePage = metadata ? io::FindTextInFile(call.reader, "\\ansicpg", 512, 0, true, false, call.rec) : -1;
    const bool cp1252 = codePage < 0 || ReadMarkupValue(call, static_cast<uint64_t>(codePage) + 8, 5,
                                                        TextEncoding::Narrow, "\\ {}") == "1252";

    for (const InfoText &info : kInfoTexts) {
        const int64_t end = FindControlWord(call, info.word);
        if (end < 0) continue;
        call.RaiseAccuracy(Accuracy::High);
        if (!metadata) continue;
        const std::string text = GroupText(call, static_cast<uint64_t>(end), cp1252);
        if (!text.empty()) call.TextAtCursor(info.kind, text);
    }

    struct InfoNumber {
        std::string_view word;
        int slot;
        NumberFieldKind kind;
        uint32_t (*convert)(uint32_t);
    };
    static constexpr std::array kInfoNumbers = {
        InfoNumber{"\\nofpages", 2, NumberFieldKind::Pages, [](uint32_t n) { return n; }},
        InfoNumber{"\\paperw", 0, NumberFieldKind::XInches, Hundredths},
        InfoNumber{"\\paperh", 1, NumberFieldKind::YInches, Hundredths},
    };
    for (const InfoNumber &info : kInfoNumbers) {
        const int64_t end = FindControlWord(call, info.word);
        if (end < 0) continue;
        call.RaiseAccuracy(Accuracy::High);
        if (!metadata) continue;
        if (const uint32_t n = Parameter(call, static_cast<uint64_t>(end)); n >= 1)
            call.Number(info.slot, info.kind, info.convert(n));
    }
    return Verdict::Accept;
}

}  // namespace zv::interp
