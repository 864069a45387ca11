// NSRL RDS text sets: the file list and its product list "NSRLProd.txt".
#include <cinttypes>
#include <vector>

#include "tools/zvhash/forms.h"
#include "tools/zvhash/readers.h"

namespace zv::zvhash {

using hashdb::HashDbEntry;

// Commas count as dots before the last dot is found, so "setup,exe" gives "exe". The result, cut
// to 15 characters, points into scratch and stays valid only until scratch changes.
std::string_view ExtensionOf(std::string_view name, std::string &scratch) {
    scratch.assign(name);
    for (char &c : scratch)
        if (c == ',') c = '.';
    const std::size_t dot = scratch.rfind('.');
    if (dot == std::string::npos) return {};
    return CutText(std::string_view(scratch).substr(dot + 1), 15);
}

// Sizes above three billion raise a notice but are still stored when they fit in 32 bits. For
// example, 3,500,000,000 is kept with a notice, while 5,000,000,000 is stored as 0.
uint32_t StoredSize(uint64_t size, Diagnostics &diagnostics) {
    if (size > 3'000'000'000ULL) {
        char text[64];
        std::snprintf(text, sizeof text, "\nBig File Size: %" PRIu64 "\n", size);
        diagnostics.Notice(text);
    }
    return size > UINT32_MAX ? 0 : static_cast<uint32_t>(size);
}

// Copies the product's platform bits, text and application type into the entry; an application
// type of "Hacker Tool", in any case, makes the entry a bad match. Returns false, leaving the
// entry untouched, when the code has no record.
bool ApplyProduct(HashDbEntry &entry, ProductStore &products, uint32_t code) {
    const auto product = products.Find(code);
    if (!product) return false;
    entry.dwPlatforms = product->platforms;
    hashdb::SetText(entry.szProduct, product->text);
    hashdb::SetText(entry.szType, product->applicationType);
    entry.nFormat = EqualsIgnoringCase(product->applicationType, "Hacker Tool") ? hashdb::kFormatBadMatch
                                                                                 : hashdb::kFormatGoodMatch;
    return true;
}

namespace {

// A digest column: empty means absent; anything else must be the exact
// number of hexadecimal digits.
template <std::size_t N>
bool TakeDigest(const Field &field, uint8_t (&out)[N], uint32_t bit, HashDbEntry &entry) {
    if (field.text.empty()) return true;
    if (!ParseHex(field.text, out)) return false;
    entry.dwPresence |= bit;
    return true;
}

// One line of the file list; an empty reason means the entry is good.
std::string ParseFileLine(const std::vector<Field> &f, HashDbEntry &entry, ProductStore &products,
                          Diagnostics &diagnostics, std::string &scratch, bool &unknownProduct) {
    // Checks run in column order, so the first failing column gives the reason. The entry is reset
    // after the column count check, so nothing from the previous row survives into this one.
    if (f.size() != 8) return "expected 8 columns, found " + std::to_string(f.size());
    entry = HashDbEntry{};
    entry.nFormat = hashdb::kFormatGoodMatch;
    if (!TakeDigest(f[0], entry.abSHA1, hashdb::kHasSha1, entry)) return "SHA-1 is not 40 hexadecimal digits";
    if (!TakeDigest(f[1], entry.abMD5, hashdb::kHasMd5, entry)) return "MD5 is not 32 hexadecimal digits";
    if (!TakeDigest(f[2], entry.abCRC32, hashdb::kHasCrc32, entry)) return "CRC32 is not 8 hexadecimal digits";
    // A row must carry at least one of the three digests.
    if (entry.dwPresence == 0) return "no digest";
    hashdb::SetText(entry.szExt, ExtensionOf(f[3].text, scratch));
    if (!f[4].text.empty()) {
        const auto size = ParseDecimal(f[4].text);
        if (!size) return "FileSize is not a number";
        entry.dwSize = StoredSize(*size, diagnostics);
    }
    if (!f[5].text.empty()) {
        const auto code = ParseDecimal(f[5].text);
        // The product code must fit 32 bits. An unknown code leaves the entry a good match without
        // product data; it is only flagged through unknownProduct.
        if (!code || *code > UINT32_MAX) return "ProductCode is not a number";
        unknownProduct = !ApplyProduct(entry, products, static_cast<uint32_t>(*code));
    }
    return {};
}

}  // namespace

// Loads every product row into products. Bad rows are reported and skipped, while a failed store
// write stops the read with error. No progress is counted for this list.
bool ReadNsrlProducts(const std::string &path, ProductStore &products, Diagnostics &diagnostics,
                      std::string &error) {
    const UniqueFd fd = OpenRegularFile(path);
    if (!fd) {
        error = "ERROR: Unable to open " + path + " for reading!\a\n";
        return false;
    }
    LineReader lines(fd.get());
    const bool read = ForEachRow(
        lines, path, kNsrlProductColumns, diagnostics, nullptr, "a quoted column is not closed", error,
        [&](const std::vector<Field> &f, uint64_t n) {
            if (f.size() != 7) {
                diagnostics.Bad(path, "line", n, "expected 7 columns, found " + std::to_string(f.size()));
                return true;
            }
            const auto code = ParseDecimal(f[0].text);
            if (!code || *code > UINT32_MAX) {
                diagnostics.Bad(path, "line", n, "ProductCode is not a number");
                return true;
            }
            // Index 5, the Language column, is not kept.
            const ProductRow row{f[1].text, f[2].text, f[3].text, f[4].text, f[6].text};
            if (!products.Add(static_cast<uint32_t>(*code), row)) {
                error = "ERROR: Unable to write the product records beside the output!\a\n";
                return false;
            }
            return true;
        });
    if (!read) return false;
    // Rows that were all bad still pass; only a file from which no line was read is refused as
    // empty.
    if (lines.lineNumber() == 0) {
        error = "ERROR: " + path + " is empty!\a\n";
        return false;
    }
    return true;
}

// entry is declared outside the row callback and reused for every row; ParseFileLine resets it
// each time.
bool ReadNsrlFileList(const std::string &path, int fd, ProductStore &products, ReadTarget &target,
                      std::string &error) {
    LineReader lines(fd);
    std::string scratch;
    std::string_view line;
    uint64_t unknownProducts = 0;
    HashDbEntry entry{};
    lines.Next(line);  // the column line, recognised already
    // Joined lists repeat the column line.
    const bool read = ForEachRow(
        lines, path, kNsrlColumns, target.diagnostics, &target.progress,
        "a quoted column is not closed (a cut line?)", error, [&](const std::vector<Field> &f, uint64_t n) {
            bool unknownProduct = false;
            const std::string reason =
                ParseFileLine(f, entry, products, target.diagnostics, scratch, unknownProduct);
            if (!reason.empty()) {
                target.diagnostics.Bad(path, "line", n, reason);
                return true;
            }
            // Once the store has failed, the read ends here with an error instead of counting its
            // rows as unknown products.
            if (products.failed()) {
                error = "ERROR: Unable to read the product records beside the output!\a\n";
                return false;
            }
            if (unknownProduct) ++unknownProducts;
            return target.add(entry);
        });
    if (!read) return false;
    // Unknown product codes are counted across the file and reported once at the end, not once per
    // row.
    if (unknownProducts > 0)
        target.diagnostics.Notice("\nWARNING: " + std::to_string(unknownProducts) +
                                  " entries name a product code that the product list does not hold\n");
    return true;
}

}  // namespace zv::zvhash
