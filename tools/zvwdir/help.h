// The help screens. Screen 1 also shows the programs' versions and the legal
// hash databases, which the caller supplies; everything else is fixed text.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zv::wdir {

// The summary and usage lines of screen 1 (after the banner, before the
// programs' versions).
std::span<const std::string_view> HelpSummaryLines();
// The help options that end screen 1.
std::span<const std::string_view> HelpOptionLines();
// Screens 2 to 6.
std::span<const std::string_view> HelpScreenLines(int screen);

// "Programs:    " followed by one line per version value ("%-33s %s"),
// every line after the first indented by 13 blanks.
std::vector<std::string> ProgramLines(const std::vector<std::pair<std::string, std::string>> &versions);

}  // namespace zv::wdir
