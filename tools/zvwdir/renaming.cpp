/*
 * Builds new names for identified files and renames them without ever replacing an existing file.
 * RenameFromRecord takes the record's name and extension, corrects the extension from the format
 * description when /EF asks, replaces the name with one made of the record's metadata under /NM or
 * /NT, then tries the name without a counter and then with counters until one is free. With apply
 * set, the rename is done and the record's name fields are rewritten. Otherwise the result is only
 * reported, and a RenamePlan shared across calls keeps names claimed earlier in the same dry run
 * from being given out twice.
 */
#include "tools/zvwdir/renaming.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/utf.h"
#include "tools/zvwdir/columns.h"

namespace zv::wdir {
namespace {

using plat::FixedText;

// Only A to Z and a to z change case. Bytes beyond ASCII pass unchanged, so names outside ASCII
// compare byte for byte.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// Appends " " and part to name (no blank when name is empty).
void Join(std::string &name, std::string_view part) {
    if (!name.empty()) name += ' ';
    name += part;
}

// name cut to at most budget bytes, never inside a character.
void CutTo(std::string &name, int budget) {
    // A budget of zero or less empties the name.
    const std::size_t limit = budget > 0 ? static_cast<std::size_t>(budget) : 0;
    if (name.size() > limit) name.resize(plat::Utf8CutLength(name, limit));
}

std::string WithExtension(const std::string &name, const std::string &ext) {
    return ext.empty() ? name : name + "." + ext;
}

// "/srv/x.txt" gives "/srv", "/x" gives "/", and a path without a slash gives ".".
std::string FolderOf(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Keeps a file in the root from getting a path that begins with "//".
std::string JoinPath(const std::string &folder, const std::string &name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// "Title" and "mp3" give "Title.mp3" for k 0 and "Title (2).mp3" for k 2. An empty extension adds
// no dot.
std::string CounterName(const std::string &name, const std::string &ext, int k) {
    if (k == 0) return WithExtension(name, ext);
    return WithExtension(name + " (" + std::to_string(k) + ")", ext);
}

bool Exists(const std::string &path) {
    struct stat st {};
    // Any lstat failure other than ENOENT, such as a refused permission, counts as taken, so a
    // name that cannot be checked is never claimed. A symbolic link that points nowhere also
    // counts as taken.
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

}  // namespace

// Entries that are empty or begin with "*" are skipped. A missing extension is valid only when the
// format's first entry is itself empty.
bool ExtensionValidForFixing(const FormatDescription &d, std::string_view ext) {
    for (const auto &e : d.Extensions) {
        const std::string_view entry = FixedText(e.szExt);
        if (entry.empty() || entry.front() == '*') continue;
        if (ExtensionMatches(entry, ext)) return true;
    }
    return ext.empty() && FixedText(d.Extensions[0].szExt).empty();
}

std::string BuiltExtension(std::string_view first_entry, std::string_view old_ext) {
    std::string out;
    for (std::size_t i = 0; i < first_entry.size(); ++i) {
        char c = first_entry[i];
        if (c == '?') c = i < old_ext.size() ? old_ext[i] : '0';
        else if (c == 'n') c = '0';
        out += Lower(c);
    }
    return out;
}

std::string SafeNameText(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A lead byte 0xC3 followed by a valid continuation byte gives one "_" for two bytes. A
        // lone 0x80 gives one "_" for one byte.
        if (c >= 0x80) {
            // One "_" for each character beyond ASCII (one for each stray byte).
            const std::size_t expected = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            const bool whole = i + expected <= text.size() && plat::IsValidUtf8(text.substr(i, expected));
            const std::size_t length = whole ? expected : 1;
            out += '_';
            i += length;
            continue;
        }
        constexpr std::string_view kRefused = "\"*./:<>?\\|";
        // A "." inside metadata becomes "_" too; the extension's dot is added afterwards by
        // WithExtension.
        out += (c < 32 || c == 127 || kRefused.find(static_cast<char>(c)) != std::string_view::npos) ? '_' : static_cast<char>(c);
        ++i;
    }
    return out;
}

// The budget is in bytes. The caller has already taken the new extension's length out of it.
std::string MetadataName(const FileIdRecord &rec, RenameMode mode, int budget) {
    const std::string_view description = FixedText(rec.szDescription);
    std::string name = mode == RenameMode::TypeFirst ? std::string(description) : std::string();
    // Fields are added only while the name is still shorter than the budget, and each addition is
    // cut back to the budget.
    const auto room = [&] { return static_cast<int>(name.size()) < budget; };
    for (const auto &field : rec.TextFields) {
        if (!room()) break;
        if (field.szText[0] == '\0') continue;
        Join(name, FixedText(field.szText));
        CutTo(name, budget);
    }
    const std::string_view summary = FixedText(rec.szSummary);
    if (!summary.empty() && room()) {
        Join(name, summary);
        CutTo(name, budget);
    }
    if (mode == RenameMode::MetadataFirst && room()) Join(name, description);
    name = SafeNameText(name);
    // The parts that the rules leave uncut (the type of /NT, the format's name
    // of /NM) are cut too: a longer name would be refused by the file system.
    CutTo(name, budget);
    // Blanks at either end (left by a cut) make names that are hard to type.
    const std::size_t first = name.find_first_not_of(' ');
    // A name made only of blanks comes back empty, and the caller refuses the rename.
    if (first == std::string::npos) return {};
    name = name.substr(first, name.find_last_not_of(' ') - first + 1);
    return name;
}

// "abc.txt" gives "ABC.TXT". "longername.txt", "a.", "a.b.c" and any name holding a character
// outside the allowed set give an empty result.
std::string ShortNameFor(std::string_view name) {
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string_view::npos) return {};
    if (dot != std::string_view::npos && ext.empty()) return {};
    constexpr std::string_view kAllowed = "!#$%&'()-@^_`{}~";
    for (char c : name) {
        const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alnum && c != '.' && kAllowed.find(c) == std::string_view::npos) return {};
    }
    std::string out(name);
    for (char &c : out) c = Upper(c);
    return out;
}

// Returns 0 or an errno value; EEXIST means the target name is taken.
int RenameNoReplace(const std::string &from, const std::string &to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    const int code = errno;
    // Errors other than "rename without replacing is not supported" go straight back to the
    // caller.
    if (code != EINVAL && code != ENOSYS && code != EOPNOTSUPP) return code;
    // The file system cannot rename without replacing: a hard link refuses
    // a taken name just as well; the old name goes once the new one stands.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    // When the old name cannot be removed, the new link is taken away again, so the file keeps
    // only its old name.
    if (::unlink(from.c_str()) != 0) {
        const int unlink_code = errno;
        ::unlink(to.c_str());
        return unlink_code;
    }
    return 0;
}

// With apply false, nothing is renamed and the result is WouldRename. plan may be null, in which
// case only the disk is checked.
RenameOutcome RenameFromRecord(const std::string &path, FileIdRecord &rec, const FormatDescription *d,
                               const ListerOptions &o, bool apply, RenamePlan *plan) {
    using Kind = RenameOutcome::Kind;
    RenameOutcome out;
    const std::string old_ext(FixedText(rec.szExt));
    std::string new_ext = old_ext;
    std::string new_name(FixedText(rec.szName));

    // Each refusal below ends the call only when no rename mode is set. With /NM or /NT the file
    // is still renamed from its metadata and keeps its old extension.
    if (o.fix_extensions) {
        if (d == nullptr) {
            out = {Kind::NotRenamed, {}, "its format cannot be described, so no extension is known for it"};
            if (o.rename == RenameMode::Off) return out;
        } else if (!ExtensionValidForFixing(*d, old_ext)) {
            const std::string_view first = FixedText(d->Extensions[0].szExt);
            // A format that names no extension, or names "*" first (too many
            // to list), gives nothing to fix with: its files keep their
            // extensions rather than lose them.
            if (first.empty()) {
                out = {Kind::NotRenamed, {}, "its format (" + plat::ToDisplayText(FixedText(d->szName)) +
                                                 ") names no extension to fix it with"};
                if (o.rename == RenameMode::Off) return out;
            } else if (first.front() != '*') {
                const std::string built = BuiltExtension(first, old_ext);
                if (SafeNameText(built) != built) {
                    out = {Kind::NotRenamed, {}, "the extension \"" + plat::ToDisplayText(first) +
                                                     "\" of its format cannot be part of a name"};
                    if (o.rename == RenameMode::Off) return out;
                } else {
                    new_ext = built;
                }
            }
        }
    }
    if (o.rename != RenameMode::Off) {
        // With kNameBudget reduced by the extension's length, name and extension together fit the
        // budget; the dot and any counter come on top.
        new_name = MetadataName(rec, o.rename, kNameBudget - static_cast<int>(new_ext.size()));
        if (new_name.empty())
            return {Kind::NotRenamed, {}, "the engine found no metadata and no format name to name it by"};
    }

    const std::string folder = FolderOf(path);
    const std::string old_file = path.substr(path.rfind('/') + 1);
    // A name that differs from the current one only in letter case is left as it is.
    if (EqualIgnoringCase(CounterName(new_name, new_ext, 0), old_file)) return {};
    // A file that already carries its name with a counter ("Title (2).mp3")
    // keeps it: a second run renames nothing.
    const std::string counted_head = new_name + " (", counted_tail = new_ext.empty() ? ")" : ")." + new_ext;
    // New name "Title" with extension "mp3" and old file "Title (12).mp3" give head "Title (",
    // tail ").mp3" and digits "12", so the file is kept. "Title (012).mp3" has a leading zero and
    // is not recognised as counted.
    if (old_file.size() > counted_head.size() + counted_tail.size() && old_file.starts_with(counted_head) &&
        old_file.ends_with(counted_tail)) {
        const std::string_view digits = std::string_view(old_file).substr(
            counted_head.size(), old_file.size() - counted_head.size() - counted_tail.size());
        if (digits.size() <= 5 && digits.front() != '0' &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return {};
    }

    // The first free name: name.ext, then name (1).ext, name (2).ext ...
    for (int k = 0; k <= kLastCounter; ++k) {
        const std::string candidate = CounterName(new_name, new_ext, k);
        const std::string target = JoinPath(folder, candidate);
        if (!apply) {
            // taken holds targets given out earlier in this dry run. freed holds paths whose files
            // were already planned away; they count as free even though they still exist on disk.
            const bool taken = plan != nullptr && plan->taken.count(target) != 0;
            const bool freed = plan != nullptr && plan->freed.count(target) != 0;
            if (taken || (!freed && Exists(target))) continue;
            if (plan != nullptr) {
                plan->taken.insert(target);
                // The file's own path leaves taken and joins freed, so a later file may plan to
                // take its name.
                plan->taken.erase(path);
                plan->freed.insert(path);
            }
            return {Kind::WouldRename, candidate, {}};
        }
        const int code = RenameNoReplace(path, target);
        // Another file got this name after the check, so the next counter is tried.
        if (code == EEXIST) continue;
        if (code != 0) return {Kind::Failed, candidate, std::strerror(code)};
        // The record now carries the new name, so later output shows the file as renamed.
        plat::CopyCut(rec.szFile, target);
        plat::CopyCut(rec.szExt, new_ext);
        plat::CopyCut(rec.szName, k == 0 ? new_name : new_name + " (" + std::to_string(k) + ")");
        plat::CopyCut(rec.szShortName, ShortNameFor(candidate));
        return {Kind::Renamed, candidate, {}};
    }
    // Reached only after every counter up to kLastCounter has been tried and found taken.
    return {Kind::NotRenamed, {}, "every name up to \"" + CounterName(new_name, new_ext, kLastCounter) + "\" is taken"};
}

}  // namespace zv::wdir
