/*
 * Runs a test script of sheet actions taken from the environment. ScheduleScriptedActions reads
 * the script, sends message-box text to a log file instead of showing it, and queues Run to start
 * once the event loop runs. Run splits the script on ";" and, for each known verb, clicks the
 * sheet's own buttons or check boxes, so the pages' normal handlers do the work.
 */
#include "gui/zvset/scripted_actions.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <cstdlib>

#include "gui/zvset/dialogs.h"
#include "gui/zvset/file_find_page.h"
#include "gui/zvset/main_sheet.h"

namespace zv::zvset {
namespace {

// Acts through the page's own controls: it selects the row whose first column equals name exactly,
// then clicks the show or hide button. An unknown name does nothing.
void MarkColumn(CMainSheet &sheet, const QString &name, bool show) {
    auto *list = sheet.FileFindPage()->findChild<QTreeWidget *>(QStringLiteral("columnList"));
    const auto items = list->findItems(name, Qt::MatchExactly, 0);
    if (items.isEmpty()) return;
    list->setCurrentItem(items.first());
    const char *button = show ? "showColumn" : "hideColumn";
    sheet.FileFindPage()->findChild<QPushButton *>(QString::fromUtf8(button))->click();
}

// Sets every check box on the sheet whose text equals text exactly. No match does nothing.
void SetBox(CMainSheet &sheet, const QString &text, bool on) {
    for (QCheckBox *box : sheet.findChildren<QCheckBox *>())
        if (box->text() == text) box->setChecked(on);
}

void Run(CMainSheet &sheet, const QString &script) {
    // Empty pieces are skipped, so "ok;;" runs one action. Unknown verbs are ignored.
    for (const QString &action : script.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString verb = action.section(QLatin1Char(':'), 0, 0);
        // Section 1 onward keeps any further colons, so "check:a:b" gives the arg "a:b". A tab arg
        // that is not a number gives page 0.
        const QString arg = action.section(QLatin1Char(':'), 1);
        if (verb == QLatin1String("tab")) sheet.Tabs()->setCurrentIndex(arg.toInt());
        else if (verb == QLatin1String("check")) SetBox(sheet, arg, true);
        else if (verb == QLatin1String("uncheck")) SetBox(sheet, arg, false);
        else if (verb == QLatin1String("show")) MarkColumn(sheet, arg, true);
        else if (verb == QLatin1String("hide")) MarkColumn(sheet, arg, false);
        else if (verb == QLatin1String("ok")) sheet.Buttons()->button(QDialogButtonBox::Ok)->click();
        else if (verb == QLatin1String("apply")) sheet.Buttons()->button(QDialogButtonBox::Apply)->click();
        else if (verb == QLatin1String("cancel")) sheet.Buttons()->button(QDialogButtonBox::Cancel)->click();
    }
}

}  // namespace

bool ScheduleScriptedActions(CMainSheet &sheet) {
    const char *script = std::getenv("VARNIX_TEST_ZVSET_ACTIONS");
    // An unset or empty variable leaves the message hook alone and queues nothing.
    if (script == nullptr || *script == '\0') return false;
    const char *log = std::getenv("VARNIX_TEST_ZVSET_LOG");
    const QString log_path = log ? QString::fromLocal8Bit(log) : QString();
    // The hook opens the file afresh for each message. With no log path, messages are dropped.
    SetMessageHook([log_path](const QString &title, const QString &text, const QString &) {
        QFile file(log_path);
        if (log_path.isEmpty() || !file.open(QIODevice::Append)) return;
        file.write((title + QLatin1Char('|') + text + QLatin1Char('\n')).toUtf8());
    });
    // A zero-delay timer lets the actions run after exec() starts. The sheet as context stops the
    // call if the sheet is gone first. The script is copied now.
    QTimer::singleShot(0, &sheet, [&sheet, actions = QString::fromLocal8Bit(script)] { Run(sheet, actions); });
    return true;
}

}  // namespace zv::zvset
