// Sorting the entries of one folder (/O): whole records go to a swap file on
// disk while memory holds only a compact index (slot number, the order of
// finding, the key column's value and the name, both cut to a short prefix).
// Entries whose prefixes do not decide are compared on their whole records,
// read back from the swap file, so the order is exactly that of the full
// column comparison whatever the number of entries.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/api/zvengine.h"
#include "tools/zvwdir/options.h"

namespace zv::wdir {

// The sort settings: key 0 none, +n ascending by column n, -n descending;
// group +1 folders first, -1 folders last, 0 mixed.
struct SortOrder {
    int key = 0;
    int group = 0;
    bool Active() const { return key != 0 || group != 0; }
};

// The value of a column in the form in which it is compared: a number
// (unsigned order), a text (bytes in unsigned order; texts compared ignoring
// case are stored folded) or nothing (never differs).
struct SortValue {
    enum class Kind : std::uint8_t { None, Number, Text };
    Kind kind = Kind::None;
    std::uint64_t number = 0;
    std::string text;
};

// <0, 0 or >0 as a sorts before, with or after b in ascending order.
int CompareSortValues(const SortValue &a, const SortValue &b);

// Builds the compared values of columns from records. The engine's texts
// and descriptions come through the two look-ups; the header columns read
// the file's first bytes.
class SortColumns {
public:
    using StringLookup = std::function<std::string(int table, int index)>;
    using DescriptionLookup = std::function<const FormatDescription *(int format)>;
    using HeaderReader = std::function<std::vector<std::uint8_t>(const FileIdRecord &rec)>;

    SortColumns(StringLookup strings, DescriptionLookup descriptions, HeaderReader header)
        : strings_(std::move(strings)), descriptions_(std::move(descriptions)), header_(std::move(header)) {}

    // size is the entry's whole size; 0 takes the record's.
    SortValue Value(int column, const FileIdRecord &rec, std::uint64_t size = 0) const;

    // The print order of two records: <0 when a is printed before b, >0
    // after, 0 when every compared column ties.
    int Compare(const SortOrder &order, const FileIdRecord &a, const FileIdRecord &b) const;

private:
    std::string EngineString(int table, int index) const;
    StringLookup strings_;
    DescriptionLookup descriptions_;
    HeaderReader header_;
};

// A swap file of whole records, one slot of sizeof(FileIdRecord) bytes per
// entry. It is made with mkstemp in folder and unlinked at once, with the
// terminating signals held back between the two, so that no exit of the
// program, Ctrl-C or a kill included, can leave it behind; the open
// descriptor keeps its space until it is closed.
class SwapFile {
public:
    static std::optional<SwapFile> Create(const std::string &folder, std::string &error);
    SwapFile(SwapFile &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    SwapFile &operator=(SwapFile &&) = delete;
    ~SwapFile();

    bool Write(std::uint32_t slot, const FileIdRecord &rec, std::string &error);
    bool Read(std::uint32_t slot, FileIdRecord &rec) const;

private:
    explicit SwapFile(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// The folder for swap files: $TMPDIR, else /tmp.
std::string SwapFolder();

// The entries of one folder in the making.
class FolderSorter {
public:
    FolderSorter(const SortOrder &order, const SortColumns &columns, SwapFile swap);

    // Stores one entry; false (with error set) when the swap file cannot
    // take it.
    bool Add(const FileIdRecord &rec, std::uint64_t size, std::string &error);
    std::size_t size() const { return index_.size(); }

    // Hands every stored entry to print in sorted order, then forgets them.
    // A record that cannot be read back is reported through failed.
    void Emit(const std::function<void(const FileIdRecord &, std::uint64_t)> &print,
              const std::function<void(const std::string &)> &failed);

private:
    struct Prefix {
        std::uint32_t at = 0;
        std::uint16_t length = 0;
        bool exact = true;
    };
    struct Item {
        std::uint32_t slot;
        std::uint64_t size;
        std::uint64_t number;  // the key value when it is a number
        Prefix key, name;
        bool is_dir;
        SortValue::Kind key_kind;
    };
    Prefix Store(const std::string &text);
    int CompareItems(const Item &a, const Item &b) const;
    int ComparePrefixes(const Prefix &a, const Prefix &b, bool &decided) const;

    SortOrder order_;
    const SortColumns &columns_;
    SwapFile swap_;
    std::vector<Item> index_;
    std::string arena_;  // the prefixes of every item, one after the other
    mutable std::unique_ptr<FileIdRecord> left_, right_;
};

}  // namespace zv::wdir
