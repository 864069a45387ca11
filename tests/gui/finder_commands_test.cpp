// The finder's commands on listed files, its columns, sorting and export,
// with the real window, the real engine and real files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QMenuBar>
#include <QProcess>
#include <QTreeView>

#include <filesystem>
#include <fstream>

#include "gui/zvfind/file_operations.h"
#include "platform/registry.h"
#include "tests/gui/window_support.h"

using namespace zv::find;
using zv::plat::Hive;
using zv::test::Paths;
using zv::test::Search;

namespace {

// Runs the finder's commands against a real FinderWindow, the real engine and files written into
// temporary folders. Each test stores its column and window settings in the current-user registry
// hive, builds a window, runs Search, selects rows and calls a command, then checks the files on
// disk, the model's cells and the message boxes that zv::test::Boxes records. init deletes the
// File Find and Engine keys before every test, so settings under them never carry from one test to
// the next. main isolates the environment in a temporary folder before the application starts.
// kShow is the key whose value names are the catalogue numbers of the shown columns.
constexpr const char *kShow = "Software\\KOVA\\Varnix\\File Find\\UI\\Columns\\Show";

// Reads the whole file as bytes; a file that cannot be opened yields an empty string, which the
// JPEG skip relies on.
std::string Read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An empty result means the corpus file is absent, and the extension test then skips.
std::string JpegBytes() { return Read(std::string(VARNIX_CORPUS_DIR) + "/made/imagemagick/rose.jpg"); }

// Deleting the key first leaves exactly the listed columns shown, so the view's sections follow
// this list in order.
void ShowColumns(std::initializer_list<const char *> columns) {
    zv::plat::DeleteKey(Hive::CurrentUser, kShow);
    for (const char *c : columns) zv::plat::SetDword(Hive::CurrentUser, kShow, c, 1);
}

// Clearing first makes the selection exactly these rows; the Rows flag widens each column-0 index
// to its whole row.
void SelectRows(FinderWindow &w, std::initializer_list<int> rows) {
    w.View()->clearSelection();
    for (int r : rows)
        w.View()->selectionModel()->select(w.Model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Looks the path up in the view's current list of paths, so the row number reflects the current
// sort.
int RowOf(FinderWindow &w, const std::string &path) {
    const auto paths = Paths(w);
    return zv::test::IndexOf(paths, path);
}

// Standard output and standard error come back as one string, after waiting at most 30 seconds; a
// program that cannot start gives an empty string, which the xdg-utils skip relies on.
QString Run(const QString &program, const QStringList &args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

}  // namespace

class FinderCommandsTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls init before every test function, so each one starts without finder or engine
    // settings.
    void init() {
        zv::plat::DeleteKey(Hive::CurrentUser, "Software\\KOVA\\Varnix\\File Find");
        zv::plat::DeleteKey(Hive::CurrentUser, "Software\\KOVA\\Varnix\\Engine");
    }
    void digestColumnsMatchSha256sumAndSizeSortsBothWays();
    void exportsReadBackIntoTheSameCells();
    void fixExtensionCyclesAndNeverReplaces();
    void wipeOverwritesRegularFilesOnly();
    void deleteMovesToTheTrashAfterOneQuestion();
    void copyToKeepsTimesAndAsksBeforeReplacing();
    void doubleClickTemplatesPassThePathAsOneArgument();
    void openStartsTheDefaultApplicationWithThePath();
    void settingsProgramWidthsAndWindowPlace();
};

void FinderCommandsTest::digestColumnsMatchSha256sumAndSizeSortsBothWays() {
    zv::test::TempDir tree;
    tree.Write("b.txt", std::string(3000, 'b'));
    tree.Write("a.txt", "a");
    tree.Write("c.txt", std::string(1025, 'c'));
    // Shown columns 0, 5, 7, 14 and 109 become sections 0 to 4, so section 1 is Size and section 4
    // holds the SHA-256 text.
    ShowColumns({"0", "5", "7", "14", "109"});
    // The engine setting is written before the window and its search are created.
    zv::plat::SetDword(Hive::CurrentUser, "Software\\KOVA\\Varnix\\Engine", "Add Checksum", 0x20);
    FinderWindow w(zv::test::Engine(), VARNIX_BIN_DIR);
    QVERIFY(Search(w, tree.path().string(), "*.txt"));
    QCOMPARE(w.Model()->rowCount(), 3);
    for (int r = 0; r < 3; ++r) {
        // sha256sum prints the digest, then the path; the first space-separated field is
        // upper-cased to match the column's 0x-prefixed upper-case hex.
        const QString sum = Run("sha256sum", {QString::fromStdString(w.Model()->Path(r))}).section(' ', 0, 0).toUpper();
        QCOMPARE(QString::fromStdString(w.Model()->Cell(r, 4)), "0x" + sum);
    }
    QHeaderView *header = w.View()->header();
    const auto sizes = [&] {
        QStringList out;
        for (int r = 0; r < 3; ++r) out << w.Model()->data(w.Model()->index(r, 1), Qt::DisplayRole).toString();
        return out;
    };
    // The expected sizes follow from rounding up: a.txt's 1 byte is 1 KB, c.txt's 1025 bytes is 2
    // KB and b.txt's 3000 bytes is 3 KB.
    emit header->sectionClicked(1);
    QCOMPARE(sizes(), (QStringList{"  1 KB", "  2 KB", "  3 KB"}));
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    emit header->sectionClicked(1);
    QCOMPARE(sizes(), (QStringList{"  3 KB", "  2 KB", "  1 KB"}));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    emit header->sectionClicked(1);  // the third click sorts ascending again
    QCOMPARE(sizes().front(), QStringLiteral("  1 KB"));
    // Clicking section 0 sorts by name, putting a.txt first.
    emit header->sectionClicked(0);
    QCOMPARE(w.Model()->Path(0), tree / "a.txt");
}

void FinderCommandsTest::exportsReadBackIntoTheSameCells() {
    zv::test::TempDir tree;
    tree.Write("page.html", "<html><head><title>He said \"hi\", then\tleft</title></head><body>x</body></html>\n");
    tree.Write("plain.txt", "words\n");
    ShowColumns({"0", "5", "10", "15", "12"});
    // Column 12 is shown but given width zero, so the view and the exports leave it out, leaving
    // four columns.
    zv::plat::SetDword(Hive::CurrentUser, "Software\\KOVA\\Varnix\\File Find\\UI\\Columns\\Width", "12", 0);
    FinderWindow w(zv::test::Engine(), VARNIX_BIN_DIR);
    QVERIFY(Search(w, tree.path().string()));
    QCOMPARE(w.Model()->rowCount(), 2);
    QVERIFY(!w.Model()->AnyDecoded());
    const QString csv = QString::fromStdString(tree / "out.csv");
    const QString tab = QString::fromStdString(tree / "out.txt");
    const QString prn = QString::fromStdString(tree / "out.prn");
    QVERIFY(w.ExportTo(csv, ExportFormat::Comma));
    QVERIFY(w.ExportTo(tab, ExportFormat::Tab));
    QVERIFY(w.ExportTo(prn, ExportFormat::Formatted));
    // Python's csv module reads the comma file back into the view's cells
    // (Size as bare kilobytes, the hidden column left out).
    const QString script = QStringLiteral(
        "import csv,sys\n"
        "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8')))\n"
        "print(len(rows), set(len(r) for r in rows))\n"
        "for r in rows: print('|'.join(r))\n");
    const QString parsed = Run("python3", {"-c", script, csv});
    // A header row plus two file rows makes 3 rows, each with 4 fields.
    QVERIFY2(parsed.startsWith("3 {4}"), qPrintable(parsed));
    QVERIFY2(parsed.contains("Filename+Ext|Size|Description|Text Metadata Summary"), qPrintable(parsed));
    for (int r = 0; r < 2; ++r) {
        QStringList cells;
        for (int s : {0, 1, 2, 3}) cells << w.Model()->data(w.Model()->index(r, s), Qt::DisplayRole).toString();
        // The comma file holds Size as bare kilobytes, so the view's text loses its unit, padding
        // and thousands separators before comparing.
        cells[1] = cells[1].remove(" KB").remove(' ').remove(',');
        // The title's tab reaches the exported cell as a space, so the view's text is changed the
        // same way.
        cells[3].replace('\t', ' ');
        QVERIFY2(parsed.contains(cells.join('|')), qPrintable(cells.join('|') + "\n" + parsed));
    }
    QVERIFY2(parsed.contains("He said \"hi\", then left"), qPrintable(parsed));
    // Tab-delimited: four cells on every line, CR LF ends.
    const std::string tab_text = Read(tab.toStdString());
    // CR LF ends each line, so the split that follows uses it as the separator.
    QVERIFY(tab_text.find("\r\n") != std::string::npos);
    for (const QString &line : QString::fromStdString(tab_text).split("\r\n", Qt::SkipEmptyParts))
        QCOMPARE(line.count('\t'), 3);
    // Formatted: the title, then fields padded to their widths, lined up.
    const QStringList prn_lines = QString::fromStdString(Read(prn.toStdString())).split("\r\n");
    QVERIFY(prn_lines[0].startsWith("Varnix File Find 3."));
    QCOMPARE(prn_lines[3], QString(64, '-') + " " + QString(15, '-') + " " + QString(39, '-') + " " + QString(64, '-'));
    QCOMPARE(prn_lines[4].size(), prn_lines[3].size());
    // The Size field starts after the 64-character first field and its one space, at offset 65,
    // and is 15 wide.
    QCOMPARE(prn_lines[4].mid(65, 15).trimmed(), w.Model()->data(w.Model()->index(0, 1), Qt::DisplayRole).toString().trimmed());

    // A name that is not ASCII brings the Unicode form: UTF-16LE with a byte order mark.
    tree.Write("R\xC3\xA9sum\xC3\xA9.txt", "cv\n");
    QVERIFY(Search(w, tree.path().string(), "R*"));
    // The non-ASCII name sets AnyDecoded, which switches the export to UTF-16LE with a byte order
    // mark.
    QVERIFY(w.Model()->AnyDecoded());
    QVERIFY(w.ExportTo(csv, ExportFormat::Comma));
    const std::string wide = Read(csv.toStdString());
    QVERIFY(wide.rfind("\xFF\xFE", 0) == 0);
    // The two mark bytes are skipped and the rest is read as 16-bit units, half as many as the
    // remaining bytes.
    const QString decoded = QString::fromUtf16(reinterpret_cast<const char16_t *>(wide.data() + 2),
                                               static_cast<qsizetype>((wide.size() - 2) / 2));
    QVERIFY(decoded.contains(QString::fromUtf8("\"R\u00e9sum\u00e9.txt\"")));
    // A target that cannot be written leaves the old file and says so.
    zv::test::Boxes boxes;
    // A path under folders that do not exist cannot be opened, so ExportTo returns false after one
    // message.
    QVERIFY(!w.ExportTo(QString::fromStdString(tree / "no/such/folder/out.csv"), ExportFormat::Comma));
    QCOMPARE(boxes.seen.size(), 1);
    QVERIFY(boxes.seen.front().startsWith("Error Saving|Unable to open or create the filename that you entered!"));
}

void FinderCommandsTest::fixExtensionCyclesAndNeverReplaces() {
    const std::string jpeg = JpegBytes();
    if (jpeg.empty()) QSKIP("the corpus JPEG is missing");
    zv::test::TempDir tree;
    // The folder name contains a dot, so a name change must not treat the folder's dot as the
    // file's extension.
    std::filesystem::create_directories(tree.path() / "v1.2");
    tree.Write("v1.2/photo.txt", jpeg);
    tree.Write("v1.2/README", jpeg);
    zv::test::Boxes boxes;
    FinderWindow w(zv::test::Engine(), VARNIX_BIN_DIR);
    QVERIFY(Search(w, (tree / "v1.2")));
    // SectionOf gives the view section of column 12; the test needs it shown.
    const int valid = w.Model()->SectionOf(12);
    const int photo = RowOf(w, tree / "v1.2/photo.txt");
    QVERIFY(photo >= 0 && valid >= 0);
    // The engine's JPEG record lists six extensions; repeated use cycles through them.
    QCOMPARE(QString::fromStdString(w.Model()->Cell(photo, valid)), QStringLiteral("JPG, JPEG, JPE, JFIF, JFI, JIF"));
    SelectRows(w, {photo});
    // Each call renames to the next extension in the column's list, and after the last one wraps
    // round to the first, as the seventh step shows.
    for (const char *next : {"photo.jpg", "photo.jpeg", "photo.jpe", "photo.jfif", "photo.jfi", "photo.jif", "photo.jpg"}) {
        w.FixExtensionOfSelected();
        QCOMPARE(w.Model()->Path(photo), tree / "v1.2" + "/" + next);
        QVERIFY(std::filesystem::exists(tree / "v1.2" + "/" + next));
        QCOMPARE(QString::fromStdString(w.Model()->Cell(photo, 0)), QString::fromLatin1(next));
    }
    // A file without an extension in a folder with a dot stays in its folder,
    // and a taken name is never replaced.
    tree.Write("v1.2/README.jpg", "taken");
    const int readme = RowOf(w, tree / "v1.2/README");
    SelectRows(w, {readme});
    w.FixExtensionOfSelected();
    // With README.jpg taken, the rename picks README (1).jpg and leaves the existing file's
    // content alone.
    QCOMPARE(w.Model()->Path(readme), tree / "v1.2/README (1).jpg");
    QCOMPARE(Read(tree / "v1.2/README.jpg"), std::string("taken"));
    // Eight confirmations: seven from the cycle and one for README.
    QCOMPARE(boxes.seen.filter("Confirm Fixing File Extension").size(), 8);
    // Without the Valid File Extensions column the command explains itself.
    ShowColumns({"0", "4"});
    // A window built after the new Show setting lacks column 12, so the command shows its error
    // message instead of renaming.
    FinderWindow narrow(zv::test::Engine(), VARNIX_BIN_DIR);
    QVERIFY(Search(narrow, tree / "v1.2"));
    SelectRows(narrow, {0});
    boxes.seen.clear();
    narrow.FixExtensionOfSelected();
    QCOMPARE(boxes.seen.size(), 1);
    QVERIFY(boxes.seen.front().startsWith("Varnix: Fix Extension - ERROR|This option requires the Valid File Extensions"));
    // A list whose only entry is the current extension, compared without case, gives no next
    // extension.
    QVERIFY(NextExtension({"tif"}, "TIF") == std::nullopt);
    // The list is lower-cased and the * and x entries are not kept.
    QCOMPARE(ValidExtensionList("jpg, JPEG, *, x"), (std::vector<std::string>{"jpg", "jpeg"}));
}

void FinderCommandsTest::wipeOverwritesRegularFilesOnly() {
    zv::test::TempDir tree;
    const std::string file = tree.Write("secret.bin", std::string(200000, 'S'));
    // Old, distinct access and modification times let the test see that wiping restores both.
    const struct timespec times[2] = {{1100000, 0}, {1200000, 0}};
    QVERIFY(::utimensat(AT_FDCWD, file.c_str(), times, 0) == 0);
    const std::string target = tree.Write("target.bin", "keep me");
    std::filesystem::create_symlink(target, tree.path() / "link.bin");
    QVERIFY(::mkfifo((tree / "fifo").c_str(), 0600) == 0);
    zv::test::Boxes boxes;
    FinderWindow w(zv::test::Engine(), VARNIX_BIN_DIR);
    QVERIFY(Search(w, tree.path().string()));
    SelectRows(w, {RowOf(w, file)});
    // Zeroes overwrites every byte with zero after one confirmation, keeping the size and both
    // times.
    w.WipeSelected(WipePattern::Zeroes);
    QCOMPARE(boxes.seen.size(), 1);
    QVERIFY(boxes.seen.front().startsWith("Confirm File Wipe|Are you sure you want to wipe the 1 Marked File(s)?"));
    struct stat st {};
    QVERIFY(::stat(file.c_str(), &st) == 0);
    QCOMPARE(st.st_mtim.tv_sec, 1200000L);
    QCOMPARE(st.st_atim.tv_sec, 1100000L);
    QCOMPARE(st.st_size, 200000L);
    QCOMPARE(Read(file), std::string(200000, '\0'));
    // WipeFile returns 0 on success and an errno value on failure, as the directory and
    // missing-file cases at the end show.
    QCOMPARE(WipeFile(file, WipePattern::EmptyDiskSpace), 0);
    QCOMPARE(Read(file), std::string(200000, '\xFD'));
    QCOMPARE(WipeFile(file, WipePattern::RandomData), 0);
    const std::string random = Read(file);
    QCOMPARE(random.substr(65536, 65536), random.substr(0, 65536));  // one block serves the file
    // A link, a FIFO and a folder are refused; what the link points to is untouched.
    boxes.seen.clear();
    SelectRows(w, {RowOf(w, tree / "link.bin"), RowOf(w, tree / "fifo")});
    // The link and the FIFO are both refused: the question, an error asking whether to go on after
    // the first, and a final error make three boxes.
    w.WipeSelected(WipePattern::Zeroes);
    QCOMPARE(Read(target), std::string("keep me"));
    QCOMPARE(boxes.seen.size(), 3);  // the question, "continue?" after the first, the last error
    QVERIFY(boxes.seen[1].startsWith("Error Wiping - "));
    QVERIFY(boxes.seen[2].startsWith("Error Wiping - "));
    QVERIFY(boxes.seen[1].contains("Continue Wiping the rest of the selected files?"));
    QCOMPARE(WipeFile(tree.path().string(), WipePattern::Zeroes), EISDIR);
    QCOMPARE(WipeFile(tree / "missing", WipePattern::Zeroes), ENOENT);
}

void FinderCommandsTest::deleteMovesToTheTrashAfterOneQuestion() {
    zv::test::TempDir tree;
    for (const char *name : {"one.txt", "two.txt", "three.txt", "keep.txt"}) tree.Write(name, name);
    zv::test::Boxes boxes;
    FinderWindow w(zv::test::Engine(), VARNIX_BIN_DIR);
    QVERIFY(Search(w, tree.path().string()));
    SelectRows(w, {RowOf(w, tree / "one.txt"), RowOf(w, tree / "two.txt"), RowOf(w, tree / "three.txt")});
    w.DeleteSelected();
    // One question covers all three files; no box follows it on success.
    QCOMPARE(boxes.seen, QStringList{"Confirm File Delete|Are you sure you want to delete the 3 Marked Files?"});
    // Deleted rows leave the view, leaving only keep.txt.
    QCOMPARE(Paths(w), std::vector<std::string>{tree / "keep.txt"});
    const std::string trash = std::string(std::getenv("XDG_DATA_HOME")) + "/Trash";
    for (const char *name : {"one.txt", "two.txt", "three.txt"}) {
        QVERIFY(!std::filesystem::exists(tree / name));
        QCOMPARE(Read(trash + "/files/" + name), std::string(name));
        // The trash remembers where each came from, so it can be restored.
        QVERIFY(Read(trash + "/info/" + name + ".trashinfo").find("Path=") != std::string::npos);
    }
    // A row whose file has gone gives the error and stays.
    boxes.seen.clear();
    std::filesystem::remove(tree / "keep.txt");
    SelectRows(w, {0});
    w.DeleteSelected();
    // The question plus one error; the row stays because its file was not deleted.
    QCOMPARE(boxes.seen.size(), 2);
    QVERIFY(boxes.seen[1].startsWith("Error Deleting - keep.txt|"));
    QCOMPARE(w.Model()->rowCount(), 1);
}

void FinderCommandsTest::copyToKeepsTimesAndAsksBeforeReplacing() {
    zv::test::TempDir tree, out;
    const std::string file = tree.Write("a.txt", "copy me");
    std::filesystem::create_directories(tree.path() / "dir/inner");
    tree.Write("dir/inner/b.txt", "bbb");
    std::filesystem::create_symlink("a.txt", tree.path() / "dir/link");
    const struct timespec times[2] = {{1100000, 0}, {1200000, 0}};
    QVERIFY(::utimensat(AT_FDCWD, file.c_str(), times, 0) == 0);
    out.Write("a.txt", "old");
    zv::test::Boxes boxes;
    // No is given to every question in this first copy, so the existing a.txt must survive.
    boxes.answer = QMessageBox::No;
    FinderWindow w(zv::test::Engine(), VARNIX_BIN_DIR);
    QVERIFY(Search(w, tree.path().string(), "*"));
    SelectRows(w, {RowOf(w, file), RowOf(w, tree / "dir")});
    // The selected folder is copied with its subfolder, and its symbolic link is recreated as a
    // link rather than followed.
    w.CopySelectedTo(QString::fromStdString(out.path().string()));
    QCOMPARE(Read(out / "a.txt"), std::string("old"));  // not replaced without a yes
    QCOMPARE(boxes.seen.filter("Confirm File Replace").size(), 1);
    QCOMPARE(Read(out / "dir/inner/b.txt"), std::string("bbb"));
    QVERIFY(std::filesystem::is_symlink(out.path() / "dir/link"));
    boxes.answer = QMessageBox::Yes;
    SelectRows(w, {RowOf(w, file)});
    w.CopySelectedTo(QString::fromStdString(out.path().string()));
    QCOMPARE(Read(out / "a.txt"), std::string("copy me"));
    struct stat st {};
    QVERIFY(::stat((out / "a.txt").c_str(), &st) == 0);
    // The copy carries the source's modification time, 1200000.
    QCOMPARE(st.st_mtim.tv_sec, 1200000L);
    QVERIFY(::stat(file.c_str(), &st) == 0);
    // Reading the source for the copy leaves its access time at 1100000.
    QCOMPARE(st.st_atim.tv_sec, 1100000L);  // the source's access time stays
}

void FinderCommandsTest::doubleClickTemplatesPassThePathAsOneArgument() {
    zv::test::TempDir tree;
    const std::string record = tree / "record.txt";
    // The recorder appends each argument it receives in brackets, so the record shows exactly how
    // the path was split into arguments.
    const std::string recorder = tree.Write("recorder.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\" >> '" + record + "'; done\n");
    ::chmod(recorder.c_str(), 0755);
    std::filesystem::create_directories(tree.path() / "files");
    // A name with quotes, spaces, a semicolon and a $( ) substitution would be split or run by a
    // shell; the test expects it to arrive whole.
    const std::string odd = tree.Write("files/it's a \"test\" $(touch pwned); x.txt", "t");
    // %1 and %L take the path, %* and %2 expand to nothing, so the second case yields one
    // argument, --file= followed by the path.
    const QString cases[] = {
        QString::fromStdString(recorder) + " %1",
        "\"" + QString::fromStdString(recorder) + "\" --file=%L %* %2",
        QString::fromStdString(recorder),  // no %1: the path is appended
    };
    const QString expected[] = {"[" + QString::fromStdString(odd) + "]", "[--file=" + QString::fromStdString(odd) + "]",
                                "[" + QString::fromStdString(odd) + "]"};
    FinderWindow w(zv::test::Engine(), VARNIX_BIN_DIR);
    QVERIFY(Search(w, tree / "files"));
    SelectRows(w, {0});
    for (int i = 0; i < 3; ++i) {
        std::filesystem::remove(record);
        zv::plat::SetString(Hive::CurrentUser, "Software\\KOVA\\Varnix\\File Find\\UI", "Left Double Click",
                            cases[i].toStdString());
        // The command reads the Left Double Click template from the registry on each call, so each
        // loop pass uses the value just written.
        w.DoubleClickAction(false);
        QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(record), 10000);
        // The record file can exist before the script has finished writing it, so the test waits a
        // little longer before reading.
        QTest::qWait(100);
        QCOMPARE(QString::fromStdString(Read(record)), expected[i]);
    }
    // The substitution in the name must not have run, neither in the files folder nor in the
    // current folder.
    QVERIFY(!std::filesystem::exists(tree / "files/pwned"));
    QVERIFY(!std::filesystem::exists("pwned"));
    ::setenv("ZV_TEST_VALUE", "from-env", 1);
    QCOMPARE(ExpandCommandTemplate("prog %ZV_TEST_VALUE% %UNSET_VAR_X% 50% %I", "/p"),
             (QStringList{"prog", "from-env", "50", "/p"}));
    QCOMPARE(ExpandCommandTemplate("", "/p"), QStringList{});
}

void FinderCommandsTest::openStartsTheDefaultApplicationWithThePath() {
    // Run gives an empty string when xdg-mime cannot be started.
    if (Run("xdg-mime", {"--version"}).isEmpty()) QSKIP("xdg-utils is not installed");
    zv::test::TempDir tree;
    const std::string record = tree / "record.txt";
    const std::string recorder = tree.Write("recorder.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\" >> '" + record + "'; done\n");
    ::chmod(recorder.c_str(), 0755);
    // A desktop entry of our own is the default for text/plain.
    const std::string data = std::getenv("XDG_DATA_HOME"), config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::create_directories(data + "/applications");
    std::filesystem::create_directories(config);
    std::ofstream(data + "/applications/zvrecorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << recorder << " %f\nMimeType=text/plain;\n";
    // The desktop entry under XDG_DATA_HOME, listed in mimeapps.list under XDG_CONFIG_HOME, makes
    // the recorder the default text/plain application.
    std::ofstream(config + "/mimeapps.list") << "[Default Applications]\ntext/plain=zvrecorder.desktop\n";
    ::setenv("XDG_DATA_DIRS", (data + ":/usr/share").c_str(), 1);
    ::setenv("DISPLAY", ":99", 1);  // xdg-open opens files only for a session with a display
    std::filesystem::create_directories(tree.path() / "files");
    const std::string odd = tree.Write("files/a b $(touch pwned);.txt", "words\n");
    tree.Write("files/noext", "words\n");
    FinderWindow w(zv::test::Engine(), VARNIX_BIN_DIR);
    QVERIFY(Search(w, tree / "files"));
    SelectRows(w, {RowOf(w, tree / "files/noext")});
    // A file without an extension gets no type, so Open is not available for it.
    QVERIFY(!w.OpenAvailable());  // no extension, no type
    SelectRows(w, {RowOf(w, odd)});
    QVERIFY(w.OpenAvailable());
    w.OpenSelected();
    QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(record), 15000);
    QTest::qWait(200);
    // The %f in the desktop entry passes the odd path as one argument.
    QCOMPARE(QString::fromStdString(Read(record)), "[" + QString::fromStdString(odd) + "]");
    QVERIFY(!std::filesystem::exists(tree / "files/pwned"));
    ::unsetenv("DISPLAY");
}

void FinderCommandsTest::settingsProgramWidthsAndWindowPlace() {
    zv::test::TempDir folder;
    zv::test::Boxes boxes;
    const char *ui = "Software\\KOVA\\Varnix\\File Find\\UI";
    zv::plat::SetDword(Hive::CurrentUser, ui, "Screen Position", 2);
    // With Screen Position 2 the window takes its place from these four values, 810 - 10 by 620 -
    // 20, which is 800 by 600.
    for (auto [name, value] : {std::pair{"LastPosLeft", 10}, {"LastPosTop", 20}, {"LastPosRight", 810}, {"LastPosBottom", 620}})
        zv::plat::SetDword(Hive::CurrentUser, ui, name, static_cast<std::uint32_t>(value));
    zv::plat::SetDword(Hive::CurrentUser, ui, "Default Tab", 3);
    // The program folder is an empty temporary folder, so the settings program cannot be found in
    // it.
    FinderWindow w(zv::test::Engine(), folder.path().string() + "/");
    QCOMPARE(w.size(), QSize(800, 600));
    QCOMPARE(w.Tabs()->currentIndex(), 3);
    // A program folder without the settings program: the design's message, and
    // the window is usable again.
    w.RunOptions();
    // The failure is reported asynchronously, so the test waits up to 10 seconds for the box.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 1, 10000);
    QCOMPARE(boxes.seen.front(), "Varnix - Error Running Program|Failed to execute " +
                                     QString::fromStdString(folder.path().string()) +
                                     "/zvset!\n\nYou should reinstall Varnix.");
    QVERIFY(w.isEnabled());
    // Widths go under Width; a settings file that cannot be written says so.
    w.View()->header()->resizeSection(0, 222);
    // The width of section 0 is stored as a DWORD named "0" under the Width key.
    w.SaveColumnWidthsNow();
    QCOMPARE(zv::plat::GetDword(Hive::CurrentUser, "Software\\KOVA\\Varnix\\File Find\\UI\\Columns\\Width", "0"),
             std::optional<std::uint32_t>(222));
    const std::string saved = std::getenv("VARNIX_REGISTRY");
    ::setenv("VARNIX_REGISTRY", "/dev/null/registry.reg", 1);
    // /dev/null is not a folder, so the registry file cannot be written and the save reports an
    // error; the real path is restored before the checks.
    w.SaveColumnWidthsNow();
    ::setenv("VARNIX_REGISTRY", saved.c_str(), 1);
    QCOMPARE(boxes.seen.size(), 2);
    QVERIFY2(boxes.seen[1].startsWith("Varnix - File Find Columns|ERROR: Failure to write to the Windows Registry! (#"),
             qPrintable(boxes.seen[1]));
}

int main(int argc, char **argv) {
    // state is declared first so the temporary folder outlives the application and the tests.
    zv::test::TempDir state;
    // The environment is isolated before QApplication is created.
    zv::test::IsolateEnvironment(state);
    QApplication app(argc, argv);
    FinderCommandsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "finder_commands_test.moc"
