/*
 * Keeps the found rows as a flat table whose sections are column numbers from the column
 * catalogue. Each row holds raw cell texts, their display texts, path, format, sort key and an
 * insertion sequence number. AddRow appends rows, and SortBy reorders them and uses the sequence
 * numbers to move persistent indexes so selections stay on their rows. SetColumns drops every row,
 * because cells are stored by section position.
 */
#include "gui/zvfind/results_model.h"

#include <algorithm>
#include <new>

#include "gui/columns/column_catalogue.h"
#include "gui/zvfind/cell_text.h"

namespace zv::find {

using namespace zv::columns;

ResultsModel::ResultsModel(QObject *parent) : QAbstractTableModel(parent) {}

// The sort toggle is also reset, so the next SortBy on any column is ascending.
void ResultsModel::SetColumns(std::vector<int> columns) {
    beginResetModel();
    columns_ = std::move(columns);
    rows_.clear();
    any_decoded_ = false;
    next_sequence_ = 0;
    last_sorted_ = -1;
    endResetModel();
}

// The display text comes from ColumnCell, limited to kCellCharacters; any_decoded_ stays true
// until the next reset or Clear.
void ResultsModel::Show(Row &row, std::size_t section) {
    const CellText cell = ColumnCell(columns_[section], row.cells[section], unicode_, kCellCharacters);
    if (cell.decoded) any_decoded_ = true;
    row.shown[section] = cell.text;
}

// Memory exhaustion returns false instead of throwing. Growth reserves at least kListLimit and
// then doubles: at 0 rows it reserves kListLimit, and at a full capacity of 2*kListLimit it
// reserves 4*kListLimit.
bool ResultsModel::AddRow(FoundRow &&found) {
    try {
        if (rows_.capacity() == rows_.size()) rows_.reserve(std::max<std::size_t>(rows_.size() * 2, kListLimit));
        Row row;
        row.cells = std::move(found.cells);
        // Cells are fitted to the column count: missing cells become empty and extra ones are
        // dropped.
        row.cells.resize(columns_.size());
        row.shown.resize(columns_.size());
        for (std::size_t s = 0; s < columns_.size(); ++s) Show(row, s);
        row.path = std::move(found.path);
        row.format = found.format;
        row.key = found.key;
        row.sequence = next_sequence_;
        const int at = static_cast<int>(rows_.size());
        beginInsertRows({}, at, at);
        rows_.push_back(std::move(row));
        endInsertRows();
        // The sequence only advances once the row is in, so sequences stay dense from 0 to
        // next_sequence_-1, which SortBy relies on.
        ++next_sequence_;
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

void ResultsModel::Clear() {
    beginResetModel();
    rows_.clear();
    // Memory is released as well, but columns and the sort toggle are kept.
    rows_.shrink_to_fit();
    any_decoded_ = false;
    next_sequence_ = 0;
    endResetModel();
}

// Persistent indexes still point to the right rows after earlier removals. Invalid ones are
// skipped, and removing in descending, deduplicated order keeps lower numbers valid: indexes on
// rows 2, 5 and 2 (say, two columns of row 2) remove row 5 first, then row 2 once.
void ResultsModel::RemoveRows(const std::vector<QPersistentModelIndex> &rows) {
    std::vector<int> numbers;
    for (const auto &index : rows)
        if (index.isValid()) numbers.push_back(index.row());
    std::sort(numbers.begin(), numbers.end(), std::greater<>());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    for (int row : numbers) {
        beginRemoveRows({}, row, row);
        rows_.erase(rows_.begin() + row);
        endRemoveRows();
    }
}

void ResultsModel::SetCell(int row, int section, std::string text) {
    // Out-of-range cells are ignored; otherwise the display text is rebuilt and only that one cell
    // is reported changed.
    if (row < 0 || row >= rowCount() || section < 0 || section >= columnCount()) return;
    Row &r = rows_[static_cast<std::size_t>(row)];
    r.cells[static_cast<std::size_t>(section)] = std::move(text);
    Show(r, static_cast<std::size_t>(section));
    emit dataChanged(index(row, section), index(row, section));
}

int ResultsModel::SectionOf(int column) const {
    const auto it = std::find(columns_.begin(), columns_.end(), column);
    return it == columns_.end() ? -1 : static_cast<int>(it - columns_.begin());
}

Qt::SortOrder ResultsModel::SortBy(int section) {
    if (section < 0 || section >= columnCount()) return Qt::AscendingOrder;
    const int column = columns_[static_cast<std::size_t>(section)];
    // Sorting the same column twice gives descending and resets the toggle, so Size sorts
    // ascending, then descending, then ascending again.
    const bool descending = column == last_sorted_;
    last_sorted_ = descending ? -1 : column;
    auto less = [&](const Row &a, const Row &b) -> bool {
        switch (column) {
        case col::kSize: return a.key.size < b.key.size;
        case col::kCreated: return a.key.created < b.key.created;
        case col::kModified: return a.key.modified < b.key.modified;
        case col::kAccessed: return a.key.accessed < b.key.accessed;
        case col::kAccuracy: return a.key.accuracy < b.key.accuracy;
        case col::kDescriptionIndex: return a.key.format < b.key.format;
        // Columns without a numeric key compare the first 260 characters of their display text,
        // ignoring case.
        default: {
            const auto s = static_cast<std::size_t>(section);
            return QString::compare(a.shown[s].left(260), b.shown[s].left(260), Qt::CaseInsensitive) < 0;
        }
        }
    };
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Each persistent index's row sequence is noted before the sort moves the rows.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> sequences;
    for (const auto &index : before) sequences.push_back(rows_[static_cast<std::size_t>(index.row())].sequence);
    // Descending swaps the arguments instead of reversing, so the stable sort still keeps tied
    // rows in the order they were found.
    if (descending) std::stable_sort(rows_.begin(), rows_.end(), [&](const Row &a, const Row &b) { return less(b, a); });
    else std::stable_sort(rows_.begin(), rows_.end(), less);
    // Keep selections and the current row on the rows they were on.
    std::vector<int> position(static_cast<std::size_t>(next_sequence_ + 1), -1);
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].sequence >= 0 && rows_[i].sequence < next_sequence_) position[static_cast<std::size_t>(rows_[i].sequence)] = static_cast<int>(i);
    QModelIndexList after;
    for (qsizetype i = 0; i < before.size(); ++i)
        after.push_back(index(position[static_cast<std::size_t>(sequences[static_cast<std::size_t>(i)])], before[i].column()));
    // Every persistent index, including selections and the current row, is moved to its row's new
    // number in the same column.
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    return descending ? Qt::DescendingOrder : Qt::AscendingOrder;
}

int ResultsModel::rowCount(const QModelIndex &parent) const {
    // A flat table: no index has children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ResultsModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant ResultsModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const auto section = static_cast<std::size_t>(index.column());
    if (role == Qt::DisplayRole) return rows_[static_cast<std::size_t>(index.row())].shown[section];
    if (role == Qt::TextAlignmentRole) {
        const ColumnSpec *spec = FindColumn(columns_[section]);
        // Columns missing from the catalogue, or not marked right-aligned, are left-aligned; all
        // cells are centred vertically.
        const bool right = spec && spec->list_align == Align::Right;
        return QVariant::fromValue(Qt::Alignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
    return {};
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    const ColumnSpec *spec = FindColumn(columns_[static_cast<std::size_t>(section)]);
    // Columns missing from the catalogue have no header text or alignment.
    if (spec == nullptr) return {};
    if (role == Qt::DisplayRole) return QString::fromUtf8(spec->name.data(), static_cast<qsizetype>(spec->name.size()));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment((spec->list_align == Align::Right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    return {};
}

}  // namespace zv::find
