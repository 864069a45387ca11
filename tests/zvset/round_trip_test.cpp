// The finder's "&Options..." runs the real settings program; what it saves
// reaches the finder's next search: the columns and the engine options.
#include <QProcess>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "gui/zvfind/results_model.h"
#include "platform/registry.h"
#include "tests/gui/window_support.h"

using zv::plat::Hive;

namespace {

// Reads the file as raw bytes into a string; a file that cannot be opened gives an empty string.
std::string Read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the system sha256sum tool for up to 30 seconds and keeps the first space-separated field of
// its output, uppercased, because the check at the end compares it with the finder's cell written
// as "0x" followed by uppercase hex.
std::string Sha256Sum(const std::string &path) {
    QProcess p;
    p.start(QStringLiteral("sha256sum"), {QString::fromStdString(path)});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0).toUpper().toStdString();
}

// Looks up where a column number sits among the model's current columns; -1 when the column is not
// shown. For example, with columns {0, 4, 5, ...}, column 5 is at position 2.
int ColumnSection(const zv::find::FinderWindow &w, int column) {
    const auto &cols = w.Model()->Columns();
    for (std::size_t i = 0; i < cols.size(); ++i)
        if (cols[i] == column) return static_cast<int>(i);
    return -1;
}

}  // namespace

// Only one test slot runs here; state_ gives RunOptions a folder for the settings program's
// message log that lasts for the whole object.
class RoundTripTest : public QObject {
    Q_OBJECT
    zv::test::TempDir state_;

    // Runs the settings program from the finder with the given actions and
    // waits until the finder takes its window back.
    QString RunOptions(zv::find::FinderWindow &w, const char *actions) {
        // The log is removed first so that a log left by an earlier call is never read back as
        // this call's messages.
        const std::string log = state_ / "zvset-messages.log";
        std::filesystem::remove(log);
        ::setenv("VARNIX_TEST_ZVSET_ACTIONS", actions, 1);
        ::setenv("VARNIX_TEST_ZVSET_LOG", log.c_str(), 1);
        // The actions and the log path go out through environment variables set just before, which
        // the started program inherits.
        w.RunOptions();
        // The finder being enabled again is taken as the sign that the settings program has
        // closed; waiting stops after 60 seconds.
        const bool back = QTest::qWaitFor([&] { return w.isEnabled(); }, 60000);
        ::unsetenv("VARNIX_TEST_ZVSET_ACTIONS");
        // A timeout returns a marker text instead of the log, so the caller's check fails with a
        // readable message rather than passing on an empty log.
        if (!back) return QStringLiteral("(timed out)");
        // An empty result means nothing was logged.
        return QString::fromStdString(Read(log));
    }

private slots:
    void columnsChosenInTheSettingsProgram() {
        zv::test::TempDir tree;
        tree.Write("a.txt", "plain text in a file\n");
        zv::test::Boxes boxes;
        zv::find::FinderWindow w(zv::test::Engine(), std::string(VARNIX_BIN_DIR) + "/");
        w.show();
        QVERIFY(zv::test::Search(w, tree.path().string()));
        QCOMPARE(ColumnSection(w, 5), -1);  // Size is not among the default columns

        // Actions are separated by semicolons. A logged message is its title and its text joined
        // by '|', so here the title is "Input Warning".
        const QString messages = RunOptions(w, "hide:Location;show:Size;show:SHA-256;ok");
        QVERIFY2(messages.startsWith("Input Warning|Invalid data range(s):"), qPrintable(messages));

        QVERIFY(zv::test::Search(w, tree.path().string()));
        // Location (4) is still present although the actions hid it: the settings program shows it
        // again with width 0, which the next check confirms and which explains the warning. Size
        // (5) and SHA-256 (109) now appear in ascending order.
        const std::vector<int> expected = {0, 4, 5, 10, 11, 12, 15, 19, 107, 109};
        QCOMPARE(w.Model()->Columns(), expected);
        QCOMPARE(zv::plat::GetDword(Hive::CurrentUser, "Software\\KOVA\\Varnix\\File Find\\UI\\Columns\\Width", "4"),
                 std::optional<std::uint32_t>(0));

        // The digest is computed only once the engine is asked for it.
        const QString engine = RunOptions(w, "tab:1;check:Calculate SHA-256 Hash;ok");
        // An empty log means the engine change raised no message at all.
        QVERIFY2(engine.isEmpty(), qPrintable(engine));
        QVERIFY(zv::test::Search(w, tree.path().string()));
        QCOMPARE(w.Model()->rowCount(), 1);
        // The SHA-256 cell is found by its column number, because its position depends on which
        // columns are shown.
        const QModelIndex cell = w.Model()->index(0, ColumnSection(w, 109));
        const QString shown = w.Model()->data(cell, Qt::DisplayRole).toString();
        QVERIFY2(shown.toStdString() == "0x" + Sha256Sum(tree / "a.txt"), qPrintable(shown));
    }
};

int main(int argc, char **argv) {
    // The isolated state is set up before QApplication exists, so the application and the test see
    // it from the start; it lives until main returns.
    zv::test::TempDir state;
    zv::test::IsolateEnvironment(state);
    QApplication app(argc, argv);
    RoundTripTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "round_trip_test.moc"
