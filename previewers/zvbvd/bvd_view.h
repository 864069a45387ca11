// The byte value distribution widget: the axes at once, the bars once the
// counts are in.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>

#include "previewers/zvbvd/bvd_counts.h"

namespace zv::bvd {

class BvdView : public QWidget {
public:
    explicit BvdView(QWidget *parent) : QWidget(parent) {
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Base);
    }
    // A message drawn in place of the graphs.
    void SetMessage(const QString &message) {
        message_ = message;
        update();
    }
    void SetHeights(const Heights &heights) {
        heights_ = heights;
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString message_;
    std::optional<Heights> heights_;
};

}  // namespace zv::bvd
