// Small text forms of the listing: sizes, dates, inch values, and fitting a
// cell to its width on character boundaries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zv::wdir {

// A byte count in width characters, right-aligned: 1,234,567 when it fits,
// else the whole number of KB, MB or GB that fits ("2,929,687KB", "2,861MB",
// "2GB" for 3,000,000,000).
std::string SizeText(std::uint64_t value, int width);

// Seconds since 1970 as local time, "%x %I:%M:%S%p" or with four-digit
// years "%m/%d/%Y %I:%M:%S%p"; empty when the time cannot be converted.
std::string DateText(std::int64_t seconds, bool four_digit_years);

// A length in hundredths of an inch: "3.5", "5.25", "8", "2.13".
std::string InchText(std::uint32_t hundredths);

// text cut to width characters and padded with blanks to width characters.
std::string FitCell(std::string_view text, int width);
// text cut to at most width characters, not padded.
std::string CutCell(std::string_view text, int width);

// Bytes as upper-case hexadecimal digits, no separators.
std::string HexDigits(const std::uint8_t *bytes, std::size_t count);

}  // namespace zv::wdir
