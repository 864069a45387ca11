/*
 * Turns a bounded block of PDF bytes into Value trees, and decodes compressed stream data. Parser
 * keeps the block, a read position and a failure flag. Next and ObjectHeader enter ParseValue,
 * which picks a helper by the first byte and recurses for arrays and dictionaries; each helper
 * moves the shared position past what it consumed. The failure flag is only ever set, never
 * cleared, and the array and dictionary loops stop on it, so a truncated or malformed block yields
 * a partial value. Inflate and UndoPngPredictor work on their own, apart from the Parser.
 */
#include "engine/interpreters/pdf_syntax.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace zv::interp::pdf {
namespace {

// ParseValue fails once depth passes 16 and the top value has depth 0, so at most 17 arrays or
// dictionaries can be open at once; an eighteenth nested "[" sets the failure.
constexpr int kMaxDepth = 16;
// Longest decoded string kept; a longer one is read to its end and cut.
constexpr std::size_t kMaxStringBytes = 4096;
// Items past this count are still parsed, so the position moves beyond them, but they are dropped
// rather than stored.
constexpr std::size_t kMaxArrayItems = 65536;

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
// Letters, digits, '#', '.', '+' and '-' all count as regular, so one word can hold any of them.
bool IsRegular(uint8_t c) { return !IsSpace(c) && !IsDelimiter(c); }

// Returns -1 for any byte that is not hex; callers test for a negative result before using it.
int HexDigit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Picks whichever of left, up and upper-left lies nearest to left + up - upper-left, with ties
// going to left, then up. For a=10, b=20, c=15 the estimate is 15 and the distances are 5, 5 and
// 0, so 15 is returned.
uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

}  // namespace

bool IsSpace(uint8_t c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool IsDelimiter(uint8_t c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

// Position 0 is a token start even in an empty block. A position past the end is not, while one
// equal to the size still checks the last byte.
bool StartsToken(std::string_view bytes, std::size_t at) {
    if (at == 0) return true;
    if (at > bytes.size()) return false;
    const auto before = static_cast<uint8_t>(bytes[at - 1]);
    return IsSpace(before) || IsDelimiter(before);
}

// A linear scan in file order, so with a duplicate key the first entry wins.
const Value *Value::Find(std::string_view key) const {
    for (const auto &[name, value] : entries)
        if (name == key) return &value;
    return nullptr;
}

// A fractional or overflowed number, a reference or any other kind gives nullopt, just as a
// missing key does.
std::optional<int64_t> Value::Integer(std::string_view key) const {
    const Value *v = Find(key);
    if (v == nullptr || v->kind != Kind::Number || !v->integer) return std::nullopt;
    return v->number;
}

// A comment is skipped up to, but not including, its end-of-line byte, which the next pass then
// skips as white space.
void Parser::SkipSpace() {
    while (at_ < s_.size()) {
        const auto c = static_cast<uint8_t>(s_[at_]);
        if (IsSpace(c)) {
            ++at_;
        } else if (c == '%') {
            while (at_ < s_.size() && s_[at_] != '\r' && s_[at_] != '\n') ++at_;
        } else {
            break;
        }
    }
}

// Leading white space stays consumed even when the word does not match. The byte after the word
// must not be regular, so "obj" matches in "obj<<" but not in "object".
bool Parser::Keyword(std::string_view word) {
    SkipSpace();
    if (s_.substr(at_, word.size()) != word) return false;
    const std::size_t end = at_ + word.size();
    if (end < s_.size() && IsRegular(static_cast<uint8_t>(s_[end]))) return false;
    at_ = end;
    return true;
}

// For "12 0 obj" the first read stops after 12, since no R follows; then 0 is read and the keyword
// checked, giving 12. On any mismatch, including "12 0 R", which reads as a reference, the
// position goes back to where the header was expected, after the leading white space.
std::optional<int64_t> Parser::ObjectHeader() {
    SkipSpace();
    const std::size_t start = at_;
    const Value number = ParseNumberOrReference();
    if (number.kind == Value::Kind::Number && number.integer && number.number >= 0) {
        SkipSpace();
        const Value generation = ParseNumberOrReference();
        if (generation.kind == Value::Kind::Number && generation.integer && Keyword("obj")) return number.number;
    }
    at_ = start;
    return std::nullopt;
}

Value Parser::Next() {
    SkipSpace();
    return ParseValue(0);
}

Value Parser::ParseValue(int depth) {
    Value v;
    SkipSpace();
    // When the block is used up or depth passes kMaxDepth, a Null value comes back with the
    // failure set.
    if (at_ >= s_.size() || depth > kMaxDepth) {
        failed_ = true;
        return v;
    }
    const auto c = static_cast<uint8_t>(s_[at_]);
    if (c == '/') {
        v.kind = Value::Kind::Name;
        v.text = ParseName();
    } else if (c == '(') {
        v.kind = Value::Kind::String;
        v.text = ParseLiteralString();
    } else if (c == '<' && at_ + 1 < s_.size() && s_[at_ + 1] == '<') {
        at_ += 2;
        v.kind = Value::Kind::Dictionary;
        while (!failed_) {
            SkipSpace();
            if (at_ + 1 < s_.size() && s_[at_] == '>' && s_[at_ + 1] == '>') {
                at_ += 2;
                break;
            }
            // Anything other than a name in key position, including a lone '>', ends the
            // dictionary with the failure set.
            if (at_ >= s_.size() || s_[at_] != '/') {
                failed_ = true;
                break;
            }
            // Keys are kept in order even when repeated; Value::Find then returns the first one.
            std::string key = ParseName();
            Value item = ParseValue(depth + 1);
            // A failed item is not stored, so the caller gets the entries read before it.
            if (failed_) break;
            v.entries.push_back(Entry{std::move(key), std::move(item)});
        }
    } else if (c == '<') {
        v.kind = Value::Kind::String;
        v.text = ParseHexString();
    } else if (c == '[') {
        ++at_;
        v.kind = Value::Kind::Array;
        while (!failed_) {
            SkipSpace();
            // An array cut off by the end of the block reaches ParseValue at the end, which sets
            // the failure.
            if (at_ < s_.size() && s_[at_] == ']') {
                ++at_;
                break;
            }
            Value item = ParseValue(depth + 1);
            if (failed_) break;
            if (v.items.size() < kMaxArrayItems) v.items.push_back(std::move(item));
        }
    } else if (IsDigit(c) || c == '+' || c == '-' || c == '.') {
        v = ParseNumberOrReference();
    } else if (IsRegular(c)) {
        v.kind = Value::Kind::Keyword;
        v.text = ParseWord();
    } else {
        // A stray ')', '>', ']', '{' or '}': no value can start here.
        failed_ = true;
    }
    return v;
}

// The integer part goes into number and fraction digits are only skipped: "3.75" gives 3 and "-.5"
// gives 0, both with integer false.
Value Parser::ParseNumberOrReference() {
    Value v;
    const std::size_t start = at_;
    if (at_ < s_.size() && (s_[at_] == '+' || s_[at_] == '-')) ++at_;
    const std::size_t digitsFrom = at_;
    int64_t whole = 0;
    bool overflow = false;
    while (at_ < s_.size() && IsDigit(static_cast<uint8_t>(s_[at_]))) {
        // Accumulation stops once another digit could pass INT64_MAX, and later digits only mark
        // the overflow. Twenty nines keep the first eighteen, and the value is no integer.
        if (whole > (INT64_MAX - 9) / 10) overflow = true;
        else whole = whole * 10 + (s_[at_] - '0');
        ++at_;
    }
    bool fraction = false;
    if (at_ < s_.size() && s_[at_] == '.') {
        fraction = true;
        ++at_;
        while (at_ < s_.size() && IsDigit(static_cast<uint8_t>(s_[at_]))) ++at_;
    }
    if (at_ == digitsFrom || (at_ == digitsFrom + 1 && fraction)) {
        // No digits at all: a lone sign or dot.
        v.kind = Value::Kind::Keyword;
        at_ = start;
        v.text = ParseWord();
        // The word can only be empty when ObjectHeader calls here at a delimiter or the end of the
        // block, since ParseValue comes here only on a digit, sign or dot.
        if (v.text.empty()) failed_ = true;
        return v;
    }
    v.kind = Value::Kind::Number;
    v.integer = !fraction && !overflow;
    v.number = s_[start] == '-' ? -whole : whole;
    // Only an unsigned integer can start a reference, so "-3 0 R" stays the number -3, followed by
    // further tokens.
    if (!v.integer || s_[start] == '-' || s_[start] == '+') return v;

    // "N G R" is one value, a reference.
    const std::size_t after = at_;
    SkipSpace();
    // White space or a comment must separate N from G, so "12/X" does no look-ahead.
    if (at_ > after) {
        const std::size_t genFrom = at_;
        int64_t generation = 0;
        // At most ten generation digits are read; an eleventh leaves a regular byte at genEnd, so
        // no reference forms.
        while (at_ < s_.size() && IsDigit(static_cast<uint8_t>(s_[at_])) && at_ - genFrom < 10)
            generation = generation * 10 + (s_[at_++] - '0');
        const std::size_t genEnd = at_;
        if (genEnd > genFrom && (genEnd >= s_.size() || !IsRegular(static_cast<uint8_t>(s_[genEnd])))) {
            SkipSpace();
            // G and R must also be separated, and R must end its token, so both "12 0R" and "12 0
            // Rx" stay the number 12.
            if (at_ > genEnd && at_ < s_.size() && s_[at_] == 'R' &&
                (at_ + 1 >= s_.size() || !IsRegular(static_cast<uint8_t>(s_[at_ + 1])))) {
                ++at_;
                v.kind = Value::Kind::Reference;
                v.generation = generation;
                return v;
            }
        }
    }
    // Without a reference only N is consumed, so "12 0 obj" leaves the position right after 12 for
    // the next read.
    at_ = after;
    return v;
}

// A "#" followed by two hex digits stands for one byte, so "/A#20B" gives "A B"; a "#" without
// them is kept as it is. Plain bytes past the length cap are still consumed.
std::string Parser::ParseName() {
    std::string name;
    ++at_;  // the slash
    while (at_ < s_.size() && IsRegular(static_cast<uint8_t>(s_[at_]))) {
        if (s_[at_] == '#' && at_ + 2 < s_.size() && HexDigit(s_[at_ + 1]) >= 0 && HexDigit(s_[at_ + 2]) >= 0) {
            name.push_back(static_cast<char>(HexDigit(s_[at_ + 1]) * 16 + HexDigit(s_[at_ + 2])));
            at_ += 3;
            continue;
        }
        if (name.size() < kMaxStringBytes) name.push_back(s_[at_]);
        ++at_;
    }
    return name;
}

std::string Parser::ParseWord() {
    const std::size_t start = at_;
    while (at_ < s_.size() && IsRegular(static_cast<uint8_t>(s_[at_]))) ++at_;
    // The whole word is consumed, but only its first 64 bytes are kept.
    return std::string(s_.substr(start, std::min<std::size_t>(at_ - start, 64)));
}

// Nested parentheses must balance: "(a(b)c)" gives "a(b)c", and only the ")" that brings the count
// to zero ends the string.
std::string Parser::ParseLiteralString() {
    std::string out;
    auto put = [&out](char c) {
        if (out.size() < kMaxStringBytes) out.push_back(c);
    };
    ++at_;  // the opening parenthesis
    int open = 1;
    while (at_ < s_.size()) {
        const char c = s_[at_++];
        if (c == '(') {
            ++open;
            put(c);
        } else if (c == ')') {
            if (--open == 0) return out;
            put(c);
        } else if (c == '\r') {
            // An end of line inside a string is a line feed, whatever its form.
            if (at_ < s_.size() && s_[at_] == '\n') ++at_;
            put('\n');
        } else if (c != '\\') {
            put(c);
        } else if (at_ < s_.size()) {
            const char e = s_[at_++];
            switch (e) {
            case 'n': put('\n'); break;
            case 'r': put('\r'); break;
            case 't': put('\t'); break;
            case 'b': put('\b'); break;
            case 'f': put('\f'); break;
            case '\r':  // a backslash before an end of line continues the string
                if (at_ < s_.size() && s_[at_] == '\n') ++at_;
                break;
            case '\n': break;
            default:
                // One to three octal digits form a byte: "\101" gives 65, and "\777" (511) keeps
                // its low eight bits, 255.
                if (e >= '0' && e <= '7') {
                    int code = e - '0';
                    for (int k = 0; k < 2 && at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '7'; ++k)
                        code = code * 8 + (s_[at_++] - '0');
                    put(static_cast<char>(code & 0xFF));
                } else {
                    put(e);  // \( \) \\ and any other character stand for themselves
                }
            }
        }
    }
    failed_ = true;  // the block ended inside the string
    return out;
}

// White space between digits is ignored. Any other non-hex byte, or the end of the block before
// '>', sets the failure. "<41 4>" gives the bytes 0x41 and 0x40.
std::string Parser::ParseHexString() {
    std::string out;
    ++at_;  // '<'
    int high = -1;
    while (at_ < s_.size()) {
        const auto c = static_cast<uint8_t>(s_[at_++]);
        if (c == '>') {
            // An odd count of digits: the last one is followed by a zero.
            if (high >= 0 && out.size() < kMaxStringBytes) out.push_back(static_cast<char>(high << 4));
            return out;
        }
        if (IsSpace(c)) continue;
        const int d = HexDigit(c);
        if (d < 0) break;
        if (high < 0) {
            high = d;
        } else {
            if (out.size() < kMaxStringBytes) out.push_back(static_cast<char>(high << 4 | d));
            high = -1;
        }
    }
    failed_ = true;
    return out;
}

// Output comes in 16 KiB chunks, and the limit is checked on each chunk before it is appended, so
// the result never exceeds limit bytes.
std::optional<std::string> Inflate(std::string_view compressed, std::size_t limit) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    std::string out;
    char buffer[16384];
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.data()));
    // Input beyond UINT32_MAX bytes is never handed to zlib.
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(compressed.size(), UINT32_MAX));
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef *>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        const std::size_t got = sizeof buffer - z.avail_out;
        if (out.size() + got > limit) {
            // Z_MEM_ERROR marks an output over the limit, so the check after the loop returns
            // nullopt for it.
            rc = Z_MEM_ERROR;
            break;
        }
        out.append(buffer, got);
        // Ends the loop when zlib reports success but produced nothing and no input is left.
        if (got == 0 && z.avail_in == 0) break;
    }
    inflateEnd(&z);
    // Many writers end their streams without the checksum, or with a
    // truncated last block: what inflated so far is kept.
    if (rc == Z_MEM_ERROR || rc == Z_NEED_DICT || (rc == Z_DATA_ERROR && out.empty())) return std::nullopt;
    // Other endings, such as Z_STREAM_END or Z_BUF_ERROR, return the bytes inflated so far.
    return out;
}

// Each row is a filter byte followed by columns data bytes, decoded against the row above, which
// starts as zeros; a trailing partial row is dropped. With columns 2, the bytes 02 01 01 02 01 01
// decode to 01 01 02 02.
std::optional<std::string> UndoPngPredictor(std::string_view data, std::size_t columns) {
    if (columns == 0) return std::nullopt;
    const std::size_t row = columns + 1;
    std::string out;
    out.reserve(data.size() / row * columns);
    std::string previous(columns, '\0');
    for (std::size_t at = 0; at + row <= data.size(); at += row) {
        const auto filter = static_cast<uint8_t>(data[at]);
        std::string current(data.substr(at + 1, columns));
        for (std::size_t i = 0; i < columns; ++i) {
            const int left = i > 0 ? static_cast<uint8_t>(current[i - 1]) : 0;
            const int up = static_cast<uint8_t>(previous[i]);
            const int upLeft = i > 0 ? static_cast<uint8_t>(previous[i - 1]) : 0;
            const int x = static_cast<uint8_t>(current[i]);
            int value;
            switch (filter) {
            case 0: value = x; break;
            case 1: value = x + left; break;
            case 2: value = x + up; break;
            // The average rounds down: left 3 and up 4 add 3.
            case 3: value = x + (left + up) / 2; break;
            case 4: value = x + Paeth(left, up, upLeft); break;
            // An unknown filter byte in any row discards the whole output, even rows already
            // decoded.
            default: return std::nullopt;
            }
            // Sums wrap modulo 256, so 0xF0 plus 0x20 gives 0x10.
            current[i] = static_cast<char>(value & 0xFF);
        }
        out += current;
        // Decoding in place lets left read bytes already decoded, and the finished row becomes the
        // row above for the next one.
        previous = std::move(current);
    }
    return out;
}

}  // namespace zv::interp::pdf
