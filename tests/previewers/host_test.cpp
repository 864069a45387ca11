// The finder's preview host with the real plug-ins: which previewer a file
// gets, the pane's messages, bad registry values, the access time, and many
// quick selection changes.
#include <QPlainTextEdit>
#include <QScrollBar>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/api/engine_settings.h"
#include "gui/zvfind/preview_host.h"
#include "platform/libnames.h"
#include "tests/previewers/preview_fixture.h"

namespace zv::test {
namespace {

using plat::Hive;
using namespace zv::preview;
using zv::find::PreviewHost;
using zv::find::PreviewPane;

// Finder's own settings key. Finder() below deletes it whole and writes back only the values it is
// given, so no case inherits Force or Fall Back from an earlier one.
constexpr const char *kFinderKey = "Software\\KOVA\\Varnix\\File Find\\Previewer";

// Each test gets an install folder it controls, with the Path value pointing at it. Display names
// are mapped to libraries, including ones that must fail to load: a text file named like a
// library, an absent file, a name that climbs out with .., and an absolute name.
class Host : public PreviewTest {
protected:
    void SetUp() override {
        PreviewTest::SetUp();
        // An install folder of our own: links to the real plug-ins and the
        // stand-ins, and a file that is not a library.
        install_ = dir_ / "install";
        std::filesystem::create_directory(install_);
        // Links keep the built plug-ins where they are, while the host finds them under install_.
        for (const char *name : {libnames::kHexPreviewer, libnames::kTextPreviewer})
            std::filesystem::create_symlink(PluginPath(name), install_ + "/" + name);
        for (const char *name : {"libzvtest_touch.so", "libzvtest_nopreview.so"})
            std::filesystem::create_symlink(std::string(VARNIX_TEST_PLUGIN_DIR) + name, install_ + "/" + name);
        // Gives the Broken name a file that exists but holds plain text, so loading fails only
        // after the file is found.
        std::ofstream(install_ + "/notalib.so") << "not a library\n";
        // The library names registered below are looked up in this folder. Escape and Rooted try
        // to leave it, and the pane test expects both to be refused with the cannot-load message.
        ASSERT_TRUE(plat::SetString(Hive::CurrentUser, "Software\\KOVA\\Varnix\\Path", "", install_));
        // Nameless is not among these, so a format pointing at it has a display name without a
        // library name.
        Names({{"Hexadecimal", "libzvhex.so"}, {"Text", "libzvtext.so"}, {"Touch", "libzvtest_touch.so"},
               {"Blank", "libzvtest_nopreview.so"}, {"Broken", "notalib.so"}, {"Missing", "libzvgone.so"},
               {"Escape", "../install/libzvhex.so"}, {"Rooted", "/tmp/libzvhex.so"}});
        pane_.resize(600, 300);
    }
    // Each pair becomes a value under kNamesKey: the value name is the display name that Formats
    // refers to, and the data is the library file name.
    void Names(std::vector<std::pair<std::string, std::string>> names) {
        for (const auto &[display, library] : names) {
            ASSERT_TRUE(plat::SetString(Hive::CurrentUser, kNamesKey, display, library));
        }
    }
    // Value names are format numbers written as text. The empty value name is the default, used
    // when a format has no value of its own, as ChoiceOfPreviewer checks.
    void Formats(std::vector<std::pair<std::string, std::string>> formats) {
        for (const auto &[format, display] : formats) {
            ASSERT_TRUE(plat::SetString(Hive::CurrentUser, kFormatsKey, format, display));
        }
    }
    // nullopt leaves a value absent, which is not the same as an empty string. With Force 1, an
    // absent Fall Back gives the format's own value, while Fall Back "" with no own value gives
    // the default.
    void Finder(std::optional<uint32_t> force, std::optional<std::string> fallBack) {
        plat::DeleteKey(Hive::CurrentUser, kFinderKey);
        if (force) {
            ASSERT_TRUE(plat::SetDword(Hive::CurrentUser, kFinderKey, "Force", *force));
        }
        if (fallBack) {
            ASSERT_TRUE(plat::SetString(Hive::CurrentUser, kFinderKey, "Fall Back", *fallBack));
        }
    }
    std::string install_;
    PreviewPane pane_;
};

// The cases pin down this order. Force 1 with a non-empty Fall Back picks the fall-back for every
// format. Otherwise the format's own value wins, then the fall-back, then the default. An empty
// default yields nothing, and Force values 0 and 2 count as off.
TEST_F(Host, ChoiceOfPreviewer) {
    struct Case {
        const char *what;
        std::optional<uint32_t> force;
        std::optional<std::string> fallBack;
        std::optional<std::string> formatValue;   // Formats "3"
        std::optional<std::string> defaultValue;  // Formats default
        std::optional<std::string> chosen;
    };
    const std::vector<Case> cases = {
        {"force takes the fall-back for every format", 1, "Hexadecimal", "Text", "Text", "Hexadecimal"},
        {"the format's own value wins over the fall-back", 0, "Hexadecimal", "Text", "Blank", "Text"},
        {"without its own value, the fall-back", 0, "Hexadecimal", std::nullopt, "Text", "Hexadecimal"},
        {"with neither, the default", std::nullopt, std::nullopt, std::nullopt, "Text", "Text"},
        {"force without a fall-back is no force", 1, std::nullopt, "Text", "Blank", "Text"},
        {"force without a fall-back nor own value", 1, "", std::nullopt, "Blank", "Blank"},
        {"an empty default is none", std::nullopt, std::nullopt, std::nullopt, "", std::nullopt},
        {"nothing at all", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"force other than 1 is off", 2, "Hexadecimal", "Text", std::nullopt, "Text"},
    };
    for (const auto &c : cases) {
        Finder(c.force, c.fallBack);
        // Formats is cleared each round, so a value from one case never answers for the next.
        plat::DeleteKey(Hive::CurrentUser, kFormatsKey);
        if (c.formatValue) Formats({{"3", *c.formatValue}});
        if (c.defaultValue) Formats({{"", *c.defaultValue}});
        EXPECT_EQ(find::ChoosePreviewerName(3), c.chosen) << c.what;
    }
}

// The first half checks that showing the same path again does nothing, and that a new Finder
// setting takes effect only after Close. The table then checks the message put in the pane's title
// and whether a library stayed loaded.
TEST_F(Host, WhatThePaneShows) {
    const std::string text = dir_.Write("notes.txt", "Plain words in a text file\n");
    Formats({{"3", "Text"}, {"", "Hexadecimal"}});
    PreviewHost host(&pane_);

    // A text file through the text previewer; forced to hexadecimal.
    host.Show(text, 3);
    EXPECT_TRUE(host.libraryLoaded());
    auto *edit = pane_.findChild<QPlainTextEdit *>();
    ASSERT_NE(edit, nullptr);
    // The text previewer fills its editor after Show returns, so the check waits up to five
    // seconds rather than reading at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return edit->toPlainText() == "Plain words in a text file\n"; }, 5000));
    Finder(1, "Hexadecimal");
    host.Show(text, 3);  // the same path: nothing happens
    // Still the text editor: the Force set just before is not read, because a repeated path
    // changes nothing.
    EXPECT_NE(pane_.findChild<QPlainTextEdit *>(), nullptr);
    host.Close();
    // Close leaves the pane with no widgets at all, so the next Show starts from nothing.
    EXPECT_TRUE(pane_.findChildren<QWidget *>().isEmpty());
    host.Show(text, 3);
    EXPECT_EQ(pane_.findChild<QPlainTextEdit *>(), nullptr);
    EXPECT_NE(pane_.findChild<QScrollBar *>(), nullptr);
    // After the switch only the hexadecimal plug-in is mapped; the text plug-in no longer is.
    EXPECT_TRUE(Mapped(PluginPath(libnames::kHexPreviewer)));
    EXPECT_FALSE(Mapped(PluginPath(libnames::kTextPreviewer)));
    // Clears the finder key so the cases below depend only on the entry for format 77.
    Finder(std::nullopt, std::nullopt);

    struct Case {
        const char *what;
        std::string display;  // Formats "77"
        QString paneText;
        bool loaded;
    };
    // An empty title means a previewer owns the pane. Blank exports no PreviewFile, yet it counts
    // as loaded and shows nothing. Every failure leaves no library loaded.
    const std::vector<Case> cases = {
        {"no previewer registered", "", find::kNoPreviewerText, false},
        {"a missing library", "Missing", find::kCannotLoadPreviewerText, false},
        {"a file that is not a library", "Broken", find::kCannotLoadPreviewerText, false},
        {"a name with ..", "Escape", find::kCannotLoadPreviewerText, false},
        {"a name with /", "Rooted", find::kCannotLoadPreviewerText, false},
        {"a display name without a library name", "Nameless", find::kNoPreviewerText, false},
        {"a library without PreviewFile: empty pane", "Blank", "", true},
        {"a previewer that shows", "Hexadecimal", "", true},
    };
    plat::DeleteKey(Hive::CurrentUser, kFormatsKey);
    for (const auto &c : cases) {
        // Every case shows the same file, so Close comes first to keep Show from treating it as
        // the path already shown.
        host.Close();
        plat::DeleteKey(Hive::CurrentUser, kFormatsKey);
        if (!c.display.empty()) Formats({{"77", c.display}});
        host.Show(text, 77);
        EXPECT_EQ(pane_.windowTitle(), c.paneText) << c.what;
        EXPECT_EQ(host.libraryLoaded(), c.loaded) << c.what;
    }
}

TEST_F(Host, ResizingWithAndWithoutPreviewResize) {
    const std::string file = dir_.Write("a.bin", "abc");
    Formats({{"0", "Hexadecimal"}, {"5", "Touch"}});
    pane_.show();  // a hidden widget gets its resize events only when shown
    PreviewHost host(&pane_);
    // The hexadecimal previewer handles PreviewResize itself; the Touch library used next does
    // not.
    host.Show(file, 0);
    pane_.resize(500, 250);
    auto children = pane_.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(children.size(), 1);
    // A pane of 500 by 250 gives a child of 496 by 246 at the origin, four pixels less each way.
    // The same rule holds below for the library without PreviewResize, so the child is sized
    // either way.
    EXPECT_EQ(children.first()->geometry(), QRect(0, 0, 496, 246));
    host.Show(dir_.Write("b.bin", "def"), 5);  // exports no PreviewResize
    pane_.resize(400, 200);
    children = pane_.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(children.size(), 1);
    EXPECT_EQ(children.first()->geometry(), QRect(0, 0, 396, 196));
}

// Returns the nanosecond access time of path. If stat fails, the zeroed struct is returned and the
// result reads as time zero.
struct timespec AccessTime(const std::string &path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_atim;
}

TEST_F(Host, AccessTimeIsPutBackUnlessReadOnly) {
    const std::string file = dir_.Write("evidence.bin", std::string(100, 'e'));
    // An access time older than the modification time: a plain read then
    // updates it even under relatime.
    const struct timespec old[2] = {{978307200, 123456789}, {0, UTIME_OMIT}};
    // Sets only the access time; UTIME_OMIT leaves the modification time as the write made it.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), old, 0), 0);
    Formats({{"0", "Hexadecimal"}, {"3", "Text"}, {"5", "Touch"}});
    // One fresh host per format, going through the hexadecimal, text and Touch libraries. After
    // Close, the access time must match the one set above to the nanosecond.
    for (const int format : {0, 3, 5}) {
        PreviewHost host(&pane_);
        host.Show(file, format);
        // Lets work queued by the previewer run before Close, so any read it makes happens before
        // the time is checked.
        QApplication::processEvents();
        host.Close();
        EXPECT_EQ(AccessTime(file).tv_sec, old[0].tv_sec) << format;
        EXPECT_EQ(AccessTime(file).tv_nsec, old[0].tv_nsec) << format;
    }
    // With Read Only Mode on, nothing is written to the evidence: the time
    // the stand-in's plain read left stays.
    ASSERT_TRUE(plat::SetDword(Hive::CurrentUser, settings::kEngineKey, "Read Only Mode", 1));
    PreviewHost host(&pane_);
    host.Show(file, 5);
    const struct timespec afterRead = AccessTime(file);
    // If the read did not move the access time, the check below could not tell a restore from no
    // change, so it is skipped.
    if (afterRead.tv_sec == old[0].tv_sec) GTEST_SKIP() << "this file system keeps no access times";
    host.Close();
    // The time the read left survives Close: in Read Only Mode the host does not set it back.
    EXPECT_EQ(AccessTime(file).tv_sec, afterRead.tv_sec);
    EXPECT_EQ(AccessTime(file).tv_nsec, afterRead.tv_nsec);
}

// Runs 500 Shows. No more than one plug-in may be mapped at any moment, and after Close no
// plug-in, thread or descriptor may remain beyond those counted before.
TEST_F(Host, ManyQuickSelectionChangesLeaveNothingBehind) {
    std::vector<std::pair<std::string, int32_t>> files;
    for (int i = 0; i < 10; ++i) {
        // Thirty files in turn: text under format 3, binary under 0, and .dat under 9. Format 9
        // has no Formats value, so with Force 0 it takes the Text fall-back.
        files.emplace_back(dir_.Write("t" + std::to_string(i) + ".txt", "Some text number " + std::to_string(i)), 3);
        files.emplace_back(dir_.Write("b" + std::to_string(i) + ".bin", std::string(5000, static_cast<char>(i))), 0);
        files.emplace_back(dir_.Write("x" + std::to_string(i) + ".dat", std::string(3000, 'x') + "Readable"), 9);
    }
    Formats({{"0", "Hexadecimal"}, {"3", "Text"}});
    Finder(0, "Text");
    PreviewHost host(&pane_);
    // Lets start-up work settle, so the baseline counts already include it.
    QApplication::processEvents();
    const int threads = CountEntries("/proc/self/task");
    const int fds = CountEntries("/proc/self/fd");
    for (int i = 0; i < 500; ++i) {
        // i modulo 30 walks the files round in order, about sixteen times over.
        const auto &[path, format] = files[static_cast<std::size_t>(i) % files.size()];
        host.Show(path, format);
        // Events run only every seventh Show, so most selection changes arrive before the previous
        // preview's work has been delivered.
        if (i % 7 == 0) QApplication::processEvents();
        ASSERT_LE(MappedPlugins(), 1);
    }
    host.Close();
    QApplication::processEvents();
    EXPECT_EQ(MappedPlugins(), 0);
    EXPECT_EQ(CountEntries("/proc/self/task"), threads);
    EXPECT_EQ(CountEntries("/proc/self/fd"), fds);
}

}  // namespace
}  // namespace zv::test
