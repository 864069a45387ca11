// The DFXML form of the listing: the forensic community's XML of file
// objects (as fiwalk and bulk_extractor write it), one <fileobject> per
// entry with its name, size, times and digests, and the identification as
// elements of the Varnix namespace after the DFXML ones.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include "tools/zvwdir/entry_facts.h"

namespace zv::wdir {

inline constexpr std::string_view kDfxmlNamespace = "http://www.forensicswiki.org/wiki/Category:Digital_Forensics_XML";
inline constexpr std::string_view kVarnixNamespace = "urn:x-varnix:identification:1";

// text for XML character data or an attribute value: markup escaped,
// characters XML 1.0 cannot carry (control bytes, invalid UTF-8) replaced by
// U+FFFD.
std::string XmlText(std::string_view text);

// The document's opening (declaration, <dfxml>, metadata, creator, source)
// and its end.
std::string DfxmlHead(std::string_view version, std::string_view command_line, std::time_t start,
                      std::string_view source);
std::string DfxmlTail();

// One <fileobject> element, with its line end.
std::string DfxmlFileObject(const EntryFacts &facts);

}  // namespace zv::wdir
