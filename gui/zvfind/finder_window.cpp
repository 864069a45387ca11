/*
 * Main window of the file finder: it builds the criteria tabs, the Find Now, Stop and Clear List
 * buttons, a results tree view and a preview pane, and runs each search through a SearchWorker.
 * The worker shares stop_flag_ and rows_ with the window and reports rows, status text, the list
 * limit and its end as queued signals handled here. Dropped paths either go to a running worker or
 * wait until it finishes. Window placement, the last tab and, on request, column widths and search
 * settings are kept as values of the current-user hive.
 */
#include "gui/zvfind/finder_window.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <chrono>
#include <thread>

#include "gui/columns/column_catalogue.h"
#include "gui/columns/column_settings.h"
#include "gui/zvfind/criteria_tabs.h"
#include "gui/zvfind/message_box.h"
#include "gui/zvfind/preview_host.h"
#include "gui/zvfind/results_model.h"
#include "gui/zvfind/startup.h"
#include "platform/direnum.h"
#include "platform/registry.h"

namespace zv::find {

// Shown by FindNow when the expanded "Look in" text is not an absolute path to an existing
// directory.
const char *const kInvalidPathText =
    "Invalid search path.\nPlease enter a valid path in the \"Look in:\" box.\n\nExamples: /   /mnt/share/";

namespace {

// Shown when the worker emits limitReached; the window only reports it and does not stop anything
// itself.
constexpr const char *kLimitText =
    "The number of files found exceeds the maximum allowed.\nPlease change the filter settings to narrow your "
    "search.\n\nList limitation: 30,000 entries";
// Shown at most once per search, the first time the model refuses a row.
constexpr const char *kMemoryText = "There is not enough memory left to add another entry to the Results List.";

// Converts text to the local file name encoding with QFile::encodeName, so paths handed to the
// engine and to plat calls are the bytes the file system uses.
std::string Bytes(const QString &text) { return QFile::encodeName(text).toStdString(); }

// Reads one DWORD value under kUiKey of the current-user hive; an absent value gives an empty
// optional, so callers pick their default with value_or.
std::optional<std::uint32_t> UiDword(const char *name) {
    return plat::GetDword(plat::Hive::CurrentUser, kUiKey, name);
}

}  // namespace

// The worker holds references to engine_, stop_flag_ and rows_, so those members must outlive it.
// The destructor therefore waits for the worker to end. Queued connections make each slot run on
// this window's thread, whichever thread emits.
FinderWindow::FinderWindow(const EngineLink &engine, std::string program_folder, QWidget *parent)
    : QMainWindow(parent), engine_(engine), program_folder_(std::move(program_folder)) {
    setWindowTitle(QStringLiteral("Varnix File Find"));
    SetRecordDefaults(options_);
    // options_ and unicode_ must be filled before the model and BuildColumns read unicode_.
    ReadEngineOptions(options_, unicode_);
    worker_ = std::make_unique<SearchWorker>(engine_, stop_flag_, rows_);
    connect(worker_.get(), &SearchWorker::rowFound, this, &FinderWindow::OnRowFound, Qt::QueuedConnection);
    connect(worker_.get(), &SearchWorker::statusChanged, this, &FinderWindow::SetStatus, Qt::QueuedConnection);
    connect(worker_.get(), &SearchWorker::limitReached, this, &FinderWindow::OnLimitReached, Qt::QueuedConnection);
    connect(worker_.get(), &SearchWorker::finished, this, &FinderWindow::OnWorkerFinished, Qt::QueuedConnection);

    auto *central = new QWidget;
    auto *outer = new QVBoxLayout(central);
    auto *top = new QHBoxLayout;
    tabs_ = new CriteriaTabs(engine_);
    top->addWidget(tabs_, 1);
    auto *buttons = new QVBoxLayout;
    find_now_ = new QPushButton(QStringLiteral("F&ind Now"));
    stop_ = new QPushButton(QStringLiteral("Sto&p"));
    clear_ = new QPushButton(QStringLiteral("&Clear List"));
    find_now_->setDefault(true);
    // Stop is enabled only by SetSearchingState(true) while a search runs.
    stop_->setEnabled(false);
    for (auto *b : {find_now_, stop_, clear_}) buttons->addWidget(b);
    buttons->addStretch(1);
    top->addLayout(buttons);
    outer->addLayout(top);

    model_ = new ResultsModel(this);
    model_->SetUnicode(unicode_);
    view_ = new QTreeView;
    view_->setModel(model_);
    view_->setRootIsDecorated(false);
    view_->setItemsExpandable(false);
    view_->setUniformRowHeights(true);
    view_->setAllColumnsShowFocus(true);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The view never sorts by itself: a header click asks the model to sort, and the model returns
    // the order for the indicator.
    view_->setSortingEnabled(false);
    view_->header()->setSectionsClickable(true);
    view_->header()->setSortIndicatorShown(false);
    view_->header()->setStretchLastSection(false);
    // The pane below the list belongs to the preview host.
    preview_pane_ = new PreviewPane;
    preview_pane_->setObjectName(QStringLiteral("previewPane"));
    splitter_ = new QSplitter(Qt::Vertical);
    splitter_->addWidget(view_);
    splitter_->addWidget(preview_pane_);
    // The results list gets three parts of the extra height for each one given to the preview
    // pane.
    splitter_->setStretchFactor(0, 3);
    splitter_->setStretchFactor(1, 1);
    outer->addWidget(splitter_, 1);
    setCentralWidget(central);

    status_ = new QLabel;
    statusBar()->addWidget(status_, 1);
    stop_nudge_ = new QTimer(this);
    // Each tick repeats engine_.stop() every 100 ms while the worker still runs.
    stop_nudge_->setInterval(100);
    // A new identify call clears the engine's stop flag; keep asking until
    // the worker has ended.
    connect(stop_nudge_, &QTimer::timeout, this, [this] {
        if (worker_->Running()) engine_.stop();
        else stop_nudge_->stop();
    });

    BuildMenus();
    BuildColumns();
    // With saved criteria present, they are loaded; otherwise the current criteria are written, so
    // the key exists from the first start on.
    if (plat::KeyExists(plat::Hive::CurrentUser, kSearchKey)) tabs_->LoadSettings();
    else tabs_->SaveSettings();
    // Runs after the tabs exist, because it may select the starting tab.
    RestoreWindowState();

    connect(find_now_, &QPushButton::clicked, this, &FinderWindow::FindNow);
    connect(stop_, &QPushButton::clicked, this, &FinderWindow::StopSearch);
    connect(clear_, &QPushButton::clicked, this, &FinderWindow::ClearList);
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &FinderWindow::OnSelectionChanged);
    connect(view_->header(), &QHeaderView::sectionClicked, this, [this](int section) {
        // The model chooses the order, for example toggling on a repeated click of the same
        // column; the header only shows it.
        const Qt::SortOrder order = model_->SortBy(section);
        view_->header()->setSortIndicatorShown(true);
        view_->header()->setSortIndicator(section, order);
    });
    setAcceptDrops(true);
    // The list starts empty, so every row command starts disabled.
    UpdateRowCommands();
}

FinderWindow::~FinderWindow() {
    // Set before waiting so that queued slots still arriving return at once instead of touching
    // the list.
    closing_ = true;
    StopWorkerAndWait();
}

void FinderWindow::BuildMenus() {
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    QMenu *edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    QMenu *tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));

    // Actions collected in row_commands_ below are enabled only while the list holds at least one
    // row.
    QAction *save_as = file->addAction(QStringLiteral("Save &As..."), this, &FinderWindow::ExportList);
    file->addSeparator();
    open_ = file->addAction(QStringLiteral("&Open"), this, &FinderWindow::OpenSelected);
    // Edit and Print have no freedesktop counterpart: they stay disabled.
    edit_ = file->addAction(QStringLiteral("&Edit"));
    print_ = file->addAction(QStringLiteral("&Print"));
    edit_->setEnabled(false);
    print_->setEnabled(false);
    file->addSeparator();
    QAction *copy = file->addAction(QStringLiteral("&Copy To"), this, &FinderWindow::CopySelected);
    QAction *fix = file->addAction(QStringLiteral("&Fix Extension"), this, &FinderWindow::FixExtensionOfSelected);
    QAction *remove_file = file->addAction(QStringLiteral("&Delete"), this, &FinderWindow::DeleteSelected);
    QMenu *wipe = file->addMenu(QStringLiteral("Wipe"));
    const std::pair<const char *, WipePattern> patterns[] = {{"with E&mpty Disk Space", WipePattern::EmptyDiskSpace},
                                                             {"with &Random Data", WipePattern::RandomData},
                                                             {"with &Uninitialized RAM", WipePattern::UninitializedRam},
                                                             {"with &Zeroes", WipePattern::Zeroes}};
    for (const auto &[text, pattern] : patterns) {
        // Each lambda captures its own copy of the pattern, so each menu entry wipes with the
        // pattern it names.
        const WipePattern p = pattern;
        wipe->addAction(QString::fromLatin1(text), this, [this, p] { WipeSelected(p); });
    }
    file->addSeparator();
    QAction *close = file->addAction(QStringLiteral("&Close"));
    connect(close, &QAction::triggered, this, &QWidget::close);

    QAction *select_all = edit->addAction(QStringLiteral("&Select All"));
    select_all->setShortcut(QKeySequence::SelectAll);
    connect(select_all, &QAction::triggered, view_, &QTreeView::selectAll);
    QAction *remove = edit->addAction(QStringLiteral("Remove from List"));
    // The preview is closed first. busy_ stays above zero while the model drops rows, so the
    // selection changes caused by the removal are handled once, by the explicit OnSelectionChanged
    // at the end.
    connect(remove, &QAction::triggered, this, [this] {
        const QModelIndexList selected = view_->selectionModel()->selectedRows();
        if (selected.isEmpty()) return;
        emit previewCloseRequested();
        ++busy_;
        std::vector<QPersistentModelIndex> rows(selected.begin(), selected.end());
        model_->RemoveRows(rows);
        // Keeps the shared counter equal to the model size; removing 3 of 10 rows leaves rows_ at
        // 7.
        rows_.fetch_sub(static_cast<int>(rows.size()));
        --busy_;
        UpdateRowCommands();
        OnSelectionChanged();
    });
    row_commands_ = {save_as, copy, fix, remove_file, wipe->menuAction(), select_all, remove};

    QAction *load = tools->addAction(QStringLiteral("L&oad Search Settings"));
    connect(load, &QAction::triggered, tabs_, &CriteriaTabs::LoadSettings);
    QAction *reset = tools->addAction(QStringLiteral("R&eset Search Settings"));
    connect(reset, &QAction::triggered, this, [this] {
        tabs_->ResetSettings();
        // A reset also drops the model's remembered sort column.
        model_->ForgetSort();
    });
    QAction *save = tools->addAction(QStringLiteral("Save Search &Settings"));
    connect(save, &QAction::triggered, this, [this] { tabs_->SaveSettings(); });
    // These change the criteria, so SetSearchingState disables them during a search.
    file_commands_ = {load, reset, save};
    tools->addSeparator();
    tools->addAction(QStringLiteral("&Load Column Widths"), this, &FinderWindow::LoadColumnWidths);
    tools->addAction(QStringLiteral("Save Column &Widths"), this, &FinderWindow::SaveColumnWidthsNow);
    tools->addSeparator();
    tools->addAction(QStringLiteral("&Options..."), this, &FinderWindow::RunOptions);

    help->addAction(QStringLiteral("&Help Topics"), this, [this] { ShowHelp(); });
    help->addAction(QStringLiteral("&About Varnix"), this, &FinderWindow::ShowAbout);
    // F1: the page of the criteria tab in view (topics 150, 160, 170, 180).
    auto *topic = new QAction(this);
    topic->setShortcut(QKeySequence::HelpContents);
    connect(topic, &QAction::triggered, this,
            [this] { ShowHelp(QStringLiteral("topic%1").arg(150 + 10 * tabs_->currentIndex())); });
    addAction(topic);
    // Mouse and other events on the list's viewport reach this window's eventFilter.
    view_->viewport()->installEventFilter(this);
}

// Rebuilds the model's column set from the column settings and applies the saved widths to the
// header sections.
void FinderWindow::BuildColumns() {
    const std::vector<int> columns = columns::ShowingColumns();
    const auto widths = columns::ColumnWidths();
    model_->SetUnicode(unicode_);
    model_->SetColumns(columns);
    rows_.store(0);
    QHeaderView *header = view_->header();
    // Lets small saved widths be applied as they are instead of being raised to the style's
    // minimum.
    header->setMinimumSectionSize(0);
    for (std::size_t s = 0; s < columns.size(); ++s) {
        // Widths are indexed by column id, not by position. With showing columns {5, 2} and
        // widths[5] == 0, section 0 is hidden and section 1 gets widths[2].
        const int width = widths[static_cast<std::size_t>(columns[s])];
        // A column of width 0 stays in the list (the commands read it) but
        // is not seen.
        header->setSectionHidden(static_cast<int>(s), width == 0);
        if (width > 0) header->resizeSection(static_cast<int>(s), width);
    }
    header->setSortIndicatorShown(false);
}

void FinderWindow::SetStartFolder(const QString &look_in, const QString &named) {
    tabs_->SetLookIn(look_in);
    tabs_->SetNamed(named);
}

QString FinderWindow::StatusText() const { return status_->text(); }

void FinderWindow::SetStatus(const QString &text) { status_->setText(text); }

// Enables the controls that fit the search state. Stop is the only one enabled while searching.
void FinderWindow::SetSearchingState(bool searching) {
    tabs_->SetSearching(searching);
    find_now_->setEnabled(!searching);
    clear_->setEnabled(!searching);
    stop_->setEnabled(searching);
    for (QAction *action : file_commands_) action->setEnabled(!searching);
}

// Row commands follow whether the list is empty; it is called wherever the row count may cross
// zero.
void FinderWindow::UpdateRowCommands() {
    const bool any = model_->rowCount() > 0;
    for (QAction *action : row_commands_) action->setEnabled(any);
}

// Ignored while a search runs or the window closes. The folder is checked before anything is
// cleared.
void FinderWindow::FindNow() {
    if (worker_->Running() || closing_) return;
    std::string folder = ExpandHome(Bytes(tabs_->LookIn()));
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // An empty or relative path is never passed to StatPath and counts as invalid.
    const auto facts = folder.empty() || folder[0] != '/' ? std::nullopt : plat::StatPath(folder);
    if (!facts || !facts->is_dir) {
        ShowMessage(this, QMessageBox::Warning, QString::fromLatin1(kFinderTitle), QString::fromUtf8(kInvalidPathText));
        return;
    }
    stop_flag_.store(false);
    if (settings_changed_) ReadEngineOptions(options_, unicode_);
    // When changed options leave a kept list empty, the columns are rebuilt now. A non-empty kept
    // list keeps its old columns, so new rows match the rows already shown.
    if (settings_changed_ && !tabs_->ClearEachSearch() && model_->rowCount() == 0) BuildColumns();
    if (tabs_->ClearEachSearch()) {
        SetStatus(QStringLiteral("Clearing list..."));
        emit previewCloseRequested();
        // Rebuilding the columns also empties the list, so a plain Clear is needed only when no
        // options changed.
        if (settings_changed_) BuildColumns();
        else model_->Clear();
        model_->SetUnicode(unicode_);
        rows_.store(0);
        UpdateRowCommands();
    }
    settings_changed_ = false;
    SearchJob job;
    job.folder = folder;
    job.pattern = Bytes(tabs_->Named());
    job.subfolders = tabs_->Subfolders();
    job.criteria = tabs_->Read();
    // The worker fills exactly the columns the model currently shows.
    job.columns = model_->Columns();
    SetSearchingState(true);
    StartWorker(std::move(job));
}

void FinderWindow::StartWorker(SearchJob job) {
    // Re-arms the one-time out-of-memory warning for each new search or drop job.
    memory_warned_ = false;
    worker_->Start(std::move(job), options_);
}

void FinderWindow::StopSearch() {
    stop_flag_.store(true);
    engine_.stop();
    stop_->setEnabled(false);
    // A single stop may be lost to the engine, so the nudge timer repeats it until the worker has
    // ended.
    if (worker_->Running()) stop_nudge_->start();
}

// Does nothing while a search runs. Besides emptying the list, it reloads the saved criteria into
// the tabs.
void FinderWindow::ClearList() {
    if (worker_->Running()) return;
    engine_.stop();
    SetStatus(QStringLiteral("Clearing list..."));
    emit previewCloseRequested();
    model_->Clear();
    tabs_->LoadSettings();
    SetSearchingState(false);
    SetStatus(QStringLiteral("0 file(s) found"));
    rows_.store(0);
    UpdateRowCommands();
}

void FinderWindow::OnRowFound(FoundRow row) {
    if (closing_) return;
    // Copied before the row is moved into the model.
    const QString status = row.status;
    if (!model_->AddRow(std::move(row))) {
        // The refused row had already been counted in rows_, so it is taken back. The search is
        // then stopped the same way as StopSearch does.
        rows_.fetch_sub(1);
        stop_flag_.store(true);
        engine_.stop();
        if (!memory_warned_) {
            memory_warned_ = true;
            ShowMessage(this, QMessageBox::Warning, QString::fromLatin1(kFinderTitle), QString::fromLatin1(kMemoryText));
        }
        return;
    }
    // When the model reports 1 as its next sequence number, row 0 is selected and made current, so
    // the preview follows the first hit.
    if (model_->NextSequence() == 1) {
        view_->selectionModel()->select(model_->index(0, 0),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        view_->selectionModel()->setCurrentIndex(model_->index(0, 0), QItemSelectionModel::NoUpdate);
    }
    // Row commands are enabled once, when the first row arrives, rather than on every row.
    if (model_->rowCount() == 1) UpdateRowCommands();
    SetStatus(status);
}

void FinderWindow::OnLimitReached() {
    if (closing_) return;
    ShowMessage(this, QMessageBox::Warning, QString::fromLatin1(kFinderTitle), QString::fromLatin1(kLimitText));
}

void FinderWindow::OnWorkerFinished() {
    // Joins before the closing check, so the worker thread is reaped even during shutdown.
    worker_->Join();
    stop_nudge_->stop();
    if (closing_) return;
    SetStatus(QStringLiteral("%1 file(s) found").arg(model_->rowCount()));
    stop_flag_.store(false);
    SetSearchingState(false);
    UpdateRowCommands();
    if (!waiting_drops_.empty()) {
        std::vector<std::string> drops;
        // Swapping empties waiting_drops_ before the new job starts, so drops that arrive during
        // that job can queue again.
        drops.swap(waiting_drops_);
        AddDroppedPaths(drops);
    }
}

// While a worker runs, the paths are first offered to it. If it refuses them, they wait for
// OnWorkerFinished. Otherwise a job with only drops and columns, and no folder, is started.
void FinderWindow::AddDroppedPaths(const std::vector<std::string> &paths) {
    if (closing_ || paths.empty()) return;
    if (worker_->Running()) {
        if (!worker_->OfferDrops(paths)) waiting_drops_.insert(waiting_drops_.end(), paths.begin(), paths.end());
        return;
    }
    stop_flag_.store(false);
    SearchJob job;
    job.drops = paths;
    job.columns = model_->Columns();
    SetSearchingState(true);
    StartWorker(std::move(job));
}

void FinderWindow::dragEnterEvent(QDragEnterEvent *event) {
    // Accepts the drag if at least one URL is a local file; other drags are left unaccepted.
    if (closing_ || !event->mimeData()->hasUrls()) return;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
}

void FinderWindow::dropEvent(QDropEvent *event) {
    std::vector<std::string> paths;
    for (const QUrl &url : event->mimeData()->urls()) {
        if (!url.isLocalFile()) continue;
        std::string path = Bytes(url.toLocalFile());
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        if (!path.empty()) paths.push_back(path);
    }
    if (paths.empty()) return;
    event->acceptProposedAction();
    AddDroppedPaths(paths);
}

void FinderWindow::OnSelectionChanged() {
    if (ClosingOrBusy()) return;
    UpdateOpenState();
    // Listeners get the path and format of the topmost selected row, or an empty path and -1 when
    // nothing is selected.
    emit selectedEntryChanged(SelectedPath(), SelectedFormat());
}

QByteArray FinderWindow::SelectedPath() const {
    const QModelIndexList rows = view_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return {};
    int first = rows.front().row();
    // Picks the lowest row number, not the anchor: selecting rows 7, 3 and 5 reports row 3.
    for (const auto &index : rows) first = std::min(first, index.row());
    const std::string &path = model_->Path(first);
    // Returns the raw file name bytes without decoding them.
    return QByteArray(path.data(), static_cast<qsizetype>(path.size()));
}

int FinderWindow::SelectedFormat() const {
    const QModelIndexList rows = view_->selectionModel()->selectedRows();
    // -1 means no selection, as distinct from 0, which means no format column is shown.
    if (rows.isEmpty()) return -1;
    int first = rows.front().row();
    for (const auto &index : rows) first = std::min(first, index.row());
    // The preview takes the format number only from a "Description Index"
    // column among the first 20 showing columns; otherwise 0.
    const std::vector<int> &columns = model_->Columns();
    const auto end = columns.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(columns.size(), 20));
    if (std::find(columns.begin(), end, columns::col::kDescriptionIndex) == end) return 0;
    return model_->Format(first);
}

void FinderWindow::StopWorkerAndWait() {
    stop_flag_.store(true);
    // The flag is set even when no worker runs, so a worker starting later does not see an old
    // false.
    if (!worker_ || !worker_->Running()) return;
    // The worker never waits for this thread, so waiting here ends.
    while (!worker_->Done()) {
        // Repeated every 10 ms, for the same reason as the nudge timer: a new identify call clears
        // the engine's stop flag.
        engine_.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    worker_->Join();
}

void FinderWindow::closeEvent(QCloseEvent *event) {
    // The order matters: closing_ and refused drops stop new work first. The worker ends before
    // the preview closes and the state is saved.
    closing_ = true;
    setAcceptDrops(false);
    StopWorkerAndWait();
    emit previewCloseRequested();
    SaveWindowState();
    // Column widths and search settings are saved only when the matching UI value is present and
    // nonzero.
    if (UiDword("Save Column Widths").value_or(0) != 0) SaveColumnWidthsNow();
    if (UiDword("Save Search Settings").value_or(0) != 0) tabs_->SaveSettings();
    event->accept();
}

void FinderWindow::RestoreWindowState() {
    // 1000 by 700 is the size used when no saved size applies.
    resize(1000, 700);
    // A missing value means 1. Value 2 restores the last saved rectangle, 0 centres the window on
    // the primary screen, and any other value leaves placement to the window system.
    const std::uint32_t position = UiDword("Screen Position").value_or(1);
    if (position == 2) {
        const auto left = UiDword("LastPosLeft"), top = UiDword("LastPosTop"), right = UiDword("LastPosRight"),
                   bottom = UiDword("LastPosBottom");
        if (left && top && right && bottom) {
            // The casts let a negative left or top, stored as an unsigned DWORD, come back
            // negative. Left 100, top 50, right 1100 and bottom 750 give a 1000 by 700 window at
            // (100, 50).
            const int l = static_cast<std::int32_t>(*left), t = static_cast<std::int32_t>(*top);
            const QRect rect(l, t, static_cast<std::int32_t>(*right) - l, static_cast<std::int32_t>(*bottom) - t);
            // Sizes of 100 or less, or 20000 or more, are ignored and the default size stays.
            if (rect.width() > 100 && rect.height() > 100 && rect.width() < 20000 && rect.height() < 20000) {
                resize(rect.size());
                // Wayland lets no program place its own window: there only the size comes back.
                if (QGuiApplication::platformName() != QLatin1String("wayland")) move(rect.topLeft());
            }
        }
    } else if (position == 0) {
        if (QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    std::uint32_t tab = UiDword("Default Tab").value_or(0);
    // Value 4 means "last used tab"; values 0 to 3 pick a tab directly, and anything else keeps
    // the tab as it is.
    if (tab == 4) tab = UiDword("LastTabUsed").value_or(0);
    if (tab < 4) tabs_->setCurrentIndex(static_cast<int>(tab));
}

void FinderWindow::SaveWindowState() {
    const QRect frame = frameGeometry();
    // The position is saved only when the whole frame lies inside one screen's geometry; the last
    // tab is saved always.
    bool on_one_screen = false;
    for (QScreen *screen : QGuiApplication::screens())
        if (screen->geometry().contains(frame)) on_one_screen = true;
    plat::UpdateHive(plat::Hive::CurrentUser, [&](plat::HiveContents &hive) {
        bool changed = false;
        auto set = [&](const char *name, std::uint32_t data) {
            plat::RegistryValue value;
            value.name = name;
            value.type = static_cast<std::uint32_t>(plat::ValueType::Dword);
            value.dword = data;
            changed |= hive.SetValue(kUiKey, value);
        };
        if (on_one_screen) {
            set("LastPosLeft", static_cast<std::uint32_t>(frame.left()));
            set("LastPosTop", static_cast<std::uint32_t>(frame.top()));
            // The place of the frame (move() takes it) and the size of the
            // window itself (resize() takes it), so it comes back unchanged.
            set("LastPosRight", static_cast<std::uint32_t>(frame.left() + width()));
            set("LastPosBottom", static_cast<std::uint32_t>(frame.top() + height()));
        }
        set("LastTabUsed", static_cast<std::uint32_t>(tabs_->currentIndex()));
        // The callback reports whether any SetValue changed the hive.
        return changed;
    });
}

}  // namespace zv::find
