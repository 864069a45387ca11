// The settings program's message boxes and tool tips. Every box goes
// through ShowMessage, so tests can answer it.
#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace zv::zvset {

inline constexpr const char *kSheetTitle = "Varnix Settings";
inline constexpr const char *kEngineErrorTitle = "Varnix - Engine Settings";
inline constexpr const char *kFileFindErrorTitle = "Varnix - File Find Settings";
inline constexpr const char *kRegistryError = "ERROR: Failure to write to the Windows Registry! (#%1)";

// detail, when given, is shown below the text (the file and the system's
// reason behind a failure).
void ShowMessage(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                 const QString &detail = QString());

// For tests: when set, boxes are not shown; the hook sees what they hold.
using MessageHook = std::function<void(const QString &title, const QString &text, const QString &detail)>;
void SetMessageHook(MessageHook hook);

// A control's tip as rich text that wraps at about 200 pixels.
QString Tip(const char *text);
void SetTip(QWidget *widget, const char *text);

}  // namespace zv::zvset
