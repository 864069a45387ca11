// The lister's sorting, filters, renaming and report as a user meets them:
// on copies of corpus folders made here, with swap files that cannot be
// made or written, Ctrl-C in the middle of a sort, streams given as
// extended attributes, and bad input on the command line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "tests/support/temp_dir.h"
#include "tests/zvwdir/lister_run.h"

namespace fs = std::filesystem;
using zv::test::Outcome;
using zv::test::RunLister;

namespace {

const fs::path kCorpus = VARNIX_CORPUS_DIR;

Outcome Lister(std::vector<std::string> args, const std::string &cwd, std::vector<std::string> env = {}) {
    args.insert(args.begin(), "/NR");
    return RunLister({args, cwd, env});
}

std::string Slurp(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Copies the named corpus files (paths relative to the corpus) into dir,
// writable, as a user's own copy.
void CopyCorpus(const zv::test::TempDir &dir, const std::vector<std::string> &files) {
    for (const auto &f : files) {
        const fs::path to = dir.path() / fs::path(f).filename();
        fs::copy_file(kCorpus / f, to, fs::copy_options::overwrite_existing);
        fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write);
    }
}

// File name -> content of every file in a folder.
std::map<std::string, std::string> Contents(const fs::path &folder) {
    std::map<std::string, std::string> out;
    for (const auto &e : fs::directory_iterator(folder))
        if (e.is_regular_file()) out[e.path().filename().string()] = Slurp(e.path());
    return out;
}

std::vector<std::string> Sorted(std::map<std::string, std::string> contents) {
    std::vector<std::string> values;
    for (auto &[name, value] : contents) values.push_back(std::move(value));
    std::sort(values.begin(), values.end());
    return values;
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);) lines.push_back(line);
    return lines;
}

// The first field (name) of each bare line.
std::vector<std::string> BareNames(const std::string &out) {
    std::vector<std::string> names;
    for (const auto &line : Lines(out)) names.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
    return names;
}

const std::vector<std::string> kTricky = {
    "made/tricky/gif_named.bmp", "made/tricky/zip_named.txt", "made/tricky/mp3_named.wav",
    "made/tricky/doc_named.rtf", "made/tricky/wav_noext",     "made/tricky/zeros_4k.bin",
    "made/tricky/empty.txt",     "made/tricky/trunc_tone.mp3", "made/imagemagick/rose.jpg"};

}  // namespace

TEST(ZvwdirWorkflow, WrongExtensionsAreListedThenFixedOnce) {
    zv::test::TempDir dir;
    CopyCorpus(dir, kTricky);
    const auto before = Contents(dir.path());
    const std::vector<std::string> bare = {"/B", "/V0", "/V1=40"};

    auto args = bare;
    args.push_back("/I");
    const Outcome invalid = Lister(args, dir.path().string());
    ASSERT_EQ(invalid.code, 0) << invalid.err;
    for (const char *wrong : {"gif_named.bmp", "zip_named.txt", "mp3_named.wav", "doc_named.rtf", "wav_noext"})
        EXPECT_NE(std::find(BareNames(invalid.out).begin(), BareNames(invalid.out).end(), wrong), BareNames(invalid.out).end())
            << wrong << "\n" << invalid.out;
    for (const char *right : {"rose.jpg", "trunc_tone.mp3"})
        EXPECT_EQ(invalid.out.find(right), std::string::npos) << right;

    // A dry run and read-only mode say what would happen and change nothing.
    for (const char *mode : {"/DR", "/RO"}) {
        auto plan = bare;
        plan.insert(plan.end(), {"/EF", mode});
        const Outcome run = Lister(plan, dir.path().string());
        EXPECT_EQ(run.code, 0) << mode << run.err;
        const auto notes = Lines(run.err);
        EXPECT_NE(std::find_if(notes.begin(), notes.end(), [](const std::string &line) {
                      return line.find("gif_named.bmp") != std::string::npos && line.ends_with(" gif_named.gif");
                  }), notes.end()) << mode << run.err;
        EXPECT_EQ(Contents(dir.path()), before) << mode;
    }

    auto fix = bare;
    fix.push_back("/EF");
    const Outcome fixed = Lister(fix, dir.path().string());
    ASSERT_EQ(fixed.code, 0) << fixed.err;
    const auto after = Contents(dir.path());
    for (const char *name : {"gif_named.gif", "zip_named.zip", "mp3_named.mp3", "doc_named.doc", "wav_noext.wav"})
        EXPECT_TRUE(after.count(name)) << name << "\n" << fixed.err;
    EXPECT_EQ(after.at("gif_named.gif"), before.at("gif_named.bmp"));
    EXPECT_EQ(Sorted(after), Sorted(before));  // nothing lost, nothing changed inside
    // The listing shows the new names; the formats without an extension keep theirs, with a reason.
    EXPECT_NE(fixed.out.find("gif_named.gif"), std::string::npos);
    EXPECT_NE(fixed.err.find("Not renamed: " + (dir / "zeros_4k.bin") + ": its format"), std::string::npos) << fixed.err;

    const Outcome again = Lister(fix, dir.path().string());
    EXPECT_EQ(again.code, 0);
    EXPECT_EQ(again.err.find("Renamed:"), std::string::npos) << again.err;
    EXPECT_EQ(Contents(dir.path()), after);
}

TEST(ZvwdirWorkflow, MetadataRenamesNeverOverwrite) {
    zv::test::TempDir dir;
    // MP3 files (ID3 tags and frame facts), JPEG files (Exif and JFIF facts)
    // and a document whose properties the engine reads.
    CopyCorpus(dir, {"made/sox/tone.mp3", "fetched/exiftool/MP3.mp3", "fetched/corkami/mini/id3v1.mp3",
                     "made/imagemagick/rose.jpg", "fetched/exiftool/Canon.jpg", "fetched/tika/testQUATTRO.qpw"});
    // A second copy of the JFIF picture: both want the same name, and the
    // one renamed second must not replace the first.
    const std::string taken = "JFIF 70x46, 24 bit color, Format v1_01, Single Byte JPEG File Interchange Format Image.jpg";
    fs::copy_file(kCorpus / "made/imagemagick/rose.jpg", dir.path() / "rose2.jpg");
    const auto before = Contents(dir.path());

    const Outcome run = Lister({"/B", "/NM", "/V0", "/V1=250"}, dir.path().string());
    ASSERT_EQ(run.code, 0) << run.err;
    const auto after = Contents(dir.path());
    EXPECT_EQ(Sorted(after), Sorted(before));  // every content still there
    EXPECT_TRUE(after.count(taken)) << run.err;
    // Each name comes from the file's own metadata.
    const auto has = [&](std::string_view part) {
        for (const auto &entry : after)
            if (entry.first.find(part) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("Phil Harvey")) << run.err;                     // ID3v2 artist
    EXPECT_TRUE(has("Canon EOS DIGITAL REBEL")) << run.err;         // Exif camera model
    EXPECT_TRUE(has("Example Quattro Pro X3 Spreadsheet")) << run.err;
    EXPECT_TRUE(after.count(taken.substr(0, taken.size() - 4) + " (1).jpg")) << run.err;
    // Every rename has its line.
    const auto notes = Lines(run.err);
    EXPECT_EQ(notes.size(), before.size()) << run.err;
    for (const auto &note : notes) EXPECT_TRUE(note.starts_with("Renamed: " + dir.path().string() + "/")) << note;

    const Outcome again = Lister({"/B", "/NM"}, dir.path().string());
    EXPECT_EQ(again.err.find("Renamed:"), std::string::npos) << again.err;
    EXPECT_EQ(Contents(dir.path()), after);
}

TEST(ZvwdirWorkflow, TheReportHoldsWhatTheScreenShowed) {
    zv::test::TempDir dir;
    CopyCorpus(dir, kTricky);
    const Outcome run = Lister({"/R", "/I", "/ON", "/HC1", "/RO"}, dir.path().string());
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string report = Slurp(dir / "zvreport.txt");

    // The banner and the options used, as on the screen (indented by two in
    // place of three blanks).
    const auto screen = Lines(run.out), written = Lines(report);
    EXPECT_EQ(std::vector<std::string>(screen.begin(), screen.begin() + 3),
              std::vector<std::string>(written.begin(), written.begin() + 3));
    const auto start = std::find(screen.begin(), screen.end(), " Option(s) used:");
    ASSERT_NE(start, screen.end());
    std::vector<std::string> screen_options;
    for (auto it = start + 2; it != screen.end() && !it->empty(); ++it) screen_options.push_back(it->substr(3));
    std::vector<std::string> report_options;
    const auto rstart = std::find(written.begin(), written.end(), "Option(s) used:");
    ASSERT_NE(rstart, written.end());
    for (auto it = rstart + 2; it != written.end() && !it->empty(); ++it) report_options.push_back(it->substr(2));
    EXPECT_EQ(screen_options, report_options);
    EXPECT_NE(std::find(report_options.begin(), report_options.end(), "Only show files with invalid extensions."),
              report_options.end());

    // The counts: the files shown are the Included files; all the others
    // (the report itself among them) are Filtered.
    int shown = 0;
    for (const auto &line : screen)
        if (line.find(" file(s) ") != std::string::npos) shown = std::stoi(line);
    EXPECT_GE(shown, 5);
    const auto files = std::find_if(written.begin(), written.end(), [](const auto &l) { return l.starts_with("Files "); });
    ASSERT_NE(files, written.end());
    std::istringstream counts(files->substr(5));
    int included = 0, filtered = 0, total = 0;
    counts >> included >> filtered >> total;
    EXPECT_EQ(included, shown);
    EXPECT_EQ(total, static_cast<int>(kTricky.size()) + 1);
    // /I shows exactly the files counted with a wrong extension.
    char wrong[128];
    std::snprintf(wrong, sizeof wrong, "Wrong File Extension%52s%10d %10d %10d", "", shown, 0, shown);
    EXPECT_NE(report.find(wrong), std::string::npos) << report;
    EXPECT_NE(report.find("  Graphics Interchange Format"), std::string::npos);

    // Bare output: the report holds the summary alone.
    const Outcome bare = Lister({"/B", "-RT:bare.txt"}, dir.path().string());
    EXPECT_EQ(bare.code, 0);
    EXPECT_TRUE(Slurp(dir / "bare.txt").starts_with("\nSummary of Investigated Source:\n\n")) << Slurp(dir / "bare.txt");
}

TEST(ZvwdirWorkflow, SortingThroughTheSwapFile) {
    zv::test::TempDir dir, swap;
    for (const auto &[name, size] : std::vector<std::pair<std::string, int>>{
             {"b.dat", 30}, {"A.dat", 10}, {"c.dat", 10}, {"d.dat", 20}})
        dir.Write(name, std::string(static_cast<std::size_t>(size), 'x'));
    fs::create_directory(dir.path() / "sub");
    const std::string tmp = "TMPDIR=" + swap.path().string();
    const struct {
        const char *order;
        std::vector<std::string> names;
    } cases[] = {
        {"/ON", {"A.dat", "b.dat", "c.dat", "d.dat", "sub"}},
        {"/O-N", {"sub", "d.dat", "c.dat", "b.dat", "A.dat"}},
        {"/OGS", {"sub", "A.dat", "c.dat", "d.dat", "b.dat"}},
        {"/O-G/O-S", {"b.dat", "d.dat", "A.dat", "c.dat", "sub"}},
    };
    for (const auto &c : cases) {
        const Outcome run = Lister({"/B", "/V0", "/V1=10", c.order}, dir.path().string(), {tmp});
        EXPECT_EQ(run.code, 0) << c.order << run.err;
        EXPECT_EQ(BareNames(run.out), c.names) << c.order;
        EXPECT_TRUE(fs::is_empty(swap.path())) << c.order;
    }

    // No swap file can be made: an error, and the entries as they are found.
    const Outcome no_folder = Lister({"/B", "/V0", "/V1=10", "/O-N"}, dir.path().string(), {"TMPDIR=" + swap / "gone"});
    EXPECT_EQ(no_folder.code, 1);
    EXPECT_EQ(no_folder.err.rfind("ERROR: Unable to create a sort swap file.", 0), 0u) << no_folder.err;
    EXPECT_EQ(BareNames(no_folder.out).size(), 5u);

    // A swap folder that fills up (here a file size limit of two records):
    // what it holds comes sorted, the rest as found, every entry once.
    for (int i = 0; i < 6; ++i) dir.Write("more" + std::to_string(i), "");
    Outcome full = RunLister({{"/NR", "/B", "/V0", "/V1=10", "/ON"}, dir.path().string(), {tmp}, 2 * 9392 + 100});
    EXPECT_EQ(full.code, 1);
    EXPECT_NE(full.err.find("ERROR: Unable to write the sort swap file"), std::string::npos) << full.err;
    EXPECT_NE(full.err.find("File too large"), std::string::npos) << full.err;
    auto names = BareNames(full.out);
    EXPECT_EQ(names.size(), 11u);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
}

TEST(ZvwdirWorkflow, CtrlCDuringASortLeavesNoSwapFile) {
    zv::test::TempDir dir, swap;
    for (int i = 0; i < 3000; ++i) dir.Write("f" + std::to_string(i), "");
    const std::string tmp = "TMPDIR=" + swap.path().string();
    for (int delay_ms : {0, 50, 150}) {
        const int null = ::open("/dev/null", O_WRONLY);
        const pid_t pid = zv::test::StartLister({{"/NR", "/OS"}, dir.path().string(), {tmp}}, null, null);
        ::close(null);
        // Wait until the swap file is open (its descriptor shows it, deleted),
        // then interrupt.
        bool seen = false;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!seen && std::chrono::steady_clock::now() < limit) {
            std::error_code ec;
            for (const auto &fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
                const std::string target = fs::read_symlink(fd.path(), ec).string();
                if (target.find(swap.path().string() + "/ZVWDIR.") == 0) seen = true;
            }
            if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(seen) << delay_ms;
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        ::kill(pid, SIGINT);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(fs::is_empty(swap.path())) << delay_ms;
    }
}

TEST(ZvwdirWorkflow, StreamsAreListedAsEntries) {
    zv::test::TempDir dir;
    const std::string file = dir.Write("file.txt", "plain text\n");
    const std::string url = "https://example.com/x.pdf";
    ASSERT_EQ(::setxattr(file.c_str(), "user.xdg.origin.url", url.data(), url.size(), 0), 0);
    ASSERT_EQ(::setxattr(file.c_str(), "user.note", "%PDF-1.4\n", 9, 0), 0);

    // Named on the command line: the one stream.
    const Outcome one = Lister({"/V6=10", "file.txt:user.xdg.origin.url"}, dir.path().string());
    EXPECT_EQ(one.code, 0) << one.err;
    EXPECT_NE(one.out.find("file.txt:user.xdg.origin.url"), std::string::npos) << one.out;
    EXPECT_NE(one.out.find("     1 file(s)"), std::string::npos) << one.out;
    EXPECT_NE(one.out.find("               25 bytes"), std::string::npos) << one.out;

    const struct {
        const char *filter;
        std::vector<std::string> names;
    } cases[] = {
        {nullptr, {"file.txt", "file.txt:user.xdg.origin.url", "file.txt:user.note"}},
        {"/AN", {"file.txt:user.xdg.origin.url", "file.txt:user.note"}},
        {"/A-N", {"file.txt"}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {"/B", "/V0", "/V1=40"};
        if (c.filter) args.push_back(c.filter);
        auto names = BareNames(Lister(args, dir.path().string()).out);
        auto expected = c.names;
        std::sort(names.begin(), names.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected) << (c.filter ? c.filter : "all");
    }
    // The stream's own content is identified and searched.
    const Outcome pdf = Lister({"/B", "/V0", "/V1=40", "/CT\"%PDF\""}, dir.path().string());
    EXPECT_EQ(BareNames(pdf.out), std::vector<std::string>{"file.txt:user.note"});
    // Streams are never renamed, the file that carries them is.
    const Outcome fix = Lister({"/B", "/EF", "/DR"}, dir.path().string());
    EXPECT_EQ(fix.err.find(":user."), std::string::npos) << fix.err;
}

TEST(ZvwdirWorkflow, BadInputStopsWithAnError) {
    zv::test::TempDir dir;
    dir.Write("a.txt", "text");
    const struct {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"/CA19920230"}, "ERROR: The date of /CA is not a date (yyyymmddhhmmss, from 1970 on): 19920230\n"},
        {{"/MB1992x"}, "ERROR: The date of /MB is not a date (yyyymmddhhmmss, from 1970 on): 1992x\n"},
        {{"/GT99999999999999999999"}, "ERROR: The size of /GT is out of range: 99999999999999999999\n"},
        {{"/LT-5"}, "ERROR: The size of /LT is out of range: -5\n"},
    };
    for (const auto &c : cases) {
        const Outcome run = Lister(c.args, dir.path().string());
        EXPECT_EQ(run.code, 1) << c.message;
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
    }
    // A report named by a path after "/RT:" (its slashes are no options).
    const Outcome named = Lister({"/B", "/RT:" + dir / "named.txt"}, dir.path().string());
    EXPECT_EQ(named.code, 0) << named.err;
    EXPECT_NE(Slurp(dir / "named.txt").find("Summary of Investigated Source:"), std::string::npos) << named.err;
    // A report that cannot be written: the listing runs, the error comes at the end.
    const Outcome report = Lister({"/B", "-RT:" + dir / "missing/report.txt"}, dir.path().string());
    EXPECT_EQ(report.code, 1);
    EXPECT_NE(report.out.find("a.txt"), std::string::npos);
    EXPECT_NE(report.err.find("ERROR: Report file (" + dir / "missing/report.txt" + ") could not be created!"),
              std::string::npos) << report.err;
}
