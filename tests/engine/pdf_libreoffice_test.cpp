// A LibreOffice document's title and author reach the PDF it exports. The
// office suite takes many seconds to start with a fresh profile, so this test
// runs in the release pass only.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/pdf_oracle.h"
#include "tests/support/corpus.h"
#include "tests/support/temp_dir.h"

using namespace zv::test::pdf_oracle;

namespace {

TEST(Pdf, LibreOfficeExportAgreesWithPdfInfo) {
    if (!Have("pdfinfo") || !Have("soffice")) GTEST_SKIP() << "pdfinfo or LibreOffice is missing";
    if (!zv::test::CorpusHas("made/libreoffice/writer.odt")) GTEST_SKIP() << "corpus file missing";
    const zv::test::TempDir dir;
    const std::string command = "TZ=UTC HOME=" + dir / "home" + " soffice --headless --convert-to pdf --outdir " +
                                dir.path().string() + " " + zv::test::CorpusPath("made/libreoffice/writer.odt") + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string pdf = dir / "writer.pdf";
    ExpectAgreesWithPdfInfo(pdf);
    const auto rec = IdentifyFile(pdf);
    EXPECT_GE(rec->nFormat, 4676);
    EXPECT_LE(rec->nFormat, 4682);
    EXPECT_EQ(Texts(*rec).count(kTitle), 1u);
}

}  // namespace
