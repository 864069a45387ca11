// The details previewer with the real engine: the report of a real file, the
// format report, the three refusals of the engine, and its registration as
// the default previewer.
#include <QPlainTextEdit>
#include <filesystem>

#include "platform/libnames.h"
#include "tests/previewers/preview_fixture.h"
#include "tests/support/corpus.h"

namespace zv::test {
namespace {

using plat::Hive;
using namespace zv::preview;

// Loads the details previewer plug-in, or a copy of it, and captures the text it shows in the
// pane. It relies on the PreviewTest fixture for pane_, dir_, PluginPath and Mapped.
class DetailsPreview : public PreviewTest {
protected:
    // The report as shown, from a loaded copy at `pluginPath`.
    QString Report(const std::string &pluginPath, const std::string &file, int32_t format) {
        // Opens the library with dlopen and calls its preview export. It then waits up to 20 s for
        // the read-only text edit to get text, calls the close export, unloads the library, and
        // expects it to be no longer mapped afterwards.
        pane_.resize(700, 500);
        void *plugin = ::dlopen(pluginPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(plugin, nullptr) << ::dlerror();
        // An empty result makes the caller's comparison fail rather than calling through a null
        // handle.
        if (plugin == nullptr) return {};
        auto preview = reinterpret_cast<PFN_PreviewFile>(::dlsym(plugin, kPreviewFileExport));
        EXPECT_EQ(preview(&pane_, file.c_str(), format), 0);
        QString shown;
        if (auto *edit = pane_.findChild<QPlainTextEdit *>()) {
            EXPECT_TRUE(edit->isReadOnly());
            (void)QTest::qWaitFor([&] { return !(shown = edit->toPlainText()).isEmpty(); }, 20000);
        }
        reinterpret_cast<PFN_PreviewClose>(::dlsym(plugin, kPreviewCloseExport))();
        ::dlclose(plugin);
        EXPECT_FALSE(Mapped(pluginPath));
        return shown;
    }
    // A copy of the plug-in in a folder of its own, with the given engine.
    std::string Copy(const std::string &engine) {
        const std::string folder = dir_ / "plugin";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(PluginPath(libnames::kDetailPreviewer), folder + "/" + libnames::kDetailPreviewer,
                                   std::filesystem::copy_options::overwrite_existing);
        if (!engine.empty()) std::filesystem::create_symlink(engine, folder + "/" + libnames::kEngine);
        return folder + "/" + libnames::kDetailPreviewer;
    }
};

// Checks the previewer's three engine refusals, each shown as the report text: no engine beside
// it, an engine lacking required functions, and an engine version that is too old.
TEST_F(DetailsPreview, EngineRefusals) {
    const std::string file = dir_.Write("a.txt", "some text\n");
    EXPECT_EQ(Report(Copy(""), file, 0),
              "ERROR: Unable to find libzvengine.so!\n\nThis file must be in the same directory with libzvdetail.so.");
    // create_symlink fails if the name already exists, so the folder is cleared before the next
    // Copy.
    std::filesystem::remove_all(dir_ / "plugin");
    EXPECT_EQ(Report(Copy(VARNIX_FAKE_ENGINE), file, 0),
              "ERROR: Unable to use libzvengine.so!\n\nAt least one of the required functions can not be found.");
    // This registry value is what makes the previewer report the engine's version as too old
    // below.
    ASSERT_TRUE(plat::SetDword(Hive::CurrentUser, kVersionsKey, "Engine", (1u << 24) | (89u << 16)));
    EXPECT_EQ(Report(PluginPath(libnames::kDetailPreviewer), file, 0),
              "ERROR: Unable to use libzvengine.so!\n\nThe version is too old.  Please install a newer version.");
}

// Reports on a real PDF and checks the properties, details and technical details sections as
// substrings.
TEST_F(DetailsPreview, FileReportOfAPdf) {
    if (!CorpusHas("fetched/tika/testPDF.pdf")) GTEST_SKIP() << "corpus file missing";
    const QString report = Report(PluginPath(libnames::kDetailPreviewer), CorpusPath("fetched/tika/testPDF.pdf"), 0);
    for (const char *part : {"\t\tPROPERTIES\n\nFilename:\ttestPDF.pdf\n", "Size:\t34824 bytes\n", "\t\tDETAILS\n\n",
                             "Extensions:\t.PDF", "MIME:\tapplication/pdf\n", "Accuracy:\tHIGH\n",
                             "Description:\tAdobe Portable Document Format", "Text Values:\t",
                             "\n\t\tTECHNICAL DETAILS\n\nASCII Header:\t%PDF-1.",
                             "\nHex. Header:\t25 50 44 46 2D 31 2E "})
        EXPECT_TRUE(report.contains(QString::fromUtf8(part))) << part << "\n" << report.toStdString();
}

// With a format number, the report describes that format rather than a file, so it has no
// PROPERTIES section.
TEST_F(DetailsPreview, FormatReportOfFormat4) {
    const QString report = Report(PluginPath(libnames::kDetailPreviewer), "background", 4);
    EXPECT_TRUE(report.startsWith("Extensions:\t.GIF\n\nMIME:\timage/gif\n\nPlatforms:\t")) << report.toStdString();
    EXPECT_TRUE(report.contains("\nOriginator:\tCompuServe\n\nNotes:\tPalette-based raster image")) << report.toStdString();
    EXPECT_FALSE(report.contains("PROPERTIES"));
    // The other format numbers, including -1, and a differently cased name must still give some
    // text.
    for (const int32_t format : {4876, 4877, -1}) EXPECT_FALSE(Report(PluginPath(libnames::kDetailPreviewer), "BACKGROUND", format).isEmpty()) << format;
}

// Loading the plug-in registers Details as the default format viewer and maps its name to the
// library. Once another default has been set, loading it again leaves that default in place.
TEST_F(DetailsPreview, RegistersAsTheDefaultOnlyForANewVersion) {
    { Plugin details(libnames::kDetailPreviewer); }
    EXPECT_EQ(Text(kFormatsKey, ""), "Details");
    EXPECT_EQ(Text(kNamesKey, "Details"), "libzvdetail.so");
    ASSERT_TRUE(plat::SetString(Hive::CurrentUser, kFormatsKey, "", "Hexadecimal"));
    { Plugin details(libnames::kDetailPreviewer); }
    EXPECT_EQ(Text(kFormatsKey, ""), "Hexadecimal");
}

}  // namespace
}  // namespace zv::test
