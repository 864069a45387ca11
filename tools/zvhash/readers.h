// The readers of the input forms. Each turns its input into entries handed
// to the target one by one, in input order; bad lines are reported through
// the target's diagnostics and counted, never dropped in silence.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/hashing/hash_database.h"
#include "tools/zvhash/products.h"
#include "tools/zvhash/report.h"
#include "tools/zvhash/text_input.h"

struct sqlite3;

namespace zv::zvhash {

struct ReadTarget {
    Diagnostics &diagnostics;
    Progress &progress;
    // false when the entry could not be stored (the error is set by the callee).
    std::function<bool(const hashdb::HashDbEntry &)> add;
};

// The extension of a listed file name: commas count as dots, the text after
// the last dot, cut to 15 bytes.
std::string_view ExtensionOf(std::string_view name, std::string &scratch);

// Sizes that do not fit the entry's 32 bits are stored as 0 ("not known") so
// that the digests still match; sizes above 3,000,000,000 are mentioned.
uint32_t StoredSize(uint64_t size, Diagnostics &diagnostics);

// Fills the entry's product fields and classification (1369 for a "Hacker
// Tool"). false when no product has that code.
bool ApplyProduct(hashdb::HashDbEntry &entry, ProductStore &products, uint32_t code);

// The rows of a file of quoted, comma-separated columns, from where the
// reader stands. Empty lines and repeats of the column line say nothing;
// lines too long, or with a quoted column that is not closed (`unclosed`
// tells why), are reported as bad. Every other line is counted in `progress`
// (when given) and its fields go to `row` with the line number; `row`
// returns false to end the walk. false when the file cannot be read (message
// in error) or `row` ended the walk.
template <class Row>
bool ForEachRow(LineReader &lines, const std::string &path, std::string_view columns, Diagnostics &diagnostics,
                Progress *progress, std::string_view unclosed, std::string &error, Row &&row) {
    std::string_view line;
    std::vector<Field> f;
    for (;;) {
        const auto result = lines.Next(line);
        if (result == LineReader::Result::End) return true;
        if (result == LineReader::Result::Error) {
            error = "ERROR: Unable to read " + path + "!\a\n";
            return false;
        }
        const uint64_t n = lines.lineNumber();
        if (result == LineReader::Result::TooLong) {
            diagnostics.Bad(path, "line", n, "the line is too long");
            continue;
        }
        if (line == columns || line.empty()) continue;
        if (progress) progress->Count();
        if (!SplitFields(line, f)) {
            diagnostics.Bad(path, "line", n, unclosed);
            continue;
        }
        if (!row(f, n)) return false;
    }
}

// ---- NSRL RDS text -------------------------------------------------------------

// Reads the product list completely into the store. false on an error that
// ends the run (message in error); bad lines only count.
bool ReadNsrlProducts(const std::string &path, ProductStore &products, Diagnostics &diagnostics,
                      std::string &error);
bool ReadNsrlFileList(const std::string &path, int fd, ProductStore &products, ReadTarget &target,
                      std::string &error);

// ---- MD5 list ------------------------------------------------------------------

// The title stored in the list (at most 62 bytes).
std::string Md5ListTitle(int fd);
bool ReadMd5List(const std::string &path, int fd, ReadTarget &target, std::string &error);

// ---- HashKeeper -----------------------------------------------------------------

struct HashKeeperSet {
    std::string title;  // first quoted text of the second line
    bool notable = false;
};
// Reads a description; nullopt when it cannot be opened.
std::optional<HashKeeperSet> ReadHashKeeperDescription(const std::string &path);

// The companion of a HashKeeper file: the same name with "hsh" and "hke"
// exchanged in its extension (or, failing that, at their last place in the
// name), found in the same folder ignoring case. The expected path when no
// such file exists.
std::string HashKeeperCompanion(const std::string &path, std::string_view from, std::string_view to,
                                bool &found);

// Reads a hash file; every entry gets the set's classification.
bool ReadHashKeeperHash(const std::string &path, int fd, int32_t format, ReadTarget &target, std::string &error);

// ---- NSRL RDS version 3 (SQLite) ---------------------------------------------

class NsrlSqlite {
public:
    // Opens the database read-only (nothing is ever written beside it) and
    // checks for the NSRL tables. nullopt with the reason in error.
    static std::optional<NsrlSqlite> Open(const std::string &path, std::string &error);
    NsrlSqlite(NsrlSqlite &&other) noexcept;
    NsrlSqlite &operator=(NsrlSqlite &&) = delete;
    NsrlSqlite(const NsrlSqlite &) = delete;
    ~NsrlSqlite();

    bool ReadProducts(ProductStore &products, Diagnostics &diagnostics, std::string &error);
    bool ReadFiles(ProductStore &products, ReadTarget &target, std::string &error);

private:
    NsrlSqlite() = default;
    ::sqlite3 *db_ = nullptr;
    std::string path_;
    bool hasOs_ = false, hasMfg_ = false;
};

}  // namespace zv::zvhash
