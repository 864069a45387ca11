#include "gui/zvset/dialogs.h"

#include <QWidget>

namespace zv::zvset {
namespace {
MessageHook &Hook() {
    static MessageHook hook;
    return hook;
}
}  // namespace

void SetMessageHook(MessageHook hook) { Hook() = std::move(hook); }

void ShowMessage(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                 const QString &detail) {
    if (Hook()) {
        Hook()(title, text, detail);
        return;
    }
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    if (!detail.isEmpty()) box.setInformativeText(detail);
    box.exec();
}

QString Tip(const char *text) {
    // A table of fixed width is how Qt's rich text wraps a tip at a width.
    return QStringLiteral("<table width=\"200\"><tr><td>%1</td></tr></table>")
        .arg(QString::fromUtf8(text).toHtmlEscaped());
}

void SetTip(QWidget *widget, const char *text) { widget->setToolTip(Tip(text)); }

}  // namespace zv::zvset
