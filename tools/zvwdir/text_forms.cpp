/*
 * Turns raw values into the listing's text: byte counts that shrink to KB, MB or GB to fit a
 * width, local dates, hundredths of an inch, hexadecimal digits, and cells cut or padded by UTF-8
 * character rather than byte.
 */
#include "tools/zvwdir/text_forms.h"

#include <cstdio>
#include <ctime>

#include "platform/utf.h"

namespace zv::wdir {
namespace {

// value with its thousands separated by commas, any size.
std::string Grouped(std::uint64_t value) {
    std::string digits = std::to_string(value);
    std::string out;
    // The first group takes 1 to 3 digits: 1234567 gives "1", then ",234" and ",567".
    const std::size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out.append(digits, 0, lead);
    for (std::size_t i = lead; i < digits.size(); i += 3) {
        out += ',';
        out.append(digits, i, 3);
    }
    return out;
}

std::string Format(const char *format, auto... values) {
    char buffer[64];
    // Output longer than 63 characters is cut by snprintf.
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

using U = unsigned long long;

}  // namespace

std::string SizeText(std::uint64_t v, int width) {
    // A negative width counts as 0, so nothing fits and the text ends in GB.
    const std::size_t w = width < 0 ? 0 : static_cast<std::size_t>(width);
    // Each unit shows the whole count of that unit, so the figure is always
    // true: 3,000,000,000 bytes are 2,929,687KB, 2,861MB or 2GB.
    std::string text = v < 1000 ? Format("%3llu", U(v)) : Grouped(v);
    if (text.size() > w) text = Grouped(v >> 10) + "KB";
    if (text.size() > w) text = Grouped(v >> 20) + "MB";
    if (text.size() > w) text = Grouped(v >> 30) + "GB";
    if (text.size() < w) text.insert(0, w - text.size(), ' ');
    return text;
}

std::string DateText(std::int64_t seconds, bool four_digit_years) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (::localtime_r(&t, &local) == nullptr) return {};
    char buffer[64];
    const char *format = four_digit_years ? "%m/%d/%Y %I:%M:%S%p" : "%x %I:%M:%S%p";
    // strftime returns 0 when the text does not fit, so the result is then empty.
    const std::size_t n = std::strftime(buffer, sizeof buffer, format, &local);
    return std::string(buffer, n);
}

std::string InchText(std::uint32_t v) {
    const std::uint32_t rest = v % 100;
    // Values one short of a quarter, half or whole are rounded up: 524 gives "5.25", 349 "3.5",
    // 799 "8".
    if (rest == 24 || rest == 25) return Format("%u.25", v / 100);
    if (rest == 49 || rest == 50) return Format("%u.5", v / 100);
    if (rest == 99) return Format("%u", v / 100 + 1);
    if (rest == 0) return Format("%u", v / 100);
    // Other remainders keep two digits: 213 gives "2.13", 210 "2.10".
    return Format("%u.%02u", v / 100, rest);
}

std::string CutCell(std::string_view text, int width) {
    if (width <= 0) return {};
    std::size_t chars = 0, i = 0;
    while (i < text.size() && chars < static_cast<std::size_t>(width)) {
        // Step over one character: a lead byte and its continuation bytes.
        std::size_t next = i + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80 && next - i < 4) ++next;
        i = next;
        ++chars;
    }
    return std::string(text.substr(0, i));
}

std::string FitCell(std::string_view text, int width) {
    std::string out = CutCell(text, width);
    const std::size_t chars = plat::Utf8Length(out);
    // Padding is counted in characters, so a cut cell of multi-byte characters still fills width
    // columns.
    if (width > 0 && chars < static_cast<std::size_t>(width)) out.append(static_cast<std::size_t>(width) - chars, ' ');
    return out;
}

std::string HexDigits(const std::uint8_t *bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        // High nibble first: 0xA5 gives "A5".
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

}  // namespace zv::wdir
