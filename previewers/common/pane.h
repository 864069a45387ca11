// Placing a plug-in's widgets in the host's pane and speaking through it.
#pragma once

#include <QString>

class QWidget;

namespace zv::preview {

// Puts widget at (0, 0) in its parent, 4 pixels narrower and lower than the
// parent (never negative).
void FitToParent(QWidget *widget, const QWidget *parent);

// Shows a message as the pane's text: the host draws its window title
// centred.
void SetPaneText(QWidget *parent, const QString &text);

}  // namespace zv::preview
