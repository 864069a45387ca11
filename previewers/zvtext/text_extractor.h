// The text that a preview shows: the start of a plain text file, or the runs
// of readable text pulled out of any other file, one line per run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace zv::text {

// The shown text holds at most this many bytes (a buffer of 64,400 with its
// terminator).
inline constexpr std::size_t kPlainLimit = 64399;
// The extractor stops at this length.
inline constexpr std::size_t kExtractLimit = 64398;
inline constexpr std::size_t kBlockSize = 1024;

inline constexpr const char *kSearching = "Searching for text...";
inline constexpr const char *kNothingFound = "No text was found.";

// The plain reader's text from the first bytes of a file: up to the first
// zero byte, at most kPlainLimit bytes, cut at a character boundary.
std::string PlainText(std::string_view head);

// Pulls runs of readable text out of a byte stream fed block by block. A run
// of printable ASCII (with tabs) is kept when it holds at least five letters
// and digits and at least one vowel (a, e, i, o, u or y, either case); each
// kept run ends with CR LF. A run still open when the data ends is kept as
// it is.
class Extractor {
public:
    // Takes one block; returns false once the text is full.
    bool Feed(std::span<const uint8_t> block);
    bool full() const { return text_.size() >= kExtractLimit; }
    // The text found so far (CR LF line ends).
    const std::string &text() const { return text_; }

private:
    void Judge();

    std::string text_;
    std::size_t committed_ = 0;
    int letters_ = 0;
    bool vowel_ = false;
    bool lastPrintable_ = false;
    bool runOpen_ = false;
};

// The whole extraction of a byte string (for tests and small inputs):
// blocks of kBlockSize, stopping after a short block or a full text.
std::string ExtractText(std::string_view bytes);

}  // namespace zv::text
