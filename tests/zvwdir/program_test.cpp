// The lister as a user runs it: golden output of every output form over a
// small tree made here, the refusals when the engine is missing, the exit
// codes, and the pause line on a real pseudo-terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/support/temp_dir.h"
#include "tests/zvwdir/lister_run.h"

namespace fs = std::filesystem;
using zv::test::Outcome;
using zv::test::RunLister;

namespace {

Outcome Lister(const std::vector<std::string> &args, const std::string &cwd = ".",
           const std::vector<std::string> &env = {}) {
    return RunLister({args, cwd, env});
}

// A small tree whose answers do not depend on the engine's pattern stages:
// empty files, folders, a FIFO, and names that need care on a terminal.
struct Fixture {
    zv::test::TempDir dir;
    Fixture() {
        dir.Write("empty.txt", "");
        dir.Write("Zero.DAT", "");
        dir.Write("quote\"and,comma.txt", "");
        dir.Write("bell\a.txt", "");        // a control character in a name
        dir.Write("caf\xE9.txt", "");       // a name that is not UTF-8
        fs::create_directory(dir.path() / "sub");
        dir.Write("sub/inner.dat", "");
        fs::create_directory(dir.path() / "sub" / "deeper");
        ::mkfifo((dir / "pipe").c_str(), 0644);  // listed, never read
    }
    std::string Folder() const { return dir.path().string() + "/"; }
};

// The output with the tree's own path and the free space (which change from
// run to run) replaced by fixed words.
std::string Normalized(std::string text, const std::string &folder) {
    std::string base = folder;
    if (!base.empty() && base.back() == '/') base.pop_back();
    for (std::size_t at; (at = text.find(base)) != std::string::npos;) text.replace(at, base.size(), "<TREE>");
    text = std::regex_replace(text, std::regex("[0-9,]+(KB|MB|GB)? bytes free"), "<FREE> bytes free");
    return text;
}

// Compares with golden/<name>.txt; VARNIX_UPDATE_GOLDEN=1 writes it instead.
void ExpectGolden(const std::string &name, const std::string &text) {
    const std::string path = std::string(ZVWDIR_GOLDEN_DIR) + "/" + name + ".txt";
    if (const char *update = std::getenv("VARNIX_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        std::ofstream(path, std::ios::binary) << text;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "missing golden file " << path;
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(text, golden.str()) << "differs from " << path;
}

}  // namespace

TEST(ZvwdirProgram, OutputFormsMatchTheirGoldenFiles) {
    Fixture f;
    const struct {
        const char *name;
        std::vector<std::string> args;
    } cases[] = {
        {"spaces_subfolders", {"/NR", "/S"}},
        {"comma", {"/NR", "/S", "/C", "/V6=15", "/V20=6", "/V25=1"}},
        {"tab", {"/NR", "/T", "/V15=12"}},
        {"newline", {"/NR", "/N", "/V6=15"}},
        {"wide", {"/NR", "/W", "/S"}},
        {"bare", {"/NR", "/B", "/S", "/V5=60"}},
        {"digest_only", {"/NR", "/V0", "/V104=40", "/HC1", "*.txt"}},
        {"all_widths_zero", {"/NR", "/V0", "/C", "/V1=0"}},
        {"test_mode", {"/NR", "/TEST"}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = c.args;
        // The folder comes last, as a user types it; *.txt stays relative.
        if (args.back() == "*.txt") args.back() = f.Folder() + "*.txt";
        else args.push_back(f.Folder());
        const Outcome run = Lister(args);
        EXPECT_EQ(run.code, 0) << c.name << ": " << run.err;
        EXPECT_EQ(run.err, "") << c.name;
        ExpectGolden(c.name, Normalized(run.out, f.Folder()));
    }
}

TEST(ZvwdirProgram, AFolderWithoutSlashListsItsOwnEntry) {
    Fixture f;
    std::string folder = f.Folder();
    folder.pop_back();
    const Outcome entry = Lister({"/NR", "/B", folder + "/sub"});
    EXPECT_EQ(entry.out.find("inner.dat"), std::string::npos);
    EXPECT_NE(entry.out.find("sub "), std::string::npos);
    const Outcome contents = Lister({"/NR", "/B", folder + "/sub/"});
    EXPECT_NE(contents.out.find("inner.dat"), std::string::npos);
    // "." lists the current folder.
    const Outcome dot = Lister({"/NR", "/B", "."}, folder);
    EXPECT_NE(dot.out.find("empty.txt"), std::string::npos);
}

TEST(ZvwdirProgram, ShellExpansionsAndTheEnvironmentVariable) {
    Fixture f;
    // A shell's expansion of *.txt arrives as separate names, listed in turn.
    const Outcome expanded = Lister({"/NR", "/B", "/V0", "/V1=12", "empty.txt", "bell\a.txt"}, f.Folder());
    EXPECT_EQ(expanded.out, "empty.txt   \nbell..txt   \n");
    // ZVWDIR is read first; the command line comes after it (the last
    // separator mode given wins).
    const Outcome env = Lister({"/C"}, f.Folder(), {"ZVWDIR=/T /B /V0 /V1=12"});
    EXPECT_EQ(env.code, 0);
    EXPECT_EQ(env.out.substr(0, 12), "\"bell..txt\"\n");
}

TEST(ZvwdirProgram, HelpScreensAndUnknownParameters) {
    for (const char *help : {"--help", "/?", "-?", "/H"}) {
        const Outcome run = Lister({"/NR", help});
        EXPECT_EQ(run.code, 0) << help;
        EXPECT_NE(run.out.find("Summary:     This utility identifies files by analyzing their content, and is"),
                  std::string::npos) << help;
        EXPECT_NE(run.out.find("  /H7        Displays ALL of the help screens listed above."), std::string::npos);
        EXPECT_EQ(run.out.find("FILTER OPTIONS"), std::string::npos) << help;
    }
    const Outcome all = Lister({"/NR", "/H7"});
    for (const char *heading : {"HELP OPTIONS", "COMMAND INPUT OPTIONS", "DISPLAY OPTIONS", "FILTER OPTIONS",
                                "CONFIGURATION OPTIONS", "USAGE EXAMPLES"})
        EXPECT_NE(all.out.find(heading), std::string::npos) << heading;

    Fixture f;
    const Outcome unknown = Lister({"/NR", "/B", "/XYZ", f.Folder()});
    EXPECT_EQ(unknown.code, 0);
    EXPECT_EQ(unknown.err, "Unknown parameter: XYZ\n");
    EXPECT_NE(unknown.out.find("empty.txt"), std::string::npos);
}

TEST(ZvwdirProgram, ListsComeFromTheEngineTables) {
    const Outcome run = Lister({"/NR", "/LA", "/LO", "/LF"});
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.out.find("      3 High (second/deep scan)"), std::string::npos);
    EXPECT_NE(run.out.find("       1 Filename+Ext                         36       0    2048"), std::string::npos);
    EXPECT_NE(run.out.find("    316 Empty File"), std::string::npos);
    EXPECT_NE(run.out.find("HIGHs"), std::string::npos);
    EXPECT_EQ(run.out.find(" Directory of"), std::string::npos);  // lists end the run
}

TEST(ZvwdirProgram, VersionRecordAndExitCodes) {
    zv::test::TempDir state;
    const std::string registry = state / "registry.reg";
    const std::string env = "VARNIX_REGISTRY=" + registry;
    // /NR writes nothing and shows the built-in version text.
    Outcome run = Lister({"/NR", "/Q"}, ".", {env});
    EXPECT_EQ(run.code, 1);
    EXPECT_FALSE(fs::exists(registry));
    run = Lister({"/Q"}, ".", {env});
    EXPECT_EQ(run.code, 1);
    std::ifstream in(registry);
    std::stringstream hive;
    hive << in.rdbuf();
    EXPECT_NE(hive.str().find("\"Directory\"=dword:03260000"), std::string::npos) << hive.str();
    EXPECT_NE(Lister({"/-P", "/H"}, ".", {env}).out.find("Directory                         3.38"),
              std::string::npos);

    // A start folder that cannot be read is an error, not an empty listing.
    Fixture f;
    const Outcome missing = Lister({"/NR", "missing/"}, f.Folder());
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err.rfind("ERROR: Unable to read the folder ", 0), 0u) << missing.err;
    EXPECT_NE(missing.err.find("missing: No such file or directory"), std::string::npos) << missing.err;
    // An absolute path that does not exist is not taken for options.
    const Outcome typo = Lister({"/NR", f.Folder() + "typo/*.txt"});
    EXPECT_EQ(typo.code, 1);
    EXPECT_EQ(typo.err, "ERROR: No such file or folder: " + f.Folder() + "typo/*.txt\n");
    EXPECT_EQ(typo.out, "");
}

TEST(ZvwdirProgram, RefusesWithoutTheEngineOrOneOfItsExports) {
    zv::test::TempDir alone;
    const std::string copy = alone / "zvwdir";
    fs::copy_file(zv::test::kLister, copy);
    fs::permissions(copy, fs::perms::owner_all);
    const Outcome missing = RunLister({.args = {"/NR"}, .env = {"LD_LIBRARY_PATH="}, .program = copy});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err.rfind("ERROR: Unable to find libzvengine.so!\n\n       Please reinstall Varnix Directory for Linux,\n", 0),
              0u) << missing.err;
    EXPECT_EQ(missing.out, "");

    fs::copy_file(ZVWDIR_FAKE_ENGINE, alone / "libzvengine.so");
    const Outcome incompatible = RunLister({.args = {"/NR"}, .env = {"LD_LIBRARY_PATH="}, .program = copy});
    EXPECT_EQ(incompatible.code, 1);
    EXPECT_EQ(incompatible.err.rfind("\nERROR: Unable to load libzvengine.so!\n\n  It appears that the libzvengine.so is "
                                     "incompatible with this program.\n", 0),
              0u) << incompatible.err;
    EXPECT_NE(incompatible.err.find("StopFile"), std::string::npos);
}

namespace {

// The lister on the slave side of a pseudo-terminal of the given rows.
struct PtyRun {
    int master = -1;
    pid_t pid = -1;
    std::string seen;

    PtyRun(const std::vector<std::string> &args, const std::string &cwd, int rows) {
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = 100;
        pid = ::forkpty(&master, nullptr, nullptr, &ws);
        if (pid == 0) zv::test::ExecLister({.args = args, .cwd = cwd, .env = {}});
    }
    // Reads until text has been seen (true) or the time is up.
    bool WaitFor(const std::string &text, int seconds = 20) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (seen.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > limit) return false;
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 100) == 1) {
                char buffer[4096];
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n <= 0) return seen.find(text) != std::string::npos;
                seen.append(buffer, static_cast<std::size_t>(n));
            }
        }
        return true;
    }
    // Waits until the program has switched the terminal to key mode.
    bool WaitForKeyMode() {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < limit) {
            termios t{};
            if (::tcgetattr(master, &t) == 0 && (t.c_lflag & ICANON) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    void Send(std::string_view keys) { ASSERT_EQ(::write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
    bool Cooked() {
        termios t{};
        return ::tcgetattr(master, &t) == 0 && (t.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
    }
    int Finish() {
        WaitFor("\x01never", 2);  // drain what is left
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    ~PtyRun() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (master >= 0) ::close(master);
    }
};

}  // namespace

TEST(ZvwdirProgram, PausesOnATerminalAndEndsOnItsKeys) {
    zv::test::TempDir tree;
    for (int i = 0; i < 40; ++i) tree.Write("file" + std::to_string(100 + i) + ".dat", "");
    const std::string kPause = "PAUSE:             [C]ontinue, [N]onstop, [O]ne line, [Q]uit";
    const struct {
        std::vector<std::string> keys;  // what the terminal sends at each pause
        bool runs_to_the_end;
    } cases[] = {
        {{"q"}, false},
        {{"\x1b"}, false},                       // Escape alone
        {{"n"}, true},                           // nonstop
        {{"\x1b[A", "c", "\x1b[B", "n"}, true},  // arrow keys go on; then continue, then nonstop
    };
    for (const auto &c : cases) {
        PtyRun run({"/NR", "/P"}, tree.path().string(), 16);
        ASSERT_TRUE(run.WaitFor(kPause)) << run.seen;
        // Fifteen lines and the pause line fill the 16 rows: the banner (3),
        // the options used (4), the folder heading (4), the column heading
        // (2), two entries.
        EXPECT_NE(run.seen.find("file101"), std::string::npos);
        EXPECT_EQ(run.seen.find("file102"), std::string::npos);
        for (const auto &key : c.keys) {
            ASSERT_TRUE(run.WaitForKeyMode()) << key;
            run.Send(key);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        const std::string what = c.keys.front();
        EXPECT_EQ(run.Finish(), 0) << what;
        EXPECT_EQ(run.seen.find("file139") != std::string::npos, c.runs_to_the_end) << what;
        EXPECT_EQ(run.seen.find("bytes free") != std::string::npos, c.runs_to_the_end) << what;
        EXPECT_TRUE(run.Cooked()) << what;
    }
    // Without /P nothing pauses, also on a terminal.
    PtyRun plain({"/NR"}, tree.path().string(), 12);
    EXPECT_TRUE(plain.WaitFor("bytes free"));
    EXPECT_EQ(plain.seen.find("PAUSE:"), std::string::npos);
    EXPECT_EQ(plain.Finish(), 0);
}

TEST(ZvwdirProgram, CtrlCAtThePauseRestoresTheTerminal) {
    zv::test::TempDir tree;
    for (int i = 0; i < 30; ++i) tree.Write("f" + std::to_string(i), "");
    PtyRun run({"/NR", "/P"}, tree.path().string(), 10);
    ASSERT_TRUE(run.WaitFor("PAUSE:"));
    ASSERT_TRUE(run.WaitForKeyMode());
    run.Send("\x03");  // the terminal turns it into SIGINT
    EXPECT_EQ(run.Finish(), 128 + SIGINT);
    EXPECT_TRUE(run.Cooked());
}
