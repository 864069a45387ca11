/*
 * Builds four tab pages of search criteria and turns their state into a SearchCriteria through
 * Read. Combo boxes carry an entry's number plus one as item data, so the leading "(All ...)" item
 * reads back as -1, the "any" value PassesCriteria expects. The format list and the three
 * string-table lists are read from the engine once, while the Content page is built. SaveSettings
 * and LoadSettings keep the check boxes and list choices under kSearchKey in the current user's
 * hive; dates, counts, text and size start fresh each time.
 */
#include "gui/zvfind/criteria_tabs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <vector>

#include "engine/api/zvengine.h"
#include "gui/zvfind/engine_link.h"
#include "gui/zvfind/startup.h"
#include "platform/registry.h"
#include "platform/utf.h"

namespace zv::find {
namespace {

// Labels on the page and, at the same index, the value names the choices are saved under; both
// follow the order of kAttributeBits.
constexpr std::array<const char *, 6> kAttributeNames = {"Archive", "Hidden", "Read Only", "Directory", "System", "NTFS ADS"};
constexpr std::array<const char *, 6> kAttributeKeys = {"Archive", "Hidden", "Read only", "Directory", "System", "ADS"};

QString FromUtf8(const std::string &s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// A list of names, sorted ignoring case, after its "(All ...)" entry; item
// data is the entry's number + 1, and 0 for the first entry.
void FillSorted(QComboBox *box, const QString &all, std::vector<std::pair<QString, int>> entries) {
    // stable_sort keeps names that are equal ignoring case in the order the engine gave them.
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        return QString::compare(a.first, b.first, Qt::CaseInsensitive) < 0;
    });
    // The "(All ...)" item carries 0 and entry n carries n + 1, so Read's subtraction gives -1 for
    // all and n otherwise.
    box->addItem(all, 0);
    for (const auto &[name, number] : entries) box->addItem(name, number + 1);
    box->setCurrentIndex(0);
}

// Month, day and four-digit year without padding, the form ParseDateText reads back.
QString DateText(const QDate &date) {
    return QStringLiteral("%1/%2/%3").arg(date.month()).arg(date.day()).arg(date.year());
}

// Each setting is a value name under kSearchKey, joined with a backslash.
std::string SubKey(const char *name) { return std::string(kSearchKey) + "\\" + name; }

std::optional<std::string> Stored(const char *name) { return plat::GetString(plat::Hive::CurrentUser, SubKey(name), ""); }

// Spaces around the text are trimmed; no value, or a text that is not a whole number, gives
// fallback.
int StoredNumber(const char *name, int fallback) {
    const auto text = Stored(name);
    if (!text) return fallback;
    bool ok = false;
    const int value = QString::fromStdString(*text).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

}  // namespace

// engine is used only while the Content page is built; no page keeps it.
CriteriaTabs::CriteriaTabs(const EngineLink &engine, QWidget *parent) : QTabWidget(parent) {
    addTab(NamePage(), QStringLiteral("Name && Location"));
    addTab(ContentPage(engine), QStringLiteral("Content"));
    addTab(DatePage(), QStringLiteral("Date Modified"));
    addTab(TextPage(), QStringLiteral("Text && Attributes"));
}

QWidget *CriteriaTabs::NamePage() {
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    named_ = new QLineEdit;
    // 127 characters for the name pattern (and for the search text), 4,095 for the folder.
    named_->setMaxLength(127);
    look_in_ = new QLineEdit;
    look_in_->setMaxLength(4095);
    browse_ = new QPushButton(QStringLiteral("&Browse..."));
    subfolders_ = new QCheckBox(QStringLiteral("Include subdirectories"));
    clear_each_ = new QCheckBox(QStringLiteral("Clear list for each Search"));
    // archives_ belongs to the page but sits in no layout and is read by none of the methods here.
    archives_ = new QCheckBox(QStringLiteral("Search In Archives"), page);  // kept, never shown
    archives_->setVisible(false);
    subfolders_->setChecked(true);
    clear_each_->setChecked(true);
    auto *named_label = new QLabel(QStringLiteral("&Named:"));
    named_label->setBuddy(named_);
    auto *look_label = new QLabel(QStringLiteral("&Look in:"));
    look_label->setBuddy(look_in_);
    grid->addWidget(named_label, 0, 0);
    grid->addWidget(named_, 0, 1, 1, 2);
    grid->addWidget(look_label, 1, 0);
    grid->addWidget(look_in_, 1, 1);
    grid->addWidget(browse_, 1, 2);
    grid->addWidget(subfolders_, 2, 1);
    grid->addWidget(clear_each_, 3, 1);
    grid->setRowStretch(4, 1);
    connect(browse_, &QPushButton::clicked, this, &CriteriaTabs::BrowseForFolder);
    return page;
}

QWidget *CriteriaTabs::ContentPage(const EngineLink &engine) {
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    type_ = new QComboBox;
    platform_ = new QComboBox;
    storage_ = new QComboBox;
    content_ = new QComboBox;
    accuracy_ = new QComboBox;
    for (auto *box : {type_, platform_, storage_, content_, accuracy_}) box->setMaxVisibleItems(20);

    // Every format the engine knows, up to the end of its table or the first
    // nameless record; the count comes from the engine. Placeholders of
    // withdrawn formats ("[Deleted]...") sit among the others and are left
    // out rather than ending the list there.
    std::vector<std::pair<QString, int>> formats;
    // The 1 << 20 bound ends the loop even if the engine never refuses a number.
    for (int number = 0; number < 1 << 20; ++number) {
        FormatDescription d{};
        if (!engine.Describe(number, d)) break;
        const std::string_view name = plat::FixedText(d.szName);
        if (name.empty()) break;
        if (name[0] == '[') continue;
        formats.emplace_back(FromUtf8(plat::ToDisplayText(name)), number);
    }
    FillSorted(type_, QStringLiteral("(All File Types)"), std::move(formats));

    auto table = [&](int number) {
        std::vector<std::pair<QString, int>> entries;
        // Reads entries until get_string fails or 4,096 are read; each keeps its index, so Read
        // returns the table index that MaskMatches tests against the description's masks.
        for (int index = 0; index < 4096; ++index) {
            char buffer[256] = {};
            if (engine.get_string(number, index, buffer, static_cast<int32_t>(sizeof buffer)) != ZV_OK) break;
            entries.emplace_back(FromUtf8(plat::ToDisplayText(plat::FixedText(buffer))), index);
        }
        return entries;
    };
    FillSorted(platform_, QStringLiteral("(All Platforms)"), table(3));
    FillSorted(storage_, QStringLiteral("(All Storage Methods)"), table(2));
    FillSorted(content_, QStringLiteral("(All Content Types)"), table(1));
    const char *levels[] = {"(All Accuracy Levels)", "Unidentified", "LOW (file extension match)",
                            "MEDIUM (pattern match)", "HIGH (second/deep scan)"};
    // Item data 0 to 4 reads back as -1 to 3: -1 any accuracy, then Unidentified 0, LOW 1, MEDIUM
    // 2, HIGH 3, compared with rec.nAccuracy.
    for (int i = 0; i < 5; ++i) accuracy_->addItem(QString::fromLatin1(levels[i]), i);

    wrong_ext_ = new QCheckBox(QStringLiteral("Has wrong file extension"));
    parent_type_ = new QCheckBox(QStringLiteral("Use Parent Type"));
    const char *labels[] = {"Of &type:", "&Platform:", "&Storage:", "C&ontent:", "&Accuracy:"};
    QComboBox *boxes[] = {type_, platform_, storage_, content_, accuracy_};
    for (int i = 0; i < 5; ++i) {
        auto *label = new QLabel(QString::fromLatin1(labels[i]));
        label->setBuddy(boxes[i]);
        grid->addWidget(label, i, 0);
        grid->addWidget(boxes[i], i, 1);
    }
    // The two check boxes sit in a third column beside the type and accuracy rows.
    grid->addWidget(parent_type_, 0, 2);
    grid->addWidget(wrong_ext_, 4, 2);
    grid->setColumnStretch(1, 1);
    return page;
}

QWidget *CriteriaTabs::DatePage() {
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    all_files_ = new QRadioButton(QStringLiteral("All files"));
    dated_ = new QRadioButton(QStringLiteral("Find all files created or modified:"));
    between_ = new QRadioButton(QStringLiteral("between"));
    months_ = new QRadioButton(QStringLiteral("during the previous"));
    days_ = new QRadioButton(QStringLiteral("during the previous"));
    // The outer group chooses between all files and dated, the inner one among the three date
    // rules, so the inner choice stays set while All files is on.
    auto *outer = new QButtonGroup(page);
    outer->addButton(all_files_);
    outer->addButton(dated_);
    auto *inner = new QButtonGroup(page);
    inner->addButton(between_);
    inner->addButton(months_);
    inner->addButton(days_);
    const QDate today = QDate::currentDate();
    // The Between fields start at three months before today and at today.
    start_date_ = new QLineEdit(DateText(today.addMonths(-3)));
    end_date_ = new QLineEdit(DateText(today));
    month_count_ = new QSpinBox;
    day_count_ = new QSpinBox;
    for (auto *spin : {month_count_, day_count_}) {
        // The upper bound INT_MAX / 32 keeps 32 × count in DatePasses within an int.
        spin->setRange(0, INT_MAX / 32);
        spin->setValue(1);
    }
    all_files_->setChecked(true);
    between_->setChecked(true);
    grid->addWidget(all_files_, 0, 0, 1, 4);
    grid->addWidget(dated_, 1, 0, 1, 4);
    grid->addWidget(between_, 2, 1);
    grid->addWidget(start_date_, 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("and")), 2, 3);
    grid->addWidget(end_date_, 2, 4);
    grid->addWidget(months_, 3, 1);
    grid->addWidget(month_count_, 3, 2);
    grid->addWidget(new QLabel(QStringLiteral("month(s)")), 3, 3);
    grid->addWidget(days_, 4, 1);
    grid->addWidget(day_count_, 4, 2);
    grid->addWidget(new QLabel(QStringLiteral("day(s)")), 4, 3);
    grid->setColumnStretch(5, 1);
    grid->setRowStretch(5, 1);
    // toggled fires for the button turned off and for the one turned on, so either change
    // refreshes the enabled fields.
    for (auto *button : {all_files_, dated_, between_, months_, days_})
        connect(button, &QRadioButton::toggled, this, &CriteriaTabs::UpdateDateFields);
    // Run once here so the fields start disabled, All files being checked.
    UpdateDateFields();
    return page;
}

QWidget *CriteriaTabs::TextPage() {
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    text_ = new QLineEdit;
    text_->setMaxLength(127);
    case_sensitive_ = new QCheckBox(QStringLiteral("Case sensitive"));
    size_rule_ = new QComboBox;
    // The three items follow SizeRule's order (None, AtLeast, AtMost); Read casts the index
    // straight to it.
    size_rule_->addItems({QString(), QStringLiteral("At least"), QStringLiteral("At most")});
    kilobytes_ = new QSpinBox;
    // At most INT_MAX kilobytes, which times 1,024 fits well within 64 bits.
    kilobytes_->setRange(0, INT_MAX);
    auto *text_label = new QLabel(QStringLiteral("Containing te&xt:"));
    text_label->setBuddy(text_);
    grid->addWidget(text_label, 0, 0);
    grid->addWidget(text_, 0, 1, 1, 3);
    grid->addWidget(case_sensitive_, 0, 4);
    grid->addWidget(new QLabel(QStringLiteral("Size is:")), 1, 0);
    grid->addWidget(size_rule_, 1, 1);
    grid->addWidget(kilobytes_, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("KB")), 1, 3);
    auto *pairs = new QGridLayout;
    for (std::size_t i = 0; i < 6; ++i) {
        attr_on_[i] = new QCheckBox(QString::fromLatin1(kAttributeNames[i]));
        attr_off_[i] = new QCheckBox(QStringLiteral("Not ") + QString::fromLatin1(kAttributeNames[i]));
        // Three rows of two pairs: i % 3 is the row and i / 3 picks columns 0 and 1 or 2 and 3, so
        // System (i = 4) lands in row 1, columns 2 and 3.
        pairs->addWidget(attr_on_[i], static_cast<int>(i % 3), static_cast<int>(i / 3) * 2);
        pairs->addWidget(attr_off_[i], static_cast<int>(i % 3), static_cast<int>(i / 3) * 2 + 1);
        QCheckBox *on = attr_on_[i], *off = attr_off_[i];
        // Checking either box of a pair clears the other; both may be clear, which means either.
        connect(on, &QCheckBox::toggled, this, [off](bool checked) { if (checked) off->setChecked(false); });
        connect(off, &QCheckBox::toggled, this, [on](bool checked) { if (checked) on->setChecked(false); });
    }
    grid->addLayout(pairs, 2, 0, 1, 5);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(3, 1);
    return page;
}

// The three rule buttons follow the dated choice, and each field is enabled only when dated is on
// and its own rule is chosen.
void CriteriaTabs::UpdateDateFields() {
    const bool dated = dated_->isChecked();
    for (auto *button : {between_, months_, days_}) button->setEnabled(dated);
    start_date_->setEnabled(dated && between_->isChecked());
    end_date_->setEnabled(dated && between_->isChecked());
    month_count_->setEnabled(dated && months_->isChecked());
    day_count_->setEnabled(dated && days_->isChecked());
}

void CriteriaTabs::BrowseForFolder() {
    QString start = look_in_->text();
    // The dialog starts at the typed folder, or at the working directory when the field is empty;
    // cancelling returns an empty name and leaves the field unchanged.
    if (start.isEmpty()) start = QDir::currentPath();
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Select the folder where you want to start searching."), start);
    if (!folder.isEmpty()) look_in_->setText(folder);
}

SearchCriteria CriteriaTabs::Read() const {
    SearchCriteria c;
    c.type = type_->currentData().toInt() - 1;
    c.use_parent_type = parent_type_->isChecked();
    c.platform = platform_->currentData().toInt() - 1;
    c.storage = storage_->currentData().toInt() - 1;
    c.content = content_->currentData().toInt() - 1;
    c.accuracy = accuracy_->currentData().toInt() - 1;
    c.wrong_extension = wrong_ext_->isChecked();
    // With All files on no date rule is set. A Between date that does not parse gives 0, so an
    // unparsable start sets no lower bound and an unparsable end lets no entry with a converted
    // date pass.
    if (dated_->isChecked()) {
        if (between_->isChecked()) {
            c.date_rule = DateRule::Between;
            c.start_day = ParseDateText(start_date_->text().toStdString());
            c.end_day = ParseDateText(end_date_->text().toStdString());
        } else if (months_->isChecked()) {
            c.date_rule = DateRule::PreviousMonths;
            c.count = month_count_->value();
        } else {
            c.date_rule = DateRule::PreviousDays;
            c.count = day_count_->value();
        }
    }
    c.text = text_->text().toStdString();
    c.case_sensitive = case_sensitive_->isChecked();
    // currentIndex is -1 only for an empty box, which is then read as None.
    c.size_rule = static_cast<SizeRule>(size_rule_->currentIndex() < 0 ? 0 : size_rule_->currentIndex());
    c.kilobytes = static_cast<std::uint64_t>(kilobytes_->value());
    for (std::size_t i = 0; i < 6; ++i)
        c.attributes[i] = attr_on_[i]->isChecked() ? 1 : attr_off_[i]->isChecked() ? 0 : -1;
    return c;
}

QString CriteriaTabs::LookIn() const { return look_in_->text(); }
QString CriteriaTabs::Named() const { return named_->text(); }
bool CriteriaTabs::Subfolders() const { return subfolders_->isChecked(); }
bool CriteriaTabs::ClearEachSearch() const { return clear_each_->isChecked(); }
void CriteriaTabs::SetLookIn(const QString &folder) { look_in_->setText(folder); }
void CriteriaTabs::SetNamed(const QString &pattern) { named_->setText(pattern); }

void CriteriaTabs::SetSearching(bool searching) {
    // Only the pages are disabled; the tab bar stays enabled, so pages can still be switched
    // during a search.
    for (int i = 0; i < count(); ++i) widget(i)->setEnabled(!searching);
}

// The type is saved as its item data (format number + 1), so a shift in the sorted list does not
// move it; platform, storage, content and accuracy are saved as list positions. Attributes are
// saved as 1 for required, 2 for forbidden and 0 for either.
bool CriteriaTabs::SaveSettings() const {
    auto flag = [](const QCheckBox *box) { return std::string(box->isChecked() ? "1" : "0"); };
    std::vector<std::pair<const char *, std::string>> values = {
        {"Subfolders", flag(subfolders_)},
        {"Clear List", flag(clear_each_)},
        {"Type", std::to_string(type_->currentData().toInt())},
        {"Platform", std::to_string(platform_->currentIndex())},
        {"Storage", std::to_string(storage_->currentIndex())},
        {"Content", std::to_string(content_->currentIndex())},
        {"Accuracy", std::to_string(accuracy_->currentIndex())},
        {"Wrong extension", flag(wrong_ext_)},
        {"Parent type", flag(parent_type_)},
        {"Case sensitive", flag(case_sensitive_)},
    };
    for (std::size_t i = 0; i < 6; ++i)
        values.emplace_back(kAttributeKeys[i], attr_on_[i]->isChecked() ? "1" : attr_off_[i]->isChecked() ? "2" : "0");
    // Every value is written as a string; the callback reports whether any SetValue changed the
    // hive, and that result goes back to UpdateHive.
    return plat::UpdateHive(plat::Hive::CurrentUser, [&](plat::HiveContents &hive) {
        bool changed = false;
        for (const auto &[name, data] : values) {
            plat::RegistryValue value;
            value.type = static_cast<std::uint32_t>(plat::ValueType::String);
            value.text = data;
            changed |= hive.SetValue(SubKey(name), value);
        }
        return changed;
    });
}

void CriteriaTabs::LoadSettings() {
    auto flag = [](const char *name, QCheckBox *box) {
        // A missing value leaves the box as it is; any stored text other than "1" unchecks it.
        if (auto text = Stored(name)) box->setChecked(*text == "1");
    };
    flag("Subfolders", subfolders_);
    flag("Clear List", clear_each_);
    if (Stored("Type")) {
        // The type is looked up by item data; a format number no longer listed leaves the current
        // choice.
        const int index = type_->findData(StoredNumber("Type", 0));
        if (index >= 0) type_->setCurrentIndex(index);
    }
    auto select = [](const char *name, QComboBox *box) {
        const int index = StoredNumber(name, -1);
        // Positions outside the list, including a missing or unreadable value (-1), are ignored.
        if (index >= 0 && index < box->count()) box->setCurrentIndex(index);
    };
    select("Platform", platform_);
    select("Storage", storage_);
    select("Content", content_);
    select("Accuracy", accuracy_);
    flag("Wrong extension", wrong_ext_);
    flag("Parent type", parent_type_);
    flag("Case sensitive", case_sensitive_);
    for (std::size_t i = 0; i < 6; ++i) {
        if (auto text = Stored(kAttributeKeys[i])) {
            attr_on_[i]->setChecked(*text == "1");
            attr_off_[i]->setChecked(*text == "2");
            // Any other stored value leaves both boxes clear.
            if (*text != "1" && *text != "2") attr_on_[i]->setChecked(false);
        }
    }
    // Dates, counts, the text and the size rule are never kept.
    all_files_->setChecked(true);
    month_count_->setValue(1);
    day_count_->setValue(1);
    text_->clear();
    size_rule_->setCurrentIndex(0);
    kilobytes_->setValue(0);
    // Refreshes the enabled states now that All files is checked again.
    UpdateDateFields();
}

// Returns the kept settings to the constructor's defaults; dates, counts, text and size are left
// as they are.
void CriteriaTabs::ResetSettings() {
    subfolders_->setChecked(true);
    clear_each_->setChecked(true);
    for (auto *box : {type_, platform_, storage_, content_, accuracy_}) box->setCurrentIndex(0);
    wrong_ext_->setChecked(false);
    parent_type_->setChecked(false);
    case_sensitive_->setChecked(false);
    for (std::size_t i = 0; i < 6; ++i) {
        attr_on_[i]->setChecked(false);
        attr_off_[i]->setChecked(false);
    }
}

}  // namespace zv::find
