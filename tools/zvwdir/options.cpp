/*
 * Turns option texts and path arguments into ListerOptions and FileSpecs. ApplyOption upper-cases
 * an option, tries the forms of several letters first, then dispatches on the first letter to
 * helpers that set option fields. Unknown text adds a message, while a bad date, size, count or
 * find text sets fatal so the run stops. ParseCommand applies tokens in order, so a later option
 * overwrites an earlier one, and merges path arguments of one folder into one spec. IsMissingPath
 * reuses ApplyOption on scratch options to decide whether a slashed argument is a path rather than
 * options.
 */
#include "tools/zvwdir/options.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>

#include "platform/utf.h"
#include "tools/zvwdir/column_table.h"

namespace zv::wdir {
namespace {

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The option text in upper case (letters only; the original is kept where
// a file name or a text follows).
std::string UpperText(std::string_view text) {
    std::string out(text);
    for (char &c : out) c = Upper(c);
    return out;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A run of decimal digits as a number; nullopt when text is not all digits
// or too long for 64 bits.
std::optional<std::uint64_t> Number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (!IsDigit(c)) return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Overflow is checked before multiplying. Example: "18446744073709551615" passes,
        // "18446744073709551616" fails at its last digit.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

void Unknown(std::string_view text, std::vector<std::string> &messages) {
    messages.push_back("Unknown parameter: " + std::string(text));
}

void SetStage(ListerOptions &o, std::uint32_t bit, bool on) {
    if (on) o.stages |= bit;
    else o.stages &= ~bit;
}

// Each /STn digit sets or clears one bit of the stages word; some digits set their bit and others
// clear it, and any other character returns false.
bool ApplyStage(char digit, ListerOptions &o) {
    switch (digit) {
    case '0': SetStage(o, 0x080, true); return true;
    case '1': SetStage(o, 0x002, false); return true;
    case '2': SetStage(o, 0x004, false); return true;
    case '3': SetStage(o, 0x008, false); return true;
    case '4': SetStage(o, 0x020, false); return true;
    case '5': SetStage(o, 0x040, true); return true;
    case '6': SetStage(o, 0x010, false); return true;
    case '7': SetStage(o, 0x100, true); return true;
    case '8': SetStage(o, 0x200, true); return true;
    case '9': SetStage(o, 0x400, false); return true;
    default: return false;
    }
}

// /HC1 /HC4 /HC5 /HC6 /HC7 /HC8 /HC3... /HCC: rest is the text after "HC".
bool ApplyHash(std::string_view rest, ListerOptions &o) {
    if (rest.empty()) return false;
    if (rest[0] == '3') {
        o.hash_codes |= 0x10;
        return true;
    }
    if (rest.size() != 1) return false;
    switch (rest[0]) {
    case 'C': o.hash_codes |= 0x01; return true;
    case '1': o.hash_codes |= 0x02; return true;
    case '5': o.hash_codes |= 0x04; return true;
    case '4': o.hash_codes |= 0x08; return true;
    case '6': o.hash_codes |= 0x20; return true;
    case '7': o.hash_codes |= 0x40; return true;
    case '8': o.hash_codes |= 0x80; return true;
    default: return false;
    }
}

// /TEST also sets one stage bit and reshapes the columns: size, date and description hidden,
// location widened to 50, accuracy and description index shown.
void ApplyTestMode(ListerOptions &o) {
    o.test_mode = true;
    o.stages |= 0x040;
    o.SetWidth(col::kSize, 0);
    o.SetWidth(col::kModified, 0);
    o.SetWidth(col::kDescription, 0);
    o.SetWidth(col::kLocation, 50);
    o.SetWidth(col::kAccuracy, 5);
    o.SetWidth(col::kDescriptionIndex, 6);
}

// /V0 /VD /VM /Vm=n; up is the text after "V" (a ":" already skipped).
bool ApplyWidths(std::string_view up, ListerOptions &o) {
    // /V0, /VD and /VM set every column at once, to zero, the table's details width or its
    // maximum.
    if (up == "0" || up == "D" || up == "M") {
        for (int c = 1; c <= kColumnCount; ++c) {
            const ColumnSpec &spec = kColumnTable[static_cast<std::size_t>(c - 1)];
            o.SetWidth(c, up == "0" ? 0 : up == "D" ? spec.details : spec.maximum);
        }
        return true;
    }
    const std::size_t eq = up.find('=');
    if (eq == std::string_view::npos) {
        // "Vm" without "=": a column number alone changes nothing.
        return Number(up).has_value();
    }
    const auto column = Number(up.substr(0, eq));
    if (!column) return false;
    const std::string_view value = up.substr(eq + 1);
    if (value.empty()) return true;  // nothing follows "=": ignored
    const auto width = Number(value);
    if (!width) return false;
    // A column number outside 1 to kColumnCount is accepted but changes nothing; the width is
    // capped at kWidestCell before the int cast, so a huge number cannot wrap.
    if (*column >= 1 && *column <= static_cast<std::uint64_t>(kColumnCount))
        o.SetWidth(static_cast<int>(*column), static_cast<int>(std::min<std::uint64_t>(*width, kWidestCell)));
    return true;
}

// /O: sort letters and column numbers, each optionally preceded by "-".
void ApplySort(std::string_view up, ListerOptions &o) {
    std::size_t i = 0;
    // Each key overwrites sort_key, so only the last key counts; G sets group_dirs and leaves the
    // key alone. Example: /O-GN gives group_dirs -1 and sort_key 3.
    while (i < up.size()) {
        bool descending = false;
        if (up[i] == '-') {
            descending = true;
            if (++i >= up.size()) break;
        }
        const char c = up[i];
        std::int16_t key = 0;
        if (IsDigit(c)) {
            std::size_t j = i;
            // Up to three digits are read as a column number; one outside 1 to kColumnCount
            // becomes key 0, so /O-5 gives -5 only when column 5 exists.
            int n = 0;
            while (j < up.size() && j - i < 3 && IsDigit(up[j])) n = n * 10 + (up[j++] - '0');
            i = j;
            key = static_cast<std::int16_t>(n >= 1 && n <= kColumnCount ? n : 0);
        } else {
            ++i;
            switch (c) {
            case 'N': key = 3; break;
            case 'E': key = 4; break;
            case 'S': key = 6; break;
            case 'C': key = 7; break;
            case 'D':
            case 'M': key = 8; break;
            case 'A': key = 9; break;
            case 'G':
                o.group_dirs = descending ? -1 : 1;
                continue;
            // An unknown letter sets key 0, which still replaces an earlier key.
            default: key = 0; break;
            }
        }
        o.sort_key = static_cast<std::int16_t>(descending ? -key : key);
    }
}

// /A: attribute letters, each optionally preceded by "-"; L sets the engine
// option word to 3. Unknown letters give a message and are skipped.
bool ApplyAttributes(std::string_view text, std::string_view up, ListerOptions &o,
                     std::vector<std::string> &messages) {
    bool all_known = true;
    for (std::size_t i = 0; i < up.size(); ++i) {
        bool negate = false;
        if (up[i] == '-') {
            negate = true;
            // A trailing "-" with nothing after it ends the loop without a message.
            if (++i >= up.size()) break;
        }
        const Tri value = negate ? Tri::MustNot : Tri::Must;
        switch (up[i]) {
        case 'A': o.attributes.archive = value; break;
        case 'H': o.attributes.hidden = value; break;
        case 'R': o.attributes.read_only = value; break;
        case 'S': o.attributes.system = value; break;
        case 'D': o.attributes.directory = value; break;
        case 'N': o.attributes.stream = value; break;
        case 'L': o.access_word = 3; break;
        default:
            // Only the first unknown letter adds a message, for the whole option text; the known
            // letters around it are still applied.
            if (all_known) Unknown(text, messages);
            all_known = false;
            break;
        }
    }
    return all_known;
}

// /F: groups of [-]letter[=][-]number[H|L].
bool ApplyDetails(std::string_view text, std::string_view up, ListerOptions &o,
                  std::vector<std::string> &messages) {
    bool all_known = true;
    std::size_t i = 0;
    // Each group is an optional "-", the letter, an optional "=", an optional second "-", digits
    // and an optional H or L. Example: /FA=2H sets accuracy 2 and AndHigher.
    while (i < up.size()) {
        int dashes = 0;
        if (up[i] == '-') ++dashes, ++i;
        if (i >= up.size()) break;
        const char letter = up[i++];
        if (i < up.size() && up[i] == '=') ++i;
        if (i < up.size() && up[i] == '-') ++dashes, ++i;
        std::int64_t value = 0;
        bool digits = false;
        while (i < up.size() && IsDigit(up[i])) {
            // Digits saturate at INT32_MAX, so the later int32 cast cannot overflow.
            value = std::min<std::int64_t>(value * 10 + (up[i++] - '0'), INT32_MAX);
            digits = true;
        }
        char compare = 0;
        if (i < up.size() && (up[i] == 'H' || up[i] == 'L')) compare = up[i++];
        std::int32_t *target = nullptr;
        switch (letter) {
        case 'A': target = &o.details.accuracy; break;
        case 'B': target = &o.details.parent; break;
        case 'C': target = &o.details.content; break;
        case 'F': target = &o.details.format; break;
        case 'P': target = &o.details.platform; break;
        case 'S': target = &o.details.storage; break;
        default: break;
        }
        // A letter outside the set, or one without digits, is skipped and the parse goes on with
        // the next group.
        if (target == nullptr || !digits) {
            if (all_known) Unknown(text, messages);
            all_known = false;
            continue;
        }
        *target = dashes == 1 ? -1 : static_cast<std::int32_t>(value);
        // H or L sets one comparison shared by all groups, whichever letter it follows.
        if (compare == 'H') o.accuracy_compare = AccuracyCompare::AndHigher;
        if (compare == 'L') o.accuracy_compare = AccuracyCompare::AndLower;
    }
    return all_known;
}

// A date that does not convert stops the run: listing everything instead
// of the files asked for would hide the mistake.
bool ApplyDate(std::string_view two_letters, std::string_view rest, ListerOptions &o, std::string &fatal) {
    std::int64_t *bound = nullptr;
    // ApplyOption only passes A or B as the second letter; A picks the after bound.
    bool after = two_letters[1] == 'A';
    switch (two_letters[0]) {
    case 'C': bound = after ? &o.dates.created_after : &o.dates.created_before; break;
    case 'M': bound = after ? &o.dates.modified_after : &o.dates.modified_before; break;
    case 'E': bound = after ? &o.dates.accessed_after : &o.dates.accessed_before; break;
    default: return false;
    }
    std::optional<std::int64_t> seconds;
    // Only 1 to 14 digits reach ParseDateBound; anything else, an empty date included, gets the
    // fatal message.
    if (!rest.empty() && rest.size() <= 14 && std::all_of(rest.begin(), rest.end(), IsDigit))
        seconds = ParseDateBound(rest, after);
    if (!seconds) {
        fatal = "ERROR: The date of /" + std::string(two_letters) + " is not a date (yyyymmddhhmmss, from 1970 on): " +
                plat::ToDisplayText(rest);
        // Returns true even on failure: the option was recognised, and fatal stops the run.
        return true;
    }
    *bound = *seconds;
    return true;
}

// /R, /RT, /RTfile, /RT:file: a text report; any second letter but O is
// read like T.
void ApplyReport(std::string_view text, ListerOptions &o) {
    o.report = true;
    // Two letters or fewer keep report_file as it was.
    if (text.size() <= 2) return;
    // The name comes from text, not the upper-cased copy, so its case is kept.
    std::string_view name = text.substr(2);
    if (name[0] == ':') name.remove_prefix(1);
    // Quotes are removed only when both ends have one.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    if (!name.empty()) o.report_file = std::string(name);
}

bool ApplyFindText(std::string_view text, ListerOptions &o, std::string &fatal) {
    // Each end's quote is removed on its own, so a single quote is dropped too; the text keeps its
    // original case.
    std::string_view value = text.substr(2);
    if (!value.empty() && value.front() == '"') value.remove_prefix(1);
    if (!value.empty() && value.back() == '"') value.remove_suffix(1);
    if (value.size() > kFindTextMax) {
        fatal = "ERROR: The text to find is longer than 127 characters: " + plat::ToDisplayText(value);
        return true;
    }
    o.find_text = std::string(value);
    return true;
}

bool ApplyHelp(std::string_view text, std::string_view up, ListerOptions &o,
               std::vector<std::string> &messages) {
    const auto pause_on = [&o] {
        if (o.pause != PauseMode::SwitchedOff) o.pause = PauseMode::On;
    };
    // H or ? alone shows screen 1, and H2 to H7 (or ?2 to ?7) show those screens; help turns
    // pausing on unless -P switched it off.
    if (up == "H" || up == "?") {
        o.help_screen = 1;
        pause_on();
        return true;
    }
    if (up.size() == 2 && up[1] >= '2' && up[1] <= '7') {
        o.help_screen = up[1] - '0';
        pause_on();
        return true;
    }
    // Any other text after H still falls back to screen 1, with a message.
    Unknown(text, messages);
    o.help_screen = 1;
    return false;
}

}  // namespace

ListerOptions::ListerOptions() {
    // Widths start from each column's current width in the table.
    for (int c = 1; c <= kColumnCount; ++c) widths[static_cast<std::size_t>(c - 1)] = kColumnTable[static_cast<std::size_t>(c - 1)].current;
}

void ListerOptions::SetWidth(int column, int width) {
    if (column < 1 || column > kColumnCount) return;
    // Clamped to 0 to kWidestCell so the uint16 store stays in range; an unknown column number is
    // ignored.
    widths[static_cast<std::size_t>(column - 1)] = static_cast<std::uint16_t>(std::clamp(width, 0, kWidestCell));
}

bool ApplyOption(std::string_view text, ListerOptions &o, std::vector<std::string> &messages,
                 std::string &fatal) {
    const std::string up = UpperText(text);
    const std::string_view u = up;
    // after_colon skips a ":" at position at, so /O:N and /ON read alike; past the end it yields
    // an empty view.
    const auto after_colon = [&u](std::size_t at) {
        return at < u.size() && u[at] == ':' ? u.substr(at + 1) : u.substr(std::min(at, u.size()));
    };
    if (u.empty()) return true;

    // Options of several letters first, then the one-letter families.
    if (u == "-P") { o.pause = PauseMode::SwitchedOff; return true; }
    // -P wins in either order: once pausing is switched off, /P leaves it off.
    if (u == "P") {
        if (o.pause != PauseMode::SwitchedOff) o.pause = PauseMode::On;
        return true;
    }
    if (u == "TEST") { ApplyTestMode(o); return true; }
    if (u == "SUM") { o.hash_codes |= 0x01; return true; }
    if (u == "BY") { o.whole_file_buffer = true; return true; }
    if (u == "RO") {
        o.access_word |= 0x80;
        return true;
    }
    if (u == "NR") { o.write_version_record = false; return true; }
    if (u == "NM") { o.rename = RenameMode::MetadataFirst; return true; }
    if (u == "NT") { o.rename = RenameMode::TypeFirst; return true; }
    if (u == "EF") { o.fix_extensions = true; return true; }
    if (u == "DR") { o.dry_run = true; return true; }
    if (u == "JSON") { o.output_form = OutputForm::JsonLines; return true; }
    if (u == "DFXML") { o.output_form = OutputForm::Dfxml; return true; }
    if (u == "WHY") { o.explain = true; return true; }
    // /WK and /XA share parsing: no digits mean 0 workers or archive depth 3, and a value over 256
    // or 64 is fatal.
    if (StartsWith(u, "WK") || StartsWith(u, "XA")) {
        const bool workers = u[0] == 'W';
        const std::string_view digits = after_colon(2);
        const auto value = digits.empty() ? std::optional<std::uint64_t>(workers ? 0 : 3) : Number(digits);
        const std::uint64_t limit = workers ? 256 : 64;
        if (!value || *value > limit) {
            fatal = "ERROR: /" + std::string(u.substr(0, 2)) + " takes a number from " + (workers ? "0" : "1") +
                    " to " + std::to_string(limit) + ": " + std::string(text);
            return true;
        }
        if (workers) o.workers = static_cast<int>(*value);
        else o.archive_depth = static_cast<int>(*value);
        return true;
    }
    if (u == "MD") { o.metadata = 0; return true; }
    if (u == "MO") { o.metadata |= 0x10 | 0x01; return true; }
    if (u == "MS") { o.metadata |= 0x08 | 0x01; return true; }
    if (u == "CS") { o.case_sensitive_text = true; return true; }
    if (StartsWith(u, "CT")) return ApplyFindText(text, o, fatal);
    if (StartsWith(u, "HC")) {
        if (ApplyHash(u.substr(2), o)) return true;
        Unknown(text, messages);
        return false;
    }
    // Only /ST with exactly one more character reaches ApplyStage; longer ST forms end up unknown
    // below.
    if (StartsWith(u, "ST") && u.size() == 3) {
        if (ApplyStage(u[2], o)) return true;
        Unknown(text, messages);
        return false;
    }
    // CA, CB, MA, MB, EA and EB take a date; the digits come from the original text after the two
    // letters.
    if (u.size() >= 2 && (u[0] == 'C' || u[0] == 'M' || u[0] == 'E') && (u[1] == 'A' || u[1] == 'B')) {
        return ApplyDate(u.substr(0, 2), text.substr(2), o, fatal);
    }
    // /GTn, /LTn and /L:Tn set a size bound; this must come before the L case below, which would
    // reject "T" as a list letter.
    if (StartsWith(u, "GT") || StartsWith(u, "LT") || StartsWith(u, "L:T")) {
        const std::size_t digits_at = u[1] == ':' ? 3 : 2;
        const std::string_view digits = u.substr(digits_at);
        const auto value = Number(digits);
        if (!value) {
            // A run of digits too long for 64 bits, or a negative count.
            const std::string_view magnitude = StartsWith(digits, "-") ? digits.substr(1) : digits;
            if (!magnitude.empty() && std::all_of(magnitude.begin(), magnitude.end(), IsDigit)) {
                fatal = "ERROR: The size of /" + std::string(u.substr(0, digits_at)) + " is out of range: " +
                        std::string(digits);
                return true;
            }
            Unknown(text, messages);
            return false;
        }
        (u[0] == 'G' ? o.size_greater : o.size_less) = *value;
        return true;
    }

    // u is not empty here, so u[0] is valid.
    switch (u[0]) {
    case 'W':
        if (u.size() == 1) { o.wide = true; return true; }
        break;
    case 'D':
        if (u.size() == 1) { o.folder_totals = true; return true; }
        break;
    case 'B':
        if (u.size() == 1) { o.bare = true; return true; }
        break;
    case 'C':
        if (u.size() == 1) { o.separator = Separator::CommaQuotes; return true; }
        break;
    case 'T':
        if (u.size() == 1) { o.separator = Separator::Tab; return true; }
        break;
    case 'N':
        if (u.size() == 1) { o.separator = Separator::NewLine; return true; }
        break;
    case '4':
        if (u.size() == 1) { o.four_digit_years = true; return true; }
        break;
    case 'E':
        if (u.size() == 1) { SetStage(o, 0x010, false); return true; }
        break;
    case 'I':
        if (u.size() == 1) { o.invalid_extensions_only = true; return true; }
        break;
    case 'Q':
        if (u.size() == 1) { o.version_record_only = true; return true; }
        break;
    case 'S':
        // "S" alone, or followed by a letter other than T and U.
        if (u.size() == 1 || (std::isalpha(static_cast<unsigned char>(u[1])) && u[1] != 'T' && u[1] != 'U')) {
            o.subdirectories = true;
            return true;
        }
        break;
    case 'O':
        ApplySort(after_colon(1), o);
        return true;
    case 'V':
        if (ApplyWidths(after_colon(1), o)) return true;
        break;
    case 'L': {
        const std::string_view letters = after_colon(1);
        if (letters.empty()) {
            // /L alone turns on all six lists.
            o.lists = {true, true, true, true, true, true};
            return true;
        }
        bool known = true;
        // Letters go into a copy, so one unknown letter leaves all lists unchanged and the option
        // is reported as unknown.
        Lists wanted = o.lists;
        for (char c : letters) {
            switch (c) {
            case 'A': wanted.accuracy = true; break;
            case 'C': wanted.content = true; break;
            case 'F': wanted.formats = true; break;
            case 'O': wanted.columns = true; break;
            case 'P': wanted.platforms = true; break;
            case 'S': wanted.storage = true; break;
            default: known = false; break;
            }
        }
        if (known) {
            o.lists = wanted;
            return true;
        }
        break;
    }
    case 'R':
        // /RO itself returned above; R followed by O and more is unknown, and every other R form
        // is a report option.
        if (u.size() == 1 || u[1] != 'O') {
            ApplyReport(text, o);
            return true;
        }
        break;
    case 'A': {
        // An optional ":" after A or F is skipped; the original text goes along for messages.
        const std::size_t skip = u.size() > 1 && u[1] == ':' ? 2 : 1;
        return ApplyAttributes(text, u.substr(skip), o, messages);
    }
    case 'F': {
        const std::size_t skip = u.size() > 1 && u[1] == ':' ? 2 : 1;
        return ApplyDetails(text, u.substr(skip), o, messages);
    }
    case 'H':
    case '?':
        return ApplyHelp(text, u, o, messages);
    default:
        break;
    }
    Unknown(text, messages);
    return false;
}

// Builds local time from yyyymmddhhmmss, filling missing parts with the start of the period for a
// before bound and its end for an after bound. Example: "2021" after gives December 31 23:59:59;
// "202102" before gives February 1 00:00:00.
std::optional<std::int64_t> ParseDateBound(std::string_view digits, bool after) {
    // Lengths count the two option letters too: the year needs 1 digit, the
    // month 5, the day 7 and so on.
    const auto part = [&digits](std::size_t from, std::size_t length) -> std::optional<int> {
        // part returns nullopt only when from is past the end; a shorter field reads the digits
        // that are there.
        if (digits.size() < from + 1) return std::nullopt;
        const std::string_view text = digits.substr(from, length);
        int value = 0;
        for (char c : text) value = value * 10 + (c - '0');
        return value;
    };
    auto year = part(0, 4);
    if (!year) return std::nullopt;
    // A two-digit year under 70 means 20xx and one from 70 to 99 means 19xx; other years before
    // 1970 are refused.
    if (*year < 70) *year += 2000;
    else if (*year < 100) *year += 1900;
    else if (*year < 1970) return std::nullopt;
    const bool has_month = digits.size() >= 5, has_day = digits.size() >= 7;
    std::tm t{};
    t.tm_year = *year - 1900;
    t.tm_mon = has_month ? *part(4, 2) - 1 : (after ? 11 : 0);
    // Month 00 or above 12 is refused.
    if (t.tm_mon < 0 || t.tm_mon > 11) return std::nullopt;
    if (has_day) {
        t.tm_mday = *part(6, 2);
    } else if (after) {
        // The last day of the month: day 0 of the next month.
        std::tm probe{};
        probe.tm_year = t.tm_year;
        probe.tm_mon = t.tm_mon + 1;
        probe.tm_mday = 0;
        probe.tm_hour = 12;
        probe.tm_isdst = -1;
        // mktime turns day 0 of the next month into the last day of this one; for December, month
        // 12 rolls into January of the next year and still yields 31.
        if (std::mktime(&probe) == -1) return std::nullopt;
        t.tm_mday = probe.tm_mday;
    } else {
        t.tm_mday = 1;
    }
    t.tm_hour = digits.size() >= 9 ? *part(8, 2) : (after ? 23 : 0);
    t.tm_min = digits.size() >= 11 ? *part(10, 2) : (after ? 59 : 0);
    t.tm_sec = digits.size() >= 13 ? *part(12, 2) : (after ? 59 : 0);
    // Day 0 is refused here; a day past the month's end is caught after mktime.
    if (t.tm_mday < 1 || t.tm_hour > 23 || t.tm_min > 59 || t.tm_sec > 59) return std::nullopt;
    t.tm_isdst = -1;
    const std::tm asked = t;
    const std::time_t seconds = std::mktime(&t);
    // -1 means mktime failed, and zero or less lies before 1970; both are refused.
    if (seconds == static_cast<std::time_t>(-1) || seconds <= 0) return std::nullopt;
    // mktime carries a day past the month's end into the next month
    // (February 30 becomes March 2): such a date does not exist.
    if (t.tm_mday != asked.tm_mday || t.tm_mon != asked.tm_mon) return std::nullopt;
    return static_cast<std::int64_t>(seconds);
}

namespace {

// "." and ".." name a folder, as in DOS: they list its contents.
bool IsDotName(std::string_view name) { return name == "." || name == ".."; }

// An empty folder means cwd and a relative one is joined to cwd. Dots are then resolved lexically,
// without the file system, and trailing slashes dropped, keeping "/" itself. Example: cwd /home/u
// and "a/../b/" give /home/u/b.
std::string CleanFolder(const std::string &folder, const std::string &cwd) {
    std::filesystem::path p(folder);
    if (folder.empty()) p = cwd;
    else if (p.is_relative()) p = std::filesystem::path(cwd) / p;
    std::string out = p.lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

}  // namespace

FileSpec ResolveFileSpec(std::string_view token, const std::string &cwd, std::vector<std::string> &messages) {
    std::string spec(token);
    if (!spec.empty() && spec.front() == '"') spec.erase(0, 1);
    if (!spec.empty() && spec.back() == '"') spec.pop_back();
    FileSpec out;
    // The last slash splits folder from pattern, so only the last part can hold a pattern.
    const std::size_t slash = spec.rfind('/');
    std::string folder, pattern_text;
    if (slash == std::string::npos) {
        // A name or pattern in the current folder.
        if (IsDotName(spec)) {
            folder = spec;
        } else {
            pattern_text = spec;
        }
    } else {
        const std::string last = spec.substr(slash + 1);
        if (IsDotName(last)) {
            // A path ending in . or .. is a folder listed whole; "src/.." lists the current
            // folder.
            folder = spec;
        } else {
            // "dir/" lists the contents of dir; "dir/name" the entry name of dir.
            folder = slash == 0 ? "/" : spec.substr(0, slash);
            pattern_text = last;
        }
    }
    out.folder = CleanFolder(folder, cwd);
    std::string_view rest = pattern_text;
    // An empty pattern, as with "dir/", means every entry.
    if (rest.empty()) rest = "*.*";
    // Patterns are split at ";" and empty pieces dropped, so "a;;b" gives a and b. A tenth pattern
    // adds a message, and it and the rest are ignored.
    while (!rest.empty()) {
        const std::size_t semi = rest.find(';');
        const std::string_view one = rest.substr(0, semi);
        if (!one.empty()) {
            if (out.patterns.size() == 9) {
                messages.push_back("Too many filespecs: " + plat::ToDisplayText(rest));
                break;
            }
            out.patterns.emplace_back(one);
        }
        if (semi == std::string_view::npos) break;
        rest.remove_prefix(semi + 1);
    }
    // A pattern text of only semicolons still yields "*.*".
    if (out.patterns.empty()) out.patterns.emplace_back("*.*");
    // A pattern equal (ignoring case) to the one before it adds nothing.
    std::vector<std::string> kept;
    // Only neighbours are compared, so "a;b;A" keeps all three while "a;A" keeps one.
    for (auto &p : out.patterns) {
        if (!kept.empty() && UpperText(kept.back()) == UpperText(p)) continue;
        kept.push_back(std::move(p));
    }
    out.patterns = std::move(kept);
    return out;
}

// /CT and the /R forms that name a file after ":" (/R:, /RT: and the like, but not /RO: or /R/:)
// stay one option, without the leading "/", so their text can hold slashes.
std::optional<std::string> WholeArgumentOption(std::string_view arg) {
    if (arg.size() < 3 || arg[0] != '/') return std::nullopt;
    const std::string up = UpperText(arg.substr(1, 3));
    const bool find_text = up.starts_with("CT");
    const bool report_file = up.size() >= 2 && up[0] == 'R' &&
                             (up[1] == ':' || (up.size() == 3 && up[1] != 'O' && up[1] != '/' && up[2] == ':'));
    if (!find_text && !report_file) return std::nullopt;
    return std::string(arg.substr(1));
}

bool IsMissingPath(std::string_view arg, std::span<const plat::CommandToken> tokens) {
    // Only arguments that start with "/" and hold another "/" are candidates, and only when
    // tokenizing split them into two or more tokens.
    if (arg.size() < 2 || arg[0] != '/' || arg.find('/', 1) == std::string_view::npos) return false;
    if (tokens.size() < 2) return false;
    // Parts that are no option, in an argument that looks like a path (the
    // first part is no option, or it ends in "/" or holds "*", "?" or ".").
    bool any_unknown = false, first_unknown = false;
    // Each token is tried on scratch options, so the test changes nothing; a token that is no
    // Option counts as unknown.
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        ListerOptions scratch;
        std::vector<std::string> messages;
        std::string fatal;
        const bool known = tokens[i].kind == plat::TokenKind::Option && ApplyOption(tokens[i].text, scratch, messages, fatal);
        any_unknown = any_unknown || !known;
        if (i == 0) first_unknown = !known;
    }
    const bool path_like = arg.back() == '/' || arg.find_first_of("*?.") != std::string_view::npos;
    return any_unknown && (first_unknown || path_like);
}

ParsedCommand ParseCommand(std::span<const plat::CommandToken> tokens, const std::string &cwd) {
    ParsedCommand parsed;
    for (const auto &token : tokens) {
        switch (token.kind) {
        case plat::TokenKind::Help:
            // A Help token acts as /?.
            ApplyOption("?", parsed.options, parsed.messages, parsed.fatal);
            break;
        case plat::TokenKind::Option:
            // The result is ignored: an unknown option leaves its message in parsed.messages and
            // parsing goes on.
            ApplyOption(token.text, parsed.options, parsed.messages, parsed.fatal);
            break;
        case plat::TokenKind::Path: {
            FileSpec spec = ResolveFileSpec(token.text, cwd, parsed.messages);
            // Names of one folder (a shell's expansion of "*.txt") join one list.
            auto same = std::find_if(parsed.specs.begin(), parsed.specs.end(),
                                     [&spec](const FileSpec &s) { return s.folder == spec.folder; });
            if (same == parsed.specs.end()) {
                parsed.specs.push_back(std::move(spec));
            } else {
                for (auto &p : spec.patterns) {
                    if (std::find(same->patterns.begin(), same->patterns.end(), p) == same->patterns.end())
                        same->patterns.push_back(std::move(p));
                }
            }
            break;
        }
        }
    }
    // With no path given, the current folder is listed with "*.*", so specs is never empty.
    if (parsed.specs.empty()) parsed.specs.push_back({CleanFolder("", cwd), {"*.*"}});
    return parsed;
}

}  // namespace zv::wdir
