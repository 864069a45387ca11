/*
 * Prints the /L lists chosen in a Lists value through the pager. It has three parts: fixed
 * accuracy levels, three engine string tables read by index until an empty name, and the engine's
 * format descriptions with extensions and best accuracy. A fourth part is the column table with
 * current widths taken from the options. PrintLists frames each chosen list with a blank line
 * before and after. It always prints them in one fixed order, whatever order the letters were
 * given in.
 */
#include "tools/zvwdir/lists.h"

#include <cstdio>

#include "platform/utf.h"
#include "tools/zvwdir/column_table.h"
#include "tools/zvwdir/text_forms.h"

namespace zv::wdir {
namespace {

// Formats into a 256-byte buffer; snprintf cuts anything longer to 255 characters, so results are
// always terminated.
std::string Printf(const char *format, auto... values) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

// Reads names from the engine table one index at a time. It stops at the first empty name, or
// after 1000 entries at most; gap adds a blank line under the title. Each row is the index in two
// places, then the name as display text.
void StringList(const char *title, bool gap, int table, const EngineBinding &engine, Pager &out) {
    out.Line(title);
    if (gap) out.EndLine();
    for (int index = 0; index < 1000; ++index) {
        const std::string name = engine.String(table, index);
        if (name.empty()) break;
        out.Line(Printf("     %2d %s", index, plat::ToDisplayText(name).c_str()));
    }
}

void AccuracyList(Pager &out) {
    out.Line("  Accuracy Levels:");
    out.EndLine();
    out.Line("      0 None (not identified)");
    out.Line("      1 Low (matched file extension)");
    out.Line("      2 Medium (quick scan)");
    out.Line("      3 High (second/deep scan)");
}

void FormatList(const EngineBinding &engine, Pager &out) {
    out.Line("  Formats:");
    out.EndLine();
    out.Line("        Name                                    Valid Extensions            Acc");
    out.Line("        --------------------------------------- --------------------------- ---");
    int highs = 0, mediums = 0, lows = 0;
    // Walks format numbers from 0 upward until describe reports ZV_OUT_OF_RANGE; a number that
    // fails in any other way is skipped and the walk goes on.
    for (int format = 0;; ++format) {
        FormatDescription d{};
        const std::int32_t result = engine.describe(&d, format, 1);
        if (result == ZV_OUT_OF_RANGE) break;
        if (result != ZV_OK) continue;
        const std::string name(plat::FixedText(d.szName));
        // An empty name also ends the list, even before the engine reports out of range.
        if (name.empty()) break;
        // Names starting with "[D" are left out of the rows and the counts alike.
        if (name.rfind("[D", 0) == 0) continue;
        std::string extensions;
        // Joins the non-empty extensions with ", ", so a format without extensions shows an empty
        // cell.
        for (const auto &e : d.Extensions) {
            const std::string_view ext = plat::FixedText(e.szExt);
            if (ext.empty()) continue;
            if (!extensions.empty()) extensions += ", ";
            extensions += ext;
        }
        const char *accuracy = "NO";
        // Only levels 3, 2 and 1 are counted; any other value prints NO and adds to no total.
        switch (d.nBestAccuracy) {
        case 3: accuracy = "HI", ++highs; break;
        case 2: accuracy = "MED", ++mediums; break;
        case 1: accuracy = "LOW", ++lows; break;
        default: break;
        }
        // Each row is the format number in five places, then the name and extensions padded or cut
        // by FitCell to 39 and 27 characters, matching the dashed heading.
        out.Line(Printf("  %5d ", format) + FitCell(plat::ToDisplayText(name), 39) + " " +
                 FitCell(plat::ToDisplayText(extensions), 27) + " " + accuracy);
    }
    out.Line(Printf("                  %d HIGHs   %d MEDIUMs   %d LOWs", highs, mediums, lows));
    for (const char *line : {
             "  Key: Acc = The highest level of accuracy possible for the file format.",
             "       HI  = HIGH   - 99%: Identified by matching multiple patterns.",
             "       MED = MEDIUM - 90%: Identified by matching a single pattern.",
             "       LOW = LOW    - 50%: Identified by matching a simple pattern.",
             "       NO  = NONE   -  0%: Unidentified file.",
             "       ?   = A wildcard that indicates a space that can be any character.",
             "       n   = A wildcard that indicates a space that can be any number.",
             "       *   = A wildcard that indicates an extension with too many",
             "             possibilities to list.",
         })
        out.Line(line);
}

void ColumnList(const ListerOptions &options, Pager &out) {
    out.Line("  Columns:");
    out.EndLine();
    out.Line("                                         Current Details Maximum");
    out.Line("         Title                           Width   Width   Width");
    out.Line("         ------------------------------- ------- ------- -------");
    // Columns are numbered from 1 while kColumnTable is indexed from 0, so column c reads entry
    // c-1; the current width comes from the options (after /V or /TEST), the other two from the
    // table.
    for (int c = 1; c <= kColumnCount; ++c) {
        const ColumnSpec &spec = kColumnTable[static_cast<std::size_t>(c - 1)];
        const std::string title(spec.title);
        out.Line(Printf("     %3d %-31s     %3d     %3d    %4d", c, title.c_str(), options.Width(c), spec.details,
                        spec.maximum));
    }
}

}  // namespace

void PrintLists(const Lists &lists, const ListerOptions &options, const EngineBinding &engine, Pager &out) {
    // framed surrounds one list with blank lines, so two chosen lists end up separated by two
    // blank lines.
    const auto framed = [&out](auto body) {
        out.EndLine();
        body();
        out.EndLine();
    };
    if (lists.accuracy) framed([&] { AccuracyList(out); });
    if (lists.content) framed([&] { StringList("  Content Types:", true, 1, engine, out); });
    if (lists.formats) framed([&] { FormatList(engine, out); });
    if (lists.columns) framed([&] { ColumnList(options, out); });
    if (lists.platforms) framed([&] { StringList("  Platforms:", false, 3, engine, out); });
    if (lists.storage) framed([&] { StringList("  Storage Methods:", false, 2, engine, out); });
}

}  // namespace zv::wdir
