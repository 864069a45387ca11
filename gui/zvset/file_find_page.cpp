/*
 * Builds the File Find page and moves a FileFindChoices into and out of its widgets. SetChoices
 * fills every widget while the page's signals are blocked, and Choices reads the widgets back into
 * a fresh struct. Load reads the user's hive and the desktop placement, then calls SetChoices. The
 * column list keeps each row's width and YES/NO show state as item text; the Show and Hide buttons
 * and the width field edit the selected row. User edits emit changed, and CorrectColumnList
 * applies CorrectColumns to the list before a save.
 */
#include "gui/zvset/file_find_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "gui/zvset/desktop_entries.h"
#include "gui/zvset/dialogs.h"

namespace zv::zvset {
namespace {

// Index i matches default_tab i, with 4 meaning last used; "&&" displays a single ampersand in a
// Qt button label.
constexpr const char *kTabLabels[5] = {"Name && Location", "Content", "Date Modified", "Text && Attributes",
                                       "Last Used"};
constexpr const char *kTabTips[5] = {
    "Switch to the Name && Location Tab each time you run ZV File Find",
    "Switch to the Content Tab each time you run ZV File Find",
    "Switch to the Date Modified Tab each time you run ZV File Find",
    "Switch to the Text && Attributes Tab each time you run ZV File Find",
    "Switch to the last tab used each time you run ZV File Find"};
// Index i matches screen_position i.
constexpr const char *kPositionLabels[3] = {"Center", "Windows Default", "Last Used"};
constexpr const char *kPositionTips[3] = {
    "Places the ZV File Find program in the center of the screen",
    "Allows MS Windows to decide where to place the ZV File Find program on the screen",
    "Places the ZV File Find program in the location of the screen where it was last used"};
constexpr const char *kCommandTip =
    "Enter the context menu command, or your own command line, to be executed when the %1 mouse button is "
    "double clicked on a file (blank = default, which is usually 'open').  '%1' = filename variable";

// Creates a check box with its label and tip; the parent owns it.
QCheckBox *Box(const char *label, const char *tip, QWidget *parent) {
    auto *box = new QCheckBox(QString::fromUtf8(label), parent);
    SetTip(box, tip);
    return box;
}

QString CommandTip(const char *button) {
    // The tip names the button and, literally, the "%1" of a command.
    QString text = QString::fromUtf8(kCommandTip);
    // Only the first "%1" is replaced with the button name, so the second stays literal for the
    // user to read. For "left", the tip begins "...when the left mouse button is double clicked".
    text.replace(text.indexOf(QStringLiteral("%1")), 2, QString::fromUtf8(button));
    return Tip(text.toUtf8().constData());
}

// Tree widget column indexes for a row's name, width and show state.
enum ColumnCell { kName = 0, kWidth = 1, kShow = 2 };

}  // namespace

CZVFileFindPage::CZVFileFindPage(QWidget *parent) : QWidget(parent) {
    auto *page = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    page->addLayout(left, 1);
    page->addLayout(right, 1);

    auto *tab_group = new QGroupBox(QStringLiteral("Default Tab:"), this);
    auto *tab_layout = new QVBoxLayout(tab_group);
    // The button ids 0 to 4 are the default_tab values, and the group keeps exactly one tab
    // checked.
    auto *tab_buttons = new QButtonGroup(this);
    for (int i = 0; i < 5; ++i) {
        tabs_[i] = new QRadioButton(QString::fromUtf8(kTabLabels[i]), tab_group);
        SetTip(tabs_[i], kTabTips[i]);
        tab_layout->addWidget(tabs_[i]);
        tab_buttons->addButton(tabs_[i], i);
    }
    left->addWidget(tab_group);

    auto *previewer_label = new QLabel(QStringLiteral("Fall Back Previewer:"), this);
    fall_back_ = new QComboBox(this);
    fall_back_->setObjectName(QStringLiteral("fallBack"));
    previewer_label->setBuddy(fall_back_);
    SetTip(fall_back_, "The Previewer that will be used when no Previewer is specifically meant for a type of file");
    force_ = Box("Force on ALL files", "Force the use of the selected Fall Back Previewer for ALL files", this);
    left->addWidget(previewer_label);
    left->addWidget(fall_back_);
    left->addWidget(force_);

    auto *position_group = new QGroupBox(QStringLiteral("Screen Position:"), this);
    auto *position_layout = new QVBoxLayout(position_group);
    // Ids 0 to 2 are the screen_position values.
    auto *position_buttons = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        position_[i] = new QRadioButton(QString::fromUtf8(kPositionLabels[i]), position_group);
        SetTip(position_[i], kPositionTips[i]);
        position_layout->addWidget(position_[i]);
        position_buttons->addButton(position_[i], i);
    }
    left->addWidget(position_group);

    save_widths_ = Box("Save Column Widths on Close", "Save the Column Width changes each time you Exit ZV File Find",
                       this);
    save_search_ = Box("Save Search Settings on Close", "Save the Search Settings each time you Exit ZV File Find",
                       this);
    auto_play_ = Box("Auto Play Previewers",
                     "Automatically Start Playing Sounds and Videos when they are selected to be displayed in the "
                     "Preview window",
                     this);
    unicode_ = Box("Display Unicode Metadata",
                   "Display Unicode metadata strings, rather then show question marks in their place", this);
    for (QCheckBox *box : {save_widths_, save_search_, auto_play_, unicode_}) left->addWidget(box);

    auto *left_label = new QLabel(QStringLiteral("Left Double Click Command:"), this);
    left_command_ = new QLineEdit(this);
    left_command_->setObjectName(QStringLiteral("leftCommand"));
    // Caps typed commands at kCommandMax; Cut applies the same limit to stored commands.
    left_command_->setMaxLength(static_cast<int>(kCommandMax));
    left_command_->setToolTip(CommandTip("left"));
    left_label->setBuddy(left_command_);
    auto *right_label = new QLabel(QStringLiteral("Right Double Click Command:"), this);
    right_command_ = new QLineEdit(this);
    right_command_->setObjectName(QStringLiteral("rightCommand"));
    right_command_->setMaxLength(static_cast<int>(kCommandMax));
    right_command_->setToolTip(CommandTip("right"));
    right_label->setBuddy(right_command_);
    for (QWidget *w : std::initializer_list<QWidget *>{left_label, left_command_, right_label, right_command_})
        left->addWidget(w);
    left->addStretch();

    // Where the finder is offered outside itself. Not shown: the state is
    // what exists when the page opens, and it is carried into the save.
    auto *place_group = new QGroupBox(QStringLiteral("Place 'ZV File Find' option:"), this);
    auto *place_layout = new QVBoxLayout(place_group);
    desktop_icon_ = Box("Desktop Icon", "Place a Shortcut Icon on the Windows Desktop", place_group);
    file_menu_ = Box("File Context Menu", "Add an entry to the File (right click) Context Menu in MS Explorer",
                     place_group);
    folder_menu_ = Box("Folder Context Menu",
                       "Add an entry to the Directory/Folder (right click) Context Menu in MS Explorer", place_group);
    send_to_ = Box("Send To List", "Add an entry to the (right click) Context Menu 'Send To' list in MS Explorer",
                   place_group);
    desktop_icon_->setObjectName(QStringLiteral("desktopIcon"));
    file_menu_->setObjectName(QStringLiteral("fileContextMenu"));
    folder_menu_->setObjectName(QStringLiteral("folderContextMenu"));
    send_to_->setObjectName(QStringLiteral("sendToList"));
    for (QCheckBox *box : {desktop_icon_, file_menu_, folder_menu_, send_to_}) place_layout->addWidget(box);
    // The group stays hidden; SetChoices fills its boxes and Choices reads them, so Apply passes
    // the state found at load time to the placement update.
    place_group->setVisible(false);
    left->addWidget(place_group);

    auto *columns_label = new QLabel(QStringLiteral("Select the columns that you want displayed:"), this);
    columns_ = new QTreeWidget(this);
    columns_->setObjectName(QStringLiteral("columnList"));
    columns_->setRootIsDecorated(false);
    columns_->setUniformRowHeights(true);
    columns_->setHeaderLabels({QStringLiteral("Column"), QStringLiteral("Width"), QStringLiteral("Show")});
    columns_->header()->setStretchLastSection(false);
    columns_->header()->setSectionResizeMode(kName, QHeaderView::Stretch);
    columns_->header()->setSectionResizeMode(kWidth, QHeaderView::ResizeToContents);
    columns_->header()->setSectionResizeMode(kShow, QHeaderView::ResizeToContents);
    columns_->setMinimumWidth(340);
    columns_->setToolTip(Tip("Lists the width of each column and whether to show the column in ZV File Find"));
    columns_label->setBuddy(columns_);
    // Rows are added in catalogue order. SetChoices, Choices and CorrectColumnList treat row i as
    // column number i, so the catalogue must list columns by number.
    for (const auto &spec : columns::kCatalogue) {
        auto *item = new QTreeWidgetItem(columns_);
        item->setText(kName, QString::fromUtf8(spec.name.data(), static_cast<int>(spec.name.size())));
        item->setTextAlignment(kWidth, Qt::AlignRight | Qt::AlignVCenter);
    }
    right->addWidget(columns_label);
    right->addWidget(columns_, 1);

    auto *buttons = new QHBoxLayout;
    auto *show = new QPushButton(QStringLiteral("Show"), this);
    SetTip(show, "Change the currently selected column (on the right) to be Shown in ZV File Find");
    auto *hide = new QPushButton(QStringLiteral("&Hide"), this);
    SetTip(hide, "Change the currently selected column (on the right) to be Hidden in ZV File Find");
    show->setObjectName(QStringLiteral("showColumn"));
    hide->setObjectName(QStringLiteral("hideColumn"));
    buttons->addWidget(show);
    buttons->addWidget(hide);
    buttons->addStretch();
    right->addLayout(buttons);

    auto *width_row = new QHBoxLayout;
    auto *width_label = new QLabel(QStringLiteral("Width of the selected column (pixels):"), this);
    width_ = new QLineEdit(this);
    width_->setObjectName(QStringLiteral("columnWidth"));
    // Four digits and the digits-only validator match kWidthMax of 9999.
    width_->setMaxLength(4);
    width_->setMaximumWidth(70);
    width_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), width_));
    SetTip(width_, "Change the width (in pixels) of the currently selected column (above)");
    width_label->setBuddy(width_);
    width_row->addWidget(width_label);
    width_row->addWidget(width_);
    width_row->addStretch();
    right->addLayout(width_row);

    connect(show, &QPushButton::clicked, this, [this] { SetSelectedShow(true); });
    connect(hide, &QPushButton::clicked, this, [this] { SetSelectedShow(false); });
    // Each new current row copies its width into the field; setText does not emit textEdited, so
    // this alone never marks the page changed.
    connect(columns_, &QTreeWidget::currentItemChanged, this, [this] { ShowSelectedWidth(); });
    connect(width_, &QLineEdit::textEdited, this, [this](const QString &text) {
        QTreeWidgetItem *item = columns_->currentItem();
        bool ok = false;
        const int width = text.toInt(&ok);
        // Does nothing with no selected row, with an empty field, or with a width of 4 or less; an
        // edit such as "45" passes through "4" first, which the list does not take.
        if (item == nullptr || !ok || width <= 4) return;
        item->setText(kWidth, QString::number(width));
        emit changed();
    });
    // Connected after all check boxes exist, so the hidden placement boxes also emit changed.
    for (QRadioButton *r : findChildren<QRadioButton *>()) connect(r, &QRadioButton::toggled, this, &CZVFileFindPage::changed);
    for (QCheckBox *b : findChildren<QCheckBox *>()) connect(b, &QCheckBox::toggled, this, &CZVFileFindPage::changed);
    for (QLineEdit *e : {left_command_, right_command_}) connect(e, &QLineEdit::textEdited, this, &CZVFileFindPage::changed);
    connect(fall_back_, &QComboBox::currentIndexChanged, this, &CZVFileFindPage::changed);

    FileFindChoices defaults;
    defaults.columns = DefaultColumns();
    // Fills the column list with the defaults so the page is complete before Load; the fall-back
    // list starts empty.
    SetChoices(defaults, {});
}

void CZVFileFindPage::ShowSelectedWidth() {
    QTreeWidgetItem *item = columns_->currentItem();
    // An empty field when no row is selected.
    width_->setText(item ? item->text(kWidth) : QString());
}

void CZVFileFindPage::SetSelectedShow(bool show) {
    QTreeWidgetItem *item = columns_->currentItem();
    if (item == nullptr) return;
    // Show state lives only in the row text, which Choices compares with "YES".
    item->setText(kShow, show ? QStringLiteral("YES") : QStringLiteral("NO"));
    emit changed();
}

void CZVFileFindPage::SetChoices(const FileFindChoices &c, const std::vector<std::string> &fall_back_names) {
    // Blocks the page's own changed signal, so the toggles and index changes caused here do not
    // enable Apply.
    const QSignalBlocker block(this);
    // A tab or position out of range checks the first button.
    tabs_[c.default_tab >= 0 && c.default_tab <= 4 ? c.default_tab : 0]->setChecked(true);
    position_[c.screen_position >= 0 && c.screen_position <= 2 ? c.screen_position : 0]->setChecked(true);
    fall_back_->clear();
    for (const auto &name : fall_back_names) fall_back_->addItem(QString::fromStdString(name));
    // findText gives -1 for a name that is not offered, including "". That leaves nothing
    // selected, and Choices turns it back into "".
    fall_back_->setCurrentIndex(fall_back_->findText(QString::fromStdString(c.fall_back), Qt::MatchExactly));
    force_->setChecked(c.force);
    save_widths_->setChecked(c.save_column_widths);
    save_search_->setChecked(c.save_search_settings);
    auto_play_->setChecked(c.auto_play);
    unicode_->setChecked(c.unicode_metadata);
    left_command_->setText(QString::fromStdString(c.left_command));
    right_command_->setText(QString::fromStdString(c.right_command));
    // Expects one row per column, as the constructor creates.
    for (int column = 0; column < columns::kColumnCount; ++column) {
        QTreeWidgetItem *item = columns_->topLevelItem(column);
        item->setText(kWidth, QString::number(c.columns[column].width));
        item->setText(kShow, c.columns[column].show ? QStringLiteral("YES") : QStringLiteral("NO"));
    }
    desktop_icon_->setChecked(c.placement.desktop_icon);
    file_menu_->setChecked(c.placement.file_menu);
    folder_menu_->setChecked(c.placement.folder_menu);
    send_to_->setChecked(c.placement.send_to);
    ShowSelectedWidth();
}

FileFindChoices CZVFileFindPage::Choices() const {
    FileFindChoices c;
    // A button left unchecked keeps the struct default of 0.
    for (int i = 0; i < 5; ++i)
        if (tabs_[i]->isChecked()) c.default_tab = i;
    for (int i = 0; i < 3; ++i)
        if (position_[i]->isChecked()) c.screen_position = i;
    c.fall_back = fall_back_->currentIndex() >= 0 ? fall_back_->currentText().toStdString() : std::string();
    c.force = force_->isChecked();
    c.save_column_widths = save_widths_->isChecked();
    c.save_search_settings = save_search_->isChecked();
    c.auto_play = auto_play_->isChecked();
    c.unicode_metadata = unicode_->isChecked();
    c.left_command = left_command_->text().toStdString();
    c.right_command = right_command_->text().toStdString();
    for (int column = 0; column < columns::kColumnCount; ++column) {
        const QTreeWidgetItem *item = columns_->topLevelItem(column);
        // Width text that does not parse reads as 0.
        c.columns[column].width = item->text(kWidth).toInt();
        c.columns[column].show = item->text(kShow) == QStringLiteral("YES");
    }
    c.placement = {desktop_icon_->isChecked(), file_menu_->isChecked(), folder_menu_->isChecked(),
                   send_to_->isChecked()};
    return c;
}

void CZVFileFindPage::Load() {
    // Starts from ReadFileFindChoices, then replaces the placement with what the user's desktop
    // folders hold.
    const plat::HiveContents hive = plat::ReadHive(plat::Hive::CurrentUser);
    FileFindChoices c = ReadFileFindChoices(hive);
    c.placement = ReadPlacement(UserDesktopFolders());
    SetChoices(c, FallBackNames(hive));
}

bool CZVFileFindPage::CorrectColumnList() {
    // Round trips through Choices so the rules see the list exactly as shown.
    FileFindChoices c = Choices();
    if (!CorrectColumns(c.columns)) return false;
    // Only the column rows are written back; the other widgets are unchanged.
    for (int column = 0; column < columns::kColumnCount; ++column) {
        QTreeWidgetItem *item = columns_->topLevelItem(column);
        item->setText(kWidth, QString::number(c.columns[column].width));
        item->setText(kShow, c.columns[column].show ? QStringLiteral("YES") : QStringLiteral("NO"));
    }
    ShowSelectedWidth();
    // The warning appears only when something changed; the caller goes on saving in both cases.
    ShowMessage(this, QMessageBox::Warning, QStringLiteral("Input Warning"), QString::fromUtf8(kColumnsInputWarning));
    return true;
}

}  // namespace zv::zvset
