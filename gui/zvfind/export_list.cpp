/*
 * Turns an ExportTable into one of three text layouts and writes it to disk. ExportText builds the
 * whole text in memory. The comma layout quotes every cell and reduces the Size column to bare
 * kilobytes. The formatted layout pads or cuts each cell to its column's field width, under a
 * title line, a header and a dashed rule. The tab layout just joins flattened cells. WriteExport
 * then encodes the text as UTF-8, or as UTF-16LE with a byte order mark, and commits it through
 * QSaveFile.
 */
#include "gui/zvfind/export_list.h"

#include <QSaveFile>

#include "gui/columns/column_catalogue.h"

namespace zv::find {
namespace {

// Tabs and line breaks inside a cell would break its row: they become spaces.
QString Flat(QString cell) {
    for (QChar &c : cell)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) c = QLatin1Char(' ');
    return cell;
}

QString Quoted(const QString &cell) {
    QString out = cell;
    // Embedded quotes are doubled, so a cell a"b is written as "a""b".
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// The Size cell as the bare number of kilobytes: " KB" dropped, blanks and
// commas removed.
QString BareKilobytes(QString cell) {
    // For example "1,234 KB" loses " KB" and then the comma, leaving 1234.
    if (cell.endsWith(QStringLiteral(" KB"))) cell.chop(3);
    cell.remove(QLatin1Char(' '));
    cell.remove(QLatin1Char(','));
    return cell;
}

// Characters (code points), so a surrogate pair is never split.
qsizetype Characters(const QString &text) { return static_cast<qsizetype>(text.toUcs4().size()); }

QString CutCharacters(const QString &text, qsizetype count) {
    const QList<uint> ucs4 = text.toUcs4();
    // A cell that already fits is returned as it is.
    if (ucs4.size() <= count) return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(ucs4.constData()), count);
}

QString Fit(const QString &cell, const ExportColumn &column) {
    const QString cut = CutCharacters(cell, column.field_width);
    // A longer cell is cut and a shorter one is padded. With a width of 8 and the cell "abc", five
    // spaces follow it, or lead it when the column is right-aligned.
    const QString padding(std::max<qsizetype>(0, column.field_width - Characters(cut)), QLatin1Char(' '));
    return column.text_align == 'R' ? padding + cut : cut + padding;
}

}  // namespace

QString ExportText(const ExportTable &table, ExportFormat format) {
    const QString eol = QStringLiteral("\r\n");
    QString out;
    QStringList line;
    switch (format) {
    case ExportFormat::Comma:
        for (const auto &c : table.columns) line << Quoted(c.name);
        out += line.join(QLatin1Char(',')) + eol;
        for (const auto &row : table.rows) {
            line.clear();
            for (std::size_t i = 0; i < table.columns.size(); ++i) {
                // value gives an empty string for a row with fewer cells than columns, so every
                // line still has one field per column.
                QString cell = Flat(row.value(static_cast<qsizetype>(i)));
                if (table.columns[i].number == columns::col::kSize) cell = BareKilobytes(cell);
                line << Quoted(cell);
            }
            out += line.join(QLatin1Char(',')) + eol;
        }
        break;
    case ExportFormat::Formatted: {
        out += QStringLiteral("Varnix File Find %1").arg(table.version) + eol + eol;
        for (const auto &c : table.columns) {
            // Header names are padded but never cut, so a name wider than its field pushes the
            // rest of the header line to the right.
            const QString padding(std::max<qsizetype>(0, c.field_width - Characters(c.name)), QLatin1Char(' '));
            line << c.name + padding;
        }
        out += line.join(QLatin1Char(' ')) + eol;
        line.clear();
        for (const auto &c : table.columns) line << QString(c.field_width, QLatin1Char('-'));
        out += line.join(QLatin1Char(' ')) + eol;
        for (const auto &row : table.rows) {
            line.clear();
            for (std::size_t i = 0; i < table.columns.size(); ++i)
                line << Fit(Flat(row.value(static_cast<qsizetype>(i))), table.columns[i]);
            out += line.join(QLatin1Char(' ')) + eol;
        }
        break;
    }
    case ExportFormat::Tab:
        for (const auto &c : table.columns) line << c.name;
        out += line.join(QLatin1Char('\t')) + eol;
        for (const auto &row : table.rows) {
            line.clear();
            for (std::size_t i = 0; i < table.columns.size(); ++i) line << Flat(row.value(static_cast<qsizetype>(i)));
            out += line.join(QLatin1Char('\t')) + eol;
        }
        break;
    }
    return out;
}

bool WriteExport(const QString &path, const QString &text, bool utf16, QString &error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    QByteArray bytes;
    if (utf16) {
        bytes = QByteArray("\xFF\xFE", 2);
        // Each UTF-16 code unit is written low byte first after the FF FE mark; a surrogate pair
        // goes out as its two units.
        for (QChar c : text) {
            const char16_t u = c.unicode();
            bytes.append(static_cast<char>(u & 0xFF));
            bytes.append(static_cast<char>(u >> 8));
        }
    } else {
        bytes = text.toUtf8();
    }
    // On a short write the QSaveFile is cancelled, so any existing file at path is left untouched.
    if (file.write(bytes) != bytes.size()) {
        error = file.errorString();
        file.cancelWriting();
        return false;
    }
    // commit moves the temporary file into place; only then is the old file replaced.
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace zv::find
