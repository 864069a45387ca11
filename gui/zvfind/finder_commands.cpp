// The finder's commands on listed files: export, open, copy, delete, wipe,
// fix extension, the column widths, the settings program, help and about.
// Every command works on the rows' real paths, never on shown texts.
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QPushButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "gui/columns/column_catalogue.h"
#include "gui/columns/column_settings.h"
#include "gui/zvfind/cell_text.h"
#include "gui/zvfind/criteria_tabs.h"
#include "gui/zvfind/finder_window.h"
#include "gui/zvfind/message_box.h"
#include "gui/zvfind/results_model.h"
#include "gui/zvfind/startup.h"
#include "platform/registry.h"

#ifndef VARNIX_WEB_SITE
// When the build defines no site, ShowAbout offers no Web Site button.
#define VARNIX_WEB_SITE ""
#endif

namespace zv::find {
namespace {

using columns::col::kValidExtensions;

// decodeName turns the path's raw bytes into a QString by the local file-name encoding, the same
// encoding Qt uses to turn it back.
QString FromBytes(const std::string &bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); }
// The desktop opens the file with its default application; where Qt's
// platform has no desktop services (offscreen), xdg-open does it.
void OpenWithDesktop(const QUrl &url) {
    if (QDesktopServices::openUrl(url)) return;
    // A file URL is handed to xdg-open as a local path and any other URL as its text;
    // startDetached does not wait for xdg-open to finish.
    QProcess::startDetached(QStringLiteral("xdg-open"), {url.isLocalFile() ? url.toLocalFile() : url.toString()});
}

QString SystemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// "%s (%lu)\n\nContinue <verb> the rest of the selected files?" while rows
// remain, else the bare text. Returns false when the user stops.
bool ReportAndAskToGoOn(QWidget *parent, const QString &title, int error, bool more, const QString &verb,
                        const QString &text = {}) {
    // A given text replaces the system's message, but the errno is still shown in parentheses when
    // the user is asked to go on.
    const QString message = text.isEmpty() ? SystemText(error) : text;
    // On the last row there is nothing left to continue, so only a warning is shown, and false
    // ends the caller's loop.
    if (!more) {
        ShowMessage(parent, QMessageBox::Warning, title, message);
        return false;
    }
    return AskYesNo(parent, title,
                    QStringLiteral("%1 (%2)\n\nContinue %3 the rest of the selected files?").arg(message).arg(error).arg(verb));
}

const char *const kFixExtensionHidden =
    "This option requires the Valid File Extensions column to be showing,\nbut it is currently hidden.\n\nHow To "
    "Fix:\n  Select Tools >> Options... from the menu\n  Select the File Find tab\n  Select Valid File Extensions "
    "in the columns list\n  Press the Show button\n  Press the OK button\n  Then search for the files again";

}  // namespace

QStringList ExpandCommandTemplate(const QString &value, const QString &path) {
    QStringList out;
    bool path_used = false;
    for (const QString &argument : QProcess::splitCommand(value)) {
        QString expanded;
        for (qsizetype i = 0; i < argument.size(); ++i) {
            const QChar c = argument[i];
            if (c != QLatin1Char('%')) {
                expanded += c;
                continue;
            }
            // At the end of an argument next is a null QChar, so a trailing % reaches the variable
            // branch and finds no closing %.
            const QChar next = i + 1 < argument.size() ? argument[i + 1] : QChar();
            if (next == QLatin1Char('1') || next == QLatin1Char('L') || next == QLatin1Char('l')) {
                expanded += path;
                path_used = true;
                ++i;
            } else if (next == QLatin1Char('*') || next == QLatin1Char('2') || next == QLatin1Char('3') ||
                       next == QLatin1Char('4') || next == QLatin1Char('I') || next == QLatin1Char('i')) {
                ++i;
            } else {
                const qsizetype close = argument.indexOf(QLatin1Char('%'), i + 1);
                if (close < 0) continue;  // a lone % goes
                const QString name = argument.mid(i + 1, close - i - 1);
                // An unset variable expands to nothing.
                expanded += qEnvironmentVariable(name.toLocal8Bit().constData());
                i = close;
            }
        }
        // An argument that expands to nothing, such as a lone %2, is left out entirely.
        if (!expanded.isEmpty()) out << expanded;
    }
    // An empty template gives an empty list, and the caller then opens the file with the desktop.
    if (out.isEmpty()) return out;
    // A template that never names the file gets the path as its last argument, so "viewer" alone
    // gives ["viewer", path].
    if (!path_used) out << path;
    return out;
}

std::vector<int> FinderWindow::SelectedRowNumbers() const {
    std::vector<int> rows;
    // selectedRows gives one index for each fully selected row. Sorting makes the commands work
    // from the top row down, and makes front the topmost row.
    for (const QModelIndex &index : view_->selectionModel()->selectedRows()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

QString FinderWindow::RowFileName(int row) const { return FileSystemCell(FileNameOf(model_->Path(row))).text; }

void FinderWindow::RemoveRowsNumbered(const std::vector<int> &rows) {
    std::vector<QPersistentModelIndex> persistent;
    // Persistent indexes stay valid as other rows are removed, so the model can drop them in any
    // order.
    for (int row : rows) persistent.emplace_back(model_->index(row, 0));
    model_->RemoveRows(persistent);
    // rows_ is lowered by the number of rows removed, keeping it in step with the model.
    rows_.fetch_sub(static_cast<int>(persistent.size()));
    UpdateRowCommands();
}

// ---- export ------------------------------------------------------------------

bool FinderWindow::ExportTo(const QString &path, ExportFormat format) {
    ExportTable table;
    table.version = QString::fromStdString(PackedVersionText(OwnPackedVersion()));
    std::vector<int> sections;
    for (int s = 0; s < model_->columnCount(); ++s) {
        // Hidden and zero-width sections are left out, so the file holds the columns the list
        // shows, in the same order.
        if (view_->header()->isSectionHidden(s) || view_->header()->sectionSize(s) == 0) continue;
        const columns::ColumnSpec *spec = columns::FindColumn(model_->Columns()[static_cast<std::size_t>(s)]);
        table.columns.push_back({spec->number, QString::fromUtf8(spec->name.data(), static_cast<qsizetype>(spec->name.size())),
                                 spec->text_align, spec->field_width});
        sections.push_back(s);
    }
    for (int r = 0; r < model_->rowCount(); ++r) {
        QStringList cells;
        for (int s : sections)
            cells << ColumnCell(model_->Columns()[static_cast<std::size_t>(s)], model_->Cell(r, s), unicode_, kWholeCell).text;
        table.rows.push_back(cells);
    }
    QString error;
    // UTF-16 is chosen whenever the model reports any decoded text; the same test marks the
    // filters as Unicode in ExportList.
    if (!WriteExport(path, ExportText(table, format), model_->AnyDecoded(), error)) {
        ShowMessage(this, QMessageBox::Warning, QStringLiteral("Error Saving"),
                    QStringLiteral("Unable to open or create the filename that you entered!\n\n%1").arg(error));
        return false;
    }
    return true;
}

void FinderWindow::ExportList() {
    const bool unicode = model_->AnyDecoded();
    const QString prefix = unicode ? QStringLiteral("Unicode ") : QString();
    const QStringList filters = {prefix + QStringLiteral("Comma delimited (*.csv)"),
                                 prefix + QStringLiteral("Formatted Text (Space delimited) (*.prn)"),
                                 prefix + QStringLiteral("Tab delimited (*.txt)")};
    const QStringList suffixes = {QStringLiteral("csv"), QStringLiteral("prn"), QStringLiteral("txt")};
    QFileDialog dialog(this, QStringLiteral("Save As"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    // Tab delimited is the preselected layout.
    dialog.selectNameFilter(filters[2]);
    dialog.setDefaultSuffix(suffixes[2]);
    dialog.setDirectory(last_export_folder_.isEmpty() ? QString::fromStdString(program_folder_) : last_export_folder_);
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString &filter) {
        // Picking another filter changes the suffix added to a name typed without one; an unknown
        // filter falls back to txt.
        dialog.setDefaultSuffix(suffixes.value(filters.indexOf(filter), suffixes[2]));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().front();
    // The folder is remembered for the next export in this session.
    last_export_folder_ = QFileInfo(path).absolutePath();
    const qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
    // Filter 0 gives comma, filter 1 gives formatted, and anything else gives tab.
    ExportTo(path, chosen == 0 ? ExportFormat::Comma : chosen == 1 ? ExportFormat::Formatted : ExportFormat::Tab);
}

// ---- open and double clicks ----------------------------------------------------

bool FinderWindow::OpenAvailable() const {
    const std::vector<int> rows = SelectedRowNumbers();
    if (rows.empty()) return false;
    const std::string name = FileNameOf(model_->Path(rows.front()));
    // The type is looked up by extension alone, so a name without an extension cannot be opened.
    if (SplitExtension(name).extension.empty()) return false;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(FromBytes(name), QMimeDatabase::MatchExtension);
    // A default MIME type means the extension is unknown to the database.
    if (!type.isValid() || type.isDefault()) return false;
    const auto cached = default_app_cache_.find(type.name());
    // Answers are cached by MIME type name, so xdg-mime runs at most once per type.
    if (cached != default_app_cache_.end()) return cached->second;
    // The desktop's default application for the type, looked up once.
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), type.name()});
    bool has_default = false;
    // The wait lasts up to five seconds and blocks the window. A timeout or a crash counts as
    // having no default application.
    if (query.waitForFinished(5000) && query.exitStatus() == QProcess::NormalExit)
        has_default = !query.readAllStandardOutput().trimmed().isEmpty();
    default_app_cache_[type.name()] = has_default;
    return has_default;
}

void FinderWindow::UpdateOpenState() {
    // open_ may not have been created.
    if (open_) open_->setEnabled(OpenAvailable());
}

void FinderWindow::OpenSelected() {
    const std::vector<int> rows = SelectedRowNumbers();
    if (rows.empty()) return;
    // Only the topmost selected row is opened.
    OpenWithDesktop(QUrl::fromLocalFile(FromBytes(model_->Path(rows.front()))));
}

void FinderWindow::DoubleClickAction(bool right_button) {
    const std::vector<int> rows = SelectedRowNumbers();
    if (rows.empty()) return;
    const QString path = FromBytes(model_->Path(rows.front()));
    const QString value = QString::fromStdString(
        plat::GetString(plat::Hive::CurrentUser, kUiKey, right_button ? "Right Double Click" : "Left Double Click").value_or(""));
    const QStringList command = ExpandCommandTemplate(value, path);
    // A template starts its program directly, never through a shell; an
    // empty value or a verb ("open") opens the file with the desktop.
    if (command.size() >= 2 && QProcess::startDetached(command.front(), command.mid(1), QString::fromStdString(program_folder_)))
        return;
    // This is also the fallback when the template's program fails to start.
    OpenWithDesktop(QUrl::fromLocalFile(path));
}

bool FinderWindow::eventFilter(QObject *watched, QEvent *event) {
    // Double clicks on the list area are taken here so that both buttons can act. A click outside
    // any row goes on to the usual handling.
    if (watched == view_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QModelIndex index = view_->indexAt(mouse->position().toPoint());
        if (index.isValid() && (mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton)) {
            DoubleClickAction(mouse->button() == Qt::RightButton);
            // Returning true keeps the view from handling the double click itself.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- copy -----------------------------------------------------------------------

void FinderWindow::CopySelected() {
    const QString start = last_copy_folder_.isEmpty() ? QDir::currentPath() : last_copy_folder_;
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Select the folder where you want to copy the file(s) to."), start);
    if (folder.isEmpty()) return;
    last_copy_folder_ = folder;
    CopySelectedTo(folder);
}

void FinderWindow::CopySelectedTo(const QString &folder) {
    const std::vector<int> rows = SelectedRowNumbers();
    if (rows.empty()) return;
    std::vector<std::string> paths;
    for (int row : rows) paths.push_back(model_->Path(row));
    // The dialog counts files, not bytes.
    QProgressDialog progress(QStringLiteral("Copying..."), QStringLiteral("Cancel"), 0, static_cast<int>(paths.size()), this);
    progress.setWindowTitle(QStringLiteral("Copy To"));
    // The dialog appears only when copying lasts longer than half a second.
    progress.setMinimumDuration(500);
    // When the read-only access option is set, the sources' access times are not put back.
    const bool read_only = (options_.dwAccess & ZV_ACCESS_READ_ONLY) != 0;
    CopyCallbacks callbacks;
    callbacks.replace = [this](const std::string &target) {
        return AskYesNo(this, QStringLiteral("Confirm File Replace"),
                        QStringLiteral("%1 already exists.\n\nDo you want to replace it?").arg(FileSystemCell(target).text));
    };
    callbacks.progress = [&](std::uint64_t) {
        // Events are pumped after each copied block so that Cancel can be pressed during a long
        // file.
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    };
    for (std::size_t i = 0; i < paths.size(); ++i) {
        progress.setValue(static_cast<int>(i));
        progress.setLabelText(QStringLiteral("Copying %1").arg(FileSystemCell(FileNameOf(paths[i])).text));
        if (progress.wasCanceled()) break;
        // encodeName turns the folder back into the same bytes that FromBytes decodes.
        const int error = CopyInto(paths[i], QFile::encodeName(folder).toStdString(), read_only, callbacks);
        // A cancel ends the copy without a message; CopyFile has already removed the partial
        // target.
        if (error == ECANCELED) break;
        if (error != 0 && !ReportAndAskToGoOn(this, QStringLiteral("ERROR - Copying File(s)"), error, i + 1 < paths.size(),
                                              QStringLiteral("Copying")))
            break;
    }
    // Setting the maximum value closes the progress dialog.
    progress.setValue(static_cast<int>(paths.size()));
}

// ---- delete -----------------------------------------------------------------------

void FinderWindow::DeleteSelected() {
    const std::vector<int> rows = SelectedRowNumbers();
    if (rows.empty()) return;
    // A single row is named in the question, while several rows are only counted.
    if (rows.size() == 1) {
        if (!AskYesNo(this, QStringLiteral("Confirm File Delete"),
                      QStringLiteral("Are you sure you want to move \"%1\" to the trash?").arg(RowFileName(rows.front()))))
            return;
    } else if (!AskYesNo(this, QStringLiteral("Confirm File Delete"),
                         QStringLiteral("Are you sure you want to delete the %1 Marked Files?").arg(rows.size()))) {
        return;
    }
    // The trash of the user's data folder must exist before Qt is asked to
    // use it: without it, Qt 6.4 moves files into "files" of the current folder.
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    if (!QDir().mkpath(trash + QStringLiteral("/files")) || !QDir().mkpath(trash + QStringLiteral("/info"))) {
        ShowMessage(this, QMessageBox::Warning, QStringLiteral("Error Deleting - %1").arg(RowFileName(rows.front())),
                    QStringLiteral("The trash folder %1 cannot be made.").arg(trash));
        return;
    }
    // The preview is asked to close before any file changes.
    emit previewCloseRequested();
    // busy_ is raised for the whole loop; every path after this line reaches the matching
    // decrement.
    ++busy_;
    std::vector<int> deleted;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = rows[i];
        const std::string &path = model_->Path(row);
        struct stat st {};
        // A failed lstat keeps its errno and goes straight to the report.
        int error = ::lstat(path.c_str(), &st) == 0 ? 0 : errno;
        // With several rows, each folder gets its own confirmation; a lone folder was already
        // confirmed above. Declining skips the folder and leaves its row in the list.
        if (error == 0 && rows.size() > 1 && S_ISDIR(st.st_mode) &&
            !AskYesNo(this, QStringLiteral("Confirm Folder Delete"),
                      QStringLiteral("Are you sure you want to move the folder \"%1\" and all its contents to the trash?")
                          .arg(RowFileName(row))))
            continue;
        QString text;
        // Into the desktop's trash or not at all: nothing is deleted for good.
        if (error == 0 && !QFile::moveToTrash(FromBytes(path))) {
            error = EIO;
            text = QStringLiteral("The file cannot be moved to the trash.");
        }
        if (error == 0) {
            // Moved rows are gathered and removed together after the loop, so row numbers stay
            // valid inside it.
            deleted.push_back(row);
            continue;
        }
        if (!ReportAndAskToGoOn(this, QStringLiteral("Error Deleting - %1").arg(RowFileName(row)), error,
                                i + 1 < rows.size(), QStringLiteral("Deleting"), text))
            break;
    }
    // This also runs after a break, so files already moved leave the list.
    RemoveRowsNumbered(deleted);
    --busy_;
}

// ---- wipe -------------------------------------------------------------------------

void FinderWindow::WipeSelected(WipePattern pattern) {
    const std::vector<int> rows = SelectedRowNumbers();
    if (rows.empty()) return;
    if (!AskYesNo(this, QStringLiteral("Confirm File Wipe"),
                  QStringLiteral("Are you sure you want to wipe the %1 Marked File(s)?").arg(rows.size())))
        return;
    emit previewCloseRequested();
    ++busy_;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Wiped files keep their rows, since the files themselves remain.
        const int error = WipeFile(model_->Path(rows[i]), pattern);
        if (error == 0) continue;
        // WipeFile returns EINVAL for anything that is not a regular file.
        const QString text = error == EINVAL ? QStringLiteral("Only regular files can be wiped.") : QString();
        if (!ReportAndAskToGoOn(this, QStringLiteral("Error Wiping - %1").arg(RowFileName(rows[i])), error,
                                i + 1 < rows.size(), QStringLiteral("Wiping"), text))
            break;
    }
    --busy_;
}

// ---- fix extension ----------------------------------------------------------------

void FinderWindow::FixExtensionOfSelected() {
    // The valid extensions are read from the row's Valid File Extensions cell, so that column must
    // be in the model.
    const int valid_section = model_->SectionOf(kValidExtensions);
    if (valid_section < 0 || valid_section >= 13) {
        ShowMessage(this, QMessageBox::Warning, QStringLiteral("Varnix: Fix Extension - ERROR"), QString::fromLatin1(kFixExtensionHidden));
        return;
    }
    const std::vector<int> rows = SelectedRowNumbers();
    if (rows.empty()) return;
    if (!AskYesNo(this, QStringLiteral("Varnix: Confirm Fixing File Extension"),
                  QStringLiteral("This option will rename the file extension on the %1 Marked File(s).\nThis can change "
                                 "MS Windows associations for each file!\n\nAre you sure that you want to continue?")
                      .arg(rows.size())))
        return;
    emit previewCloseRequested();
    ++busy_;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = rows[i];
        const std::string old_path = model_->Path(row);
        std::string new_path;
        // -1 from FixExtension means the extension stays as it is, and the row is skipped without
        // a message.
        const int error = FixExtension(old_path, model_->Cell(row, valid_section), new_path);
        if (error == -1) continue;
        if (error != 0) {
            if (!ReportAndAskToGoOn(this, QStringLiteral("Varnix: Error Renaming - %1").arg(FileSystemCell(old_path).text),
                                    error, i + 1 < rows.size(), QStringLiteral("Renaming")))
                break;
            continue;
        }
        const std::string name = FileNameOf(new_path);
        const std::string ext = SplitExtension(name).extension;
        // The row's real path is updated first, then whichever name columns the model holds.
        model_->SetPath(row, new_path);
        if (int s = model_->SectionOf(columns::col::kFilenameExt); s >= 0) model_->SetCell(row, s, name);
        if (int s = model_->SectionOf(columns::col::kExtension); s >= 0) model_->SetCell(row, s, ext);
        // The DOS name keeps its stem and takes the new extension in upper case. "PHOTO~1.PNG"
        // with "jpg" becomes "PHOTO~1.JPG", and an empty DOS name stays empty.
        if (int s = model_->SectionOf(columns::col::kDosName); s >= 0) {
            std::string dos = model_->Cell(row, s);
            std::string upper = ext;
            for (char &c : upper)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            // Without a Filename column, the DOS name column takes the whole new name instead.
            if (model_->SectionOf(columns::col::kFilenameExt) < 0) dos = name;
            else if (!dos.empty()) dos = SplitExtension(dos).stem + "." + upper;
            model_->SetCell(row, s, dos);
        }
    }
    --busy_;
}

// ---- columns, settings program, help, about ----------------------------------------

void FinderWindow::LoadColumnWidths() {
    const auto widths = columns::ColumnWidths();
    for (int s = 0; s < model_->columnCount(); ++s) {
        // The saved widths are indexed by catalogue column number, not by section.
        const int width = widths[static_cast<std::size_t>(model_->Columns()[static_cast<std::size_t>(s)])];
        // A saved width of 0 hides the section.
        view_->header()->setSectionHidden(s, width == 0);
        if (width > 0) view_->header()->resizeSection(s, width);
    }
}

void FinderWindow::SaveColumnWidthsNow() {
    std::vector<std::pair<int, int>> widths;
    for (int s = 0; s < model_->columnCount(); ++s)
        widths.emplace_back(model_->Columns()[static_cast<std::size_t>(s)],
                            view_->header()->isSectionHidden(s) ? 0 : view_->header()->sectionSize(s));
    // errno is cleared so that the message shows the save's own errno, or 0 when the save set
    // none.
    errno = 0;
    if (!columns::SaveColumnWidths(widths))
        ShowMessage(this, QMessageBox::Warning, QStringLiteral("Varnix - File Find Columns"),
                    QStringLiteral("ERROR: Failure to write to the Windows Registry! (#%1)").arg(errno));
}

void FinderWindow::RunOptions() {
    const QString program = QString::fromStdString(program_folder_) + QStringLiteral("zvset");
    auto *process = new QProcess(this);
    // When zvset finishes, the window is enabled again and the settings are reloaded. deleteLater
    // is used because the signal comes from the process itself.
    connect(process, &QProcess::finished, this, [this, process] {
        setEnabled(true);
        SettingsChanged();
        process->deleteLater();
    });
    connect(process, &QProcess::errorOccurred, this, [this, process, program](QProcess::ProcessError error) {
        // Only a failed start matters here: after other errors finished still arrives and enables
        // the window again.
        if (error != QProcess::FailedToStart) return;
        setEnabled(true);
        ShowMessage(this, QMessageBox::Critical, QStringLiteral("Varnix - Error Running Program"),
                    QStringLiteral("Failed to execute %1!\n\nYou should reinstall Varnix.").arg(program));
        process->deleteLater();
    });
    // The window waits, but its events go on: rows of a running search keep coming.
    setEnabled(false);
    process->start(program, {QStringLiteral("/T1")});
}

void FinderWindow::ShowHelp(const QString &anchor) {
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(program_folder_) + QStringLiteral("zvfind.html"));
    // The anchor becomes the URL fragment, so the page opens at that section.
    if (!anchor.isEmpty()) url.setFragment(anchor);
    OpenWithDesktop(url);
}

void FinderWindow::ShowAbout() {
    QString text;
    // Each DWORD value under kVersionsKey becomes one line of name, tab and version text; values
    // of other types are skipped.
    for (const auto &value : plat::ListValues(plat::Hive::CurrentUser, kVersionsKey))
        if (value.type == static_cast<std::uint32_t>(plat::ValueType::Dword))
            text += QString::fromStdString(value.name) + QLatin1Char('\t') +
                    QString::fromStdString(PackedVersionText(value.dword)) + QLatin1Char('\n');
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("About Varnix"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *versions = new QPlainTextEdit(text);
    versions->setReadOnly(true);
    // A tab stop of 160 lines up the version texts after the names.
    versions->setTabStopDistance(160);
    layout->addWidget(versions);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    const QString site = QStringLiteral(VARNIX_WEB_SITE);
    if (!site.isEmpty()) {
        QPushButton *web = buttons->addButton(QStringLiteral("Web Site"), QDialogButtonBox::ActionRole);
        connect(web, &QPushButton::clicked, this, [site] { QDesktopServices::openUrl(QUrl(site)); });
    }
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    // The object name lets tests find the dialog.
    dialog.setObjectName(QStringLiteral("aboutDialog"));
    dialog.exec();
}

}  // namespace zv::find
