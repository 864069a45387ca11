// PostScript programs, EPS files and printer job language streams: files
// from groff, enscript and ghostscript made at test time, the corpus's, and
// small jobs built from the documented comment and command syntax.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/pipeline/identify.h"
#include "tests/support/corpus.h"
#include "tests/support/fixture_builder.h"
#include "tests/support/scan_fixture.h"
#include "tests/support/temp_dir.h"

using zv::test::Bytes;
using zv::test::CorpusFile;
using zv::test::ScanFixture;

namespace {

// Checks that Identify names PostScript, EPS and PJL data and fills text and number fields from
// their header comments and commands. Files made by groff, ghostscript and enscript are skipped
// when the tool is absent, and they go through the whole Identify call. Jobs assembled by Job and
// PjlJob go through ScanFixture, which proposes one format and reports the format and accuracy it
// ends with. The verdict cases run with metadata collection on and off, and both runs must agree.
constexpr int32_t kEps = 171, kPostScript = 301, kPjl = 408, kPostScriptPjl = 410;
constexpr int32_t kTitle = 1, kSoftware = 4, kComments = 7, kCreated = 20, kFileName = 26;
// TextOf and NumberOf search separate lists, so kPages sharing kFileName's value, or kDpi sharing
// kCreated's, causes no clash.
constexpr int32_t kPages = 26, kXDots = 14, kYDots = 15, kDpi = 20, kFormatVersion = 1;

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the command in a subshell with all of its output discarded. The result is true only on exit
// status 0, which lets command -v serve as a presence probe.
bool Shell(const std::string &command) { return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0; }

// A failing Identify is recorded as a test failure, but the record is still returned so that the
// caller's own checks run.
std::unique_ptr<FileIdRecord> IdentifyFile(const std::string &path, uint32_t metadata = ZV_META_COLLECT) {
    auto rec = std::make_unique<FileIdRecord>();
    std::snprintf(rec->szFile, sizeof rec->szFile, "%s", path.c_str());
    rec->dwStages = 1;
    rec->dwMetadata = metadata;
    EXPECT_EQ(zv::engine::Identify(rec.get(), nullptr, nullptr), ZV_OK) << path;
    return rec;
}

// Returns the first non-empty text of the kind, or else "(none)", so an empty value reads the same
// as an absent one.
std::string TextOf(const FileIdRecord &rec, int32_t kind) {
    for (const auto &f : rec.TextFields)
        if (f.szText[0] != '\0' && f.nKind == kind) return f.szText;
    return "(none)";
}

// The value is read as an unsigned 32-bit number, so only a missing field can yield -1.
int64_t NumberOf(const FileIdRecord &rec, int32_t kind) {
    for (const auto &f : rec.NumberFields)
        if (f.nKind == kind) return static_cast<uint32_t>(f.nValue);
    return -1;
}

TEST(PostScript, ProducedFilesShowTheirComments) {
    if (!Shell("command -v groff") || !Shell("command -v gs")) GTEST_SKIP() << "groff or ghostscript is missing";
    const zv::test::TempDir dir;
    // .bp breaks the page, which gives the page count of 2 checked below.
    const std::string roff = dir.Write("doc.ms", ".TL\nA title\n.PP\nOne page.\n.bp\nAnother.\n");
    const std::string ps = dir / "groff.ps";
    ASSERT_TRUE(Shell("groff -ms -Tps " + roff + " > " + ps));
    const auto groff = IdentifyFile(ps);
    EXPECT_EQ(groff->nFormat, kPostScript);
    EXPECT_EQ(groff->nAccuracy, 3);
    EXPECT_TRUE(TextOf(*groff, kSoftware).starts_with("groff version ")) << TextOf(*groff, kSoftware);
    EXPECT_NE(TextOf(*groff, kCreated), "(none)");
    EXPECT_EQ(NumberOf(*groff, kPages), 2);

    const std::string eps = dir / "gs.eps";
    const std::string page = dir.Write("page.ps", "%!PS\n/Times-Roman findfont 20 scalefont setfont 72 700 moveto (Hi) show showpage\n");
    ASSERT_TRUE(Shell("gs -q -dNOPAUSE -dBATCH -sDEVICE=eps2write -sOutputFile=" + eps + " " + page));
    const auto gs = IdentifyFile(eps);
    EXPECT_EQ(gs->nFormat, kEps);
    EXPECT_EQ(gs->nAccuracy, 3);
    EXPECT_TRUE(TextOf(*gs, kSoftware).starts_with("GPL Ghostscript")) << TextOf(*gs, kSoftware);
    EXPECT_EQ(NumberOf(*gs, kFormatVersion), 300);
    // The bounding box line, in points, as the picture's size.
    const std::string text = ReadFile(eps);
    // 15 is the length of "%%BoundingBox: ". A box of 0 0 100 50 would give sizes of 100 and 50.
    const std::size_t box = text.find("%%BoundingBox: ");
    ASSERT_NE(box, std::string::npos);
    long llx, lly, urx, ury;
    ASSERT_EQ(std::sscanf(text.c_str() + box + 15, "%ld %ld %ld %ld", &llx, &lly, &urx, &ury), 4);
    EXPECT_EQ(NumberOf(*gs, kXDots), urx - llx);
    EXPECT_EQ(NumberOf(*gs, kYDots), ury - lly);

    if (Shell("command -v enscript")) {
        const std::string listing = dir / "enscript.ps";
        ASSERT_TRUE(Shell("echo hello | enscript -q -o " + listing));
        const auto rec = IdentifyFile(listing);
        EXPECT_EQ(rec->nFormat, kPostScript);
        EXPECT_EQ(TextOf(*rec, kTitle), "Enscript Output");
        EXPECT_EQ(NumberOf(*rec, kPages), -1);  // "%%Pages: (atend)"
    }
}

// Only the comments vary between jobs; the version line, the end marker and the body are fixed.
std::string Job(const std::string &comments) {
    return "%!PS-Adobe-3.0\n" + comments + "%%EndComments\n/x 1 def\nshowpage\n";
}

TEST(PostScript, CommentsDecideTheAccuracy) {
    struct Case {
        const char *what;
        std::string bytes;
        int32_t proposed;
        int32_t format;
        int32_t accuracy;
    };
    // The DOS EPS cases hold four signature bytes, then the little-endian offset and length of the
    // PostScript section. Offset 0xFFFFFF00 lies outside a 64-byte file, so that case stays at 2.
    // Offset 2000 finds the job placed there and reaches 3. Illustrator's preview comment turns an
    // EPS proposal into format 441.
    const Case cases[] = {
        {"a creator line", Job("%%Creator: maker\n"), kPostScript, kPostScript, 3},
        {"no comments", Job(""), kPostScript, kPostScript, 2},
        {"zero pages alone", Job("%%Pages: 0\n"), kPostScript, kPostScript, 2},
        {"Illustrator preview in an EPS", "%!PS-Adobe-3.0 EPSF-3.0\n%%AI3_DocumentPreview: None\n", kEps, 441, 3},
        {"DOS EPS header pointing past the end",
         Bytes().Text("\xC5\xD0\xD3\xC6", 4).LE32(0xFFFFFF00).LE32(100).PadTo(64).str(), kEps, kEps, 2},
        {"DOS EPS header pointing at its PostScript section",
         Bytes().Text("\xC5\xD0\xD3\xC6", 4).LE32(2000).LE32(60).PadTo(2000).Text(Job("%%Title: inside\n")).str(),
         kEps, kEps, 3},
    };
    for (const Case &c : cases) {
        for (const uint32_t metadata : {uint32_t{ZV_META_COLLECT}, 0u}) {
            ScanFixture scan(c.bytes, metadata);
            ASSERT_TRUE(scan.Propose(c.proposed)) << c.what;
            EXPECT_EQ(scan.rec().nFormat, c.format) << c.what;
            EXPECT_EQ(scan.rec().nAccuracy, c.accuracy) << c.what;
        }
    }
    // Values are kept as written, so the title keeps its parentheses. The %%For value goes to text
    // kind 5.
    ScanFixture dated(Job("%%CreationDate: ()\n%%Title: (Quoted)\n%%Pages: 3\n%%For: someone\n"));
    ASSERT_TRUE(dated.Propose(kPostScript));
    EXPECT_EQ(dated.Text(kCreated), "(none)");  // an empty date is left out
    EXPECT_EQ(dated.Text(kTitle), "(Quoted)");
    EXPECT_EQ(dated.Number(kPages), 3);
    EXPECT_EQ(dated.Text(5), "someone");
}

// The same escape sequence opens and closes the job, and the @PJL line ends in CRLF.
std::string PjlJob(const std::string &commands, const std::string &body) {
    return "\x1B%-12345X@PJL\r\n" + commands + body + "\x1B%-12345X";
}

TEST(PrinterJobLanguage, LanguageLineNamesTheJob) {
    struct Case {
        const char *what;
        std::string bytes;
        int32_t format;
        int32_t accuracy;
    };
    // Every case is proposed as plain PJL. An ENTER LANGUAGE line replaces the format, with spaces
    // around the equals sign optional, and a PostScript body gives the combined format. Commands
    // without a language keep PJL at 3, and the opening alone gives 2.
    const Case cases[] = {
        {"PCL", PjlJob("@PJL ENTER LANGUAGE = PCL\r\n", "\x1B" "E"), 836, 3},
        {"HP-GL/2", PjlJob("@PJL ENTER LANGUAGE=HPGL2\r\n", "IN;"), 841, 3},
        {"PostScript with its comments", PjlJob("@PJL ENTER LANGUAGE = POSTSCRIPT\r\n", Job("%%Title: sent\n")),
         kPostScriptPjl, 3},
        {"no language line", PjlJob("@PJL JOB NAME = \"x\"\r\n", ""), kPjl, 3},
        {"nothing but the opening", PjlJob("", ""), kPjl, 2},
    };
    for (const Case &c : cases) {
        for (const uint32_t metadata : {uint32_t{ZV_META_COLLECT}, 0u}) {
            ScanFixture scan(c.bytes, metadata);
            ASSERT_TRUE(scan.Propose(kPjl)) << c.what;
            EXPECT_EQ(scan.rec().nFormat, c.format) << c.what;
            EXPECT_EQ(scan.rec().nAccuracy, c.accuracy) << c.what;
        }
    }
    // Only the comment's outer quotes are dropped. JOB NAME becomes the file name and RESOLUTION
    // the dpi, while the title comes from the PostScript body.
    ScanFixture job(PjlJob("@PJL COMMENT = \"printed by \"me\"\"\r\n@PJL JOB NAME = \"report.txt\"\r\n"
                           "@PJL SET RESOLUTION = 600\r\n@PJL ENTER LANGUAGE = POSTSCRIPT\r\n",
                           Job("%%Title: sent\n")));
    ASSERT_TRUE(job.Propose(kPjl));
    EXPECT_EQ(job.Text(kComments), "printed by \"me\"");
    EXPECT_EQ(job.Text(kFileName), "report.txt");
    EXPECT_EQ(job.Number(kDpi), 600);
    EXPECT_EQ(job.Text(kTitle), "sent");

    // ghostscript's PCL XL driver opens its job with a PJL header.
    if (Shell("command -v gs")) {
        const zv::test::TempDir dir;
        const std::string ps = dir.Write("page.ps", "%!PS\n/Times-Roman findfont 20 scalefont setfont 72 700 moveto (Hi) show showpage\n");
        const std::string pxl = dir / "page.pxl";
        // The output must get the same format as the PCL case and a dpi of 600.
        ASSERT_TRUE(Shell("gs -q -dNOPAUSE -dBATCH -sDEVICE=pxlcolor -sOutputFile=" + pxl + " " + ps));
        const auto rec = IdentifyFile(pxl);
        EXPECT_EQ(rec->nFormat, 836);
        EXPECT_EQ(NumberOf(*rec, kDpi), 600);
    }
}

}  // namespace
