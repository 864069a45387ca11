// The finder against a tree of 30,010 empty files: the list limit, Remove
// from List followed by further searches, Stop, and closing mid-search.
#include <fcntl.h>
#include <unistd.h>

#include <QAction>
#include <QMenuBar>

#include "tests/gui/window_support.h"

using namespace zv::find;

namespace {

// Ten more files than the 30,000-row limit, so a full walk is sure to hit it; names run from
// f00000.dat to f30009.dat.
constexpr int kFiles = 30010;

// Looks through every top-level menu for an entry whose text matches exactly, ampersand mnemonic
// included, and returns nullptr when none does so the caller can check for it.
QAction *MenuAction(QMainWindow &w, const QString &text) {
    for (QAction *menu : w.menuBar()->actions())
        for (QAction *action : menu->menu()->actions())
            if (action->text() == text) return action;
    return nullptr;
}

}  // namespace

class FinderLimitTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests, so every test shares one tree of empty files. The five-digit
    // zero padding (i = 42 gives "/f00042.dat") makes name order equal number order, which the
    // sort check at the end of the first test relies on.
    void initTestCase() {
        for (int i = 0; i < kFiles; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/f%05d.dat", i);
            const int fd = ::open((tree_.path().string() + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
    }
    void limitStopsAt30000AndRemovedRowsLeaveRoom();
    void stopEndsTheSearchAndFindNowWorksAgain();
    void closingDuringASearchEndsCleanly();

private:
    zv::test::TempDir tree_;
};

void FinderLimitTest::limitStopsAt30000AndRemovedRowsLeaveRoom() {
    zv::test::Boxes boxes;
    FinderWindow w(zv::test::Engine(), VARNIX_BIN_DIR);
    QVERIFY(zv::test::Search(w, tree_.path().string()));
    // The first walk stops at the limit, and the status line and a single message box report it.
    QCOMPARE(w.Model()->rowCount(), kListLimit);
    QCOMPARE(w.StatusText(), QStringLiteral("30000 file(s) found"));
    QCOMPARE(boxes.seen.size(), 1);
    QVERIFY(boxes.seen.front().contains(QStringLiteral("List limitation: 30,000 entries")));
    // Keep the list, take every row off it and search again: the rows carry
    // their own sort keys, so sequence numbers past 30,000 are harmless.
    w.Tabs()->clear_each_->setChecked(false);
    {
        QAction *select_all = MenuAction(w, QStringLiteral("&Select All"));
        QAction *remove = MenuAction(w, QStringLiteral("Remove from List"));
        QVERIFY(select_all && remove);
        select_all->trigger();
        remove->trigger();
        // Select All followed by Remove empties the list.
        QCOMPARE(w.Model()->rowCount(), 0);
        // "f0*.dat" matches f00000 to f09999, which is 10,000 names, so the list grows again after
        // being emptied at the limit.
        QVERIFY(zv::test::Search(w, tree_.path().string(), QStringLiteral("f0*.dat")));
        QCOMPARE(w.Model()->rowCount(), 10000);
    }
    // The sequence counter keeps counting after rows are removed, so new rows are numbered past
    // 30,000.
    QVERIFY(w.Model()->NextSequence() > kListLimit);
    w.Model()->SortBy(0);
    // Sorting on the first column puts the lowest padded name first.
    QCOMPARE(w.Model()->Path(0), tree_.path().string() + "/f00000.dat");
}

void FinderLimitTest::stopEndsTheSearchAndFindNowWorksAgain() {
    zv::test::Boxes boxes;
    FinderWindow w(zv::test::Engine(), VARNIX_BIN_DIR);
    w.Tabs()->SetLookIn(QString::fromStdString(tree_.path().string()));
    w.FindNow();
    // Waits for more than 50 rows so the stop lands mid-walk.
    QTRY_VERIFY_WITH_TIMEOUT(w.Model()->rowCount() > 50, 20000);
    QVERIFY(!w.find_now_->isEnabled());
    w.StopSearch();
    // The controls come back only once the worker has ended.
    QVERIFY(!w.find_now_->isEnabled() || !w.Searching());
    QTRY_VERIFY_WITH_TIMEOUT(w.find_now_->isEnabled(), 20000);
    QVERIFY(!w.Searching());
    const int reached = w.Model()->rowCount();
    // Fewer rows than the limit shows the stop cut the walk short, and no limit box appears.
    QVERIFY(reached < kListLimit);
    QCOMPARE(w.StatusText(), QStringLiteral("%1 file(s) found").arg(reached));
    QVERIFY(boxes.seen.isEmpty());
    // "f0000?.dat" matches f00000 to f00009, 10 files.
    QVERIFY(zv::test::Search(w, tree_.path().string(), QStringLiteral("f0000?.dat")));
    QCOMPARE(w.Model()->rowCount(), 10);
}

void FinderLimitTest::closingDuringASearchEndsCleanly() {
    zv::test::Boxes boxes;
    auto w = std::make_unique<FinderWindow>(zv::test::Engine(), VARNIX_BIN_DIR);
    w->show();
    w->Tabs()->SetLookIn(QString::fromStdString(tree_.path().string()));
    w->FindNow();
    QTRY_VERIFY_WITH_TIMEOUT(w->Model()->rowCount() > 50, 20000);
    // Closing while a search runs must succeed and leave no search running.
    QVERIFY(w->close());
    QVERIFY(!w->Searching());
    w.reset();
    QTest::qWait(50);  // rows still queued for the closed window are dropped
}

int main(int argc, char **argv) {
    // The state folder outlives the tests; the environment is set before QApplication exists, as
    // the helper requires.
    zv::test::TempDir state;
    zv::test::IsolateEnvironment(state);
    QApplication app(argc, argv);
    FinderLimitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "finder_limit_test.moc"
