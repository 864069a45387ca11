// The player in the pane: the picture drawn from a video sink, a play bar of
// its own (play/pause, stop, position) and the media's errors in its area.
#pragma once

#include <QAudioOutput>
#include <QImage>
#include <QLabel>
#include <QMediaPlayer>
#include <QSlider>
#include <QToolButton>
#include <QVideoSink>
#include <QWidget>

namespace zv::mm {

class PlayerView : public QWidget {
public:
    PlayerView(QWidget *pane, const QString &path);
    ~PlayerView() override;

    QMediaPlayer *player() const { return player_; }
    // The picture's own size; empty for sound alone or before it is known.
    QSize sourceSize() const { return source_; }
    // Places the player in the pane; nothing for a pane under 30 pixels.
    void FitToPane();
    int zoomPercent() const { return zoom_; }
    QString errorText() const { return error_->text(); }
    // Stops playback and lets go of the file.
    void Close();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void OnFrame(const QVideoFrame &frame);
    void UpdateBar();

    QWidget *pane_;
    QMediaPlayer *player_;
    QAudioOutput *audio_ = nullptr;  // none without a sound device
    QVideoSink *sink_;
    QToolButton *play_;
    QToolButton *stop_;
    QSlider *position_;
    QLabel *error_;
    QImage frame_;
    QSize source_;
    int zoom_ = 100;
};

}  // namespace zv::mm
