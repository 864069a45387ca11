/*
 * Hosts the File Find and Advanced pages in a dialog with OK, Cancel and Apply, saves them, and
 * can hide the window in the system tray. Apply checks the Advanced page, corrects the File Find
 * columns and prepares the desktop placement before writing anything. It then writes the choices
 * of both pages to the user's hive in one update and commits the placement last. Only pages the
 * user has opened are checked and written. The tray state is recorded in an INI profile in the
 * user's config folder.
 */
#include "gui/zvset/main_sheet.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

#include "gui/zvset/desktop_entries.h"
#include "gui/zvset/dialogs.h"
#include "gui/zvset/engine_page.h"
#include "gui/zvset/file_find_page.h"

namespace zv::zvset {
namespace {

std::string FinderIcon(const std::string &install_folder) {
    const std::string icon = install_folder + "zvfind.svg";
    struct stat st {};
    // Uses the installed SVG when stat finds it, otherwise the name "varnix-zvfind".
    return ::stat(icon.c_str(), &st) == 0 ? icon : std::string("varnix-zvfind");
}

}  // namespace

std::string ProfilePath() {
    std::string base;
    // XDG_CONFIG_HOME counts only when set to an absolute path. Otherwise HOME/.config is used,
    // and an unset HOME gives "/.config/KOVA/Varnix/zvset.ini".
    if (const char *config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
        base = config;
    } else {
        const char *home = std::getenv("HOME");
        base = std::string(home ? home : "") + "/.config";
    }
    return base + "/KOVA/Varnix/zvset.ini";
}

void StoreStartOnTaskBar(bool on) {
    QSettings profile(QString::fromStdString(ProfilePath()), QSettings::IniFormat);
    // Stored as 1 or 0 under the StartUp group of the INI profile.
    profile.setValue(QStringLiteral("StartUp/StartOnTaskBar"), on ? 1 : 0);
}

CMainSheet::CMainSheet(const SheetSetup &setup, QWidget *parent) : QDialog(parent), setup_(setup) {
    setWindowTitle(QString::fromUtf8(kSheetTitle));
    const QIcon icon(QString::fromStdString(FinderIcon(setup_.install_folder)));
    setWindowIcon(icon);
    auto *layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    file_find_ = new CZVFileFindPage(tabs_);
    engine_ = new CZVEnginePage(tabs_);
    // Both pages load before they are added, so their first changed signals come only from the
    // user.
    file_find_->Load();
    engine_->Load();
    tabs_->addTab(file_find_, QStringLiteral("File Find"));
    tabs_->addTab(engine_, QStringLiteral("Advanced"));
    layout->addWidget(tabs_);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    layout->addWidget(buttons_);
    QPushButton *apply = buttons_->button(QDialogButtonBox::Apply);
    // Apply stays disabled until a page reports an edit, and is disabled again after each
    // successful save.
    apply->setEnabled(false);

    connect(file_find_, &CZVFileFindPage::changed, this, [apply] { apply->setEnabled(true); });
    connect(engine_, &CZVEnginePage::changed, this, [apply] { apply->setEnabled(true); });
    connect(buttons_, &QDialogButtonBox::accepted, this, [this] {
        // OK closes the dialog only when the save succeeded; on failure Apply has already brought
        // the right page forward.
        if (Apply()) accept();
    });
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(apply, &QPushButton::clicked, this, [this, apply] {
        if (Apply()) apply->setEnabled(false);
    });
    connect(tabs_, &QTabWidget::currentChanged, this, &CMainSheet::PageShown);
    // A first_page of 1 opens Advanced; any other value opens File Find.
    tabs_->setCurrentIndex(setup_.first_page == 1 ? 1 : 0);
    // The tab set by the first addTab changed before the connection existed, and setting the same
    // index emits nothing, so the opening page is marked here.
    PageShown(tabs_->currentIndex());

    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = new QSystemTrayIcon(icon.isNull() ? windowIcon() : icon, this);
        tray_->setToolTip(QString::fromUtf8(kSheetTitle));
        tray_menu_ = new QMenu(this);
        tray_menu_->addAction(QStringLiteral("&Restore"), this, &CMainSheet::RestoreFromTray);
        tray_menu_->addAction(QStringLiteral("&Shutdown"), this, [this] {
            tray_->hide();
            reject();
        });
        tray_->setContextMenu(tray_menu_);
        connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::DoubleClick) RestoreFromTray();
        });
    }
}

void CMainSheet::PageShown(int index) {
    // A page that was never shown is neither checked nor written by Apply.
    if (tabs_->widget(index) == file_find_) file_find_shown_ = true;
    if (tabs_->widget(index) == engine_) engine_shown_ = true;
}

bool CMainSheet::Apply() {
    // Every check first, so that a page that refuses leaves everything as it was.
    EngineChoices engine;
    if (engine_shown_) {
        if (!engine_->CheckForSave(engine)) {
            tabs_->setCurrentWidget(engine_);
            return false;
        }
    }
    FileFindChoices find;
    std::unique_ptr<PlacementUpdate> placement;
    if (file_find_shown_) {
        // Its warning does not stop the save.
        file_find_->CorrectColumnList();
        find = file_find_->Choices();
        placement = std::make_unique<PlacementUpdate>(UserDesktopFolders(), setup_.install_folder + "zvfind",
                                                      FinderIcon(setup_.install_folder));
        std::string error;
        // Prepare runs before the hive is written, so a placement failure leaves the hive
        // untouched.
        if (!placement->Prepare(find.placement, error)) {
            ShowMessage(this, QMessageBox::Critical, QString::fromUtf8(kFileFindErrorTitle),
                        QString::fromUtf8(kRegistryError).arg(errno ? errno : EIO), QString::fromStdString(error));
            tabs_->setCurrentWidget(file_find_);
            return false;
        }
    }
    if (!engine_shown_ && !file_find_shown_) return true;
    // Cleared so that an old errno is not reported. If the update fails without setting errno, EIO
    // is shown.
    errno = 0;
    const bool written = plat::UpdateHive(plat::Hive::CurrentUser, [&](plat::HiveContents &hive) {
        if (file_find_shown_) WriteFileFindChoices(find, hive);
        if (engine_shown_) WriteEngineChoices(engine, hive);
        return true;
    });
    if (!written) {
        const int error = errno ? errno : EIO;
        ShowMessage(this, QMessageBox::Critical,
                    QString::fromUtf8(file_find_shown_ ? kFileFindErrorTitle : kEngineErrorTitle),
                    QString::fromUtf8(kRegistryError).arg(error),
                    QString::fromStdString(plat::HivePath(plat::Hive::CurrentUser)));
        return false;
    }
    // The placement is committed only after the hive write succeeded; a failed commit leaves the
    // hive already written.
    if (placement) {
        std::string error;
        if (!placement->Commit(error)) {
            ShowMessage(this, QMessageBox::Critical, QString::fromUtf8(kFileFindErrorTitle),
                        QString::fromUtf8(kRegistryError).arg(errno ? errno : EIO), QString::fromStdString(error));
            return false;
        }
    }
    return true;
}

void CMainSheet::MinimiseToTray() {
    // Without a tray icon the window stays as it is and nothing is stored.
    if (tray_ == nullptr) return;
    hide();
    tray_->show();
    StoreStartOnTaskBar(true);
}

void CMainSheet::RestoreFromTray() {
    if (tray_) tray_->hide();
    showNormal();
    raise();
    activateWindow();
    StoreStartOnTaskBar(false);
}

void CMainSheet::changeEvent(QEvent *event) {
    QDialog::changeEvent(event);
    // Minimising goes to the tray only when a tray icon was created.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) && tray_ != nullptr)
        MinimiseToTray();
}

void CMainSheet::keyPressEvent(QKeyEvent *event) {
    // F1 opens the help file; every other key keeps the dialog's own handling.
    if (event->key() == Qt::Key_F1) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(setup_.help_file)));
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace zv::zvset
