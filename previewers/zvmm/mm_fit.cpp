/*
 * Sizes and centres the player: a 330x250 pane and a 640x480 picture leave 326x246, zoom min(50,
 * 46) = 46, picture 294x220, player 294x244 at (18, 3).
 */
#include "previewers/zvmm/mm_fit.h"

#include <algorithm>

namespace zv::mm {

std::optional<Fit> FitPlayer(QSize pane, QSize source) {
    if (pane.width() < kSmallestPane || pane.height() < kSmallestPane) return std::nullopt;
    const int width = pane.width() - 4, height = pane.height() - 4;
    Fit fit;
    if (source.width() > 0 && source.height() > 0) {
        if (width < source.width() || height - kBarHeight < source.height())
            fit.zoomPercent = std::max(0, std::min(width * 100 / source.width(), (height - kBarHeight) * 100 / source.height()));
        fit.picture = QSize(source.width() * fit.zoomPercent / 100, source.height() * fit.zoomPercent / 100);
    }
    const bool sound = fit.picture.isEmpty();
    // With no picture, the player takes the full width and only the bar's height.
    const QSize player(sound ? width : fit.picture.width(), (sound ? 0 : fit.picture.height()) + kBarHeight);
    fit.player = QRect(2 + (width - player.width()) / 2, 2 + (height - player.height()) / 2, player.width(), player.height());
    return fit;
}

}  // namespace zv::mm
