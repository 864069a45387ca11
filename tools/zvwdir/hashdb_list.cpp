/*
 * Finds hash database files in a folder, reads each one's title and entry count from its head, and
 * formats them as a fixed-width console table. FindHashDatabases collects matching names, sorts
 * them without regard to ASCII case, and keeps those whose head ReadDatabaseHead recognizes with a
 * nonzero count. PrintHashDatabases writes the heading and one HashDatabaseLine per kept database.
 */
#include "tools/zvwdir/hashdb_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/direnum.h"
#include "platform/utf.h"
#include "platform/wildcard.h"

namespace zv::wdir {
namespace {

// The cap counts names across both patterns before sorting, so which names are dropped follows the
// directory's order.
constexpr std::size_t kMaxDatabases = 100;

std::string Lower(std::string text) {
    for (char &c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return text;
}

std::uint32_t LittleEndian32(const unsigned char *p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Title and count of one database file; false when it is of no known kind.
bool ReadDatabaseHead(const std::string &path, HashDatabaseInfo &info) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // Large enough for a 64-byte title at offset 1028, the farthest field read.
    unsigned char head[1028 + 64] = {};
    in.read(reinterpret_cast<char *>(head), sizeof head);
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    // The first line: at most 255 characters, up to and with its line feed.
    const std::size_t limit = std::min<std::size_t>(got, 255);
    std::size_t line_end = 0;
    while (line_end < limit && head[line_end] != '\n') ++line_end;
    // The line feed stays in the line, so the first kind matches only with its carriage return and
    // line feed.
    if (line_end < limit) ++line_end;
    const std::string line(reinterpret_cast<const char *>(head), line_end);
    std::size_t title_at = 0, count_at = 0;
    if (line == "HASH\r\n") {
        title_at = 1028, count_at = 16;
    } else if (std::string(line.c_str()) == "Varnix Hash Database File") {
        title_at = 56, count_at = 52;
    } else {
        return false;
    }
    // A file too short to hold its 4-byte little-endian count at count_at is refused.
    if (got < count_at + 4) return false;
    info.entries = LittleEndian32(head + count_at);
    if (got > title_at) {
        const char *title = reinterpret_cast<const char *>(head + title_at);
        // The title is at most 64 bytes, ends at its first NUL, and is cut where the bytes read
        // end.
        info.title.assign(title, strnlen(title, std::min<std::size_t>(64, got - title_at)));
    }
    return info.entries != 0;
}

}  // namespace

std::vector<HashDatabaseInfo> FindHashDatabases(const std::string &folder) {
    std::vector<HashDatabaseInfo> found;
    auto entries = plat::ReadDirectory(folder.empty() ? "." : folder);
    if (!entries) return found;
    std::vector<std::string> names;
    for (const char *pattern : {"*.zvh", "*.hash"}) {
        for (const auto &e : *entries) {
            if (names.size() == kMaxDatabases) break;
            // Dot names, folders and the engine's own database are skipped; the database name test
            // ignores ASCII case.
            if (e.is_dir || e.name.empty() || e.name[0] == '.' || Lower(e.name) == "zvengine.zvh") continue;
            if (plat::MatchDosPattern(pattern, e.name)) names.push_back(e.name.substr(0, 127));
        }
    }
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) { return Lower(a) < Lower(b); });
    for (const auto &name : names) {
        HashDatabaseInfo info;
        info.name = name;
        const std::string path = folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
        if (ReadDatabaseHead(path, info)) found.push_back(std::move(info));
    }
    return found;
}

std::string HashDatabaseLine(const HashDatabaseInfo &db) {
    std::string text = plat::ToDisplayText(db.title);
    const std::string name = plat::ToDisplayText(db.name);
    while (plat::Utf8Length(text) + plat::Utf8Length(name) < 67) text += ' ';
    text += "[" + name;
    // Cut to 68 characters, then the closing bracket.
    std::size_t chars = 0, i = 0;
    // Counts characters by skipping UTF-8 continuation bytes, so a cut never splits a character; a
    // long title or name loses its tail and the bracket still lands 69th.
    while (i < text.size() && chars < 68) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        ++chars;
    }
    text.resize(i);
    text += "]";
    const std::size_t shown = plat::Utf8Length(text);
    if (shown < 69) text.append(69 - shown, ' ');
    char count[32];
    std::snprintf(count, sizeof count, " %9u", db.entries);
    return text + count;
}

void PrintHashDatabases(const std::vector<HashDatabaseInfo> &databases, Pager &out) {
    // An empty list prints nothing, not even the heading.
    if (databases.empty()) return;
    out.EndLine();
    out.Write("Legal Hash Code Databases:                                            Entries:");
    out.EndLine();
    out.Write("--------------------------------------------------------------------- ---------");
    out.EndLine();
    for (const auto &db : databases) out.Line(HashDatabaseLine(db));
    out.EndLine();
}

}  // namespace zv::wdir
