/*
 * Sizes a plug-in widget inside the host pane and sets the pane's message through its window
 * title, ignoring null pointers.
 */
#include "previewers/common/pane.h"

#include <QWidget>
#include <algorithm>

namespace zv::preview {

void FitToParent(QWidget *widget, const QWidget *parent) {
    if (widget == nullptr || parent == nullptr) return;
    widget->setGeometry(0, 0, std::max(0, parent->width() - 4), std::max(0, parent->height() - 4));
}

void SetPaneText(QWidget *parent, const QString &text) {
    if (parent != nullptr) parent->setWindowTitle(text);
}

}  // namespace zv::preview
