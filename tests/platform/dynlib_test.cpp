/*
 * Tests DynamicLibrary loading, symbol lookup and the error texts, which name both the library and
 * the missing symbol, and checks that moving a library hands over its handle. It also covers
 * opening beside the program and opening from a folder with a fall back to the system search. The
 * folder helpers are checked against the test program and against libm. Last, ReportEvent writes
 * lines to the file named by VARNIX_EVENTLOG, flattening newlines and ignoring a path that cannot
 * be written.
 */
#include "platform/dynlib.h"
#include "platform/eventlog.h"
#include "platform/ownfolder.h"

#include "test_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace zv::plat;

namespace {
constexpr const char *kTestLib = "libzvplat_testlib.so";
}

TEST(DynamicLibrary, MissingLibraryAndExportAreNamed) {
    std::string error;
    EXPECT_FALSE(DynamicLibrary::Open("libvarnix-not-there.so", error));
    // The failure text must contain the name that was asked for.
    EXPECT_NE(error.find("libvarnix-not-there.so"), std::string::npos) << error;

    auto libm = DynamicLibrary::Open("libm.so.6", error);
    ASSERT_TRUE(libm) << error;
    auto *cosine = libm->Function<double(double)>("cos", error);
    ASSERT_NE(cosine, nullptr) << error;
    EXPECT_EQ(cosine(0.0), 1.0);
    error.clear();
    EXPECT_EQ(libm->Symbol("IdentifyFileUNIEX", error), nullptr);
    // The symbol appears in double quotes, and the library's name appears as well.
    EXPECT_NE(error.find("\"IdentifyFileUNIEX\""), std::string::npos) << error;
    EXPECT_NE(error.find("libm.so.6"), std::string::npos) << error;

    // Moving hands the handle over; the moved-from object no longer binds.
    DynamicLibrary moved = std::move(*libm);
    EXPECT_NE(moved.Symbol("cos", error), nullptr);
    // After the move, the original gives nullptr for a symbol it used to resolve.
    EXPECT_EQ(libm->Symbol("cos", error), nullptr);
}

TEST(DynamicLibrary, OwnFolderFirstThenSystemSearch) {
    std::string error;
    auto beside = DynamicLibrary::OpenBesideProgram(kTestLib, error);
    ASSERT_TRUE(beside) << error;
    // The folder string already ends in "/", so the name is simply appended.
    EXPECT_EQ(beside->path(), OwnExecutableFolder() + kTestLib);
    auto *answer = beside->Function<int()>("zv_testlib_answer", error);
    ASSERT_NE(answer, nullptr) << error;
    EXPECT_EQ(answer(), 42);
    // The function comes from the test library, so its module folder is the program's folder.
    EXPECT_EQ(ModuleFolderOf(reinterpret_cast<const void *>(answer)), OwnExecutableFolder());

    zv::plat::testing::TempDir empty;
    auto system = DynamicLibrary::OpenFromFolderOrSystem(empty.path(), "libm.so.6", error);
    ASSERT_TRUE(system) << error;
    // Not found in the empty folder, so the library came from the system search and keeps its bare
    // name as its path.
    EXPECT_EQ(system->path(), "libm.so.6");

    error.clear();
    EXPECT_FALSE(DynamicLibrary::OpenFromFolderOrSystem(empty.path(), "libvarnix-absent.so", error));
    // The error names the full path tried in the folder, not just the bare name.
    EXPECT_NE(error.find(empty.path() + "/libvarnix-absent.so"), std::string::npos) << error;
}

TEST(OwnFolder, ProgramAndModuleFolders) {
    const std::string own = OwnExecutableFolder();
    ASSERT_FALSE(own.empty());
    EXPECT_TRUE(own.starts_with("/") && own.ends_with("/")) << own;
    // Expects the test binary, platform_tests, to sit in the returned folder.
    EXPECT_TRUE(std::filesystem::exists(own + "platform_tests")) << own;
    EXPECT_EQ(ModuleFolderOf(reinterpret_cast<const void *>(&OwnExecutableFolder)), own);

    std::string error;
    auto libm = DynamicLibrary::Open("libm.so.6", error);
    ASSERT_TRUE(libm) << error;
    const std::string libm_folder = ModuleFolderOf(libm->Symbol("cos", error));
    EXPECT_TRUE(libm_folder.ends_with("/")) << libm_folder;
    EXPECT_TRUE(std::filesystem::exists(libm_folder + "libm.so.6")) << libm_folder;

    int on_stack = 0;
    EXPECT_EQ(ModuleFolderOf(nullptr), "");
    // Neither a null pointer nor a stack address lies inside a loaded module, so both give an
    // empty string.
    EXPECT_EQ(ModuleFolderOf(&on_stack), "");
}

TEST(EventLog, LinesGoToTheNamedFile) {
    zv::plat::testing::TempDir dir;
    const std::string log = dir / "events.log";
    const char *old = std::getenv("VARNIX_EVENTLOG");
    // The variable's earlier value is saved so it can be restored after the test.
    const std::string saved = old ? old : "";
    ::setenv("VARNIX_EVENTLOG", log.c_str(), 1);
    ReportEvent("zvSeek(): fault caught");
    ReportEvent("two\nlines");
    ::setenv("VARNIX_EVENTLOG", (dir / "no/such/folder/x.log").c_str(), 1);
    // The folder does not exist, so this line is dropped without an error and without touching the
    // log above.
    ReportEvent("lost quietly");
    if (old) ::setenv("VARNIX_EVENTLOG", saved.c_str(), 1);
    else ::unsetenv("VARNIX_EVENTLOG");

    const std::string text = zv::plat::testing::ReadFile(log);
    // Only the first two reports reach the file, one line each.
    ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    const std::string first = text.substr(0, text.find('\n'));
    EXPECT_NE(first.find("KOVA-Varnix"), std::string::npos) << first;
    EXPECT_TRUE(first.ends_with(": zvSeek(): fault caught")) << first;
    // The newline inside the message has become a space, keeping the report on one line.
    EXPECT_NE(text.find(": two lines\n"), std::string::npos) << text;
}
