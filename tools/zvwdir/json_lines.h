// The JSON Lines form of the listing: one JSON object per entry on a line of
// its own, UTF-8, nothing else on standard output. docs/zvwdir-jsonl.schema.json
// describes the object.
#pragma once

#include <string>
#include <string_view>

#include "tools/zvwdir/entry_facts.h"

namespace zv::wdir {

// text as a JSON string with its quotes. Control characters are escaped;
// bytes that are not UTF-8 become U+FFFD, so the result is always valid.
std::string JsonString(std::string_view text);
std::string Base64(std::string_view bytes);
// Length of the UTF-8 sequence at text[i], or 0 when it is not valid
// (overlong forms, surrogates and values above U+10FFFF included).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i);

// The entry's object, without the line end.
std::string JsonLine(const EntryFacts &facts);

}  // namespace zv::wdir
