/*
 * Picks out readable text from file bytes. Extractor appends printable bytes to text_ as they
 * arrive and, at each break between runs, Judge either keeps the run by moving committed_ to the
 * end of text_ or cuts text_ back to committed_. ExtractText feeds a whole string block by block;
 * PlainText serves plain files instead.
 */
#include "previewers/zvtext/text_extractor.h"

#include <algorithm>

#include "previewers/common/display_text.h"

namespace zv::text {
namespace {

bool IsVowel(uint8_t b) {
    // OR with 0x20 turns ASCII capitals into lower case, so 'E' and 'e' both match; among
    // printable bytes only letters map onto a vowel.
    switch (b | 0x20) {
    case 'a': case 'e': case 'i': case 'o': case 'u': case 'y': return true;
    default: return false;
    }
}

bool IsLetterOrDigit(uint8_t b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

}  // namespace

std::string PlainText(std::string_view head) {
    // A zero byte ends the text; a character split by the limit is left out.
    const std::size_t zero = head.substr(0, std::min(head.size(), kPlainLimit)).find('\0');
    if (zero != std::string_view::npos) return std::string(head.substr(0, zero));
    return std::string(head.substr(0, preview::CutAtCharacter(head, kPlainLimit)));
}

void Extractor::Judge() {
    // "hello" and "xyz12" (y counts as a vowel) are kept; "tcp" is too short and is cut away.
    if (letters_ >= 5 && vowel_) {
        committed_ = text_.size();
        lastPrintable_ = false;
    } else {
        text_.resize(committed_);
    }
    runOpen_ = true;
    letters_ = 0;
    vowel_ = false;
}

bool Extractor::Feed(std::span<const uint8_t> block) {
    for (const uint8_t b : block) {
        if (full()) break;
        if (b >= 0x20 && b <= 0x7E) {
            text_ += static_cast<char>(b);
            runOpen_ = true;
            lastPrintable_ = true;
            if (IsVowel(b)) {
                vowel_ = true;
                ++letters_;
            } else if (IsLetterOrDigit(b)) {
                ++letters_;
            }
        } else if (b == 0x09) {
            text_ += '\t';
            if (!runOpen_) Judge();
        } else if (lastPrintable_ && runOpen_) {
            text_ += '\r';
            if (text_.size() < kExtractLimit) text_ += '\n';
            runOpen_ = false;
            Judge();
        } else if (!runOpen_) {
            Judge();
        }
    }
    // Bytes after the text becomes full are ignored for the rest of the block.
    return !full();
}

std::string ExtractText(std::string_view bytes) {
    Extractor extractor;
    std::size_t at = 0;
    for (;;) {
        // 2048 bytes feed two full blocks and then a zero-length one; empty input feeds a single
        // zero-length block.
        const std::size_t n = std::min(kBlockSize, bytes.size() - at);
        const auto *data = reinterpret_cast<const uint8_t *>(bytes.data()) + at;
        extractor.Feed(std::span<const uint8_t>(data, n));
        at += n;
        if (n < kBlockSize || extractor.full()) break;
    }
    return extractor.text();
}

}  // namespace zv::text
