/*
 * Loads a previewer plug-in for the selected file and lets it draw into the pane below the
 * results. Show takes a display name from the per-user registry, maps it to a library file name,
 * opens that library from the install folder and calls its preview export. Close calls the close
 * export, unloads the library and puts back the file's access time if previewing changed it.
 * Resize and Repaint pass on to optional exports; they are driven by the pane's resized signal,
 * the splitter and the application-wide event filter that Attach installs. Show sets path_,
 * library_ and atime_, and Close clears them together.
 */
#include "gui/zvfind/preview_host.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitter>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "engine/api/engine_settings.h"
#include "platform/ownfolder.h"
#include "platform/registry.h"
#include "previewers/common/previewer.h"

namespace zv::find {
namespace {

using plat::Hive;

constexpr const char *kPreviewerSettingsKey = "Software\\KOVA\\Varnix\\File Find\\Previewer";
constexpr const char *kPathKey = "Software\\KOVA\\Varnix\\Path";

// An empty registry value counts as absent, so each lookup below falls through to its next choice
// instead of using an empty name.
std::optional<std::string> NonEmpty(std::optional<std::string> text) {
    if (text && text->empty()) return std::nullopt;
    return text;
}

std::optional<std::string> Formats(const std::string &name) {
    return NonEmpty(plat::GetString(Hive::CurrentUser, preview::kFormatsKey, name));
}

// Any non-zero DWORD turns Read Only Mode on; a missing value reads as 0, which is off.
bool ReadOnlyMode() {
    return plat::GetDword(Hive::CurrentUser, settings::kEngineKey, "Read Only Mode").value_or(0) != 0;
}

// Gives nothing when statx fails or when the result does not report an access time; Show then
// records no time and Close restores none.
std::optional<struct statx> StatxOf(const std::string &path) {
    struct statx st {};
    if (::statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_ATIME, &st) != 0) return std::nullopt;
    if (!(st.stx_mask & STATX_ATIME)) return std::nullopt;
    return st;
}

}  // namespace

// ---- pane -----------------------------------------------------------------

PreviewPane::PreviewPane(QWidget *parent) : QWidget(parent) {
    setAutoFillBackground(true);
}

// The window title is the pane's message text; an empty title paints nothing over the plug-in's
// widgets.
void PreviewPane::paintEvent(QPaintEvent *) {
    const QString text = windowTitle();
    if (text.isEmpty()) return;
    QPainter painter(this);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, text);
}

void PreviewPane::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    emit resized();
}

// A title change does not repaint by itself, so an update is queued to draw the new text.
void PreviewPane::changeEvent(QEvent *event) {
    if (event->type() == QEvent::WindowTitleChange) update();
    QWidget::changeEvent(event);
}

// ---- choice ---------------------------------------------------------------

std::optional<std::string> ChoosePreviewerName(int32_t format) {
    const auto fallBack = NonEmpty(plat::GetString(Hive::CurrentUser, kPreviewerSettingsKey, "Fall Back"));
    const bool force = plat::GetDword(Hive::CurrentUser, kPreviewerSettingsKey, "Force").value_or(0) == 1;
    // Force counts only when it is exactly 1 and a non-empty Fall Back exists.
    if (force && fallBack) return fallBack;
    // The format is looked up as unsigned, so format -1 is looked up under the name "4294967295".
    if (auto own = Formats(std::to_string(static_cast<uint32_t>(format)))) return own;
    if (fallBack) return fallBack;
    return Formats("");
}

bool IsBareLibraryName(std::string_view name) {
    // Rejects "." and any name containing ".." anywhere, so "a..so" is refused as well as "../x".
    return !name.empty() && name.find('/') == std::string_view::npos &&
           name.find("..") == std::string_view::npos && name != ".";
}

std::optional<std::string> PreviewerLibraryName(const std::string &displayName) {
    return NonEmpty(plat::GetString(Hive::CurrentUser, preview::kNamesKey, displayName));
}

std::string PreviewInstallFolder() {
    auto folder = NonEmpty(plat::GetString(Hive::CurrentUser, kPathKey, ""));
    if (!folder) folder = NonEmpty(plat::GetString(Hive::LocalMachine, kPathKey, ""));
    std::string result = folder ? *folder : plat::OwnExecutableFolder();
    // A folder "a/b" becomes "a/b/", so a library name can be appended directly; an empty result
    // stays empty.
    if (!result.empty() && !result.ends_with('/')) result += '/';
    return result;
}

// ---- host -----------------------------------------------------------------

PreviewHost::PreviewHost(PreviewPane *pane, QObject *parent) : QObject(parent), pane_(pane) {
    connect(pane_, &PreviewPane::resized, this, &PreviewHost::Resize);
}

PreviewHost::~PreviewHost() {
    if (qApp) qApp->removeEventFilter(this);
    Close();
}

void PreviewHost::Attach(QWidget *window, QSplitter *splitter) {
    window_ = window;
    if (splitter) {
        splitter->setHandleWidth(3);
        connect(splitter, &QSplitter::splitterMoved, this, &PreviewHost::Resize);
    }
    // Filtering the whole application lets a button release in any child of the window reach
    // Repaint.
    qApp->installEventFilter(this);
}

bool PreviewHost::eventFilter(QObject *watched, QEvent *event) {
    // Always returns false, so every event still reaches its target; only widget events are
    // examined, and nothing happens before Attach.
    if (window_ == nullptr || !watched->isWidgetType()) return false;
    auto *widget = static_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton &&
            (widget == window_ || window_->isAncestorOf(widget)))
            Repaint();
        break;
    case QEvent::Move:
        if (widget == window_) {
            Resize();
            Repaint();
        }
        break;
    case QEvent::Show:
        // Only the window's first Show sets the minimum width, to the width the window has at that
        // moment.
        if (widget == window_ && !minimumSet_) {
            minimumSet_ = true;
            window_->setMinimumWidth(window_->width());
        }
        break;
    default:
        break;
    }
    return false;
}

void *PreviewHost::Export(const char *name) const {
    // With no library loaded, every export reads as absent, so Repaint does nothing and Resize
    // uses its own layout.
    return library_ ? ::dlsym(library_, name) : nullptr;
}

void PreviewHost::Show(const std::string &path, int32_t format) {
    // Close clears path_, so the same path can be shown again after a Close; while suppressed,
    // even the current preview stays as it is.
    if (suppressed_ || path == path_) return;
    Close();
    path_ = path;
    // An empty path has already closed the current preview; that is all it does.
    if (path_.empty()) return;

    const std::string folder = PreviewInstallFolder();
    std::optional<std::string> library;
    if (const auto display = ChoosePreviewerName(format)) library = PreviewerLibraryName(*display);
    // No name for the format, or no library registered for that name, shows the no-previewer text.
    if (!library) {
        pane_->setWindowTitle(QString::fromUtf8(kNoPreviewerText));
        return;
    }
    // Only a bare file name is joined to the install folder: a name with
    // "/" or ".." would load code from elsewhere.
    if (IsBareLibraryName(*library)) library_ = ::dlopen((folder + *library).c_str(), RTLD_NOW | RTLD_LOCAL);
    // A name that is not bare leaves library_ null and shows the cannot-load text, the same as a
    // failed dlopen.
    if (library_ == nullptr) {
        pane_->setWindowTitle(QString::fromUtf8(kCannotLoadPreviewerText));
        return;
    }
    pane_->setWindowTitle(QString());
    auto preview = reinterpret_cast<PFN_PreviewFile>(Export(preview::kPreviewFileExport));
    // A library without the preview export stays loaded, showing nothing, until the next Close.
    if (preview == nullptr) return;
    // The access time is taken just before the plug-in reads the file, so Close can tell whether
    // previewing changed it.
    if (const auto st = StatxOf(path_)) atime_ = AccessTime{st->stx_atime.tv_sec, st->stx_atime.tv_nsec};
    preview(pane_, path_.c_str(), format);
}

void PreviewHost::Close() {
    // The title is cleared first, so any message text goes whether or not a library was loaded.
    pane_->setWindowTitle(QString());
    if (library_ == nullptr) {
        atime_.reset();
        path_.clear();
        return;
    }
    // The close export runs before dlclose, while the plug-in's code is still loaded.
    if (auto close = reinterpret_cast<PFN_PreviewClose>(Export(preview::kPreviewCloseExport))) close();
    ::dlclose(library_);
    library_ = nullptr;
    // Put the access time back when the preview changed it, unless nothing
    // may be written to the evidence.
    if (atime_ && !ReadOnlyMode()) {
        // The time is written back only when it now differs; UTIME_OMIT in times[1] leaves the
        // modification time untouched, and a file that can no longer be stat'ed is left alone.
        const auto now = StatxOf(path_);
        if (now && (now->stx_atime.tv_sec != atime_->seconds || now->stx_atime.tv_nsec != atime_->nanoseconds)) {
            struct timespec times[2]{};
            times[0].tv_sec = atime_->seconds;
            times[0].tv_nsec = atime_->nanoseconds;
            times[1].tv_nsec = UTIME_OMIT;
            ::utimensat(AT_FDCWD, path_.c_str(), times, 0);
        }
    }
    atime_.reset();
    path_.clear();
}

void PreviewHost::Resize() {
    // A plug-in with a resize export lays itself out; otherwise the first direct child widget
    // fills the pane less 4 pixels each way, so a 300x200 pane gives 296x196, never below 0.
    if (auto resize = reinterpret_cast<PFN_PreviewResize>(Export(preview::kPreviewResizeExport))) {
        resize();
        return;
    }
    const auto children = pane_->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    if (!children.isEmpty())
        children.first()->setGeometry(0, 0, std::max(0, pane_->width() - 4), std::max(0, pane_->height() - 4));
}

void PreviewHost::Repaint() {
    if (auto repaint = reinterpret_cast<PFN_PreviewRepaint>(Export(preview::kPreviewRepaintExport))) repaint();
}

}  // namespace zv::find
