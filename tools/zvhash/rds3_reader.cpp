// NSRL RDS version 3 sets, published as SQLite databases. Read are the
// tables (or views) FILE (sha1, md5, crc32, file_name, file_size,
// package_id) and PKG (package_id, name, version, operating_system_id,
// manufacturer_id, application_type), with OS (operating_system_id, name)
// and MFG (manufacturer_id, name) for the product's platform and maker
// where the database has them.
#include <sqlite3.h>

#include <cstring>
#include <utility>

#include "tools/zvhash/readers.h"

namespace zv::zvhash {

using hashdb::HashDbEntry;

namespace {

// Owns one prepared statement.
class Statement {
public:
    Statement(sqlite3 *db, const std::string &sql) {
        // On a failed prepare stmt_ is set back to null, so operator bool reports the failure and
        // the destructor finalizes null, which SQLite treats as a no-op.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    explicit operator bool() const { return stmt_ != nullptr; }
    sqlite3_stmt *get() const { return stmt_; }

    std::string_view Text(int column) const {
        // A NULL column gives an empty view. The view points into SQLite's buffer and is valid
        // only until the next step of the statement, so rows must copy what they keep.
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, column));
        return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string_view();
    }
    bool IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    // A whole number column (stored as an integer, or as a text of digits).
    std::optional<uint64_t> Number(int column) const {
        // Integer storage is checked first and a negative integer is refused, e.g. -5 gives
        // nullopt. Any other storage class goes through ParseDecimal on its text form: NULL reads
        // as empty and is refused, and a REAL 12.0 reads as "12.0" and is refused too.
        if (sqlite3_column_type(stmt_, column) == SQLITE_INTEGER) {
            const sqlite3_int64 v = sqlite3_column_int64(stmt_, column);
            if (v < 0) return std::nullopt;
            return static_cast<uint64_t>(v);
        }
        return ParseDecimal(Text(column));
    }

private:
    sqlite3_stmt *stmt_ = nullptr;
};

// file: URI of a path, so that the database opens immutable and read-only.
std::string FileUri(const std::string &path) {
    std::string uri = "file:";
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : path) {
        // Percent, question mark and hash would be read as URI syntax, and bytes below 0x21 or
        // from 0x7f up are not plain URI characters, so each is written as % and two hex digits,
        // e.g. '?' becomes %3F.
        if (c == '%' || c == '?' || c == '#' || c < 0x21 || c >= 0x7f) {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        } else {
            uri += static_cast<char>(c);
        }
    }
    // immutable=1 tells SQLite the file cannot change, so it takes no locks and creates no journal
    // or WAL file beside the database.
    return uri + "?mode=ro&immutable=1";
}

bool HasTable(sqlite3 *db, const char *name) {
    // Views count as well as tables and the name is matched ignoring case, so a set whose FILE is
    // a view or is named file still passes.
    Statement s(db, "SELECT 1 FROM sqlite_master WHERE type IN ('table','view') AND name = ?1 COLLATE NOCASE");
    if (!s) return false;
    sqlite3_bind_text(s.get(), 1, name, -1, SQLITE_STATIC);
    return sqlite3_step(s.get()) == SQLITE_ROW;
}

template <std::size_t N>
bool TakeDigest(std::string_view text, uint8_t (&out)[N], uint32_t bit, HashDbEntry &entry) {
    // An empty column means the digest is absent: its bytes stay zero and the presence bit stays
    // clear, which is not an error. Otherwise the text must be exactly 2 * N hex digits, e.g. 40
    // for the 20-byte SHA-1.
    if (text.empty()) return true;
    if (!ParseHex(text, out)) return false;
    entry.dwPresence |= bit;
    return true;
}

}  // namespace

std::optional<NsrlSqlite> NsrlSqlite::Open(const std::string &path, std::string &error) {
    NsrlSqlite set;
    set.path_ = path;
    // SQLITE_OPEN_URI is needed for SQLite to read the string as a URI, so that the read-only and
    // immutable options from FileUri take effect.
    const int rc = sqlite3_open_v2(FileUri(path).c_str(), &set.db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) {
        error = "ERROR: Unable to open " + path + " for reading!\a\n";
        return std::nullopt;
    }
    // Only FILE and PKG are required; OS and MFG are optional and only change the product query.
    if (!HasTable(set.db_, "FILE") || !HasTable(set.db_, "PKG")) {
        error = "ERROR: " + path + " is not a supported hash database file format!\a\n";
        return std::nullopt;
    }
    set.hasOs_ = HasTable(set.db_, "OS");
    set.hasMfg_ = HasTable(set.db_, "MFG");
    return set;
}

// The moved-from object gets a null handle, so its destructor's sqlite3_close does nothing and
// only one object ever closes the database.
NsrlSqlite::NsrlSqlite(NsrlSqlite &&other) noexcept
    : db_(std::exchange(other.db_, nullptr)), path_(std::move(other.path_)), hasOs_(other.hasOs_),
      hasMfg_(other.hasMfg_) {}

NsrlSqlite::~NsrlSqlite() { sqlite3_close(db_); }

bool NsrlSqlite::ReadProducts(ProductStore &products, Diagnostics &diagnostics, std::string &error) {
    // In package order, rows of one package together, as the text list.
    std::string sql = "SELECT p.package_id, p.name, p.version, ";
    // Without an OS or MFG table an empty text takes that column's place, so the column numbers
    // read below are the same in every case.
    sql += hasOs_ ? "o.name, " : "'', ";
    sql += hasMfg_ ? "m.name, " : "'', ";
    sql += "p.application_type FROM PKG p";
    // LEFT JOIN keeps a package whose system or maker id has no row in OS or MFG; that name then
    // reads as NULL, which Text turns into an empty view.
    if (hasOs_) sql += " LEFT JOIN OS o ON o.operating_system_id = p.operating_system_id";
    if (hasMfg_) sql += " LEFT JOIN MFG m ON m.manufacturer_id = p.manufacturer_id";
    sql += " ORDER BY p.package_id";
    Statement s(db_, sql);
    if (!s) {
        // The tables were checked in Open, so a failed prepare is reported as a missing column
        // with SQLite's own message.
        error = "ERROR: " + path_ + ": the PKG table lacks a column: " + sqlite3_errmsg(db_) + "\a\n";
        return false;
    }
    uint64_t row = 0;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        ++row;
        const auto code = s.Number(0);
        // A negative, non-numeric, NULL or over-32-bit id is reported and the row skipped; the
        // read goes on.
        if (!code || *code > UINT32_MAX) {
            diagnostics.Bad(path_, "PKG row", row, "package_id is not a number");
            continue;
        }
        const ProductRow product{s.Text(1), s.Text(2), s.Text(3), s.Text(4), s.Text(5)};
        // A failed Add means the product records could not be written to the temporary file;
        // unlike a bad row, this ends the read.
        if (!products.Add(static_cast<uint32_t>(*code), product)) {
            error = "ERROR: Unable to write the product records beside the output!\a\n";
            return false;
        }
    }
    // Any result other than SQLITE_DONE is an error, even after some rows were already added.
    if (rc != SQLITE_DONE) {
        error = "ERROR: Unable to read " + path_ + ": " + sqlite3_errmsg(db_) + "\a\n";
        return false;
    }
    return true;
}

bool NsrlSqlite::ReadFiles(ProductStore &products, ReadTarget &target, std::string &error) {
    Statement s(db_, "SELECT sha1, md5, crc32, file_name, file_size, package_id FROM FILE");
    if (!s) {
        error = "ERROR: " + path_ + ": the FILE table lacks a column: " + sqlite3_errmsg(db_) + "\a\n";
        return false;
    }
    uint64_t row = 0, unknownProducts = 0;
    std::string scratch;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        ++row;
        // Every row read is counted in progress, including rows skipped as bad below.
        target.progress.Count();
        HashDbEntry entry{};
        // Each entry starts as a good match; ApplyProduct may then set a classification from its
        // product.
        entry.nFormat = hashdb::kFormatGoodMatch;
        auto bad = [&](std::string_view reason) { target.diagnostics.Bad(path_, "FILE row", row, reason); };
        // The digests are checked in order and the first malformed one skips the row, so a row is
        // reported at most once.
        if (!TakeDigest(s.Text(0), entry.abSHA1, hashdb::kHasSha1, entry)) {
            bad("sha1 is not 40 hexadecimal digits");
            continue;
        }
        if (!TakeDigest(s.Text(1), entry.abMD5, hashdb::kHasMd5, entry)) {
            bad("md5 is not 32 hexadecimal digits");
            continue;
        }
        if (!TakeDigest(s.Text(2), entry.abCRC32, hashdb::kHasCrc32, entry)) {
            bad("crc32 is not 8 hexadecimal digits");
            continue;
        }
        // A row with all three digest columns empty has nothing to match on.
        if (entry.dwPresence == 0) {
            bad("no digest");
            continue;
        }
        // The extension is copied into the entry here, before the next step or the next row's use
        // of scratch can change the text it refers to.
        hashdb::SetText(entry.szExt, ExtensionOf(s.Text(3), scratch));
        // A NULL size leaves dwSize at 0; a size that is not a whole number skips the row.
        if (!s.IsNull(4)) {
            const auto size = s.Number(4);
            if (!size) {
                bad("file_size is not a number");
                continue;
            }
            entry.dwSize = StoredSize(*size, target.diagnostics);
        }
        // A NULL package_id leaves the product fields empty and is not counted; an id the store
        // does not hold still lets the entry through but is counted for the warning after the
        // loop.
        if (!s.IsNull(5)) {
            const auto code = s.Number(5);
            if (!code || *code > UINT32_MAX) {
                bad("package_id is not a number");
                continue;
            }
            if (!ApplyProduct(entry, products, static_cast<uint32_t>(*code))) ++unknownProducts;
        }
        // A failed add ends the read at once, with the error text set by the target's callee
        // rather than here.
        if (!target.add(entry)) return false;
    }
    if (rc != SQLITE_DONE) {
        error = "ERROR: Unable to read " + path_ + ": " + sqlite3_errmsg(db_) + "\a\n";
        return false;
    }
    if (unknownProducts > 0)
        target.diagnostics.Notice("\nWARNING: " + std::to_string(unknownProducts) +
                                  " entries name a package_id that the PKG table does not hold\n");
    return true;
}

}  // namespace zv::zvhash
