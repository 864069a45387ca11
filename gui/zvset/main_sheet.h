// The settings sheet: the "File Find" and "Advanced" pages with OK, Cancel
// and Apply, and a place in the notification area while minimised.
#pragma once

#include <QDialog>

#include <string>

class QDialogButtonBox;
class QMenu;
class QSystemTrayIcon;
class QTabWidget;

namespace zv::zvset {

class CZVEnginePage;
class CZVFileFindPage;

struct SheetSetup {
    int first_page = 0;          // 0 "File Find", 1 "Advanced"
    std::string install_folder;  // ends with "/"
    std::string help_file;       // HTML help, opened with F1
};

class CMainSheet : public QDialog {
    Q_OBJECT
public:
    explicit CMainSheet(const SheetSetup &setup, QWidget *parent = nullptr);

    CZVFileFindPage *FileFindPage() const { return file_find_; }
    CZVEnginePage *EnginePage() const { return engine_; }
    QTabWidget *Tabs() const { return tabs_; }
    QDialogButtonBox *Buttons() const { return buttons_; }
    QSystemTrayIcon *TrayIcon() const { return tray_; }

    // Saves the pages shown so far, all in one change of the settings; false
    // when a page refused or the settings could not be written.
    bool Apply();

    // Into the notification area (when there is one) and back.
    void MinimiseToTray();
    void RestoreFromTray();

protected:
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void PageShown(int index);
    SheetSetup setup_;
    QTabWidget *tabs_ = nullptr;
    CZVFileFindPage *file_find_ = nullptr;
    CZVEnginePage *engine_ = nullptr;
    QDialogButtonBox *buttons_ = nullptr;
    QSystemTrayIcon *tray_ = nullptr;
    QMenu *tray_menu_ = nullptr;
    bool file_find_shown_ = false;
    bool engine_shown_ = false;
};

// The program profile: ${XDG_CONFIG_HOME:-~/.config}/KOVA/Varnix/zvset.ini.
std::string ProfilePath();
void StoreStartOnTaskBar(bool on);

}  // namespace zv::zvset
