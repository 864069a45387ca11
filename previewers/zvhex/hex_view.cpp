/*
 * Shows a file as a scrolling hexadecimal dump. HexView owns the file, a HexDisplay child and a
 * vertical QScrollBar; each paint of the display calls PaintLines, which recomputes the layout
 * from the display's size and the system fixed font, applies it to the bar, then reads and draws
 * only the visible lines. top_ is the 64-bit top line; OnAction moves it by lines or pages and
 * sets the bar from it through ScrollMap, while the valueChanged handler derives top_ from the bar
 * only when the two disagree.
 */
#include "previewers/zvhex/hex_view.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QSignalBlocker>
#include <algorithm>
#include <array>

namespace zv::hex {

class HexDisplay : public QWidget {
public:
    HexDisplay(HexView *view) : QWidget(view), view_(view) {
        setAutoFillBackground(true);
        // HexDisplay paints only text, so the Base role supplies the background behind it.
        setBackgroundRole(QPalette::Base);
    }

protected:
    void paintEvent(QPaintEvent *) override { view_->PaintLines(this); }

private:
    HexView *view_;
};

HexView::HexView(QWidget *parent, preview::PreviewFileHandle file)
    : QWidget(parent), file_(std::move(file)) {
    display_ = new HexDisplay(this);
    bar_ = new QScrollBar(Qt::Vertical, this);
    // Before the first paint: 8 lines a page, 16 bytes a line.
    layout_.totalLines = TotalLines(file_.size(), layout_.bytesPerLine);
    // Until the first ApplyLayout, every line may be at the top: a 100-byte file has 7 lines and
    // maxTop 6.
    map_.maxTop = layout_.totalLines ? layout_.totalLines - 1 : 0;
    bar_->setRange(0, map_.barMax());
    bar_->setPageStep(static_cast<int>(std::min<uint64_t>(layout_.totalLines / 8, INT_MAX)));
    bar_->setValue(0);
    connect(bar_, &QAbstractSlider::actionTriggered, this, &HexView::OnAction);
    connect(bar_, &QAbstractSlider::valueChanged, this, [this](int value) {
        // After OnAction the bar already shows ToBar(top_), so top_ is kept and not replaced by
        // the rounded FromBar value of a scaled bar.
        if (map_.ToBar(top_) != value) top_ = map_.FromBar(value);
        display_->update();
    });
}

QWidget *HexView::display() const { return display_; }

// s is the bar's hinted width; for a 400-pixel pane with s = 16 the display is 379 wide and the
// bar spans x = 380..395, inside the 396-wide view.
void HexView::FitTo(const QWidget *pane) {
    const int w = pane->width(), h = pane->height();
    const int s = bar_->sizeHint().width();
    setGeometry(0, 0, std::max(0, w - 4), std::max(0, h - 4));
    display_->setGeometry(0, 0, std::max(0, w - s - 5), std::max(0, h - 4));
    bar_->setGeometry(std::max(0, w - s - 4), 0, s, std::max(0, h - 4));
    update();
    display_->update();
}

void HexView::OnAction(int action) {
    // The scroll bar has moved its slider by its own steps; the position in
    // lines is set here, from the full 64-bit top line.
    const uint64_t page = static_cast<uint64_t>(std::max(0, layout_.linesPerPage));
    uint64_t top = top_;
    switch (action) {
    // Stepping past maxTop is allowed here and clamped below.
    case QAbstractSlider::SliderSingleStepAdd: top = top + 1; break;
    case QAbstractSlider::SliderSingleStepSub: top = top > 0 ? top - 1 : 0; break;
    case QAbstractSlider::SliderPageStepAdd: top = top + page; break;
    case QAbstractSlider::SliderPageStepSub: top = top > page ? top - page : 0; break;
    case QAbstractSlider::SliderMove: top = map_.FromBar(bar_->sliderPosition()); break;
    // Any other action is left to the valueChanged handler, which derives top_ from the bar's new
    // value.
    default: return;
    }
    top_ = std::min(top, map_.maxTop);
    // This emits valueChanged, which finds the bar matching top_ and only repaints.
    bar_->setSliderPosition(map_.ToBar(top_));
    display_->update();
}

void HexView::ApplyLayout(const Layout &layout) {
    layout_ = layout;
    const uint64_t page = static_cast<uint64_t>(std::max(0, layout.linesPerPage));
    // Blocked so that setRange and setValue, called from inside a paint, do not run the
    // valueChanged handler and ask for another paint.
    const QSignalBlocker block(bar_);
    if (layout.totalLines > page) {
        map_.maxTop = layout.totalLines - page;
        if (bar_->maximum() != map_.barMax() || bar_->minimum() != 0) bar_->setRange(0, map_.barMax());
        bar_->setPageStep(1);
    } else {
        // The whole file fits on one page: the bar has a single position and top_ returns to 0.
        map_.maxTop = 0;
        bar_->setRange(0, 0);
        bar_->setPageStep(0);
    }
    top_ = std::min(top_, map_.maxTop);
    bar_->setValue(map_.ToBar(top_));
}

void HexView::PaintLines(QWidget *display) {
    const QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFontMetrics metrics(font);
    // Both metrics are at least 1, so ComputeLayout never divides by zero.
    const int h = std::max(1, metrics.height());
    const int c = std::max(1, metrics.averageCharWidth());
    ApplyLayout(ComputeLayout(display->width(), display->height(), c, h, file_.size()));

    QPainter painter(display);
    painter.setFont(font);
    painter.setPen(display->palette().color(QPalette::Text));
    // Sized for the widest possible line, 120 bytes.
    std::array<uint8_t, kMaxBytesPerLine> buffer{};
    const auto per = static_cast<std::size_t>(layout_.bytesPerLine);
    for (int r = 0; r < layout_.linesPerPage; ++r) {
        const uint64_t line = top_ + static_cast<uint64_t>(r);
        if (line >= layout_.totalLines) break;
        const uint64_t offset = line * per;
        // The last line of the file reads fewer bytes than per; BuildLine pads it. A read of 0
        // bytes leaves that row empty.
        const std::size_t got = file_.ReadAt(offset, std::span<uint8_t>(buffer.data(), per));
        if (got == 0) continue;
        const std::string text = BuildLine(offset, std::span<const uint8_t>(buffer.data(), got), layout_.bytesPerLine);
        // Text is drawn on the baseline, one line height per row; fromLatin1 matches BuildLine's
        // Latin-1 output.
        painter.drawText(QPoint(0, r * h + metrics.ascent()), QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    }
}

}  // namespace zv::hex
