// Every message box of the finder goes through here, with the titles and
// texts the user knows. Tests answer the boxes through SetAnswerHook.
#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

namespace zv::find {

inline constexpr const char *kFinderTitle = "Varnix File Find";

// Shows a box and returns the button pressed.
QMessageBox::StandardButton ShowMessage(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                        const QString &text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// Yes/No question; true for Yes.
bool AskYesNo(QWidget *parent, const QString &title, const QString &text);

// For tests: when set, boxes are not shown; the hook sees title and text and
// gives the answer.
using AnswerHook = std::function<QMessageBox::StandardButton(const QString &title, const QString &text)>;
void SetAnswerHook(AnswerHook hook);

}  // namespace zv::find
