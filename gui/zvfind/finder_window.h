// The finder's main window: the criteria tabs with Find Now, Stop and Clear
// List, the results list above the preview pane, the menus and the status
// line. One search worker runs at a time; the controls come back only when
// it reports that it has ended.
//
// The preview host attaches here: previewPane() is the (empty) widget below
// the results list, and selectedEntryChanged() tells it which entry to show
// (the first selected row's real path as bytes and its format number; an
// empty path when nothing is selected). previewCloseRequested() asks it to
// let go of the file (before the list is cleared, rows are removed or files
// are changed). While the window closes or a command works through the
// rows, no selectedEntryChanged() is sent.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/api/zvengine.h"
#include "gui/zvfind/engine_link.h"
#include "gui/zvfind/export_list.h"
#include "gui/zvfind/file_operations.h"
#include "gui/zvfind/search_worker.h"

class QAction;
class QLabel;
class QPushButton;
class QSplitter;
class QTimer;
class QTreeView;

namespace zv::find {

class CriteriaTabs;
class ResultsModel;

class FinderWindow : public QMainWindow {
    Q_OBJECT
public:
    FinderWindow(const EngineLink &engine, std::string program_folder, QWidget *parent = nullptr);
    ~FinderWindow() override;

    void SetStartFolder(const QString &look_in, const QString &named);

    // The selection as the preview host needs it.
    QWidget *previewPane() const { return preview_pane_; }
    QByteArray SelectedPath() const;
    int SelectedFormat() const;
    bool Searching() const { return worker_->Running(); }
    bool ClosingOrBusy() const { return closing_ || busy_ > 0; }

    // Parts the tests drive.
    CriteriaTabs *Tabs() const { return tabs_; }
    ResultsModel *Model() const { return model_; }
    QTreeView *View() const { return view_; }
    QString StatusText() const;
    QPushButton *find_now_ = nullptr, *stop_ = nullptr, *clear_ = nullptr;
    const FileIdRecord &Options() const { return options_; }

public slots:
    void FindNow();
    void StopSearch();
    void ClearList();
    // Lists the paths whatever the criteria, on the worker.
    void AddDroppedPaths(const std::vector<std::string> &paths);
    // The settings program ran: the next Find Now reads the options again.
    void SettingsChanged() { settings_changed_ = true; }

    // Commands on the selected rows (list order). Each asks and reports
    // through the message helper.
    void ExportList();
    bool ExportTo(const QString &path, ExportFormat format);
    void OpenSelected();
    void CopySelected();
    void CopySelectedTo(const QString &folder);
    void DeleteSelected();
    void WipeSelected(WipePattern pattern);
    void FixExtensionOfSelected();
    void LoadColumnWidths();
    void SaveColumnWidthsNow();
    void RunOptions();
    void ShowHelp(const QString &anchor = {});
    void ShowAbout();
    // A double click with the left or right button on row.
    void DoubleClickAction(bool right_button);
    // Whether Open is offered for the first selected row.
    bool OpenAvailable() const;

signals:
    void selectedEntryChanged(const QByteArray &path, int format);
    void previewCloseRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    std::vector<int> SelectedRowNumbers() const;
    QString RowFileName(int row) const;
    void RemoveRowsNumbered(const std::vector<int> &rows);
    void UpdateOpenState();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void BuildMenus();
    void BuildColumns();
    void SetSearchingState(bool searching);
    void UpdateRowCommands();
    void SetStatus(const QString &text);
    void OnRowFound(zv::find::FoundRow row);
    void OnWorkerFinished();
    void OnLimitReached();
    void OnSelectionChanged();
    void StartWorker(SearchJob job);
    void StopWorkerAndWait();
    void SaveWindowState();
    void RestoreWindowState();

    const EngineLink &engine_;
    std::string program_folder_;
    FileIdRecord options_{};
    bool unicode_ = false;
    bool settings_changed_ = false;
    bool closing_ = false;
    int busy_ = 0;
    std::atomic<bool> stop_flag_{false};
    std::atomic<int> rows_{0};
    std::unique_ptr<SearchWorker> worker_;
    std::vector<std::string> waiting_drops_;
    bool memory_warned_ = false;

    CriteriaTabs *tabs_ = nullptr;
    ResultsModel *model_ = nullptr;
    QTreeView *view_ = nullptr;
    QSplitter *splitter_ = nullptr;
    QWidget *preview_pane_ = nullptr;
    QLabel *status_ = nullptr;
    QTimer *stop_nudge_ = nullptr;
    std::vector<QAction *> row_commands_;
    std::vector<QAction *> file_commands_;
    QAction *open_ = nullptr, *edit_ = nullptr, *print_ = nullptr;
    QString last_export_folder_, last_copy_folder_;
    mutable std::map<QString, bool> default_app_cache_;
};

// A double-click template made into a program and its arguments: split
// first, then %1 and %L become path (one argument), %*, %2 to %4 and %I go,
// %NAME% takes the environment's value; path is appended when neither %1
// nor %L occurs. Empty for an empty template.
QStringList ExpandCommandTemplate(const QString &value, const QString &path);

// The text of the invalid "Look in:" warning.
extern const char *const kInvalidPathText;

}  // namespace zv::find
