// The finder's real window over fixture trees, with the real engine.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QMimeData>
#include <QProcess>
#include <QUrl>

#include <filesystem>
#include <fstream>

#include "platform/registry.h"
#include "tests/gui/window_support.h"

using namespace zv::find;
using zv::test::IndexOf;
using zv::test::Paths;
using zv::test::Search;

namespace {

bool TrySetUserAttribute(const std::string &path, const char *name, const char *value) {
    // A false result means the file system refused the attribute, and the caller then skips the
    // stream-row checks.
    return ::setxattr(path.c_str(), name, value, std::strlen(value), 0) == 0;
}

// A small JPEG from the corpus, or nothing.
std::string JpegBytes() {
    // A missing file leaves the stream unopened and gives an empty string, which the caller turns
    // into a skip.
    std::ifstream in(std::string(VARNIX_CORPUS_DIR) + "/made/imagemagick/rose.jpg", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

class FinderWindowTest : public QObject {
    Q_OBJECT
private slots:
    void walkListsEntriesStreamsAndSpecialFiles();
    void contentCriteriaFindTheMisnamedJpeg();
    void textSearchFindsPlainAndUtf16AndKeepsAccessTimes();
    void lookInThatIsNoFolderIsRefused_data();
    void lookInThatIsNoFolderIsRefused();
    void dropsAreListedWhateverTheCriteria();
    void searchSettingsComeBackAfterARestart();
    void commandLineAndStartErrors();
};

void FinderWindowTest::walkListsEntriesStreamsAndSpecialFiles() {
    zv::test::TempDir tree;
    const std::string note = tree.Write("note.txt", "an invoice here\n");
    // && stops at the first refusal, so xattrs is true only when all three were set.
    const bool xattrs = TrySetUserAttribute(note, "user.a", "1") && TrySetUserAttribute(note, "user.b", "2") &&
                        TrySetUserAttribute(note, "user.c", "3");
    std::filesystem::create_directories(tree.path() / "sub" / "deeper");
    std::filesystem::create_directories(tree.path() / ".hidden");
    tree.Write("sub/x.txt", "x");
    tree.Write("sub/deeper/y.txt", "y");
    tree.Write(".hidden/secret.txt", "s");
    QVERIFY(::mkfifo((tree / "fifo").c_str(), 0600) == 0);
    // "loop" points back at the root and "linked" at sub; each must be listed once and never
    // followed.
    std::filesystem::create_directory_symlink(".", tree.path() / "loop");
    std::filesystem::create_directory_symlink("sub", tree.path() / "linked");
    // The name holds an invalid UTF-8 byte, a newline, a colon, an asterisk and a backslash.
    const std::string odd = tree / "bad\xff name\nwith:*\\.txt";
    tree.Write("bad\xff name\nwith:*\\.txt", "odd");

    zv::test::Boxes boxes;
    FinderWindow w(zv::test::Engine(), VARNIX_BIN_DIR);
    QVERIFY(Search(w, tree.path().string()));
    const auto paths = Paths(w);
    const std::string root = tree.path().string();
    // Every entry once; nothing under the hidden folder, nothing through the links.
    for (const char *name : {"/note.txt", "/sub", "/.hidden", "/fifo", "/loop", "/linked", "/sub/x.txt",
                             "/sub/deeper", "/sub/deeper/y.txt"})
        QVERIFY2(IndexOf(paths, root + name) >= 0, name);
    QVERIFY(IndexOf(paths, root + "/.hidden/secret.txt") < 0);
    QVERIFY(IndexOf(paths, odd) >= 0);
    // A folder's entries come before the contents of its subfolders.
    QVERIFY(IndexOf(paths, root + "/fifo") < IndexOf(paths, root + "/sub/x.txt"));
    QVERIFY(IndexOf(paths, root + "/sub/x.txt") < IndexOf(paths, root + "/sub/deeper/y.txt"));
    // Each attribute follows its file as "path:name". The 13 rows are the 9 names above, the odd
    // file and 3 attribute rows.
    if (xattrs) {
        const int at = IndexOf(paths, note);
        QCOMPARE(paths.at(static_cast<std::size_t>(at + 1)), note + ":user.a");
        QCOMPARE(paths.at(static_cast<std::size_t>(at + 2)), note + ":user.b");
        QCOMPARE(paths.at(static_cast<std::size_t>(at + 3)), note + ":user.c");
        QCOMPARE(static_cast<int>(paths.size()), 13);
    } else {
        qWarning("this file system takes no user attributes: stream rows not checked");
    }
    // The status count includes the attribute rows.
    QCOMPARE(w.StatusText(), QStringLiteral("%1 file(s) found").arg(paths.size()));
    QVERIFY(boxes.seen.isEmpty());
    // The first row came in selected; its cells show the name decoded.
    QCOMPARE(w.SelectedPath().toStdString(), paths.front());
    const int odd_row = IndexOf(paths, odd);
    // Path() keeps the raw bytes, while the cell shows the 0xFF byte as U+00FF and the newline as
    // a dot.
    QCOMPARE(w.Model()->data(w.Model()->index(odd_row, 0), Qt::DisplayRole).toString(),
             QString::fromUtf8("bad\u00ff name.with:*\\.txt"));
    // Valid File Extensions and Description Index are kept but not seen.
    QCOMPARE(w.Model()->columnCount(), 7);
    QVERIFY(w.View()->isColumnHidden(4));
    QVERIFY(w.View()->isColumnHidden(6));
    QVERIFY(!w.View()->isColumnHidden(0));
}

void FinderWindowTest::contentCriteriaFindTheMisnamedJpeg() {
    const std::string jpeg = JpegBytes();
    if (jpeg.empty()) QSKIP("the corpus JPEG is missing");
    zv::test::TempDir tree;
    tree.Write("photo.txt", jpeg);
    tree.Write("real.jpg", jpeg);
    tree.Write("note.txt", "plain words\n");
    zv::test::Boxes boxes;
    FinderWindow w(zv::test::Engine(), VARNIX_BIN_DIR);
    // The first search finds only real.jpg, to learn the engine's format number.
    QVERIFY(Search(w, tree.path().string(), "real.jpg"));
    QCOMPARE(w.Model()->rowCount(), 1);
    const int jpeg_format = w.Model()->Format(0);
    CriteriaTabs *tabs = w.Tabs();
    // Items carry format + 1 as their data; index > 0 keeps the first entry, "(All File Types)",
    // from counting.
    const int index = tabs->type_->findData(jpeg_format + 1);
    QVERIFY(index > 0);
    tabs->type_->setCurrentIndex(index);
    tabs->wrong_ext_->setChecked(true);
    // The type plus the wrong-extension rule leave only photo.txt; note.txt fails the type.
    QVERIFY(Search(w, tree.path().string()));
    QCOMPARE(Paths(w), std::vector<std::string>{tree / "photo.txt"});
    // The same type without the extension rule lists both.
    tabs->wrong_ext_->setChecked(false);
    QVERIFY(Search(w, tree.path().string()));
    QCOMPARE(w.Model()->rowCount(), 2);
    // "Of type:" holds every format the engine names, sorted, after its first entry.
    QCOMPARE(tabs->type_->itemText(0), QStringLiteral("(All File Types)"));
    // Withdrawn formats ("[Deleted]...", the first at number 548) are left
    // out without ending the list.
    QVERIFY(tabs->type_->count() > 4000);
    QCOMPARE(tabs->type_->findText(QStringLiteral("[Deleted]"), Qt::MatchStartsWith), -1);
    // The first two formats after the heading are in case-insensitive order.
    QVERIFY(QString::compare(tabs->type_->itemText(1), tabs->type_->itemText(2), Qt::CaseInsensitive) <= 0);
    QCOMPARE(tabs->accuracy_->itemText(4), QStringLiteral("HIGH (second/deep scan)"));
}

void FinderWindowTest::textSearchFindsPlainAndUtf16AndKeepsAccessTimes() {
    zv::test::TempDir tree;
    tree.Write("plain.txt", "the invoice of May\n");
    std::string utf16;
    for (char c : std::string("Your INVOICE")) utf16 += std::string{c, '\0'};
    // FF FE byte-order mark, then UTF-16LE text in capitals; the search is case-insensitive by
    // default.
    tree.Write("wide.txt", "\xFF\xFE" + utf16);
    tree.Write("other.txt", "nothing to see\n");
    tree.Write("accent.txt", "r\xC3\xA9sum\xC3\xA9\n");
    // The FIFO lies outside "*.txt"; it only has to be present without stalling the search.
    QVERIFY(::mkfifo((tree / "fifo").c_str(), 0600) == 0);
    const struct timespec old_times[2] = {{1000000, 0}, {2000000, 0}};
    for (const char *name : {"plain.txt", "wide.txt", "other.txt"})
        QVERIFY(::utimensat(AT_FDCWD, (tree / name).c_str(), old_times, 0) == 0);
    zv::test::Boxes boxes;
    FinderWindow w(zv::test::Engine(), VARNIX_BIN_DIR);
    w.Tabs()->text_->setText(QStringLiteral("invoice"));
    QVERIFY(Search(w, tree.path().string(), "*.txt"));
    auto paths = Paths(w);
    std::sort(paths.begin(), paths.end());
    QCOMPARE(paths, (std::vector<std::string>{tree / "plain.txt", tree / "wide.txt"}));
    for (const char *name : {"plain.txt", "wide.txt", "other.txt"}) {
        struct stat st {};
        QVERIFY(::stat((tree / name).c_str(), &st) == 0);
        // An unchanged access time shows reading the files left it untouched.
        QCOMPARE(st.st_atim.tv_sec, 1000000L);
    }
    w.Tabs()->text_->setText(QString::fromUtf8("r\u00e9sum\u00e9"));
    QVERIFY(Search(w, tree.path().string()));
    // The accented word finds nothing, not even accent.txt, matching the logic test's "accented
    // word" case.
    QCOMPARE(w.Model()->rowCount(), 0);
    QCOMPARE(w.StatusText(), QStringLiteral("0 file(s) found"));
}

void FinderWindowTest::lookInThatIsNoFolderIsRefused_data() {
    QTest::addColumn<QString>("look_in");
    QTest::newRow("empty") << QString();
    QTest::newRow("relative") << QStringLiteral("temp");
    QTest::newRow("missing") << QStringLiteral("/no/such/folder/anywhere");
    // Assumes /etc/hostname is a regular file on the test host.
    QTest::newRow("a file") << QStringLiteral("/etc/hostname");
}

void FinderWindowTest::lookInThatIsNoFolderIsRefused() {
    QFETCH(QString, look_in);
    zv::test::Boxes boxes;
    FinderWindow w(zv::test::Engine(), VARNIX_BIN_DIR);
    w.Tabs()->SetLookIn(look_in);
    w.FindNow();
    // A refused folder starts no search, shows one box titled "Varnix File Find" and leaves Find
    // Now enabled.
    QVERIFY(!w.Searching());
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen.front(), QStringLiteral("Varnix File Find|") + QString::fromLatin1(kInvalidPathText));
    QVERIFY(w.find_now_->isEnabled());
}

void FinderWindowTest::dropsAreListedWhateverTheCriteria() {
    zv::test::TempDir tree;
    const std::string a = tree.Write("a.bin", "aaaa");
    std::filesystem::create_directories(tree.path() / "folder");
    tree.Write("folder/inside.txt", "i");
    zv::test::Boxes boxes;
    FinderWindow w(zv::test::Engine(), VARNIX_BIN_DIR);
    w.show();
    // No file holds this text, so the rows that appear can only come from the drop.
    w.Tabs()->text_->setText(QStringLiteral("no such text anywhere"));
    QMimeData mime;
    // A local file, a web address and a folder given with a trailing slash.
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(a)), QUrl(QStringLiteral("https://example.org/x")),
                  QUrl::fromLocalFile(QString::fromStdString(tree / "folder") + "/")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop);
    // Waits for the search to end and both rows to be present.
    QTRY_VERIFY_WITH_TIMEOUT(!w.Searching() && w.Model()->rowCount() == 2, 20000);
    // The folder is one entry, not walked; the web address is left out.
    QCOMPARE(Paths(w), (std::vector<std::string>{a, tree / "folder"}));
    QVERIFY(boxes.seen.isEmpty());
}

void FinderWindowTest::searchSettingsComeBackAfterARestart() {
    using zv::plat::Hive;
    // Starts from no saved settings, with saving switched on.
    zv::plat::DeleteKey(Hive::CurrentUser, "Software\\KOVA\\Varnix\\File Find");
    zv::plat::SetDword(Hive::CurrentUser, "Software\\KOVA\\Varnix\\File Find\\UI", "Save Search Settings", 1);
    {
        // The block ends the window's life after close, so the settings are written before the
        // second window reads them.
        FinderWindow w(zv::test::Engine(), VARNIX_BIN_DIR);
        // Opening without saved settings saves the starting ones.
        QCOMPARE(zv::plat::GetString(Hive::CurrentUser, "Software\\KOVA\\Varnix\\File Find\\Search\\Subfolders", ""),
                 std::optional<std::string>("1"));
        CriteriaTabs *t = w.Tabs();
        t->subfolders_->setChecked(false);
        t->accuracy_->setCurrentIndex(3);
        t->platform_->setCurrentIndex(2);
        t->attr_on_[1]->setChecked(true);
        t->attr_off_[3]->setChecked(true);
        t->attr_on_[3]->setChecked(true);  // clears its "Not" partner
        QVERIFY(!t->attr_off_[3]->isChecked());
        // The text and the size are not restored: they come back empty and 0.
        t->text_->setText(QStringLiteral("kept only for this run"));
        t->kilobytes_->setValue(12);
        // The open tab is stored as LastTabUsed.
        t->setCurrentIndex(2);
        w.close();
    }
    FinderWindow again(zv::test::Engine(), VARNIX_BIN_DIR);
    CriteriaTabs *t = again.Tabs();
    QVERIFY(!t->subfolders_->isChecked());
    QCOMPARE(t->accuracy_->currentIndex(), 3);
    QCOMPARE(t->platform_->currentIndex(), 2);
    QVERIFY(t->attr_on_[1]->isChecked());
    QVERIFY(t->attr_on_[3]->isChecked());
    QVERIFY(t->text_->text().isEmpty());
    QCOMPARE(t->kilobytes_->value(), 0);
    QCOMPARE(zv::plat::GetString(Hive::CurrentUser, "Software\\KOVA\\Varnix\\File Find\\Search\\Hidden", ""),
             std::optional<std::string>("1"));
    QCOMPARE(zv::plat::GetString(Hive::CurrentUser, "Software\\KOVA\\Varnix\\File Find\\Search\\Accuracy", ""),
             std::optional<std::string>("3"));
    QCOMPARE(zv::plat::GetDword(Hive::CurrentUser, "Software\\KOVA\\Varnix\\File Find\\UI", "LastTabUsed"),
             std::optional<std::uint32_t>(2));
    // Reset brings the starting values back.
    t->ResetSettings();
    // Reset restores the starting values, including checked subfolders and the first accuracy
    // entry.
    QVERIFY(t->subfolders_->isChecked());
    QCOMPARE(t->accuracy_->currentIndex(), 0);
    QVERIFY(!t->attr_on_[1]->isChecked());
}

void FinderWindowTest::commandLineAndStartErrors() {
    const QString program = QStringLiteral(VARNIX_BIN_DIR "/zvfind");
    zv::test::TempDir state;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With no display variables the child cannot open a window; /Q needs none.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    struct Result {
        int code;
        QString err;
    };
    // -2 marks a child still running after 30 seconds. The hive is chosen per call through the
    // shared env.
    auto run = [&](const QString &exe, const std::string &hive, const QStringList &args) {
        QProcess p;
        env.insert("VARNIX_REGISTRY", QString::fromStdString(hive));
        p.setProcessEnvironment(env);
        p.start(exe, args);
        if (!p.waitForFinished(30000)) return Result{-2, {}};
        return Result{p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
    };
    // Points this process at the child's hive for one read and then restores it; reading
    // VARNIX_REGISTRY relies on main having set it.
    auto child_hive = [](const std::string &hive, auto read) {
        const std::string saved = std::getenv("VARNIX_REGISTRY");
        ::setenv("VARNIX_REGISTRY", hive.c_str(), 1);
        auto value = read();
        ::setenv("VARNIX_REGISTRY", saved.c_str(), 1);
        return value;
    };
    using zv::plat::Hive;
    // /Q and -Q finish after the start steps, without a display, and record
    // the install folder and the version.
    const std::string hive = state / "hive.reg";
    QCOMPARE(run(program, hive, {QStringLiteral("/Q")}).code, 0);
    // Lower-case "-q" after a folder also ends without a window.
    QCOMPARE(run(program, hive, {QStringLiteral("/tmp"), QStringLiteral("-q")}).code, 0);
    // The install folder is recorded with a trailing slash.
    QCOMPARE(child_hive(hive, [] { return zv::plat::GetString(Hive::CurrentUser, "Software\\KOVA\\Varnix\\Path", ""); }),
             std::optional<std::string>(VARNIX_BIN_DIR "/"));
    QVERIFY(child_hive(hive, [] { return zv::plat::GetDword(Hive::CurrentUser, "Software\\KOVA\\Varnix\\Versions", "File Find"); }));
    // Without a display the window cannot open: an error on stderr, not 0.
    Result r = run(program, hive, {});
    // A normal start without a display exits with 1 and an "ERROR: " message.
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.startsWith(QStringLiteral("ERROR: ")), qPrintable(r.err));
    // A copy of the program beside no engine: with an install folder on
    // record, the refusal names the library; with none, the startup error.
    zv::test::TempDir lonely;
    // A copy in a folder without the engine.
    std::filesystem::copy_file(VARNIX_BIN_DIR "/zvfind", lonely / "zvfind");
    const QString copy = QString::fromStdString(lonely / "zvfind");
    // This hive already records the install folder from the runs above, so the error names the
    // library.
    r = run(copy, hive, {QStringLiteral("/Q")});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("ERROR: Can't find libzvengine.so!")), qPrintable(r.err));
    // A fresh hive has no folder on record, so the startup error is shown instead.
    r = run(copy, state / "fresh.reg", {QStringLiteral("/Q")});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.startsWith(QStringLiteral("ERROR: Varnix was not properly installed!")), qPrintable(r.err));
}

int main(int argc, char **argv) {
    zv::test::TempDir state;
    // Environment set before QApplication exists, as the helper requires.
    zv::test::IsolateEnvironment(state);
    QApplication app(argc, argv);
    FinderWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "finder_window_test.moc"
