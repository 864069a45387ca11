// Where the player goes in the pane: the picture zoomed to fit above its
// 24-pixel play bar, the whole centred.
#pragma once

#include <QRect>
#include <QSize>
#include <optional>

namespace zv::mm {

inline constexpr int kBarHeight = 24;
inline constexpr int kSmallestPane = 30;

struct Fit {
    int zoomPercent = 100;
    QRect player;   // in the pane: the picture and the bar below it
    QSize picture{0, 0};  // the zoomed picture (empty for sound alone)
};

// For a pane of `pane` pixels and a picture of `source` pixels (empty when
// the media has none): nothing when the pane is narrower or lower than 30
// pixels. Otherwise the pane less 2 pixels each side; 100 % unless the
// picture and the bar do not fit, then the smaller of (width x 100 / w) and
// ((height - 24) x 100 / h); centred in the shrunk pane.
std::optional<Fit> FitPlayer(QSize pane, QSize source);

}  // namespace zv::mm
