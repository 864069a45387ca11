/*
 * Builds the texts of the details previewer as CRLF lines with tabs to align values. FileReport
 * turns one identify record into sections: properties, details, the format table's description,
 * text values, background and the raw header. FormatReport gives only the description and the
 * background of a format number. Engine strings and descriptions come through the EngineQueries
 * callbacks, and backgrounds come from the compiled table. AppendWrapped does all line breaking,
 * and FitReport bounds the size last.
 */
#include "previewers/zvdetail/report.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>

#include "platform/utf.h"
#include "previewers/common/display_text.h"
#include "previewers/zvdetail/background_table.h"

namespace zv::detail {
namespace {

using plat::FixedText;

constexpr const char *kAccuracy[] = {"Unidentified", "LOW", "MEDIUM", "HIGH"};

// Any level outside 0 to 3 is shown as Unidentified.
const char *AccuracyName(int32_t level) { return level >= 0 && level <= 3 ? kAccuracy[level] : kAccuracy[0]; }

std::string_view SkipLineStart(std::string_view rest) {
    // One CR, one LF and up to two spaces are dropped from the start of a wrapped line.
    if (rest.starts_with('\r')) rest.remove_prefix(1);
    if (rest.starts_with('\n')) rest.remove_prefix(1);
    for (int i = 0; i < 2 && rest.starts_with(' '); ++i) rest.remove_prefix(1);
    return rest;
}

// The names of the set bits of a mask, from a string table (bit i is entry
// i + 1), joined by ", ".
std::string MaskNames(uint32_t mask, int32_t table, const EngineQueries &engine) {
    std::string names;
    for (int32_t bit = 0; bit < 32; ++bit) {
        // Bit 0 maps to entry 1. A mask of 5 (bits 0 and 2) gives the texts of entries 1 and 3,
        // joined as "first, third".
        if (!(mask & (1u << bit))) continue;
        if (!names.empty()) names += ", ";
        names += engine.text(table, bit + 1);
    }
    return names;
}

// Item 7: what the format table says. `spaced` adds a blank line after the
// extensions, MIME types and masks (the format report).
void AppendDescription(std::string &out, int32_t format, const EngineQueries &engine, bool spaced) {
    FormatDescription desc{};
    if (!engine.describe(format, desc)) {
        // Any failed description query leaves only this line. Accuracy is then not shown either.
        out += "\r\nERROR: The ZVEngine.ZVD Descriptions database file is missing!\r\n";
        return;
    }
    const std::string blank = spaced ? "\r\n" : "";
    // Only the first slot is checked to decide on the line, but empty later slots are skipped. The
    // slots "zip" and "jar" give ".zip .jar".
    if (!FixedText(desc.Extensions[0].szExt).empty()) {
        out += "Extensions:\t";
        bool first = true;
        for (const auto &ext : desc.Extensions) {
            const std::string_view e = FixedText(ext.szExt);
            if (e.empty()) continue;
            if (!first) out += ' ';
            out += '.';
            out += e;
            first = false;
        }
        out += "\r\n" + blank;
    }
    if (!FixedText(desc.MimeTypes[0].szMime).empty()) {
        out += "MIME:";
        for (const auto &mime : desc.MimeTypes)
            if (const std::string_view m = FixedText(mime.szMime); !m.empty()) AppendWrapped(out, m, 55, 1);
        out += blank;
    }
    const struct {
        const char *label;
        int32_t mask;
        int32_t table;
    } masks[] = {{"Platforms:", desc.nPlatforms, 3}, {"Storage:", desc.nStorage, 2}, {"Content:", desc.nContent, 1}};
    for (const auto &m : masks) {
        // A mask of 0 leaves out the whole line, label included.
        if (m.mask == 0) continue;
        out += m.label;
        AppendWrapped(out, MaskNames(static_cast<uint32_t>(m.mask), m.table, engine), 55, 1);
        out += blank;
    }
    out += "Best Accuracy:\t";
    out += AccuracyName(desc.nBestAccuracy);
    out += "\r\n\r\n";
}

// Item 9: the format's background.
void AppendBackground(std::string &out, int32_t format, bool withTitle) {
    const BackgroundRow *row = FindBackground(format);
    if (row == nullptr) return;
    bool any = false;
    // A row whose six texts are all null or empty adds nothing, not even the title.
    for (const char *t : row->texts) any = any || (t && *t);
    if (!any) return;
    if (withTitle) out += "\t\tBACKGROUND\r\n\r\n";
    constexpr const char *kLabels[] = {"Originator:", "Notes:", "View Software:", "Edit Software:",
                                       "Convert SW:", "Reference(s):"};
    for (int i = 0; i < 6; ++i) {
        const char *t = row->texts[i];
        if (t == nullptr || *t == '\0') continue;
        out += kLabels[i];
        AppendWrapped(out, t, 55, 1);
        // No line break is added after the last item, so the caller's text follows on directly.
        if (i != 5) out += "\r\n";
    }
}

char HeaderChar(uint8_t b) {
    switch (b) {
    // These control bytes, and 0xFF, become dots so that they cannot break or reflow the header
    // line. All other bytes are copied as they are.
    case 0x00: case 0x03: case 0x07: case 0x08: case 0x09: case 0x0A: case 0x0D: case 0x1A: case 0xFF:
        return '.';
    default:
        return static_cast<char>(b);
    }
}

}  // namespace

const BackgroundRow *FindBackground(int32_t format) {
    const BackgroundRow *end = kBackgroundRows + kBackgroundRowCount;
    const BackgroundRow *row =
        std::lower_bound(kBackgroundRows, end, format, [](const BackgroundRow &r, int32_t f) { return r.format < f; });
    return row != end && row->format == format ? row : nullptr;
}

void AppendWrapped(std::string &out, std::string_view text, std::size_t width, int indent) {
    std::string_view rest = text;
    int line = 0;
    // The first line gets one tab, so it continues after a label. Later lines get up to `indent`
    // tabs.
    auto tabs = [&] { out.append(static_cast<std::size_t>(std::min(indent, ++line)), '\t'); };
    // For example, "alpha beta gamma" with width 10: the first ten characters are cut back to the
    // last space, giving "alpha". The leading space is then skipped, and the remaining "beta
    // gamma" is exactly ten characters long. It therefore leaves the loop whole and goes out as
    // the final line.
    while (rest.size() > width || rest.find('\r') != std::string_view::npos) {
        rest = SkipLineStart(rest);
        std::string_view piece = rest.substr(0, width);
        // An embedded CR ends the piece, and the CR and LF are skipped on the next pass.
        if (const auto cr = piece.find('\r'); cr != std::string_view::npos) {
            piece = piece.substr(0, cr);
        } else if (rest.size() > width) {
            const auto space = piece.rfind(' ');
            // A space at position 0 is not used, because cutting there would take nothing.
            if (space != std::string_view::npos && space > 0) piece = piece.substr(0, space);
        }
        tabs();
        out += piece;
        out += "\r\n";
        rest.remove_prefix(piece.size());
        if (piece.empty() && !rest.starts_with('\r')) break;  // nothing left to take
    }
    rest = SkipLineStart(rest);
    if (!rest.empty()) {
        tabs();
        out += rest;
        out += "\r\n";
    }
}

std::string FormatTime(uint32_t seconds) {
    // A time of 0 gives no text, and FileReport then leaves that line out.
    if (seconds == 0) return {};
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (::localtime_r(&t, &local) == nullptr) return {};
    char text[64];
    // Local time, as month/day/year and a 12-hour clock followed by AM or PM.
    if (std::strftime(text, sizeof text, "%m/%d/%Y %I:%M:%S%p", &local) == 0) return {};
    return text;
}

std::string FileReport(const FileIdRecord &rec, const EngineQueries &engine) {
    std::string out = "\t\tPROPERTIES\r\n\r\n";
    // The dot is added even when the extension is empty.
    const std::string name = std::string(FixedText(rec.szName)) + "." + std::string(FixedText(rec.szExt));
    out += "Filename:\t" + name + "\r\n";
    if (name != FixedText(rec.szShortName)) out += "DOS Name:\t" + std::string(FixedText(rec.szShortName)) + "\r\n";
    out += "Location:\t" + std::string(FixedText(rec.szPath)) + "\r\n";
    out += "Size:\t" + std::to_string(rec.dwFileSize) + " bytes\r\n";
    const struct {
        const char *label;
        uint32_t time;
    } times[] = {{"Date:\tCreated:\t", rec.dwCreated}, {"\tModified:\t", rec.dwModified}, {"\tAccessed:\t", rec.dwAccessed}};
    for (const auto &t : times)
        if (const std::string text = FormatTime(t.time); !text.empty()) out += t.label + text + "\r\n";
    const uint32_t a = rec.dwAttributes;
    out += "Attributes:\t";
    // Each attribute keeps its fixed column: a clear flag gives a space, not nothing.
    out += (a & ZV_ATTR_ARCHIVE) ? 'A' : ' ';
    out += (a & ZV_ATTR_HIDDEN) ? 'H' : ' ';
    out += (a & ZV_ATTR_READONLY) ? 'R' : ' ';
    out += (a & ZV_ATTR_DIRECTORY) ? 'D' : ' ';
    out += (a & ZV_ATTR_SYSTEM) ? 'S' : ' ';
    out += "\r\n\r\n";

    out += "\t\tDETAILS\r\n\r\n";
    // The description line appears only when the format number is not 0.
    if (rec.nFormat != 0) out += "Description:\t" + std::string(FixedText(rec.szDescription)) + "\r\n";
    if (const std::string_view summary = FixedText(rec.szSummary); !summary.empty()) {
        out += "Details:";
        AppendWrapped(out, summary, 55, 1);
    }
    out += "Accuracy:\t";
    out += AccuracyName(rec.nAccuracy);
    out += "\r\n\r\n";

    AppendDescription(out, rec.nFormat, engine, false);

    if (!FixedText(rec.TextFields[0].szText).empty()) {
        out += "Text Values:";
        for (const auto &field : rec.TextFields) {
            const std::string_view value = FixedText(field.szText);
            if (value.empty()) continue;
            // The kind name comes from string table 4. Values wrap at 40 columns with two tabs
            // after the first line.
            out += "\t" + engine.text(4, field.nKind) + ":";
            AppendWrapped(out, value, 40, 2);
        }
        out += "\r\n";
    }

    AppendBackground(out, rec.nFormat, true);

    out += "\r\n\t\tTECHNICAL DETAILS\r\n";
    // Header bytes are limited by both the reported count and the array size.
    const std::size_t header = std::min<std::size_t>(rec.dwHeaderBytes, sizeof rec.abHeader);
    if (header >= 1) {
        out += "\r\nASCII Header:\t";
        for (std::size_t i = 0; i < header; ++i) out += HeaderChar(rec.abHeader[i]);
        out += "\r\nHex. Header:\t";
        char pair[4];
        // Sixteen hex pairs go on the first line. Any more bytes follow on the next line after a
        // tab, so a 20-byte header gives 16 pairs and then 4.
        for (std::size_t i = 0; i < std::min<std::size_t>(header, 16); ++i) {
            std::snprintf(pair, sizeof pair, "%02X ", rec.abHeader[i]);
            out += pair;
        }
        out += "\r\n\t";
        for (std::size_t i = 16; i < header; ++i) {
            std::snprintf(pair, sizeof pair, "%02X ", rec.abHeader[i]);
            out += pair;
        }
        out += "\r\n";
    }
    out += "\r\nDescription #:\t" + std::to_string(rec.nFormat) + "\r\n";
    // The report ends without a line break.
    out += "\r\nOpenError:\t" + std::to_string(rec.dwLastError);
    return out;
}

std::string FormatReport(int32_t format, const EngineQueries &engine) {
    std::string out;
    // Uses the spaced layout and no title, for a bare format number.
    AppendDescription(out, format, engine, true);
    AppendBackground(out, format, false);
    return out;
}

std::string FitReport(std::string report) {
    // Reports at or under kReportLimit pass unchanged. A longer one is cut at the position
    // CutAtCharacter returns for that limit.
    if (report.size() > kReportLimit) report.resize(preview::CutAtCharacter(report, kReportLimit));
    return report;
}

}  // namespace zv::detail
