// /EF, /NM and /NT: a wrong extension replaced by one the identified format
// uses, and a file named after the metadata found in it. A rename never
// replaces an existing file (renameat2 with RENAME_NOREPLACE, else a hard
// link and an unlink), never builds a name the file system refuses, and is
// only reported, never done, in read-only mode (/RO) and in a dry run (/DR).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "engine/api/zvengine.h"
#include "tools/zvwdir/options.h"

namespace zv::wdir {

// The longest new name (without its extension and dot) is this budget minus
// the length of the new extension; the counter " (99999)" and the extension
// still fit a name of 255 bytes.
inline constexpr int kNameBudget = 236;
inline constexpr int kLastCounter = 99999;

// True when ext is valid for /EF: an entry that is empty or begins with "*"
// never matches; the others match by the rule of column 25; an empty
// extension is valid when the first entry is empty.
bool ExtensionValidForFixing(const FormatDescription &description, std::string_view ext);

// The extension /EF builds from the first entry: "?" takes the old
// extension's character at that place ("0" past its end), "n" becomes "0",
// and all is lower case. Empty when the first entry is empty.
std::string BuiltExtension(std::string_view first_entry, std::string_view old_ext);

// The name of /NM (metadata first) or /NT (type first): text metadata, the
// number summary and the format's name joined by blanks, cut to budget bytes
// on a character boundary, with every character a name should not hold
// made "_". Empty when the record gives nothing to name the file by.
std::string MetadataName(const FileIdRecord &rec, RenameMode mode, int budget);

// A text made fit for a file name: control characters, the characters
// " * . / : < > ? \ | and each character outside ASCII become "_".
std::string SafeNameText(std::string_view text);

// The DOS short name of a name: the name in upper case when it already is
// a valid 8.3 name, else empty.
std::string ShortNameFor(std::string_view name);

struct RenameOutcome {
    enum class Kind {
        Unchanged,     // nothing to do
        Renamed,       // done; the record holds the new names
        WouldRename,   // dry run or read-only mode: to is what it would become
        NotRenamed,    // left alone for the reason given
        Failed,        // the file system refused: reason is its error
    };
    Kind kind = Kind::Unchanged;
    std::string to;      // the new file name (last component)
    std::string reason;
};

// The renames a dry run (or read-only mode) has planned in one folder: the
// paths they would take and those they would give up. Later plans count
// them, so that two files that want one name are shown with the counter a
// real run gives the second, and a name given up is free again.
struct RenamePlan {
    std::set<std::string> taken, freed;
    void Clear() {
        taken.clear();
        freed.clear();
    }
};

// The rename step for one regular file at path (its record just filled by
// the engine; description is its format's, nullptr when unknown). With
// apply false nothing on disk changes and the outcome tells what would be
// done; plan, when given, holds what earlier unapplied renames would do.
RenameOutcome RenameFromRecord(const std::string &path, FileIdRecord &rec, const FormatDescription *description,
                               const ListerOptions &options, bool apply, RenamePlan *plan = nullptr);

// The rename itself: path to folder/name, never replacing anything. Returns
// 0, EEXIST when the name is taken, or another errno. A file system without
// RENAME_NOREPLACE is served by link and unlink; a link whose unlink fails
// is taken back, so the file never ends up with two names.
int RenameNoReplace(const std::string &from, const std::string &to);

}  // namespace zv::wdir
