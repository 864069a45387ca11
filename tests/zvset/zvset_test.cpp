// The settings program, driven through its real sheet offscreen: what it
// reads, how it checks what it is given, what it writes into a temporary
// settings hive, and the desktop files it keeps.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "gui/zvset/desktop_entries.h"
#include "gui/zvset/dialogs.h"
#include "gui/zvset/engine_page.h"
#include "gui/zvset/file_find_page.h"
#include "gui/zvset/main_sheet.h"
#include "gui/zvset/settings_app.h"
#include "platform/registry.h"

using namespace zv::zvset;
namespace plat = zv::plat;

namespace {

// Reads the whole file as bytes; a missing file reads as an empty string, which the hive
// comparisons depend on.
std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Truncates any earlier content, so each write leaves exactly the given text.
void WriteFile(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Uses lstat, so a dangling symbolic link still counts as existing.
bool Exists(const std::string &path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Holds one message the sheet reported through the hook set in initTestCase.
struct Message {
    QString title, text, detail;
};

// Returns the first child of type W whose text matches exactly, including any '&&' in the label.
// When none matches, qFatal stops the whole run, so a renamed control cannot pass by accident.
template <class W>
W *ByText(QWidget *root, const QString &text) {
    for (W *w : root->findChildren<W *>())
        if (w->text() == text) return w;
    qFatal("no control \"%s\"", qPrintable(text));
}

// Finds a child by object name anywhere below root; a missing name ends the run the same way.
template <class W>
W *ByName(QWidget *root, const char *name) {
    W *w = root->findChild<W *>(QString::fromUtf8(name));
    if (w == nullptr) qFatal("no control %s", name);
    return w;
}

std::optional<std::uint32_t> Dword(const char *key, const char *name) {
    return plat::GetDword(plat::Hive::CurrentUser, key, name);
}

constexpr const char *kEngine = "Software\\KOVA\\Varnix\\Engine";

// A desktop entry's keys by group, string values unescaped.
using DesktopGroups = std::map<std::string, std::map<std::string, std::string>>;
// A group header keeps the text between its first and last characters. A key is the text before
// the first '='. In a value, \n, \t, \r and \s become newline, tab, carriage return and space, and
// any other escaped character stands for itself. For example, "Exec=a\sb" gives "a b". A line with
// no '=' becomes its own key and value, and keys before any header fall under the empty group.
DesktopGroups ParseDesktopFile(const std::string &text) {
    DesktopGroups groups;
    std::string group;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        if (line.front() == '[') {
            group = line.substr(1, line.size() - 2);
            continue;
        }
        const auto eq = line.find('=');
        std::string value, raw = line.substr(eq + 1);
        for (std::size_t i = 0; i < raw.size(); ++i) {
            // A backslash at the very end of a value is kept as written.
            if (raw[i] == '\\' && i + 1 < raw.size()) {
                const char c = raw[++i];
                value += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c == 's' ? ' ' : c;
            } else {
                value += raw[i];
            }
        }
        groups[group][line.substr(0, eq)] = value;
    }
    return groups;
}

// The arguments of an Exec value by the desktop entry rules, with %f as file.
std::vector<std::string> ExecArguments(const std::string &exec, const std::string &file) {
    // Splits on single spaces outside quotes. For example, "zvfind %f" with file "/srv/a b.txt"
    // gives {"zvfind", "/srv/a b.txt"}, because the substituted text is never split again.
    std::vector<std::string> args;
    std::string current;
    // in_arg records that an argument has begun, so "" still yields an empty argument while runs
    // of spaces yield nothing.
    bool in_arg = false, quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        // Inside quotes a backslash takes the next character literally and % codes are not
        // expanded. A closing quote ends the quoting but not the argument, so "a b"c gives "a bc".
        if (quoted) {
            if (c == '\\' && i + 1 < exec.size()) current += exec[++i];
            else if (c == '"') quoted = false;
            else current += c;
            continue;
        }
        if (c == ' ') {
            if (in_arg) args.push_back(current);
            current.clear();
            in_arg = false;
            continue;
        }
        in_arg = true;
        if (c == '"') {
            quoted = true;
        } else if (c == '%' && i + 1 < exec.size()) {
            const char code = exec[++i];
            if (code == '%') current += '%';
            else if (code == 'f') current += file;
        } else {
            current += c;
        }
    }
    if (in_arg) args.push_back(current);
    return args;
}

}  // namespace

// Every test runs against a temporary hive, home and XDG folders, and captures the sheet's
// messages instead of letting them show.
class ZvsetTest : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    // The hive file that VARNIX_REGISTRY points at; it is deleted before each test, so every test
    // starts from a fresh hive unless it seeds one.
    std::string hive_;
    // The path ends in '/', so file names are appended to it directly, as in install_ + "zvfind".
    std::string install_;
    // Filled by the message hook and cleared before each test.
    std::vector<Message> messages_;

    std::string Dir(const char *name) const { return root_.path().toStdString() + "/" + name; }

    // Page 0 is the File Find tab and page 1 is the Advanced tab, as commandLine checks. The sheet
    // is shown before it is returned, so visibility after OK tells whether it closed.
    std::unique_ptr<CMainSheet> OpenSheet(int page) {
        SheetSetup setup;
        setup.first_page = page;
        setup.install_folder = install_;
        auto sheet = std::make_unique<CMainSheet>(setup);
        sheet->show();
        return sheet;
    }

    void ClickOk(CMainSheet &sheet) { sheet.Buttons()->button(QDialogButtonBox::Ok)->click(); }

private slots:
    // Every place the program could read or write user state is pointed into the temporary root.
    // TZ and the locale are fixed so the output does not depend on the machine.
    void initTestCase() {
        QVERIFY(root_.isValid());
        hive_ = Dir("registry.reg");
        install_ = Dir("install/");
        QDir().mkpath(QString::fromStdString(install_));
        QDir().mkpath(QString::fromStdString(Dir("home")));
        qputenv("VARNIX_REGISTRY", QByteArray::fromStdString(hive_));
        qputenv("VARNIX_SYSTEM_REGISTRY", QByteArray::fromStdString(Dir("machine.reg")));
        qputenv("HOME", QByteArray::fromStdString(Dir("home")));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(Dir("config")));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(Dir("data")));
        qputenv("TZ", "UTC");
        qputenv("LC_ALL", "C.UTF-8");
        SetMessageHook([this](const QString &title, const QString &text, const QString &detail) {
            messages_.push_back({title, text, detail});
        });
    }

    // unlink on a hive that does not exist simply fails, which is fine here.
    void init() {
        ::unlink(hive_.c_str());
        messages_.clear();
    }

    // /T1 gives page 0 and /T2 gives page 1. A dash prefix and lower case are accepted, an unknown
    // number such as /T9 falls back to page 0, and when several are given the last one wins.
    void commandLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("page");
        QTest::newRow("none") << QStringList{} << 0;
        QTest::newRow("/T1") << QStringList{"/T1"} << 0;
        QTest::newRow("/T2") << QStringList{"/T2"} << 1;
        QTest::newRow("-T2") << QStringList{"-T2"} << 1;
        QTest::newRow("/t2") << QStringList{"/t2"} << 1;
        QTest::newRow("/T9") << QStringList{"/T9"} << 0;
        QTest::newRow("/T2 then /T1") << QStringList{"/T2", "/T1"} << 0;
    }
    void commandLine() {
        QFETCH(QStringList, args);
        QFETCH(int, page);
        std::vector<std::string> list;
        for (const auto &a : args) list.push_back(a.toStdString());
        QCOMPARE(FirstPageFromArguments(list), page);
        auto sheet = OpenSheet(page);
        // The sheet must actually open on the tab that the argument parsing chose.
        QCOMPARE(sheet->Tabs()->tabText(sheet->Tabs()->currentIndex()),
                 page == 1 ? QStringLiteral("Advanced") : QStringLiteral("File Find"));
        QCOMPARE(sheet->windowTitle(), QStringLiteral("Varnix Settings"));
    }

    // A value out of range is corrected on the page, the user is told, and
    // nothing at all is written.
    void rangeChecks_data() {
        // Each row gives the typed depth and summary and what the fields must read after the
        // failed OK. Custom depth below 3, or empty, becomes 3. The summary is held to 10..255,
        // and empty becomes 10. The message starts with the depth rule in every row, even when
        // only the summary is wrong.
        QTest::addColumn<bool>("custom");
        QTest::addColumn<QString>("depth");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("depthAfter");
        QTest::addColumn<QString>("summaryAfter");
        QTest::newRow("custom 2") << true << "2" << "255" << "3" << "255";
        QTest::newRow("custom empty") << true << "" << "200" << "3" << "200";
        QTest::newRow("summary 300") << false << "128" << "300" << "128" << "255";
        QTest::newRow("summary 5") << false << "128" << "5" << "128" << "10";
        QTest::newRow("summary empty") << false << "128" << "" << "128" << "10";
    }
    void rangeChecks() {
        QFETCH(bool, custom);
        QFETCH(QString, depth);
        QFETCH(QString, summary);
        QFETCH(QString, depthAfter);
        QFETCH(QString, summaryAfter);
        // Seeding the hive makes the file exist with known bytes, so the comparison at the end
        // proves that nothing was written.
        plat::SetDword(plat::Hive::CurrentUser, kEngine, "Search Depth", 1);
        const std::string before = ReadFile(hive_);
        auto sheet = OpenSheet(1);
        // Choosing Custom enables the depth field, as interplay shows; without it the typed depth
        // is not checked.
        if (custom) ByText<QRadioButton>(sheet->EnginePage(), "Custom: (bytes)")->click();
        ByName<QLineEdit>(sheet.get(), "customDepth")->setText(depth);
        ByName<QLineEdit>(sheet.get(), "summaryLength")->setText(summary);
        ClickOk(*sheet);
        // A failed check keeps the sheet open.
        QVERIFY(sheet->isVisible());
        QCOMPARE(messages_.size(), std::size_t{1});
        QCOMPARE(messages_[0].title, QStringLiteral("Input Error"));
        QVERIFY(messages_[0].text.startsWith("Invalid data range(s):\n\nText/BIFF Search Depth, Custom must be >2"));
        QCOMPARE(ByName<QLineEdit>(sheet.get(), "customDepth")->text(), depthAfter);
        QCOMPARE(ByName<QLineEdit>(sheet.get(), "summaryLength")->text(), summaryAfter);
        QCOMPARE(ReadFile(hive_), before);
    }

    // On a fresh hive, OK writes all ten engine values in a fixed order. The default "Use
    // Extension" is 0x47E, which is stage bits 0x400, 0x040, 0x020, 0x010, 0x008, 0x004 and 0x002.
    void engineValuesInOrder() {
        auto sheet = OpenSheet(1);
        ByText<QRadioButton>(sheet->EnginePage(), "Custom: (bytes)")->click();
        ByName<QLineEdit>(sheet.get(), "customDepth")->setText("4096");
        ClickOk(*sheet);
        QVERIFY(messages_.empty());
        QVERIFY(!sheet->isVisible());
        std::vector<std::string> names;
        for (const auto &v : plat::ListValues(plat::Hive::CurrentUser, kEngine)) names.push_back(v.name);
        const std::vector<std::string> expected = {"Search Depth", "Summary Length", "Add Checksum",
                                                   "Scan Dir",     "Metadata",       "NTFS ADS Names",
                                                   "NTFS Owner",   "Read Only Mode", "Replace CRLF",
                                                   "Use Extension"};
        // ListValues returns the names in stored order, so this checks the writing order as well
        // as the set of names.
        QCOMPARE(names, expected);
        QCOMPARE(Dword(kEngine, "Search Depth"), std::optional<std::uint32_t>(4096));
        QCOMPARE(Dword(kEngine, "Use Extension"), std::optional<std::uint32_t>(0x47E));
        QCOMPARE(Dword(kEngine, "Metadata"), std::optional<std::uint32_t>(1));
    }

    // Each box stands for its own bit and nothing else.
    void boxBits_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("value");
        QTest::addColumn<uint>("bit");
        // Each checksum box owns one bit of "Add Checksum", from 0x01 up to 0x80.
        const std::pair<const char *, uint> checksums[] = {
            {"Calculate Checksum", 0x01},   {"Calculate SHA-1 Hash", 0x02},   {"Calculate MD5 Hash", 0x04},
            {"Calculate MD4 Hash", 0x08},   {"Calculate CRC32", 0x10},        {"Calculate SHA-256 Hash", 0x20},
            {"Calculate SHA-384 Hash", 0x40}, {"Calculate SHA-512 Hash", 0x80}};
        for (const auto &[box, bit] : checksums) QTest::newRow(box) << box << "Add Checksum" << bit;
        // Each stage box owns one bit of "Use Extension"; the table order is not bit order.
        const std::pair<const char *, uint> stages[] = {
            {"Use Legal Hash Database(s) 1st", 0x080}, {"Match Header", 0x002},
            {"Match Inter-File Pattern", 0x004},       {"Match Byte Value Dist. Pattern", 0x008},
            {"Interpret && Validate", 0x020},          {"Match Hash Code(s)", 0x040},
            {"Match File Extension", 0x010},           {"Match Fuzzy Pattern", 0x400},
            {"Match Hash Code(s) Secondary", 0x100},   {"Find Floating Headers Secondary", 0x200}};
        for (const auto &[box, bit] : stages) QTest::newRow(box) << box << "Use Extension" << bit;
    }
    void boxBits() {
        QFETCH(QString, box);
        QFETCH(QString, value);
        QFETCH(uint, bit);
        auto sheet = OpenSheet(1);
        // Clears every box whose text starts with "Calculate" and every box not placed directly on
        // the page, so the stored value holds only the bit of the box checked next.
        for (QCheckBox *b : sheet->EnginePage()->findChildren<QCheckBox *>())
            if (b->text().startsWith("Calculate") || b->parentWidget() != sheet->EnginePage()) b->setChecked(false);
        ByText<QCheckBox>(sheet->EnginePage(), box)->setChecked(true);
        ClickOk(*sheet);
        QCOMPARE(Dword(kEngine, value.toUtf8().constData()), std::optional<std::uint32_t>(bit));
    }

    // A preset of "Use Extension" shows the stages the engine runs with, and
    // OK without a change writes that same stage set.
    void stagePresets_data() {
        // A stored preset is expanded into a mask: 0 gives 0x46E, 1 gives 0x47E, 256 gives 0x52E
        // and 769 gives 0x73E. With both legal-database bits set, 0x1FE loses 0x080 and becomes
        // 0x17E. A mask such as 0x22 is kept unchanged.
        QTest::addColumn<uint>("stored");
        QTest::addColumn<uint>("written");
        QTest::newRow("0") << 0u << 1134u;
        QTest::newRow("1") << 1u << 1150u;
        QTest::newRow("256") << 256u << 1326u;
        QTest::newRow("769") << 769u << 1854u;
        QTest::newRow("both legal stages") << 0x1FEu << 0x17Eu;
        QTest::newRow("plain mask") << 0x22u << 0x22u;
    }
    void stagePresets() {
        QFETCH(uint, stored);
        QFETCH(uint, written);
        plat::SetDword(plat::Hive::CurrentUser, kEngine, "Use Extension", stored);
        auto sheet = OpenSheet(1);
        // The extension box must reflect bit 0x10 of the expanded value before OK. For example,
        // preset 0 gives 0x46E, so the box starts unchecked.
        QCOMPARE(ByText<QCheckBox>(sheet->EnginePage(), "Match File Extension")->isChecked(), (written & 0x10) != 0);
        ClickOk(*sheet);
        QCOMPARE(Dword(kEngine, "Use Extension"), std::optional<std::uint32_t>(written));
    }

    // The two legal-database stages exclude each other: checking one unchecks the other. The depth
    // field is enabled only for Custom, and turning metadata off disables both NTFS boxes.
    void interplay() {
        auto sheet = OpenSheet(1);
        auto *page = sheet->EnginePage();
        auto *first = ByText<QCheckBox>(page, "Use Legal Hash Database(s) 1st");
        auto *after = ByText<QCheckBox>(page, "Match Hash Code(s) Secondary");
        first->setChecked(true);
        after->setChecked(true);
        QVERIFY(!first->isChecked());
        first->setChecked(true);
        QVERIFY(!after->isChecked());
        auto *custom = ByName<QLineEdit>(sheet.get(), "customDepth");
        QVERIFY(!custom->isEnabled());
        ByText<QRadioButton>(page, "Custom: (bytes)")->click();
        QVERIFY(custom->isEnabled());
        ByText<QRadioButton>(page, "Disable")->click();
        QVERIFY(!custom->isEnabled());
        ByText<QCheckBox>(page, "Read Metadata")->setChecked(false);
        QVERIFY(!ByText<QCheckBox>(page, "Read NTFS ADS Names")->isEnabled());
        QVERIFY(!ByText<QCheckBox>(page, "Read NTFS Owner Name")->isEnabled());
        // Apply is enabled by the changes made above; it writes without closing the sheet and
        // disables itself until the next change.
        auto *apply = sheet->Buttons()->button(QDialogButtonBox::Apply);
        QVERIFY(apply->isEnabled());
        apply->click();
        QVERIFY(!apply->isEnabled());
        // Disable is stored as depth 0, while Entire File is stored as 2 (see unparsableHive).
        QCOMPARE(Dword(kEngine, "Search Depth"), std::optional<std::uint32_t>(0));
        QCOMPARE(Dword(kEngine, "Metadata"), std::optional<std::uint32_t>(0));
    }

    // The columns that commands need are shown again, with width 0, and the
    // shown columns are stored in ascending column number.
    void columnRules() {
        const char *show = "Software\\KOVA\\Varnix\\File Find\\UI\\Columns\\Show";
        // Includes names that are not numbers, out of range ("200", "-1") or column 0. Only valid
        // column numbers survive into the stored list.
        for (const char *name : {"15", "abc", "4", "200", "0", "-1", "12", "19", "10"})
            plat::SetDword(plat::Hive::CurrentUser, show, name, 1);
        // 0xFFFFFFFF is read as a negative width, so the default width is kept.
        plat::SetDword(plat::Hive::CurrentUser, "Software\\KOVA\\Varnix\\File Find\\UI\\Columns\\Width", "4",
                       0xFFFFFFFFu);
        auto sheet = OpenSheet(0);
        auto *list = ByName<QTreeWidget>(sheet.get(), "columnList");
        // All 116 columns are always listed, whatever the hive holds.
        QCOMPARE(list->topLevelItemCount(), 116);
        QCOMPARE(list->topLevelItem(4)->text(1), QStringLiteral("150"));  // a negative width keeps the default
        QCOMPARE(list->topLevelItem(109)->text(1), QStringLiteral("80"));  // SHA-256 starts at 80
        // Location is hidden here, but the rules show it again with width 0 and raise an Input
        // Warning.
        list->setCurrentItem(list->topLevelItem(4));  // Location
        ByName<QPushButton>(sheet.get(), "hideColumn")->click();
        ClickOk(*sheet);
        QCOMPARE(messages_.size(), std::size_t{1});
        QCOMPARE(messages_[0].title, QStringLiteral("Input Warning"));
        std::vector<std::string> names;
        for (const auto &v : plat::ListValues(plat::Hive::CurrentUser, show)) names.push_back(v.name);
        // The names are in numeric order: "10" comes after "4", which plain text order would not
        // give.
        QCOMPARE(names, (std::vector<std::string>{"0", "4", "10", "12", "15", "19"}));
        QCOMPARE(Dword("Software\\KOVA\\Varnix\\File Find\\UI\\Columns\\Width", "4"),
                 std::optional<std::uint32_t>(0));
    }

    // CorrectColumns returns true only when it changed something. With Filename (0) hidden, DOS
    // Filename (1) is shown at width 0. When Extension (2) is shown, column 3 is shown instead and
    // column 1 stays hidden. The defaults need no change.
    void nameColumnRule() {
        std::array<ColumnChoice, 116> cols = DefaultColumns();
        cols[0].show = false;
        QVERIFY(CorrectColumns(cols));
        QVERIFY(cols[1].show && cols[1].width == 0);  // DOS Filename
        cols = DefaultColumns();
        cols[0].show = false;
        cols[2].show = true;
        QVERIFY(CorrectColumns(cols));
        QVERIFY(cols[3].show && cols[3].width == 0 && !cols[1].show);  // Extension joins Filename
        cols = DefaultColumns();
        QVERIFY(!CorrectColumns(cols));
    }

    // On a fresh system every choice of the page is stored, the Unicode
    // choice also where the finder reads it.
    void fileFindPageOnFreshHive() {
        // Three previewers are registered, but the fall-back list is expected to offer only two of
        // them.
        plat::SetString(plat::Hive::CurrentUser, "Software\\KOVA\\Varnix\\Previewers\\Names", "Hexadecimal",
                        "libzvhex.so");
        plat::SetString(plat::Hive::CurrentUser, "Software\\KOVA\\Varnix\\Previewers\\Names", "Multimedia",
                        "libzvmm.so");
        plat::SetString(plat::Hive::CurrentUser, "Software\\KOVA\\Varnix\\Previewers\\Names", "Text", "libzvtext.so");
        auto sheet = OpenSheet(0);
        auto *fall_back = ByName<QComboBox>(sheet.get(), "fallBack");
        QCOMPARE(fall_back->count(), 2);
        // A fresh hive has no fall-back choice, so nothing is selected.
        QCOMPARE(fall_back->currentIndex(), -1);
        fall_back->setCurrentIndex(fall_back->findText("Text"));
        ByText<QCheckBox>(sheet->FileFindPage(), "Display Unicode Metadata")->setChecked(true);
        ByText<QRadioButton>(sheet->FileFindPage(), "Date Modified")->click();
        // The command is over 1100 characters; the stored text is cut to 1023.
        const QString command = QString("vim \"%1\" ") + QString(1100, QChar('x'));
        ByName<QLineEdit>(sheet.get(), "leftCommand")->setText(command);
        ClickOk(*sheet);
        const char *ui = "Software\\KOVA\\Varnix\\File Find\\UI";
        // The Unicode choice is stored under both the engine key and the finder's UI key.
        QCOMPARE(Dword(kEngine, "Display Unicode Metadata"), std::optional<std::uint32_t>(1));
        QCOMPARE(Dword(ui, "Display Unicode Metadata"), std::optional<std::uint32_t>(1));
        // Choosing Date Modified stores tab 2.
        QCOMPARE(Dword(ui, "Default Tab"), std::optional<std::uint32_t>(2));
        QCOMPARE(Dword(ui, "Screen Position"), std::optional<std::uint32_t>(0));
        QCOMPARE(plat::GetString(plat::Hive::CurrentUser, "Software\\KOVA\\Varnix\\File Find\\Previewer", "Fall Back"),
                 std::optional<std::string>("Text"));
        QCOMPARE(plat::GetString(plat::Hive::CurrentUser, ui, "Left Double Click")->size(), std::size_t{1023});
        // Auto Play is written although the test never touched it, because a fresh hive receives
        // every choice on the page.
        QCOMPARE(Dword("Software\\KOVA\\Varnix\\Previewers", "Auto Play"), std::optional<std::uint32_t>(1));
    }

    // Out-of-range numbers, and a text where a number belongs, fall back to defaults. The summary
    // of 0 is shown as stored and is only corrected when saved.
    void outOfRangeValuesKeepDefaults() {
        const char *ui = "Software\\KOVA\\Varnix\\File Find\\UI";
        plat::SetDword(plat::Hive::CurrentUser, ui, "Default Tab", 9);
        plat::SetDword(plat::Hive::CurrentUser, ui, "Screen Position", 7);
        plat::SetString(plat::Hive::CurrentUser, ui, "Save Search Settings", "yes");
        plat::SetDword(plat::Hive::CurrentUser, kEngine, "Search Depth", 0xFFFFFFFFu);
        plat::SetDword(plat::Hive::CurrentUser, kEngine, "Summary Length", 0);
        auto sheet = OpenSheet(0);
        QVERIFY(ByText<QRadioButton>(sheet->FileFindPage(), "Name && Location")->isChecked());
        QVERIFY(ByText<QRadioButton>(sheet->FileFindPage(), "Windows Default")->isChecked());
        QVERIFY(!ByText<QCheckBox>(sheet->FileFindPage(), "Save Search Settings on Close")->isChecked());
        // A depth too large for the 7-digit field shows whole; a summary of 0
        // is corrected when saved.
        QCOMPARE(ByName<QLineEdit>(sheet.get(), "customDepth")->text().size(), 7);
        QVERIFY(ByText<QRadioButton>(sheet->EnginePage(), "Custom: (bytes)")->isChecked());
        QCOMPARE(ByName<QLineEdit>(sheet.get(), "summaryLength")->text(), QStringLiteral("0"));
    }

    // An unreadable hive is set aside under a name starting "registry.reg.corrupt-" with its bytes
    // intact. The sheet opens with defaults (Entire File), and OK writes a fresh hive with depth
    // 2.
    void unparsableHive() {
        WriteFile(hive_, "this is not a registry file\n");
        auto sheet = OpenSheet(1);
        QVERIFY(ByText<QRadioButton>(sheet->EnginePage(), "Entire File")->isChecked());
        ClickOk(*sheet);
        QVERIFY(!sheet->isVisible());
        QCOMPARE(Dword(kEngine, "Search Depth"), std::optional<std::uint32_t>(2));
        // Exactly one set-aside copy must exist.
        int set_aside = 0;
        for (const auto &entry : QDir(root_.path()).entryList({"registry.reg.corrupt-*"})) {
            ++set_aside;
            QCOMPARE(ReadFile(Dir(entry.toUtf8().constData())), std::string("this is not a registry file\n"));
        }
        QCOMPARE(set_aside, 1);
    }

    // A settings store that cannot be written: the error, the sheet stays,
    // and no desktop file is half made.
    void writeFailure() {
        // A plain file stands where the hive's folder would have to be, so the hive cannot be
        // written.
        const std::string blocker = Dir("blocker");
        WriteFile(blocker, "a file where a folder should be");
        qputenv("VARNIX_REGISTRY", QByteArray::fromStdString(blocker + "/registry.reg"));
        auto sheet = OpenSheet(0);
        ByName<QCheckBox>(sheet.get(), "desktopIcon")->setChecked(true);
        ClickOk(*sheet);
        // The hive path is restored before any check, so a failing QVERIFY, which returns at once,
        // cannot leave later tests pointed at the blocked path.
        qputenv("VARNIX_REGISTRY", QByteArray::fromStdString(hive_));
        QVERIFY(sheet->isVisible());
        QCOMPARE(messages_.size(), std::size_t{1});
        QCOMPARE(messages_[0].title, QStringLiteral("Varnix - File Find Settings"));
        QVERIFY(messages_[0].text.startsWith("ERROR: Failure to write to the Windows Registry! (#"));
        // The desktop icon was ticked, yet no file at all may appear when the settings failed to
        // save.
        QVERIFY(!Exists(UserDesktopFolders().desktop + "/ZV File Find.desktop"));
        QVERIFY(QDir(QString::fromStdString(UserDesktopFolders().desktop)).entryList(QDir::Files).isEmpty());
    }

    // The four desktop files: written when wanted, pointing at the current
    // install, valid, and removed when no longer wanted.
    void desktopFiles() {
        // The desktop folder is taken from the temporary HOME.
        const DesktopFolders folders = UserDesktopFolders();
        QCOMPARE(folders.desktop, Dir("home") + "/Desktop");
        // A launcher of an older install.
        QDir().mkpath(QString::fromStdString(folders.desktop));
        // A launcher for another install path already exists, which is why the icon box starts
        // checked and why OK must rewrite its Exec line.
        WriteFile(folders.desktop + "/ZV File Find.desktop",
                  "[Desktop Entry]\nType=Application\nName=ZV File Find\nExec=/opt/old/zvfind\n");
        // A finder that records its arguments.
        const std::string record = Dir("finder-args");
        // A fake finder that writes each argument it receives on its own line into the record
        // file.
        WriteFile(install_ + "zvfind", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record + "'\n");
        ::chmod((install_ + "zvfind").c_str(), 0755);

        auto sheet = OpenSheet(0);
        QVERIFY(ByName<QCheckBox>(sheet.get(), "desktopIcon")->isChecked());
        QVERIFY(!ByName<QCheckBox>(sheet.get(), "folderContextMenu")->isChecked());
        for (const char *name : {"fileContextMenu", "folderContextMenu", "sendToList"})
            ByName<QCheckBox>(sheet.get(), name)->setChecked(true);
        ClickOk(*sheet);
        QVERIFY(messages_.empty());

        const std::string launcher = folders.desktop + "/ZV File Find.desktop";
        const std::string open_with = folders.applications + "/" + kOpenWithName;
        const std::string file_action = folders.actions + "/" + kFileActionName;
        const std::string folder_action = folders.actions + "/" + kFolderActionName;
        auto entry = ParseDesktopFile(ReadFile(launcher));
        // The rewritten launcher runs the current install's zvfind with no arguments.
        QCOMPARE(ExecArguments(entry["Desktop Entry"]["Exec"], ""), std::vector<std::string>{install_ + "zvfind"});
        QCOMPARE(entry["Desktop Entry"]["Name"], std::string("ZV File Find"));
        struct stat st {};
        // The owner execute bit must be set on the launcher.
        QVERIFY(::stat(launcher.c_str(), &st) == 0 && (st.st_mode & 0100));
        // Validation runs only when desktop-file-validate is installed.
        if (!QStandardPaths::findExecutable("desktop-file-validate").isEmpty()) {
            for (const auto &file : {launcher, open_with}) {
                QProcess validate;
                validate.start("desktop-file-validate", {QString::fromStdString(file)});
                QVERIFY(validate.waitForFinished());
                QVERIFY2(validate.exitCode() == 0, validate.readAllStandardOutput().constData());
            }
        }
        entry = ParseDesktopFile(ReadFile(file_action));
        QCOMPARE(entry["Desktop Entry"]["Type"], std::string("Action"));
        QCOMPARE(entry["X-Action-Profile zvfind"]["MimeTypes"], std::string("all/allfiles;"));
        // %f is replaced by the file as one argument, spaces and all.
        QCOMPARE(ExecArguments(entry["X-Action-Profile zvfind"]["Exec"], "/srv/a b.txt"),
                 (std::vector<std::string>{install_ + "zvfind", "/srv/a b.txt"}));

        // The folder action starts the search on every name of the folder,
        // the folder whole in one argument whatever it holds.
        entry = ParseDesktopFile(ReadFile(folder_action));
        QCOMPARE(entry["X-Action-Profile zvfind"]["MimeTypes"], std::string("inode/directory;"));
        const std::string folder = "/srv/it's \"$(touch x)\"; dir";
        const auto args = ExecArguments(entry["X-Action-Profile zvfind"]["Exec"], folder);
        QStringList qargs;
        for (std::size_t i = 1; i < args.size(); ++i) qargs << QString::fromStdString(args[i]);
        QCOMPARE(QProcess::execute(QString::fromStdString(args[0]), qargs), 0);
        QCOMPARE(ReadFile(record), folder + "/*.*\n");

        // After OK all four placements exist; after unticking all four, each file is removed.
        QCOMPARE(ReadPlacement(folders), (Placement{true, true, true, true}));
        sheet = OpenSheet(0);
        for (const char *name : {"desktopIcon", "fileContextMenu", "folderContextMenu", "sendToList"})
            ByName<QCheckBox>(sheet.get(), name)->setChecked(false);
        ClickOk(*sheet);
        QCOMPARE(ReadPlacement(folders), Placement{});
    }

    void startOnTaskBar() {
        // The choice goes to an INI profile under XDG_CONFIG_HOME rather than to the hive.
        StoreStartOnTaskBar(true);
        QSettings profile(QString::fromStdString(ProfilePath()), QSettings::IniFormat);
        QCOMPARE(profile.value("StartUp/StartOnTaskBar").toInt(), 1);
        QCOMPARE(ProfilePath(), Dir("config") + "/KOVA/Varnix/zvset.ini");
        // Offscreen there is no notification area: minimising only minimises.
        auto sheet = OpenSheet(0);
        // A tray icon exists only where a system tray is available.
        QCOMPARE(sheet->TrayIcon() == nullptr, !QSystemTrayIcon::isSystemTrayAvailable());
    }
};

QTEST_MAIN(ZvsetTest)
#include "zvset_test.moc"
