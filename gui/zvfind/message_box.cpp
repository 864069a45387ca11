/*
 * Shows every finder message box as a modal QMessageBox, unless a test hook has been set.
 */
#include "gui/zvfind/message_box.h"

namespace zv::find {
namespace {
AnswerHook &Hook() {
    static AnswerHook hook;
    return hook;
}
}  // namespace

void SetAnswerHook(AnswerHook hook) { Hook() = std::move(hook); }

QMessageBox::StandardButton ShowMessage(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                        const QString &text, QMessageBox::StandardButtons buttons) {
    // With a hook set, no box appears: icon, buttons and parent are ignored, and the hook's answer
    // is returned as the button pressed.
    if (Hook()) return Hook()(title, text);
    QMessageBox box(icon, title, text, buttons, parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

bool AskYesNo(QWidget *parent, const QString &title, const QString &text) {
    return ShowMessage(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

}  // namespace zv::find
