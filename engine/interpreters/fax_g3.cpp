// Group 3 facsimile data (ITU-T T.4, one-dimensional coding): every line is
// a run of white and black run lengths, coded by the modified Huffman tables
// (terminating codes 0 to 63, make-up codes of multiples of 64 before them),
// starting with white; an EOL code (eleven or more zero bits and a one; fill
// zeros may lengthen it) opens the page and ends every line, and six EOLs in
// a row (RTC) end the page. Raw G3 files carry that data alone; DigiFAX files
// put a 64-byte header before it, its name field "PC Research, Inc" from
// byte 1. With no header to go by, a raw file is kept only when its lines
// decode and all have the same width.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/read_at.h"

namespace zv::interp {
namespace {

// The code tables as T.4 prints them, most significant bit first.
constexpr std::string_view kWhiteTerminating[] = {
    "00110101", "000111", "0111", "1000", "1011", "1100", "1110", "1111",
    "10011", "10100", "00111", "01000", "001000", "000011", "110100", "110101",
    "101010", "101011", "0100111", "0001100", "0001000", "0010111", "0000011", "0000100",
    "0101000", "0101011", "0010011", "0100100", "0011000", "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100",
};
constexpr std::string_view kWhiteMakeUp[] = {
    "11011", "10010", "010111", "0110111", "00110110", "00110111", "01100100", "01100101",
    "01101000", "01100111", "011001100", "011001101", "011010010", "011010011", "011010100", "011010101",
    "011010110", "011010111", "011011000", "011011001", "011011010", "011011011", "010011000", "010011001",
    "010011010", "011000", "010011011",
};
constexpr std::string_view kBlackTerminating[] = {
    "0000110111", "010", "11", "10", "011", "0011", "0010", "00011",
    "000101", "000100", "0000100", "0000101", "0000111", "00000100", "00000111", "000011000",
    "0000010111", "0000011000", "0000001000", "00001100111", "00001101000", "00001101100", "00000110111", "00000101000",
    "00000010111", "00000011000", "000011001010", "000011001011", "000011001100", "000011001101", "000001101000", "000001101001",
    "000001101010", "000001101011", "000011010010", "000011010011", "000011010100", "000011010101", "000011010110", "000011010111",
    "000001101100", "000001101101", "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111", "000000111000", "000000100111",
    "000000101000", "000001011000", "000001011001", "000000101011", "000000101100", "000001011010", "000001100110", "000001100111",
};
constexpr std::string_view kBlackMakeUp[] = {
    "0000001111", "000011001000", "000011001001", "000001011011", "000000110011", "000000110100",
    "000000110101", "0000001101100", "0000001101101", "0000001001010", "0000001001011", "0000001001100",
    "0000001001101", "0000001110010", "0000001110011", "0000001110100", "0000001110101", "0000001110110",
    "0000001110111", "0000001010010", "0000001010011", "0000001010100", "0000001010101", "0000001011010",
    "0000001011011", "0000001100100", "0000001100101",
};
constexpr std::string_view kExtendedMakeUp[] = {
    "00000001000", "00000001100", "00000001101", "000000010010", "000000010011", "000000010100",
    "000000010101", "000000010110", "000000010111", "000000011100", "000000011101", "000000011110",
    "000000011111",
};

constexpr int kLongestCode = 13;

// Run lengths by code: index (1 << length) | bits; -1 where no code is.
class RunTable {
public:
    RunTable(std::span<const std::string_view> terminating, std::span<const std::string_view> makeUp) {
        runs_.fill(-1);
        for (std::size_t i = 0; i < terminating.size(); ++i) Put(terminating[i], static_cast<int16_t>(i));
        for (std::size_t i = 0; i < makeUp.size(); ++i) Put(makeUp[i], static_cast<int16_t>(64 * (i + 1)));
        for (std::size_t i = 0; i < std::size(kExtendedMakeUp); ++i)
            Put(kExtendedMakeUp[i], static_cast<int16_t>(1792 + 64 * i));
    }
    int16_t Run(int length, uint32_t bits) const { return runs_[(1u << length) | bits]; }

private:
    void Put(std::string_view code, int16_t run) {
        uint32_t bits = 0;
        for (const char c : code) bits = bits << 1 | (c == '1' ? 1u : 0u);
        runs_[(1u << code.size()) | bits] = run;
    }
    std::array<int16_t, 2u << kLongestCode> runs_{};
};

const RunTable &WhiteRuns() {
    static const RunTable table(kWhiteTerminating, kWhiteMakeUp);
    return table;
}
const RunTable &BlackRuns() {
    static const RunTable table(kBlackTerminating, kBlackMakeUp);
    return table;
}

class BitReader {
public:
    BitReader(std::span<const uint8_t> bytes, std::size_t start) : bytes_(bytes), bit_(start * 8) {}
    bool AtEnd() const { return bit_ >= bytes_.size() * 8; }
    std::size_t Position() const { return bit_; }
    void Seek(std::size_t bit) { bit_ = bit; }
    uint32_t Next() {
        const uint32_t b = bytes_[bit_ / 8] >> (7 - bit_ % 8) & 1u;
        ++bit_;
        return b;
    }
    // True when only zero bits are left.
    bool RestIsZero() const {
        for (std::size_t b = bit_; b < bytes_.size() * 8; ++b)
            if (bytes_[b / 8] >> (7 - b % 8) & 1u) return false;
        return true;
    }

private:
    std::span<const uint8_t> bytes_;
    std::size_t bit_;
};

// Reads an EOL (with any fill zeros before it); leaves the position as it
// was and returns false when the next bits are something else.
bool ReadEol(BitReader &bits) {
    const std::size_t start = bits.Position();
    int zeros = 0;
    while (!bits.AtEnd()) {
        if (bits.Next() == 1) {
            if (zeros >= 11) return true;
            break;
        }
        ++zeros;
    }
    bits.Seek(start);
    return false;
}

// One run-length code of the colour; -1 when none is within the longest code.
int ReadRun(BitReader &bits, const RunTable &table) {
    uint32_t value = 0;
    for (int length = 1; length <= kLongestCode && !bits.AtEnd(); ++length) {
        value = value << 1 | bits.Next();
        const int16_t run = table.Run(length, value);
        if (run >= 0) return run;
    }
    return -1;
}

struct Page {
    uint32_t lines = 0;
    uint32_t width = 0;
    bool complete = false;  // ended by RTC or by the end of the data
    bool fault = false;     // stopped by bits that break the coding
};

// Decodes the lines from byte `start`; stops at the first fault. A page cut
// by the end of the bytes read (a longer file) is not complete.
Page DecodePage(std::span<const uint8_t> data, std::size_t start, bool wholeFile) {
    constexpr uint32_t kWidest = 1u << 15;
    Page page;
    BitReader bits(data, start);
    const auto broken = [&page, &bits]() {
        page.fault = !bits.AtEnd();
        return page;
    };
    if (!ReadEol(bits)) return broken();
    for (;;) {
        if (bits.AtEnd() || (wholeFile && bits.RestIsZero())) {
            page.complete = wholeFile && page.lines > 0;
            return page;
        }
        if (ReadEol(bits)) {  // a second EOL in a row: the RTC
            page.complete = page.lines > 0;
            return page;
        }
        uint32_t width = 0;
        bool white = true;
        for (;;) {
            const int run = ReadRun(bits, white ? WhiteRuns() : BlackRuns());
            if (run < 0) return broken();
            width += static_cast<uint32_t>(run);
            if (width > kWidest) return broken();
            if (run >= 64) continue;  // a make-up code: the terminating code follows
            white = !white;
            if (ReadEol(bits)) break;
            // The last line may end with the data, without an EOL.
            if (page.lines > 0 && width == page.width && (bits.AtEnd() || (wholeFile && bits.RestIsZero()))) break;
        }
        if (page.lines > 0 && width != page.width) return broken();
        page.width = width;
        ++page.lines;
    }
}

// The variant of the DigiFAX header pattern.
constexpr int32_t kDigiFax = 0;
constexpr std::size_t kDigiFaxHeader = 64;

}  // namespace

Verdict InterpretFaxGroup3(Interpretation &call) {
    constexpr std::size_t kMostRead = 1u << 20;
    constexpr uint32_t kFewestRawLines = 8;
    const bool digiFax = call.Variant() == kDigiFax && call.header.Matches(1, "PC Research, Inc");
    const std::size_t start = digiFax ? kDigiFaxHeader : 0;
    // Most zero-led files of other kinds break the coding within the header
    // buffer: they are refused before any further read.
    if (!digiFax && call.header.size() < call.FileSize() && DecodePage(call.header.bytes(), start, false).fault)
        return Verdict::Reject;
    const std::vector<uint8_t> data = ReadBlock(call.reader, call.rec, 0, kMostRead);
    const bool wholeFile = data.size() == call.FileSize();
    const Page page = DecodePage(data, start, wholeFile);
    // A page cut by the read limit stands on the lines decoded up to there.
    const bool decoded = page.complete || (!wholeFile && page.lines >= 64);
    if (!digiFax && (!decoded || page.lines < kFewestRawLines || page.width < 8)) return Verdict::Reject;
    if (decoded) {
        if (digiFax) call.RaiseAccuracy(Accuracy::High);
        call.Number(0, NumberFieldKind::XDots, page.width);
        call.Number(1, NumberFieldKind::YDots, page.lines);
    }
    call.Number(2, NumberFieldKind::ColorBits, 1);
    call.Number(3, NumberFieldKind::ImageCompression, static_cast<uint32_t>(ImageCompression::FaxGroup3));
    return Verdict::Accept;
}

}  // namespace zv::interp
