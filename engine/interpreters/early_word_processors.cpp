// Word processors of the DOS era that leave their mark at the end of the
// file (MultiMate, WordStar, Samna Word, MASS-11) or in a version line near
// the start (WordStar for Windows, Ami Pro).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/read_at.h"

namespace zv::interp {
namespace {

constexpr int32_t kMultiMate = 122;
constexpr int32_t kWordStar = 458;
constexpr int32_t kSamna = 2766;
constexpr int32_t kMass11Native = 2747;

// The last `count` bytes of the file (all of a shorter file).
std::string LastBytes(Interpretation &call, std::size_t count) {
    std::string bytes(static_cast<std::size_t>(std::min<uint64_t>(count, call.FileSize())), '\0');
    bytes.resize(call.ReadTail(std::span(reinterpret_cast<uint8_t *>(bytes.data()), bytes.size())));
    return bytes;
}

uint32_t Digits(std::string_view s) {
    uint32_t n = 0;
    for (std::size_t i = 0; i < s.size() && s[i] >= '0' && s[i] <= '9' && n < 100000; ++i) n = n * 10 + (s[i] - '0');
    return n;
}

}  // namespace

// MultiMate and Samna Word end their files with a fixed pair of bytes.
Verdict InterpretEndMarkedDocument(Interpretation &call) {
    const std::string last = LastBytes(call, 2);
    const std::string_view mark = call.Format() == kMultiMate ? std::string_view("\xFF\xFF", 2)
                                  : call.Format() == kSamna   ? std::string_view("\x02\xFE", 2)
                                                              : std::string_view();
    if (!mark.empty() && last == mark) call.RaiseAccuracy(Accuracy::High);
    return Verdict::Accept;
}

// WordStar: a file that opens with 1D 7D (the header of WordStar 5 and
// later) repeats the pair around the byte at 126 and keeps its version in
// byte 4; every WordStar file ends with CR, LF and Ctrl-Z.
Verdict InterpretWordStar(Interpretation &call) {
    const ByteView &h = call.header;
    if (h.U8(0) == 29 && h.U8(1) == 125) {
        const std::vector<uint8_t> mark = ReadBlock(call.reader, call.rec, 125, 3);
        if (mark.size() != 3 || mark[0] != 125 || mark[2] != 29) return Verdict::Reject;
        call.Number(0, NumberFieldKind::ProductVersion, (h.U8(4) >> 4) * 65536u + (h.U8(4) & 15));
    }
    if (call.Format() == kWordStar && LastBytes(call, 3) == std::string_view("\r\n\x1A", 3))
        call.RaiseAccuracy(Accuracy::High);
    return Verdict::Accept;
}

// WordStar for Windows: a version line "n.m" followed by a carriage return
// at offset 7.
Verdict InterpretWordStarForWindows(Interpretation &call) {
    std::array<char, 16> text{};
    ReadTextField(call.reader, call.rec, 7, 15, text, TextMode::Markup, 0);
    std::string_view line(text.data());
    const std::size_t cr = line.find('\r');
    if (cr == std::string_view::npos) return Verdict::Accept;
    line = line.substr(0, cr);
    line = line.substr(0, line.find('\n'));
    const std::size_t dot = line.find('.');
    if (dot == std::string_view::npos) return Verdict::Accept;
    call.RaiseAccuracy(Accuracy::High);
    call.Number(0, NumberFieldKind::ProductVersion, Digits(line.substr(dot + 1)) + Digits(line) * 65536u);
    return Verdict::Accept;
}

// MASS-11: one of the first four of the last seven bytes is 131, followed
// by 129 and 4 in a well-formed file; the native form has "WPT" at 32.
Verdict InterpretMass11(Interpretation &call) {
    if (call.Format() == kMass11Native) {
        std::array<char, 4> kind{};
        ReadTextField(call.reader, call.rec, 32, 3, kind, TextMode::Plain, 0);
        if (std::string_view(kind.data()) != "WPT") return Verdict::Reject;
    }
    const std::string last = LastBytes(call, 7);
    if (last.size() < 7) return Verdict::Reject;
    const std::size_t mark = last.substr(0, 4).find('\x83');
    if (mark == std::string::npos) return Verdict::Reject;
    if (last[mark + 1] == '\x81' && last[mark + 2] == '\x04') call.RaiseAccuracy(Accuracy::High);
    return Verdict::Accept;
}

// Ami Pro: the [ver] section's version digit at 8.
Verdict InterpretAmiPro(Interpretation &call) {
    const uint8_t digit = call.header.U8(8);
    if (digit >= 49 && digit <= 63) call.Number(0, NumberFieldKind::FormatVersion, digit * 100u - 4800);
    return Verdict::Accept;
}

}  // namespace zv::interp
