/*
 * Paints the byte value distribution widget. It draws one 256-bar graph of single byte values on
 * top, and below it two 32-bar graphs side by side: the group counts and the mean of each group's
 * eight value heights. The geometry comes from the widget size and the fixed-pitch font, so every
 * paint recomputes it. Axes and labels are drawn before any heights exist. Bars follow once
 * SetHeights has stored them. A message, when set, replaces everything.
 */
#include "previewers/zvbvd/bvd_view.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>

namespace zv::bvd {
namespace {

struct Axes {
    int x0;     // left shift of the graph
    int y0;     // top of the graph
    int count;  // bars
};

// Axes, ticks and labels of one graph.
void DrawAxes(QPainter &p, const Geometry &g, const Axes &a, int charWidth) {
    // Every axis line is drawn twice, one pixel apart, so it is two pixels thick. The y axis runs
    // from y + 5 to four pixels below the baseline at y + H + 5.
    const int w = g.barWidth, H = g.height, x = a.x0, y = a.y0;
    p.drawLine(x + 5, y + 5, x + 5, y + H + 9);
    p.drawLine(x + 6, y + 5, x + 6, y + H + 9);
    p.drawLine(x + 3, y + 5, x + 5, y + 5);
    p.drawLine(x + 3, y + 6, x + 5, y + 6);
    // The baseline ends just past the last bar, which ends at x0 + 7 + count × w.
    const int right = a.count * w + 7;
    p.drawLine(x + 3, y + H + 5, x + right, y + H + 5);
    p.drawLine(x + 3, y + H + 6, x + right, y + H + 6);
    auto tick = [&](int tx) { p.drawLine(x + tx, y + H + 7, x + tx, y + H + 9); };
    if (a.count == 256) {
        // In the 256-bar graph a tick marks every tenth bar, from 10 to 250, and bar 127 gets its
        // own tick. In the 32-bar graphs only bar 15 gets one.
        for (int k = 1; k <= 25; ++k) tick(7 + 10 * w * k);
        tick(127 * w + 7);
    } else {
        tick(15 * w + 7);
    }
    tick(a.count * w + 5);
    tick(a.count * w + 6);
    const QFontMetrics m(p.font());
    // drawText takes a baseline, so the ascent is added to put the top of the text at `ly`.
    auto label = [&](int lx, int ly, const char *text) { p.drawText(x + lx, y + ly + m.ascent(), QString::fromLatin1(text)); };
    label(3, H + 9, "0");
    if (a.count == 256) {
        // A three-character label is shifted left by one and a half character widths to centre it
        // under its bar. "255" is shifted by three widths, so it ends at the right end of the
        // axis.
        label(127 * w - 3 * charWidth / 2 + 5, H + 10, "127");
        label(256 * w - 3 * charWidth + 5, H + 10, "255");
    } else {
        label(16 * w - 3 * charWidth / 2 + 5, H + 10, "15");
        label(32 * w - 3 * charWidth + 5, H + 10, "31");
    }
}

// Bar i of height h: w columns from x0 + 7 + i*w, from its top down to the
// line above the baseline.
void DrawBar(QPainter &p, const Geometry &g, int x0, int topOffset, int i, int h) {
    if (h <= 0) return;
    // Heights are on a 0–255 scale, and dividing by the step fits them into H rows. With step 2,
    // height 200 and offset 4, the top is 100 / 2 + 4... wait, (256 − 200) / 2 + 4 = 32 and the
    // bottom is 4 + 128 = 132, giving 100 rows.
    const int top = (256 - h) / g.step + topOffset;
    const int bottom = topOffset + g.height;  // the line above the baseline
    for (int c = 0; c < g.barWidth; ++c) {
        const int x = x0 + 7 + i * g.barWidth + c;
        p.drawLine(x, top, x, bottom);
    }
}

}  // namespace

void BvdView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    p.setFont(font);
    const QFontMetrics metrics(font);
    const QPen axisPen(palette().color(QPalette::Text));
    p.setPen(axisPen);
    p.setBackgroundMode(Qt::TransparentMode);
    if (!message_.isEmpty()) {
        // The message is drawn top-left in the text colour, and neither axes nor bars are drawn.
        p.drawText(QRect(0, 0, width(), height()), Qt::AlignLeft | Qt::AlignTop, message_);
        return;
    }
    const Geometry g = ComputeGeometry(width(), height(), metrics.height());
    const int c = metrics.averageCharWidth();
    // The lower row starts 50 pixels below the upper graph's height. The mean graph starts 50
    // pixels right of the end of the 32-bar group graph.
    const int groupTop = g.height + 50;
    const int meanLeft = 32 * g.barWidth + 50;
    DrawAxes(p, g, {0, 0, 256}, c);
    DrawAxes(p, g, {0, groupTop, 32}, c);
    DrawAxes(p, g, {meanLeft, groupTop, 32}, c);
    // Until the worker's heights arrive, only the empty axes show.
    if (!heights_) return;
    p.setPen(QPen(QColor(0, 255, 0), 1));
    for (int i = 0; i < 256; ++i) DrawBar(p, g, 0, 4, i, heights_->values[static_cast<std::size_t>(i)]);
    for (int i = 0; i < 32; ++i) {
        // The offset g.height + 54 is groupTop + 4, the same place relative to its axes as the
        // offset 4 used for the top graph.
        DrawBar(p, g, 0, g.height + 54, i, heights_->groups[static_cast<std::size_t>(i)]);
        DrawBar(p, g, meanLeft, g.height + 54, i, heights_->means[static_cast<std::size_t>(i)]);
    }
}

}  // namespace zv::bvd
