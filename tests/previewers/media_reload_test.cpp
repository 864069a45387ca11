// The multimedia previewer loaded again and again in one process, as the
// finder does: a fresh copy of the plug-in for every preview. This binary
// does not link Qt Multimedia itself, so the media libraries come in with
// the plug-in's own dlopen, as they do in the finder; a test that links
// them up front cannot see what pins the plug-in in memory.
#include <QImage>
#include <QMetaEnum>
#include <QMetaProperty>
#include <cstdlib>

#include "platform/libnames.h"
#include "tests/previewers/preview_fixture.h"

namespace zv::test {
namespace {

using namespace zv::preview;

bool Made(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The players in the pane, found by class name (QMediaPlayer's own type
// lives in the library under test).
QList<QObject *> Players(QWidget &pane) {
    QList<QObject *> players;
    for (QObject *o : pane.findChildren<QObject *>())
        if (qstrcmp(o->metaObject()->className(), "QMediaPlayer") == 0) players.append(o);
    return players;
}

QByteArray Status(const QObject *player) {
    const QMetaObject *meta = player->metaObject();
    const QMetaProperty status = meta->property(meta->indexOfProperty("mediaStatus"));
    return status.enumerator().valueToKey(status.read(player).toInt());
}

// Distinct colours along one row of the pane: a drawn picture of the test
// pattern has many, an empty player area one.
int ColoursInRow(QWidget &pane, int y) {
    const QImage image = pane.grab().toImage();
    std::set<QRgb> colours;
    for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

class MediaReload : public PreviewTest {
protected:
    void SetUp() override {
        PreviewTest::SetUp();
        pane_.resize(400, 300);
        pane_.show();
        ASSERT_TRUE(plat::SetDword(plat::Hive::CurrentUser, kPreviewersKey, "Auto Play", 0));
    }
};

TEST_F(MediaReload, AVideoAfterASoundShowsItsFirstPictureInAFreshCopy) {
    const std::string wav = dir_ / "tone.wav", avi = dir_ / "movie.avi";
    if (!Made("sox -n -r 8000 -c 1 " + wav + " synth 1 sine 440") ||
        !Made("ffmpeg -v error -y -f lavfi -i testsrc=size=640x480:rate=5 -f lavfi -i sine=frequency=440 -t 1 "
              "-c:v mjpeg -c:a pcm_s16le " + avi))
        GTEST_SKIP() << "sox or ffmpeg is missing";
    const std::string path = PluginPath(libnames::kMultimediaPreviewer);

    for (int round = 0; round < 2; ++round) {
        {
            Plugin mm(libnames::kMultimediaPreviewer);
            ASSERT_EQ(mm.File(&pane_, wav, 166), 0);
            ASSERT_EQ(Players(pane_).size(), 1);
            QObject *player = Players(pane_).first();
            ASSERT_TRUE(QTest::qWaitFor([&] { return Status(player) == "LoadedMedia"; }, 10000)) << Status(player).data();
        }
        // The close unloads the library and its widgets with it; a copy
        // kept mapped would keep the last preview in the pane and refuse
        // the next.
        EXPECT_FALSE(Mapped(path)) << "round " << round;
        EXPECT_TRUE(Players(pane_).isEmpty());

        Plugin mm(libnames::kMultimediaPreviewer);
        ASSERT_EQ(mm.File(&pane_, avi, 234), 0);
        ASSERT_EQ(Players(pane_).size(), 1);
        auto *view = static_cast<QWidget *>(Players(pane_).first()->parent());
        // Without Auto Play the first picture shows, zoomed to 56 % and
        // centred above the bar.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->geometry() == QRect(21, 4, 358, 292); }, 10000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return ColoursInRow(pane_, 150) > 8; }, 10000)) << "round " << round;
        EXPECT_NE(Status(Players(pane_).first()), "InvalidMedia");
    }
}

}  // namespace
}  // namespace zv::test
