// The rows of the results list. Each row keeps its column texts as bytes
// (and as shown), its real path, its format number, its sort key and its
// sequence number.
#pragma once

#include <QAbstractTableModel>
#include <QPersistentModelIndex>
#include <QString>

#include <string>
#include <vector>

#include "gui/zvfind/search_worker.h"

namespace zv::find {

class ResultsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ResultsModel(QObject *parent = nullptr);

    // The showing columns, in order. Clears the rows.
    void SetColumns(std::vector<int> columns);
    const std::vector<int> &Columns() const { return columns_; }
    void SetUnicode(bool on) { unicode_ = on; }

    // Adds a row at the end; false when memory ran out.
    bool AddRow(FoundRow &&row);
    void Clear();
    void RemoveRows(const std::vector<QPersistentModelIndex> &rows);

    // Sorts by the showing column at position section: ascending, or
    // descending when it is the column last sorted (which is then forgotten).
    // Returns the order used.
    Qt::SortOrder SortBy(int section);
    void ForgetSort() { last_sorted_ = -1; }

    const std::string &Path(int row) const { return rows_[static_cast<std::size_t>(row)].path; }
    int Format(int row) const { return rows_[static_cast<std::size_t>(row)].format; }
    const std::string &Cell(int row, int section) const {
        return rows_[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(section)];
    }
    void SetCell(int row, int section, std::string text);
    void SetPath(int row, std::string path) { rows_[static_cast<std::size_t>(row)].path = std::move(path); }
    int SectionOf(int column) const;  // -1 when the column is not showing
    bool AnyDecoded() const { return any_decoded_; }
    int NextSequence() const { return next_sequence_; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Row {
        std::vector<std::string> cells;
        std::vector<QString> shown;
        std::string path;
        int format = 0;
        RowSortKey key;
        int sequence = 0;
    };
    void Show(Row &row, std::size_t section);

    std::vector<int> columns_;
    std::vector<Row> rows_;
    bool unicode_ = false;
    bool any_decoded_ = false;
    int next_sequence_ = 0;
    int last_sorted_ = -1;
};

}  // namespace zv::find
