/*
 * Plays a media file inside the pane. A QMediaPlayer writes frames to a QVideoSink; OnFrame turns
 * each into a QImage and paintEvent draws it above the 24-pixel bar laid out by resizeEvent. The
 * picture size comes first from the metadata once the media is loaded, then from the frames; each
 * change calls FitToPane, whose new geometry triggers resizeEvent. The buttons and slider drive
 * the player, and its duration, position, state and error signals drive the bar and the error
 * label.
 */
#include "previewers/zvmm/mm_player.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QMediaMetaData>
#include <QPainter>
#include <QStyle>
#include <QUrl>
#include <QVideoFrame>

#include "previewers/zvmm/mm_fit.h"

namespace zv::mm {

// pane_ is kept so that FitToPane can size the player from the pane whenever the picture size
// changes.
PlayerView::PlayerView(QWidget *pane, const QString &path) : QWidget(pane), pane_(pane) {
    setAutoFillBackground(true);
    player_ = new QMediaPlayer(this);
    sink_ = new QVideoSink(this);
    // Sound goes out only when there is a device for it: the FFmpeg
    // back-end of Qt 6.4 writes to a null device and crashes when playback
    // starts on a machine without one (CI, servers, Xvfb).
    if (!QMediaDevices::defaultAudioOutput().isNull()) {
        audio_ = new QAudioOutput(this);
        player_->setAudioOutput(audio_);
    }
    player_->setVideoSink(sink_);

    play_ = new QToolButton(this);
    play_->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    play_->setAutoRaise(true);
    stop_ = new QToolButton(this);
    stop_->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    stop_->setAutoRaise(true);
    position_ = new QSlider(Qt::Horizontal, this);
    error_ = new QLabel(this);
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    error_->hide();

    connect(play_, &QToolButton::clicked, this, [this] {
        // One button for both: pause while playing, otherwise play, and UpdateBar swaps its icon
        // on each state change.
        if (player_->playbackState() == QMediaPlayer::PlayingState)
            player_->pause();
        else
            player_->play();
    });
    connect(stop_, &QToolButton::clicked, player_, &QMediaPlayer::stop);
    // sliderMoved fires only when the user drags, so positions set by the player do not seek.
    connect(position_, &QSlider::sliderMoved, player_, [this](int ms) { player_->setPosition(ms); });
    connect(player_, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
        // QSlider holds an int of milliseconds, so durations are capped at INT_MAX, about 24.8
        // days.
        position_->setRange(0, static_cast<int>(std::min<qint64>(ms, INT_MAX)));
    });
    connect(player_, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
        // While the user holds the slider, player positions do not pull it away from the drag.
        if (!position_->isSliderDown()) position_->setValue(static_cast<int>(std::min<qint64>(ms, INT_MAX)));
    });
    connect(player_, &QMediaPlayer::playbackStateChanged, this, [this] { UpdateBar(); });
    connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString &text) {
        // Errors of the media show here, never in a dialog.
        error_->setText(text.isEmpty() ? QStringLiteral("The media cannot be played.") : text);
        error_->show();
        update();
    });
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::LoadedMedia) {
            const QSize size = player_->metaData().value(QMediaMetaData::Resolution).toSize();
            // Only a valid, non-empty, changed resolution refits the player.
            if (size.isValid() && !size.isEmpty() && size != source_) {
                source_ = size;
                FitToPane();
            }
            // The back-end decodes nothing before playback starts: without
            // Auto Play the pane would show the bar alone. Pausing at the
            // start brings the first picture.
            if (player_->hasVideo() && player_->playbackState() == QMediaPlayer::StoppedState && frame_.isNull())
                player_->pause();
        }
    });
    connect(sink_, &QVideoSink::videoFrameChanged, this, &PlayerView::OnFrame);
    player_->setSource(QUrl::fromLocalFile(path));
    UpdateBar();
}

// Playback stops before the QObject destructor deletes the child player and sink.
PlayerView::~PlayerView() { player_->stop(); }

void PlayerView::Close() {
    player_->stop();
    // An empty source makes the player release the file.
    player_->setSource(QUrl());
}

void PlayerView::UpdateBar() {
    const bool playing = player_->playbackState() == QMediaPlayer::PlayingState;
    play_->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
}

void PlayerView::OnFrame(const QVideoFrame &frame) {
    // Invalid frames are ignored, so the last picture stays on screen.
    if (!frame.isValid()) return;
    frame_ = frame.toImage();
    // A frame of a new size refits the player, whether or not the metadata gave a resolution.
    if (!frame_.isNull() && frame_.size() != source_) {
        source_ = frame_.size();
        FitToPane();
    }
    update();
}

void PlayerView::FitToPane() {
    const auto fit = FitPlayer(pane_->size(), source_);
    if (!fit) return;  // a pane under 30 pixels leaves the player where it is
    zoom_ = fit->zoomPercent;
    setGeometry(fit->player);
}

void PlayerView::resizeEvent(QResizeEvent *) {
    const int bar = kBarHeight;
    const int y = height() - bar;
    // The two buttons are square at the left of the bar; at 294 wide the slider runs from x = 50
    // for 242 pixels.
    play_->setGeometry(0, y, bar, bar);
    stop_->setGeometry(bar, y, bar, bar);
    position_->setGeometry(2 * bar + 2, y, std::max(0, width() - 2 * bar - 4), bar);
    // The error label covers the picture area, so a message stands where the picture would be.
    error_->setGeometry(0, 0, width(), std::max(0, y));
}

void PlayerView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QRect picture(0, 0, width(), std::max(0, height() - kBarHeight));
    // The frame is stretched onto the area above the bar, on black; with no frame yet only the
    // background shows.
    if (!frame_.isNull() && !picture.isEmpty()) {
        painter.fillRect(picture, Qt::black);
        painter.drawImage(picture, frame_);
    }
}

}  // namespace zv::mm
