// Text searches and value reads shared by the markup interpreters (HTML, RTF
// and XML): one text is searched in narrow files and in UTF-16 files of
// either byte order alike, and a value that follows a found text is read up
// to the character that ends it, decoded to UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/interpreters/interpretation.h"

namespace zv::interp {

enum class TextEncoding { Narrow, Utf16Le, Utf16Be };

// Bytes per character of an encoding.
constexpr uint64_t CharWidth(TextEncoding e) { return e == TextEncoding::Narrow ? 1 : 2; }

// The file position where `text` (ASCII) first occurs within the first
// `range` bytes, or -1. In UTF-16 files the text is looked for as UTF-16
// characters of the encoding and the position is that of the character's
// first byte. Letter case matters only when caseSensitive.
// A start above 0 looks in the `range` bytes from that file position on.
int64_t FindMarkupText(Interpretation &call, std::string_view text, uint64_t range, bool caseSensitive,
                       TextEncoding encoding, uint64_t start = 0);

// The text of at most maxChars characters at a file position, ending before
// a zero character or any character of `stops`; UTF-16 is decoded to UTF-8,
// narrow bytes are kept as they stand.
std::string ReadMarkupValue(Interpretation &call, uint64_t offset, std::size_t maxChars, TextEncoding encoding,
                            std::string_view stops);

// The XML classifier (xml.cpp). markupKnown skips its test whether the text
// is markup at all, for text that the Text File interpreter found to be
// markup by its balanced tags.
Verdict ClassifyMarkup(Interpretation &call, bool markupKnown);

// The text with its runs of white space (space, TAB, CR, LF) made single
// spaces and none at either end.
std::string CollapseSpace(std::string_view text);

}  // namespace zv::interp
