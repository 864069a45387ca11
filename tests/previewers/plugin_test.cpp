// The hexadecimal and text plug-ins, loaded with dlopen as the finder loads
// them: registration, the contract's refusals, really unloading, and what
// they show.
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/libnames.h"
#include "previewers/zvhex/hex_layout.h"
#include "tests/previewers/preview_fixture.h"

namespace zv::test {
namespace {

using plat::Hive;
using namespace zv::preview;

// The major version sits in the top byte and the minor in the next, with the low 16 bits zero; for
// example, 2.5 packs to 0x02050000.
constexpr uint32_t kPacked = (uint32_t{VARNIX_VERSION_MAJOR} << 24) + (uint32_t{VARNIX_VERSION_MINOR} << 16);

class Registration : public PreviewTest {};

// A hive file written anew gets a new inode, so an unchanged inode shows the file was left alone.
// If stat fails, st stays zero-filled and 0 is returned.
ino_t HiveInode() {
    struct stat st {};
    ::stat(plat::HivePath(Hive::CurrentUser).c_str(), &st);
    return st.st_ino;
}

// Each plug-in is loaded and unloaded in its own scope; the load alone must write the registration
// checked below.
TEST_F(Registration, FreshHiveThenSecondLoad) {
    { Plugin hex(libnames::kHexPreviewer); }
    { Plugin text(libnames::kTextPreviewer); }
    { Plugin bvd(libnames::kBvdPreviewer); }
    struct Row {
        const char *key;
        std::string name;
        std::string data;
    };
    // Pairs of value name and expected data, checked under the key named in each row.
    const std::vector<Row> rows = {
        {kFormatsKey, "0", "Hexadecimal"},   {kFormatsKey, "13", "Hexadecimal"},
        {kFormatsKey, "223", "Hexadecimal"}, {kFormatsKey, "256", "Hexadecimal"},
        {kFormatsKey, "3", "Text"},          {kFormatsKey, "22", "Text"},
        {kNamesKey, "Hexadecimal", "libzvhex.so"}, {kNamesKey, "Text", "libzvtext.so"},
        {kNamesKey, "Byte Value Dist", "libzvbvd.so"},
    };
    for (const auto &row : rows) EXPECT_EQ(Text(row.key, row.name), row.data) << row.name;
    EXPECT_EQ(plat::GetDword(Hive::CurrentUser, kVersionsKey, "Hexadecimal Previewer"), kPacked);
    EXPECT_EQ(plat::GetDword(Hive::CurrentUser, kVersionsKey, "Text Previewer"), kPacked);
    EXPECT_EQ(plat::GetDword(Hive::CurrentUser, kVersionsKey, "Byte Value Dist. Previewer"), kPacked);
    // Four hexadecimal formats and two text formats make six; the byte value distribution
    // previewer writes only its name and version.
    EXPECT_EQ(plat::ListValues(Hive::CurrentUser, kFormatsKey).size(), 6u);  // no format for the graph
    EXPECT_FALSE(Text(kFormatsKey, ""));  // the default belongs to the details previewer
    EXPECT_TRUE(plat::KeyExists(Hive::CurrentUser, kPreviewersKey));

    // A second load with nothing to change leaves the hive file alone.
    const ino_t before = HiveInode();
    { Plugin hex(libnames::kHexPreviewer); }
    { Plugin text(libnames::kTextPreviewer); }
    EXPECT_EQ(HiveInode(), before);

    // The user points formats elsewhere: the hexadecimal previewer takes
    // its own back at every load, the text previewer only for a new version.
    ASSERT_TRUE(plat::SetString(Hive::CurrentUser, kFormatsKey, "13", "Text"));
    ASSERT_TRUE(plat::SetString(Hive::CurrentUser, kFormatsKey, "3", "Hexadecimal"));
    { Plugin hex(libnames::kHexPreviewer); }
    { Plugin text(libnames::kTextPreviewer); }
    EXPECT_EQ(Text(kFormatsKey, "13"), "Hexadecimal");
    EXPECT_EQ(Text(kFormatsKey, "3"), "Hexadecimal");
    // A recorded version that differs from kPacked makes the next text load register again: 3
    // returns to Text and the version is rewritten to kPacked.
    ASSERT_TRUE(plat::SetDword(Hive::CurrentUser, kVersionsKey, "Text Previewer", 0x03200000));
    { Plugin text(libnames::kTextPreviewer); }
    EXPECT_EQ(Text(kFormatsKey, "3"), "Text");
    EXPECT_EQ(plat::GetDword(Hive::CurrentUser, kVersionsKey, "Text Previewer"), kPacked);
}

// Both MakeDefault calls return 1. The first writes nothing because the formats key is missing;
// only after CreateKey does the empty value name point to Text.
TEST_F(Registration, MakeDefaultNeedsTheFormatsKey) {
    // The text previewer with its version already recorded registers nothing.
    ASSERT_TRUE(plat::SetDword(Hive::CurrentUser, kVersionsKey, "Text Previewer", kPacked));
    Plugin text(libnames::kTextPreviewer);
    ASSERT_FALSE(plat::KeyExists(Hive::CurrentUser, kFormatsKey));
    EXPECT_EQ(text.Export<PFN_MakeDefault>(kMakeDefaultExport)(), 1);
    EXPECT_FALSE(plat::KeyExists(Hive::CurrentUser, kFormatsKey));
    ASSERT_TRUE(plat::CreateKey(Hive::CurrentUser, kFormatsKey));
    EXPECT_EQ(text.Export<PFN_MakeDefault>(kMakeDefaultExport)(), 1);
    EXPECT_EQ(Text(kFormatsKey, ""), "Text");
}

class Contract : public PreviewTest {};

// Pane 400 x 200 gives a child of 396 x 196, 4 pixels less each way. A second File on the same
// copy returns 1 and adds nothing. The later Resize returns 0, and 300 x 100 becomes 296 x 96.
// Resize before any File returns 1.
TEST_F(Contract, OnePreviewPerLoadedCopy) {
    const std::string file = dir_.Write("data.bin", "0123456789");
    for (const char *name : {libnames::kHexPreviewer, libnames::kTextPreviewer, libnames::kBvdPreviewer}) {
        QWidget pane;
        pane.resize(400, 200);
        Plugin plugin(name);
        EXPECT_EQ(plugin.Resize(), 1) << name;
        EXPECT_EQ(plugin.File(&pane, file, 0), 0) << name;
        const auto children = pane.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        ASSERT_EQ(children.size(), 1) << name;
        EXPECT_EQ(children.first()->geometry(), QRect(0, 0, 396, 196)) << name;
        EXPECT_EQ(plugin.File(&pane, file, 0), 1) << name;
        EXPECT_EQ(pane.findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size(), 1) << name;
        pane.resize(300, 100);
        EXPECT_EQ(plugin.Resize(), 0) << name;
        EXPECT_EQ(children.first()->geometry(), QRect(0, 0, 296, 96)) << name;
        EXPECT_EQ(plugin.Close(), 1) << name;
        plugin.Unload();
        EXPECT_TRUE(pane.findChildren<QWidget *>().isEmpty()) << name;
    }
}

TEST_F(Contract, RefusedInputs) {
    const std::string fifo = dir_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // PATH_MAX + 10 characters after the slash, so the path is longer than PATH_MAX.
    const std::string tooLong = "/" + std::string(PATH_MAX + 10, 'a');
    struct Case {
        std::string path;
        int32_t format;
        int32_t result;
    };
    const std::vector<Case> cases = {
        {fifo, 0, 1},                           // never read a FIFO (nor block on it)
        {"/dev/null", 0, 1},                    // nor a device
        {dir_.path().string(), 0, 1},           // nor a folder
        {dir_ / "deleted.bin", 0, 1},           // listed, then gone
        {tooLong, 0, 1},                        // longer than PATH_MAX
        {dir_.path().string(), 1, 0},           // a directory row: nothing to show
        {dir_.path().string(), 2, 0},           // a volume label
    };
    // Each case gets a fresh pane and a fresh copy. A refusal returns 1 and an accepted row with
    // nothing to show returns 0, but in every case no widget may appear.
    for (const char *name : {libnames::kHexPreviewer, libnames::kTextPreviewer}) {
        for (const auto &c : cases) {
            QWidget pane;
            pane.resize(200, 100);
            Plugin plugin(name);
            EXPECT_EQ(plugin.File(&pane, c.path, c.format), c.result) << name << " " << c.path.substr(0, 60);
            EXPECT_TRUE(pane.findChildren<QWidget *>().isEmpty()) << name;
        }
    }
}

TEST_F(Contract, UnloadingReallyUnloads) {
    // A text worker still reading a large sparse file when the preview closes.
    const std::string big = dir_ / "sparse.bin";
    {
        // ftruncate makes a 1 GiB file with no data written, so it is sparse, yet reading it to
        // the end still takes time.
        const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_EQ(::ftruncate(fd, 1ll << 30), 0);
        ::close(fd);
    }
    // Each previewer runs two rounds. After one event pass, Unload must unmap the library even
    // while its work on the big file is still going on.
    for (const char *name : {libnames::kHexPreviewer, libnames::kTextPreviewer, libnames::kBvdPreviewer}) {
        for (int round = 0; round < 2; ++round) {
            QWidget pane;
            pane.resize(400, 200);
            Plugin plugin(name);
            EXPECT_EQ(plugin.File(&pane, big, 0), 0) << name;
            QApplication::processEvents();
            plugin.Unload();
            EXPECT_FALSE(Mapped(PluginPath(name))) << name << " round " << round;
        }
    }
}

// ---- hexadecimal ----------------------------------------------------------

struct HexParts {
    // The widget that draws the lines: the direct child of the previewer's widget that is not the
    // scroll bar.
    QWidget *display = nullptr;
    // The vertical scroll bar beside the display.
    QScrollBar *bar = nullptr;
};

// Both fields stay null unless the pane has exactly one direct child. Among that child's own
// direct children, the scroll bar fills bar and any other widget becomes display, with a later one
// overwriting an earlier one.
HexParts FindHexParts(QWidget &pane) {
    HexParts parts;
    const auto top = pane.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    if (top.size() != 1) return parts;
    for (QWidget *w : top.first()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (auto *bar = qobject_cast<QScrollBar *>(w))
            parts.bar = bar;
        else
            parts.display = w;
    }
    return parts;
}

// The picture the display should show: the lines of the file from line
// `top`, drawn in the fixed font.
QImage ExpectedDump(const QWidget *display, const std::string &bytes, uint64_t fileSize, uint64_t top,
                    std::function<std::string(uint64_t, std::size_t)> read) {
    // The expected picture is drawn with the same fixed font and the same layout rules, so a
    // pixel-exact comparison with the display's grab holds.
    const QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFontMetrics metrics(font);
    const auto layout = hex::ComputeLayout(display->width(), display->height(), metrics.averageCharWidth(),
                                           metrics.height(), fileSize);
    QImage image(display->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(display->palette().color(QPalette::Base));
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(display->palette().color(QPalette::Text));
    (void)bytes;
    // Drawing stops at a full page or at the file's last line, whichever comes first, so a short
    // file leaves the rest of the image in the base colour.
    for (int r = 0; r < layout.linesPerPage; ++r) {
        const uint64_t line = top + static_cast<uint64_t>(r);
        if (line >= layout.totalLines) break;
        const uint64_t offset = line * static_cast<uint64_t>(layout.bytesPerLine);
        // read returns the bytes of one line; near the end it may return fewer than bytesPerLine,
        // and BuildLine is handed that shorter span.
        const std::string chunk = read(offset, static_cast<std::size_t>(layout.bytesPerLine));
        const std::string text = hex::BuildLine(
            offset, std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(chunk.data()), chunk.size()),
            layout.bytesPerLine);
        // Each row's baseline is at row times line height plus ascent, so row 0 starts at the top
        // edge.
        painter.drawText(QPoint(0, r * metrics.height() + metrics.ascent()),
                         QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    }
    return image;
}

class Hexadecimal : public PreviewTest {};

TEST_F(Hexadecimal, DrawsTheLinesOfTheFileAtEachWidth) {
    std::string bytes;
    // The 300 bytes are i * 7 cut to a char, so they wrap around and cover many different byte
    // values.
    for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i * 7);
    const std::string file = dir_.Write("bytes.bin", bytes);
    for (const int width : {120, 700, 1400, 4000}) {  // one group, 2 to 4 groups, fifteen groups
        QWidget pane;
        pane.resize(width, 200);
        Plugin plugin(libnames::kHexPreviewer);
        ASSERT_EQ(plugin.File(&pane, file, 0), 0);
        const HexParts parts = FindHexParts(pane);
        ASSERT_TRUE(parts.display && parts.bar);
        const int s = parts.bar->sizeHint().width();
        // The bar starts at width - s - 4 and the display ends one pixel before it, leaving 4
        // pixels on the right. At 120 pixels, max(0, ...) keeps the width from going negative. The
        // height is 200 - 4 = 196.
        EXPECT_EQ(parts.display->geometry(), QRect(0, 0, std::max(0, width - s - 5), 196));
        EXPECT_EQ(parts.bar->geometry(), QRect(width - s - 4, 0, s, 196));
        const QImage shown = parts.display->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage expected = ExpectedDump(parts.display, bytes, bytes.size(), 0, [&](uint64_t at, std::size_t n) {
            return at < bytes.size() ? bytes.substr(at, n) : std::string();
        });
        EXPECT_EQ(shown, expected) << "width " << width;
    }
}

TEST_F(Hexadecimal, DragToTheEndOfA5GiBSparseFile) {
    const std::string file = dir_ / "sparse5g.bin";
    // 5 << 30 = 0x140000000 bytes; only the last four hold data, the rest read as zeros.
    const uint64_t size = 5ull << 30;
    {
        const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
        ASSERT_EQ(::pwrite(fd, "END!", 4, static_cast<off_t>(size - 4)), 4);
        ::close(fd);
    }
    // A pane for two groups, 16 bytes a line.
    const QFontMetrics fixed(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QWidget pane;
    // The scroll bar width plus 5 is what the layout takes away, so the display is exactly that
    // many average character widths across.
    pane.resize(fixed.averageCharWidth() * (11 + 2 * 38 + 8) + QScrollBar(Qt::Vertical).sizeHint().width() + 5, 300);
    Plugin plugin(libnames::kHexPreviewer);
    ASSERT_EQ(plugin.File(&pane, file, 0), 0);
    HexParts parts = FindHexParts(pane);
    ASSERT_TRUE(parts.display && parts.bar);
    pane.show();
    QApplication::processEvents();
    (void)parts.display->grab();  // a paint sets the scroll range
    const QFontMetrics metrics(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    const auto layout = hex::ComputeLayout(parts.display->width(), parts.display->height(),
                                           metrics.averageCharWidth(), metrics.height(), size);
    ASSERT_EQ(layout.bytesPerLine, 16);
    // Thumb values count lines, and the maximum puts the last line at the bottom of the last page.
    EXPECT_EQ(parts.bar->maximum(), static_cast<int>(layout.totalLines - layout.linesPerPage));

    // Drag the thumb to the end: the last line is at 0x13FFFFFF0.
    parts.bar->setSliderDown(true);
    // The slider is held down around the move, as a user drag would be, before the release.
    parts.bar->setSliderPosition(parts.bar->maximum());
    parts.bar->setSliderDown(false);
    // The top line the display should show once the thumb is at its maximum.
    const uint64_t top = layout.totalLines - static_cast<uint64_t>(layout.linesPerPage);
    const QImage shown = parts.display->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The reader returns zeros, except for the line that ends exactly at the file's end: that line
    // ends with "END!". Since the size is a multiple of 16, this is the file's last line.
    const QImage expected = ExpectedDump(parts.display, "", size, top, [&](uint64_t at, std::size_t n) {
        std::string chunk(n, '\0');
        if (at + n == size) chunk.replace(n - 4, 4, "END!");
        return chunk;
    });
    EXPECT_EQ(shown, expected);
    // 0x140000000 / 16 = 0x14000000 lines, and the last line starts at (0x14000000 - 1) * 16 =
    // 0x13FFFFFF0.
    EXPECT_EQ((layout.totalLines - 1) * 16, 0x13FFFFFF0ull);
}

// ---- text -----------------------------------------------------------------

class TextPreview : public PreviewTest {
protected:
    // Each call loads a new copy into a 500 x 300 pane and waits up to 10 seconds until the edit
    // holds text other than the searching notice, and equal to until if one is given. The text is
    // returned even when the wait times out, so the caller's comparison reports the failure. "(no
    // edit)" stands for no editor found.
    QString Shown(const std::string &file, int32_t format, const QString &until = {}) {
        pane_.resize(500, 300);
        plugin_ = std::make_unique<Plugin>(libnames::kTextPreviewer);
        EXPECT_EQ(plugin_->File(&pane_, file, format), 0);
        auto *edit = pane_.findChild<QPlainTextEdit *>();
        if (edit == nullptr) return "(no edit)";
        EXPECT_TRUE(edit->isReadOnly());
        (void)QTest::qWaitFor([&] {
            const QString t = edit->toPlainText();
            return !t.isEmpty() && t != "Searching for text..." && (until.isEmpty() || t == until);
        }, 10000);
        return edit->toPlainText();
    }
    void TearDown() override {
        plugin_.reset();
        PreviewTest::TearDown();
    }
    std::unique_ptr<Plugin> plugin_;
};

TEST_F(TextPreview, ShellScriptShowsItsText) {
    // The expected text has the CR of the first line removed, é decoded from its two UTF-8 bytes,
    // and the tab kept.
    const std::string script = "#!/bin/sh\r\necho \"caf\xC3\xA9\"\n\tnext line\n";
    EXPECT_EQ(Shown(dir_.Write("run.sh", script), 22), QString::fromUtf8("#!/bin/sh\necho \"café\"\n\tnext line\n"));
}

TEST_F(TextPreview, LongTextShowsItsStart) {
    std::string lines;
    while (lines.size() < 100000) lines += "0123456789abcdef\n";
    const QString shown = Shown(dir_.Write("long.txt", lines), 3);
    EXPECT_EQ(shown.size(), 64399);
    EXPECT_EQ(shown, QString::fromLatin1(lines.substr(0, 64399)));
}

TEST_F(TextPreview, BinaryShowsTheStringsItCarries) {
    // Two readable runs between filler bytes, plus the short "xyz" run between zeros and 0xFE
    // bytes. Only the two long runs are expected, each ending with a newline.
    std::string binary(64, '\x01');
    binary += "Varnix identifies files";
    binary += std::string(16, '\0');
    binary += "xyz";
    binary += std::string(3, '\xFE');
    binary += "Another readable line";
    binary += '\0';
    EXPECT_EQ(Shown(dir_.Write("data.bin", binary), 0), "Varnix identifies files\nAnother readable line\n");
    // The reset unloads the first copy before Shown loads the next; otherwise make_unique would
    // load the new copy while the old one was still mapped.
    plugin_.reset();
    // 5000 bytes of 0x02 hold no readable run, so the notice takes the place of the text.
    EXPECT_EQ(Shown(dir_.Write("none.bin", std::string(5000, '\x02')), 0), "No text was found.");
}

TEST_F(TextPreview, ClosingWhileTheWorkerRuns) {
    // Zeros carry no text: the extractor would read all of them.
    const std::string big = dir_ / "zeros.bin";
    const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0600);
    // A 4 GiB sparse file, so the worker is still reading when Close is called right after File.
    ASSERT_EQ(::ftruncate(fd, 4ll << 30), 0);
    ::close(fd);
    for (int i = 0; i < 3; ++i) {
        QWidget pane;
        pane.resize(300, 200);
        Plugin plugin(libnames::kTextPreviewer);
        ASSERT_EQ(plugin.File(&pane, big, 0), 0);
        EXPECT_EQ(plugin.Close(), 1);  // cancels and joins
        plugin.Unload();
        // One event pass after Unload lets anything the closed preview queued run before the
        // mapping is checked.
        QApplication::processEvents();
        EXPECT_FALSE(Mapped(PluginPath(libnames::kTextPreviewer)));
    }
}

}  // namespace
}  // namespace zv::test

namespace zv::test {
namespace {

// ---- byte value distribution ------------------------------------------------

class ByteDistributionPreview : public PreviewTest {
protected:
    // The view's picture once the counting has ended (or after a moment
    // when it draws no bars).
    QImage Picture(const std::string &file, int32_t format, QSize view, bool expectBars) {
        // The pane is 4 pixels larger each way than the wanted view, the margin the previewer's
        // child leaves.
        pane_.resize(view.width() + 4, view.height() + 4);
        plugin_ = std::make_unique<Plugin>(libnames::kBvdPreviewer);
        EXPECT_EQ(plugin_->File(&pane_, file, format), 0);
        const auto children = pane_.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        if (children.size() != 1) return {};
        QWidget *shown = children.first();
        QImage image;
        (void)QTest::qWaitFor([&] {
            image = shown->grab().toImage();
            return expectBars && HasGreen(image);
        }, expectBars ? 10000 : 300);
        return image;
    }
    // Only exact pure green counts as a bar pixel, so axes and other colours never match.
    static bool Green(const QImage &image, int x, int y) { return image.pixelColor(x, y) == QColor(0, 255, 0); }
    static bool HasGreen(const QImage &image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (Green(image, x, y)) return true;
        return false;
    }
    void TearDown() override {
        plugin_.reset();
        PreviewTest::TearDown();
    }
    std::unique_ptr<Plugin> plugin_;
};

TEST_F(ByteDistributionPreview, BarsWhereTheGeometrySaysAtTwoHeights) {
    // 1000 zero bytes put every count on value 0, so that bar is the only one in the value graph,
    // and its group holds the only nonzero group bar.
    const std::string zeros = dir_.Write("zeros.bin", std::string(1000, '\0'));
    // 2,056 pixels wide: bars 8 pixels wide. 700 high: step 1, graphs 256 high.
    QImage image = Picture(zeros, 0, {2056, 700}, true);
    ASSERT_FALSE(image.isNull());
    struct Point { int x, y; bool green; const char *what; };
    const std::vector<Point> tall = {
        {7, 5, true, "value 0: top, (256 - 255) / 1 + 4"}, {14, 5, true, "value 0: last column"},
        {15, 5, false, "value 1: no bar"},   {7, 4, false, "above value 0"},
        {7, 260, true, "value 0: bottom"},   {7, 261, false, "value baseline is an axis"},
        {7, 311, true, "group 0: top, 1 + 256 + 54"}, {7, 310, false, "above group 0"},
        {7, 566, true, "group 0: bottom"},   {15, 400, false, "group 1: no bar"},
        {313, 534, true, "mean of group 0 (32): top"}, {313, 533, false, "above the mean bar"},
        {320, 566, true, "mean bar: last column"}, {321, 566, false, "mean of group 1"},
    };
    // Each point is checked for green or not green, as described in its own text.
    for (const auto &p : tall) EXPECT_EQ(Green(image, p.x, p.y), p.green) << p.what;
    plugin_.reset();

    // 100 high: step 4, graphs 64 high; what falls outside is cut off.
    image = Picture(zeros, 0, {2056, 100}, true);
    ASSERT_FALSE(image.isNull());
    const std::vector<Point> low = {
        {7, 4, true, "value 0: top, (256 - 255) / 4 + 4"}, {7, 3, false, "above value 0"},
        {7, 68, true, "value 0: bottom"}, {7, 69, false, "baseline"},
    };
    for (const auto &p : low) EXPECT_EQ(Green(image, p.x, p.y), p.green) << p.what;
}

TEST_F(ByteDistributionPreview, NoBarsForWhatCannotBeCounted) {
    const std::string fifo = dir_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case { std::string path; int32_t format; };
    // An empty file, a FIFO, an endless device, a path that was never written, and a directory
    // row. Each must still give one view (a non-null image) with no green at all.
    for (const Case &c : std::vector<Case>{{dir_.Write("empty.bin", ""), 0}, {fifo, 0}, {"/dev/zero", 0},
                                           {dir_ / "gone.bin", 0}, {dir_.path().string(), 1}}) {
        const QImage image = Picture(c.path, c.format, {600, 400}, false);
        ASSERT_FALSE(image.isNull()) << c.path;
        EXPECT_FALSE(HasGreen(image)) << c.path;
        plugin_.reset();
    }
}

TEST_F(ByteDistributionPreview, ANewSelectionStopsTheCounting) {
    const std::string big = dir_ / "sparse.bin";
    const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0600);
    // A 64 GiB sparse file, so counting cannot finish before Close.
    ASSERT_EQ(::ftruncate(fd, 64ll << 30), 0);
    ::close(fd);
    pane_.resize(600, 400);
    Plugin plugin(libnames::kBvdPreviewer);
    ASSERT_EQ(plugin.File(&pane_, big, 0), 0);
    EXPECT_EQ(plugin.Close(), 1);  // cancels and joins the counting
    plugin.Unload();
    EXPECT_FALSE(Mapped(PluginPath(libnames::kBvdPreviewer)));
    // Unloading must take the view out of the fixture's pane as well, leaving it with no widgets.
    EXPECT_TRUE(pane_.findChildren<QWidget *>().isEmpty());
}

}  // namespace
}  // namespace zv::test
