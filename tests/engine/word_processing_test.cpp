// Write and Word for DOS share one header; IBM final-form text opens with a
// two-byte control sequence. Real corpus files and small headers built from
// the documented layout show what each verdict rests on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/pipeline/identify.h"
#include "tests/support/corpus.h"
#include "tests/support/fixture_builder.h"
#include "tests/support/scan_fixture.h"

using zv::test::Bytes;
using zv::test::CorpusFile;
using zv::test::ScanFixture;

namespace {

// Format numbers handed to Propose; an accepted case expects the same number back in nFormat, a
// refused one expects 0.
constexpr int32_t kWrite = 215;
constexpr int32_t kWordForDos = 217;
constexpr int32_t kFinalForm = 723;

struct Case {
    const char *what;
    std::string bytes;
    int32_t proposed;
    int32_t variant;
    bool accepted;
    int32_t accuracy;  // after the verdict (0 when refused)
};

// Every case runs twice, with ZV_META_COLLECT and with 0, so verdict, format and accuracy must not
// depend on metadata collection.
void Check(const std::vector<Case> &cases) {
    for (const Case &c : cases) {
        // CorpusFile yields empty bytes when the file is absent, and the ASSERT then stops the
        // remaining cases.
        ASSERT_FALSE(c.bytes.empty()) << "corpus file missing: " << c.what;
        for (const uint32_t metadata : {uint32_t{ZV_META_COLLECT}, 0u}) {
            ScanFixture scan(c.bytes, metadata);
            EXPECT_EQ(scan.Propose(c.proposed, zv::engine::Accuracy::Medium, c.variant), c.accepted) << c.what;
            EXPECT_EQ(scan.rec().nFormat, c.accepted ? c.proposed : 0) << c.what;
            // A Medium proposal ends at 3 when the header checks all agree and at 2 when, as with
            // a page count that does not fill the file, one does not.
            EXPECT_EQ(scan.rec().nAccuracy, c.accuracy) << c.what;
        }
    }
}

// The shared 128-byte header: identifier, tool word, the end of the text at
// 14, the page of paragraph properties at 18, the page count at 96.
std::string WriteHeader(uint8_t identifier, uint32_t textEnd, uint16_t paragraphPage, uint16_t pages,
                        std::size_t size) {
    // Bytes 0 to 13 are identifier, 0xBE, two zeros, LE16 0xAB00 and eight zeros; the text starts
    // at 128. The base case traces as textEnd 0x200 = 512, paragraph page 4 × 128 = 512 and pages
    // 6 × 128 = 768, the file size. Page 3 (384) lies inside the text, page 6 (768) lies past the
    // file, and 0x40 ends before 128.
    return Bytes()
        .U8(identifier).U8(0xBE).Zeros(2).LE16(0xAB00).Zeros(8)
        .PutLE32At(14, textEnd).PutLE16At(18, paragraphPage).PutLE16At(96, pages)
        .PadTo(128).Text("Text of the document.\r\n")
        .PadTo(size)
        .str();
}

// A final-form control sequence: prefix, class, length (counting itself and
// what follows), function and parameters.
Bytes &Sequence(Bytes &b, uint8_t cls, uint8_t function, std::size_t parameters) {
    // With two parameters the length byte is 4 and the whole sequence is 5 bytes: prefix, class,
    // length, function and the parameters.
    return b.U8(0x2B).U8(cls).U8(static_cast<uint8_t>(2 + parameters)).U8(function).Fill(parameters, 0x01);
}

std::string FinalForm(int sequences, const char *between, uint8_t brokenClass = 0) {
    Bytes b;
    for (int i = 0; i < sequences; ++i) {
        // Only the third sequence takes brokenClass, and only when it is nonzero; every other
        // sequence uses class 0xD2.
        Sequence(b, i == 2 && brokenClass != 0 ? brokenClass : 0xD2, 0x04, 2);
        b.Text(between);
    }
    // Padding to 600 keeps every fixture the same size, so size is never what decides a verdict.
    return b.PadTo(600).str();
}

TEST(WordProcessing, WriteAndWordForDos) {
    // Pages 6 at 768 bytes fill the file exactly; pages 5 leave it one page short.
    const std::string write = WriteHeader(0x31, 0x200, 4, 6, 768);
    const std::string writeWrongCount = WriteHeader(0x31, 0x200, 4, 5, 768);
    const std::string write31 = WriteHeader(0x32, 0x200, 4, 6, 768);
    // A page count of 0 is what separates these Word for DOS headers from the Write ones above.
    const std::string word = WriteHeader(0x31, 0x200, 4, 0, 768);
    const std::string word31 = WriteHeader(0x32, 0x200, 4, 0, 768);
    // The "ends too soon" case keeps 18 bytes of three 5-byte sequences: 15 bytes of chain and 3
    // bytes of padding.
    Check({
        {"Word for DOS 4 file named .wri", CorpusFile("fetched/tika/testMSWriteFile.wri"), kWordForDos, 0, true, 3},
        {"the same file is no Write document", CorpusFile("fetched/tika/testMSWriteFile.wri"), kWrite, 0, false, 0},
        {"Word for DOS 5 file named .wri", CorpusFile("fetched/format-corpus/office/wordprocessing/MSWrite/testWindowsWrite.wri"),
         kWordForDos, 0, true, 3},
        {"Write 3.0 whose page count fills the file", write, kWrite, 0, true, 3},
        {"Write 3.0 with another page count", writeWrongCount, kWrite, 0, true, 2},
        {"Write 3.1", write31, kWrite, 1, true, 3},
        {"a page count is no Word for DOS", write, kWordForDos, 0, false, 0},
        {"Word for DOS", word, kWordForDos, 0, true, 3},
        {"zero pages is no Write", word, kWrite, 0, false, 0},
        {"the Write 3.1 identifier is no Word for DOS", word31, kWordForDos, 1, false, 0},
        {"text ending past the file", WriteHeader(0x31, 0x400, 8, 0, 768), kWordForDos, 0, false, 0},
        {"text ending before it starts", WriteHeader(0x31, 0x40, 1, 0, 768), kWordForDos, 0, false, 0},
        {"paragraphs on a page inside the text", WriteHeader(0x31, 0x200, 3, 0, 768), kWordForDos, 0, false, 0},
        {"paragraphs past the end of the file", WriteHeader(0x31, 0x200, 6, 0, 768), kWordForDos, 0, false, 0},
        {"a header alone", WriteHeader(0x31, 0x80, 1, 0, 128), kWordForDos, 0, false, 0},
    });
}

TEST(WordProcessing, DcaFinalForm) {
    Check({
        {"DisplayWrite final-form text", CorpusFile("fetched/format-corpus/office/wordprocessing/IBM_DCA/testIBM_DCA.fft"),
         kFinalForm, 0, true, 3},
        {"eight sequences in a row", FinalForm(8, ""), kFinalForm, 0, true, 3},
        {"EBCDIC text and a new line between them", FinalForm(8, "\xC1\xC2\x40\x15"), kFinalForm, 0, true, 3},
        {"a sequence of an unknown class", FinalForm(8, "", 0x41), kFinalForm, 0, false, 0},
        {"ASCII control bytes between them", FinalForm(8, "\x01\x02"), kFinalForm, 0, false, 0},
        {"the chain ends too soon", FinalForm(3, "").substr(0, 18), kFinalForm, 0, false, 0},
        {"a zero length", Bytes().U8(0x2B).U8(0xD2).U8(0).PadTo(600).str(), kFinalForm, 0, false, 0},
    });
}

}  // namespace
