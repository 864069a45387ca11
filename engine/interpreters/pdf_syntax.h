// The object syntax of PDF files, as far as the PDF interpreter reads it:
// the tokens of a dictionary (names, numbers, strings, references, arrays and
// nested dictionaries), the decoding of literal and hexadecimal strings, and
// the Flate filter with the PNG row predictors that cross-reference and
// object streams use. Everything works on bounded byte blocks that the caller
// read from the file; nothing here reads the file itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv::interp::pdf {

struct Entry;

// A value of a PDF dictionary. Strings hold their decoded bytes; a reference
// "N G R" holds its object and generation numbers.
struct Value {
    enum class Kind { Null, Number, Name, String, Reference, Array, Dictionary, Keyword };
    Kind kind = Kind::Null;
    int64_t number = 0;        // Number (integer part), Reference (object number)
    int64_t generation = 0;    // Reference
    bool integer = true;       // Number without a fraction
    std::string text;          // Name (without the slash), String bytes, Keyword
    std::vector<Value> items;  // Array items
    std::vector<Entry> entries;  // Dictionary, in file order

    const Value *Find(std::string_view key) const;
    // The integer value of an entry, or nullopt when it is missing or no integer.
    std::optional<int64_t> Integer(std::string_view key) const;
    bool IsName(std::string_view name) const { return kind == Kind::Name && text == name; }
};

// A key of a dictionary (without its slash) and its value.
struct Entry {
    std::string key;
    Value value;
};

// Reads tokens and values from a block of bytes. Nesting is held to a few
// levels and every string to a bounded length, so a hostile block costs
// little; a value cut by the end of the block comes back as Null and leaves
// Failed() set.
class Parser {
public:
    explicit Parser(std::string_view bytes, std::size_t at = 0) : s_(bytes), at_(at) {}

    // Skips white space and comments.
    void SkipSpace();
    // The next complete value (a reference "N G R" counts as one value).
    Value Next();
    // Reads "N G obj" at the position; the object number, or nullopt.
    std::optional<int64_t> ObjectHeader();
    // True when the next token is the given keyword; it is then consumed.
    bool Keyword(std::string_view word);

    std::size_t Position() const { return at_; }
    bool AtEnd() { SkipSpace(); return at_ >= s_.size(); }
    bool Failed() const { return failed_; }

private:
    Value ParseValue(int depth);
    Value ParseNumberOrReference();
    std::string ParseLiteralString();
    std::string ParseHexString();
    std::string ParseName();
    std::string ParseWord();

    std::string_view s_;
    std::size_t at_;
    bool failed_ = false;
};

// PDF white space (NUL, HT, LF, FF, CR, space) and delimiters.
bool IsSpace(uint8_t c);
bool IsDelimiter(uint8_t c);
// True when bytes[at] begins a token of its own: it is the first byte or
// follows white space or a delimiter (so "15 0 obj" is no match for "5 0 obj").
bool StartsToken(std::string_view bytes, std::size_t at);

// Inflates a zlib stream into at most `limit` bytes; nullopt when the data is
// not a zlib stream or inflates to more than the limit.
std::optional<std::string> Inflate(std::string_view compressed, std::size_t limit);

// Undoes the PNG row predictors (Predictor 10 to 15) for rows of `columns`
// bytes, each preceded by its filter type byte; nullopt on a bad filter type.
std::optional<std::string> UndoPngPredictor(std::string_view data, std::size_t columns);

}  // namespace zv::interp::pdf
