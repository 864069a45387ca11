// The "File Find" page: the finder's default tab, window placement, list and
// search settings, previewer choice, double-click commands, the columns it
// shows, and where the finder is offered on the desktop.
#pragma once

#include <QWidget>

#include "gui/zvset/file_find_choices.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QTreeWidget;

namespace zv::zvset {

class CZVFileFindPage : public QWidget {
    Q_OBJECT
public:
    explicit CZVFileFindPage(QWidget *parent = nullptr);

    // Defaults, then the settings of the current user and the desktop files
    // that exist.
    void Load();

    FileFindChoices Choices() const;
    void SetChoices(const FileFindChoices &choices, const std::vector<std::string> &fall_back_names);

    // Applies the column rules to the list; true (after the warning) when it
    // changed anything. Saving goes on either way.
    bool CorrectColumnList();

signals:
    void changed();

private:
    void ShowSelectedWidth();
    void SetSelectedShow(bool show);

    QRadioButton *tabs_[5] = {};
    QComboBox *fall_back_ = nullptr;
    QCheckBox *force_ = nullptr;
    QRadioButton *position_[3] = {};
    QCheckBox *save_widths_ = nullptr;
    QCheckBox *save_search_ = nullptr;
    QCheckBox *auto_play_ = nullptr;
    QCheckBox *unicode_ = nullptr;
    QLineEdit *left_command_ = nullptr;
    QLineEdit *right_command_ = nullptr;
    QTreeWidget *columns_ = nullptr;
    QLineEdit *width_ = nullptr;
    QCheckBox *desktop_icon_ = nullptr;
    QCheckBox *file_menu_ = nullptr;
    QCheckBox *folder_menu_ = nullptr;
    QCheckBox *send_to_ = nullptr;
};

}  // namespace zv::zvset
