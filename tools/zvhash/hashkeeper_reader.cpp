// HashKeeper sets: a description (".hke") naming the set and whether it is
// notable, and its hash file (".hsh") of MD5 values.
#include <vector>

#include "tools/zvhash/forms.h"
#include "tools/zvhash/readers.h"

namespace zv::zvhash {

using hashdb::HashDbEntry;

// Only the first row after the column line is read. An empty or one-line file still yields a
// default set; only a file that cannot be opened gives nullopt.
std::optional<HashKeeperSet> ReadHashKeeperDescription(const std::string &path) {
    const UniqueFd fd = OpenRegularFile(path);
    if (!fd) return std::nullopt;
    LineReader lines(fd.get());
    std::string_view line;
    HashKeeperSet set;
    if (lines.Next(line) != LineReader::Result::Line) return set;  // the column line
    if (lines.Next(line) != LineReader::Result::Line) return set;
    std::vector<Field> f;
    if (!SplitFields(line, f)) return set;
    // The title is the first quoted column, cut to 63 characters, so unquoted columns such as the
    // numeric id are passed over.
    for (const auto &field : f)
        if (field.quoted) {
            set.title = std::string(CutText(field.text, 63));
            break;
        }
    // Index 6 is notable_flag in kHashKeeperDescriptionColumns. Any nonzero decimal marks the set
    // notable; a missing or non-numeric value sets it false.
    if (f.size() >= 7) {
        const auto flag = ParseDecimal(f[6].text);
        set.notable = flag && *flag != 0;
    }
    return set;
}

// Builds the companion's name by replacing from with to in the file name. It then looks in the
// same folder for an existing file of that name, ignoring case. found tells whether one exists; if
// none does, the built path is returned.
std::string HashKeeperCompanion(const std::string &path, std::string_view from, std::string_view to,
                                bool &found) {
    const std::string folder = FolderOf(path);
    std::string name = FileNameOf(path);
    // The extension first; else the last place in the name.
    std::size_t at = std::string::npos;
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && EqualsIgnoringCase(std::string_view(name).substr(dot + 1), from)) at = dot + 1;
    // With no matching extension, the name is scanned backwards for the last occurrence of from.
    // For example, "setHSH1" with from "hsh" gives at = 3. The i >= from.size() bound keeps i -
    // from.size() from wrapping.
    for (std::size_t i = name.size(); at == std::string::npos && i >= from.size(); --i)
        if (EqualsIgnoringCase(std::string_view(name).substr(i - from.size(), from.size()), from)) at = i - from.size();
    if (at != std::string::npos) {
        // Keep the case of the letters replaced: "HSH" becomes "HKE".
        const bool upper = name[at] >= 'A' && name[at] <= 'Z';
        std::string replacement(to);
        for (char &c : replacement)
            if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        name.replace(at, from.size(), replacement);
    }
    const auto existing = FindIgnoringCase(folder, name);
    found = existing.has_value();
    return existing ? *existing : folder + name;
}

bool ReadHashKeeperHash(const std::string &path, int fd, int32_t format, ReadTarget &target, std::string &error) {
    LineReader lines(fd);
    std::string_view line;
    std::string scratch;
    // The first line must match the column line exactly, else the whole file is refused rather
    // than its rows reported one by one.
    if (lines.Next(line) != LineReader::Result::Line || line != kHashKeeperHashColumns) {
        error = "ERROR: " + path + " is not a supported hash database file format!\a\n";
        return false;
    }
    return ForEachRow(
        lines, path, kHashKeeperHashColumns, target.diagnostics, &target.progress,
        "a quoted column is not closed (a cut line?)", error, [&](const std::vector<Field> &f, uint64_t n) {
            // A row with the wrong column count is reported and skipped; returning true lets
            // ForEachRow go on to the next row.
            if (f.size() != 12) {
                target.diagnostics.Bad(path, "line", n, "expected 12 columns, found " + std::to_string(f.size()));
                return true;
            }
            HashDbEntry entry{};
            entry.nFormat = format;
            hashdb::SetText(entry.szExt, ExtensionOf(f[2].text, scratch));
            // The hash column must parse as an MD5. An empty one is reported as "no digest" and
            // the row is skipped.
            if (!ParseHex(f[4].text, entry.abMD5)) {
                target.diagnostics.Bad(path, "line", n,
                                       f[4].text.empty() ? "no digest" : "hash is not 32 hexadecimal digits");
                return true;
            }
            entry.dwPresence = hashdb::kHasMd5;
            // An empty file_size leaves dwSize at zero. A number above UINT32_MAX is also stored
            // as zero by StoredSize.
            if (!f[5].text.empty()) {
                const auto size = ParseDecimal(f[5].text);
                if (!size) {
                    target.diagnostics.Bad(path, "line", n, "file_size is not a number");
                    return true;
                }
                entry.dwSize = StoredSize(*size, target.diagnostics);
            }
            // Only a quoted comments column becomes the type, cut to 31 characters.
            if (f[9].quoted) hashdb::SetText(entry.szType, CutText(f[9].text, 31));
            // The result of target.add decides whether reading continues.
            return target.add(entry);
        });
}

}  // namespace zv::zvhash
