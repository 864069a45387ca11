// The multimedia previewer on sound and video files made at test time with
// sox and ffmpeg. There is no sound device here: the tests check the
// player's states and where it sits, not what it sounds like.
#include <QLabel>
#include <QMediaPlayer>
#include <cstdlib>

#include "platform/libnames.h"
#include "tests/previewers/preview_fixture.h"

namespace zv::test {
namespace {

using plat::Hive;
using namespace zv::preview;

// Runs the command through the shell with its output thrown away, and is true only on exit status
// zero. A missing sox or ffmpeg, or a failed encode, reads as false, so the tests skip rather than
// fail.
bool Made(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Each test opens the multimedia previewer through Open and keeps that copy in plugin_, so one
// copy at a time owns the pane's widgets.
class MediaPreview : public PreviewTest {
protected:
    // The pane is shown so the player and its view get real geometry and can be painted while the
    // test waits on them.
    void SetUp() override {
        PreviewTest::SetUp();
        pane_.show();
    }
    // plugin_ goes first, so the plug-in's copy is released while the pane it drew into still
    // exists.
    void TearDown() override {
        plugin_.reset();
        PreviewTest::TearDown();
    }
    // make_unique loads the new copy before the assignment frees the old one, so tests that need
    // the old copy gone reset plugin_ first. A refused File only fails the EXPECT, and findChild
    // then returns nullptr, which callers assert against. The default format 166 is one of the
    // formats the previewer registers for itself.
    QMediaPlayer *Open(const std::string &file, int32_t format = 166) {
        plugin_ = std::make_unique<Plugin>(libnames::kMultimediaPreviewer);
        EXPECT_EQ(plugin_->File(&pane_, file, format), 0);
        return pane_.findChild<QMediaPlayer *>();
    }
    // InvalidMedia counts as settled so a broken file ends the wait at once; whether the status is
    // acceptable is checked after the wait.
    static bool Settled(QMediaPlayer *player) {
        const auto s = player->mediaStatus();
        return s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia || s == QMediaPlayer::EndOfMedia ||
               s == QMediaPlayer::InvalidMedia;
    }
    std::unique_ptr<Plugin> plugin_;
};

TEST_F(MediaPreview, SoundsLoadAndPlayOnlyWithAutoPlay) {
    const std::string wav = dir_ / "tone.wav", aiff = dir_ / "tone.aiff", mp3 = dir_ / "tone.mp3";
    if (!Made("sox -n -r 8000 -c 1 " + wav + " synth 1 sine 440") || !Made("sox -n -r 8000 -c 1 " + aiff + " synth 1 sine 440") ||
        !Made("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=1 -c:a libmp3lame " + mp3))
        GTEST_SKIP() << "sox or ffmpeg with lame is missing";
    pane_.resize(400, 300);
    // Each sound file is paired with its own format number, and all three numbers are in the
    // previewer's registered list.
    for (const auto &[file, format] : std::vector<std::pair<std::string, int32_t>>{{wav, 166}, {aiff, 323}, {mp3, 349}}) {
        // Three states of the setting: no value, 0 and 1. value_or(0) treats no value as off, so
        // only the 1 case should play, and value_or(99) marks the no-value case in failure
        // messages.
        for (const std::optional<uint32_t> autoPlay : {std::optional<uint32_t>{}, std::optional<uint32_t>{0}, std::optional<uint32_t>{1}}) {
            // The value is deleted each round, so the no-value case never sees the 0 or 1 left by
            // the round before.
            plat::DeleteValue(Hive::CurrentUser, kPreviewersKey, "Auto Play");
            if (autoPlay) ASSERT_TRUE(plat::SetDword(Hive::CurrentUser, kPreviewersKey, "Auto Play", *autoPlay));
            QMediaPlayer *player = Open(file, format);
            ASSERT_NE(player, nullptr) << file;
            ASSERT_TRUE(QTest::qWaitFor([&] { return Settled(player); }, 10000)) << file;
            EXPECT_NE(player->mediaStatus(), QMediaPlayer::InvalidMedia) << file;
            EXPECT_EQ(player->playbackState(),
                      autoPlay.value_or(0) ? QMediaPlayer::PlayingState : QMediaPlayer::StoppedState)
                << file << " auto play " << autoPlay.value_or(99);
            if (autoPlay.value_or(0)) {
                // Playback goes on without a sound device (the back-end's
                // audio thread crashed when a sink without a device was set).
                QTest::qWait(500);
                EXPECT_EQ(player->playbackState(), QMediaPlayer::PlayingState) << file;
            }
            // Sound alone: the play bar, centred in the pane less 2 pixels each side.
            QWidget *view = player->parent()->isWidgetType() ? static_cast<QWidget *>(player->parent()) : nullptr;
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(view->geometry(), QRect(2, 138, 396, 24)) << file;
            // The player pointer is still usable after Close because the library is only unloaded
            // by the reset below. Close must stop playback and clear the source before then.
            EXPECT_EQ(plugin_->Close(), 1);
            EXPECT_EQ(player->playbackState(), QMediaPlayer::StoppedState);
            EXPECT_TRUE(player->source().isEmpty());
            plugin_.reset();
            // Once its Plugin is gone, the copy must no longer be mapped; each round loads a fresh
            // one.
            EXPECT_FALSE(Mapped(PluginPath(libnames::kMultimediaPreviewer)));
        }
    }
}

// Loading alone registers the formats. After the user points 166 at another previewer, the next
// load takes it back, and this previewer has no MakeDefault export at all.
TEST_F(MediaPreview, TakesItsFormatsBackAtEveryLoad) {
    { Plugin mm(libnames::kMultimediaPreviewer); }
    for (const char *format : {"166", "234", "240", "311", "323", "349"})
        EXPECT_EQ(Text(kFormatsKey, format), "Multimedia") << format;
    EXPECT_EQ(Text(kNamesKey, "Multimedia"), "libzvmm.so");
    ASSERT_TRUE(plat::SetString(Hive::CurrentUser, kFormatsKey, "166", "Hexadecimal"));
    Plugin mm(libnames::kMultimediaPreviewer);
    EXPECT_EQ(Text(kFormatsKey, "166"), "Multimedia");
    EXPECT_EQ(mm.Export<PFN_MakeDefault>(kMakeDefaultExport), nullptr);
}

// Worked numbers: 396 / 640 = 0.62 and 272 / 480 = 0.57, so the smaller scale wins, giving 358 x
// 268. Adding the 24-pixel bar makes 292 high. x = (400 - 358) / 2 = 21 and y = (300 - 292) / 2 =
// 4.
TEST_F(MediaPreview, VideoIsZoomedToFitAndCentred) {
    const std::string avi = dir_ / "movie.avi", small = dir_ / "small.avi";
    if (!Made("ffmpeg -v error -y -f lavfi -i testsrc=size=640x480:rate=5 -t 1 -c:v mjpeg " + avi) ||
        !Made("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=5 -t 1 -c:v mjpeg " + small))
        GTEST_SKIP() << "ffmpeg is missing";
    pane_.resize(400, 300);
    QMediaPlayer *player = Open(avi, 234);
    ASSERT_NE(player, nullptr);
    auto *view = static_cast<QWidget *>(player->parent());
    // 640 x 480 in 396 x 272: 56 %, 358 x 268 and the bar, centred.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->geometry() == QRect(21, 4, 358, 292); }, 10000)) << view->geometry().x() << "," << view->geometry().y() << " " << view->width() << "x" << view->height();
    // A pane under 30 pixels leaves the player where it is.
    pane_.resize(25, 300);
    // Resize returns 0 here, yet the geometry stays as it was: a pane this narrow moves nothing.
    EXPECT_EQ(plugin_->Resize(), 0);
    EXPECT_EQ(view->geometry(), QRect(21, 4, 358, 292));
    // The copy is released before the larger pane and the second file, so Open starts from a pane
    // with no player.
    plugin_.reset();

    pane_.resize(1000, 800);
    player = Open(small, 234);
    ASSERT_NE(player, nullptr);
    view = static_cast<QWidget *>(player->parent());
    // The 320 x 240 picture fits, so it stays at its own size: 320 x (240 + 24) = 264. x = (1000 -
    // 320) / 2 = 340 and y = (800 - 264) / 2 = 268.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->geometry() == QRect(340, 268, 320, 264); }, 10000))
        << view->geometry().x() << "," << view->geometry().y() << " " << view->width() << "x" << view->height();
}

TEST_F(MediaPreview, BadMediaShowsItsErrorInThePlayer) {
    std::string wav;
    const std::string full = dir_ / "full.wav";
    if (!Made("sox -n -r 8000 -c 1 " + full + " synth 1 sine 440")) GTEST_SKIP() << "sox is missing";
    {
        std::ifstream in(full, std::ios::binary);
        // The whole valid wave file is read into memory so the truncated case below can reuse its
        // first bytes.
        wav.assign(std::istreambuf_iterator<char>(in), {});
    }
    pane_.resize(400, 300);
    struct Case { std::string file; };
    // Three kinds of broken content behind a .wav name: plain text, zero bytes, and only the first
    // 30 bytes of a valid file.
    const std::vector<Case> cases = {
        {dir_.Write("text.wav", "This is a text file registered as a wave sound.\n")},
        {dir_.Write("empty.wav", "")},
        {dir_.Write("cut.wav", wav.substr(0, 30))},
    };
    for (const auto &c : cases) {
        QMediaPlayer *player = Open(c.file);
        ASSERT_NE(player, nullptr) << c.file;
        const auto *label = pane_.findChild<QLabel *>();
        ASSERT_NE(label, nullptr);
        // The error comes when the file is opened, which the back-end may
        // leave until playback starts.
        if (!QTest::qWaitFor([&] { return !label->text().isEmpty(); }, 2000)) player->play();
        EXPECT_TRUE(QTest::qWaitFor([&] { return label->isVisible() && !label->text().isEmpty(); }, 5000)) << c.file;
        // The pane must stay the only top-level widget: the error goes into the label, not into a
        // separate window.
        EXPECT_EQ(QApplication::topLevelWidgets().size(), 1) << "no dialog";
        plugin_.reset();
    }
    // Not files, or not files to play: nothing starts.
    struct Refused { std::string path; int32_t format; int32_t result; };
    // /dev/zero and a folder are refused with 1. The valid sound with formats 1 or 1212 is
    // accepted with 0, yet no player is made for it.
    for (const auto &r : std::vector<Refused>{{"/dev/zero", 166, 1}, {dir_.path().string(), 166, 1},
                                              {full, 1, 0}, {full, 1212, 0}}) {
        plugin_ = std::make_unique<Plugin>(libnames::kMultimediaPreviewer);
        EXPECT_EQ(plugin_->File(&pane_, r.path, r.format), r.result) << r.path;
        EXPECT_EQ(pane_.findChild<QMediaPlayer *>(), nullptr) << r.path;
        plugin_.reset();
    }
}

}  // namespace
}  // namespace zv::test
