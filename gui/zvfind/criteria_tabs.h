// The four criteria pages above the results list: "Name && Location",
// "Content", "Date Modified" and "Text && Attributes", how they are read when
// a search starts, and the search settings kept under File Find\Search.
#pragma once

#include <QTabWidget>

#include <array>
#include <string>

#include "gui/zvfind/criteria.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace zv::find {

class EngineLink;

class CriteriaTabs : public QTabWidget {
    Q_OBJECT
public:
    CriteriaTabs(const EngineLink &engine, QWidget *parent = nullptr);

    SearchCriteria Read() const;
    QString LookIn() const;
    QString Named() const;
    bool Subfolders() const;
    bool ClearEachSearch() const;
    void SetLookIn(const QString &folder);
    void SetNamed(const QString &pattern);
    // Disables every field while a search runs.
    void SetSearching(bool searching);

    // The settings kept between runs.
    void LoadSettings();
    bool SaveSettings() const;
    void ResetSettings();

    // The controls, for the window's tests.
    QLineEdit *named_ = nullptr, *look_in_ = nullptr, *text_ = nullptr, *start_date_ = nullptr,
              *end_date_ = nullptr;
    QPushButton *browse_ = nullptr;
    QCheckBox *subfolders_ = nullptr, *clear_each_ = nullptr, *archives_ = nullptr, *wrong_ext_ = nullptr,
              *parent_type_ = nullptr, *case_sensitive_ = nullptr;
    QComboBox *type_ = nullptr, *platform_ = nullptr, *storage_ = nullptr, *content_ = nullptr,
              *accuracy_ = nullptr, *size_rule_ = nullptr;
    QRadioButton *all_files_ = nullptr, *dated_ = nullptr, *between_ = nullptr, *months_ = nullptr,
                 *days_ = nullptr;
    QSpinBox *month_count_ = nullptr, *day_count_ = nullptr, *kilobytes_ = nullptr;
    std::array<QCheckBox *, 6> attr_on_{}, attr_off_{};

private:
    QWidget *NamePage();
    QWidget *ContentPage(const EngineLink &engine);
    QWidget *DatePage();
    QWidget *TextPage();
    void UpdateDateFields();
    void BrowseForFolder();
};

}  // namespace zv::find
