// The results list written as comma-delimited, formatted (space-delimited)
// or tab-delimited text, in UTF-8 or in UTF-16LE with a byte order mark, with
// CR LF line ends.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace zv::find {

enum class ExportFormat { Comma, Formatted, Tab };

struct ExportColumn {
    int number;  // the column's catalogue number
    QString name;
    char text_align;  // 'L' or 'R'
    int field_width;  // characters, for the formatted text
};

struct ExportTable {
    std::vector<ExportColumn> columns;    // the showing columns of non-zero width, in order
    std::vector<QStringList> rows;        // whole cells, as shown
    QString version;                      // for the formatted text's title line
};

// The whole text of the file.
QString ExportText(const ExportTable &table, ExportFormat format);

// Writes the text atomically through a temporary file: the old file stays as
// it was unless the whole new one was written. On failure error holds why.
bool WriteExport(const QString &path, const QString &text, bool utf16, QString &error);

}  // namespace zv::find
