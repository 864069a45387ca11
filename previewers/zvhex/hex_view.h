// The hexadecimal dump widget: a display area painted from the file on every
// paint and a vertical scroll bar on the right.
#pragma once

#include <QScrollBar>
#include <QWidget>
#include <cstdint>

#include "previewers/common/preview_file.h"
#include "previewers/zvhex/hex_layout.h"

namespace zv::hex {

class HexDisplay;

class HexView : public QWidget {
    Q_OBJECT
public:
    HexView(QWidget *parent, preview::PreviewFileHandle file);

    // Places the view and its parts for the pane: the view at (0, 0) with
    // W - 4 by H - 4, the display W - S - 5 wide, the scroll bar at W - S - 4.
    void FitTo(const QWidget *pane);

    uint64_t topLine() const { return top_; }
    const Layout &layout() const { return layout_; }
    QScrollBar *scrollBar() const { return bar_; }
    QWidget *display() const;

    // Paints the visible lines (called by the display).
    void PaintLines(QWidget *display);

private:
    void OnAction(int action);
    void ApplyLayout(const Layout &layout);

    preview::PreviewFileHandle file_;
    HexDisplay *display_ = nullptr;
    QScrollBar *bar_ = nullptr;
    Layout layout_;
    ScrollMap map_;
    uint64_t top_ = 0;
};

}  // namespace zv::hex
