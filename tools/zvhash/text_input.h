// Reading the text of hash sets: files with CR LF or LF line ends, quoted
// comma-separated fields, hexadecimal digests and decimal numbers, and
// companion files found ignoring the case of their names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zv::zvhash {

// Owns one file descriptor.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd &&other) noexcept : fd_(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept;
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    ~UniqueFd();
    int get() const { return fd_; }
    int release();
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Opens a regular file for reading; never blocks on a FIFO or reads a
// device. Invalid (with errno set) otherwise.
UniqueFd OpenRegularFile(const std::string &path);

// Reads exactly length bytes at offset; the number of bytes read.
std::size_t ReadAt(int fd, void *dest, std::size_t length, uint64_t offset);
bool WriteAll(int fd, const void *src, std::size_t length);

// Lines of a text file, each without its line end (LF, or CR LF). A last
// line without a line end is a line too. Lines longer than kMaxLine bytes
// are skipped whole and reported as TooLong.
class LineReader {
public:
    static constexpr std::size_t kMaxLine = 8192;
    enum class Result { Line, TooLong, End, Error };

    explicit LineReader(int fd, uint64_t startOffset = 0);
    Result Next(std::string_view &line);
    // Number of the line last returned, counted from 1.
    uint64_t lineNumber() const { return line_; }
    int error() const { return error_; }

private:
    bool Fill();
    int fd_;
    uint64_t offset_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0, end_ = 0;
    bool eof_ = false;
    uint64_t line_ = 0;
    int error_ = 0;
};

// One comma-separated field; quoted fields are given without their quotes.
struct Field {
    std::string_view text;
    bool quoted = false;
};

// Splits a line into fields. A quoted field runs from its opening quote to
// the next quote that is followed by a comma or the end of the line, so a
// name may hold commas. false when a quote is never closed or a field goes
// on after its closing quote (a damaged or cut line).
bool SplitFields(std::string_view line, std::vector<Field> &fields);

// Exactly 2 * out.size() hexadecimal digits, either case.
bool ParseHex(std::string_view text, std::span<uint8_t> out);

// Decimal digits only; nullopt when empty, not a number or above 2^63.
std::optional<uint64_t> ParseDecimal(std::string_view text);

bool EqualsIgnoringCase(std::string_view a, std::string_view b);
bool ContainsIgnoringCase(std::string_view text, std::string_view part);
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);

// The folder of a path with its trailing "/" ("" when the path has none),
// and the name after the last "/".
std::string FolderOf(std::string_view path);
std::string FileNameOf(std::string_view path);

// The file of that name in the folder ("" is the current folder): the exact
// name when it exists, else the first name (in byte order) equal to it
// ignoring case. nullopt when there is none.
std::optional<std::string> FindIgnoringCase(const std::string &folder, std::string_view name);

// A text cut to at most maxBytes at a UTF-8 character boundary.
std::string_view CutText(std::string_view text, std::size_t maxBytes);

}  // namespace zv::zvhash
