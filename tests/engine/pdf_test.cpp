// PDF files: small documents built object by object with their real
// cross-reference tables show each rule (version, conformance level, end
// marker, encryption, the walk to the information dictionary and how its
// strings and dates read); hostile ones must still get a verdict; files made
// by real producers and the corpus's PDFs must agree with pdfinfo.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/pipeline/identify.h"
#include "tests/support/corpus.h"
#include "tests/support/scan_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/engine/pdf_oracle.h"

using zv::test::CorpusFile;
using zv::test::CorpusPath;
using zv::test::ScanFixture;
using namespace zv::test::pdf_oracle;

namespace {

// The generic PDF format code that every test proposes; files whose version has no refined record
// keep this code as their verdict.
constexpr int32_t kPdf = 258;

// A PDF written object by object: the table and trailer that follow give
// every object's real offset.
struct PdfBuilder {
    // The text written after "%PDF-" in the header line.
    std::string version = "1.4";
    // Bytes placed before the header; offsets in the table and in startxref are counted from the
    // header, not from the file start.
    std::string prefix;                // bytes in front of the header
    // Objects are numbered in order from 1, so the first entry is object 1, which is referred to
    // as /Root.
    std::vector<std::string> objects;  // bodies of objects 1, 2, ...
    // By default the trailer names object 2 as the information dictionary, which matches the
    // layout WithInfo builds.
    std::string trailerExtra = "/Info 2 0 R";
    // When false, the trailing "%%EOF" marker is left out, which lowers the accuracy in the
    // version test.
    bool withEof = true;

    // Writes the header and a second comment line of high bytes, then each object, the
    // cross-reference table, the trailer and startxref. Each offset is out.size() minus the prefix
    // length, so the table stays right whatever bytes come before the header.
    std::string str() const {
        std::string out = prefix + "%PDF-" + version + "\n%\xE2\xE3\xCF\xD3\n";
        std::vector<std::size_t> offsets;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            // Each offset is taken before the object is appended, so it points at the "N 0 obj"
            // line.
            offsets.push_back(out.size() - prefix.size());
            out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
        }
        // startxref gives the position of the "xref" keyword, also counted from the header.
        const std::size_t xref = out.size() - prefix.size();
        // A single subsection starting at 0 holds objects.size()+1 entries, and entry 0 is the
        // usual free head with generation 65535.
        out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
        for (const std::size_t o : offsets) {
            // Each entry is 20 bytes (10 digits, space, 5 digits, space, "n", space, newline),
            // plus one byte for snprintf's terminating NUL.
            char entry[21];
            std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", o);
            out += entry;
        }
        // /Size counts the free entry 0 as well, so three objects give /Size 4.
        out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " + trailerExtra +
               " >>\nstartxref\n" + std::to_string(xref) + "\n";
        if (withEof) out += "%%EOF\n";
        return out;
    }
};

// Object 1 is the catalog, object 2 is the given information dictionary and object 3 is the empty
// page tree the catalog refers to; any object a test adds later becomes object 4.
PdfBuilder WithInfo(const std::string &info, const std::string &version = "1.4") {
    PdfBuilder b;
    b.version = version;
    b.objects = {"<< /Type /Catalog /Pages 3 0 R >>", info, "<< /Type /Pages /Kids [] /Count 0 >>"};
    return b;
}

// The format and accuracy a scan settled on.
struct Verdict {
    int32_t format;
    int32_t accuracy;
};

// Opened in binary mode so the PDF bytes come back unchanged.
std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs one proposal at Medium accuracy over the bytes with the given metadata flags and variant,
// fails the test if the proposal is refused, and returns the verdict the record ends up with.
Verdict Propose(const std::string &bytes, uint32_t metadata, int32_t variant = 0, int32_t format = kPdf) {
    ScanFixture scan(bytes, metadata);
    EXPECT_TRUE(scan.Propose(format, zv::engine::Accuracy::Medium, variant));
    return {scan.rec().nFormat, scan.rec().nAccuracy};
}

TEST(Pdf, VersionRefinesAndEndMarkerConfirms) {
    struct Case {
        const char *version;
        bool eof;
        int32_t format;
        int32_t accuracy;
        int64_t versionField;
    };
    const Case cases[] = {
        {"1.4", true, 4679, 3, 140}, {"1.1", true, 4676, 3, 110}, {"1.7", false, 4682, 2, 170},
        {"1.0", true, 258, 3, 100},  {"2.0", true, 258, 3, 200},  {"9.9", true, 258, 3, -1},
        {"1.x", true, 258, 3, -1},   {"0.4", true, 258, 3, -1},
    };
    for (const Case &c : cases) {
        PdfBuilder b = WithInfo("<< /Title (T) >>", c.version);
        b.withEof = c.eof;
        // Each case runs with collection on and off; the verdict must match, and the version field
        // is expected only when collection is on.
        for (const uint32_t metadata : {uint32_t{ZV_META_COLLECT}, 0u}) {
            ScanFixture scan(b.str(), metadata);
            ASSERT_TRUE(scan.Propose(kPdf));
            EXPECT_EQ(scan.rec().nFormat, c.format) << c.version;
            EXPECT_EQ(scan.rec().nAccuracy, c.accuracy) << c.version;
            EXPECT_EQ(scan.Number(kFormatVersion), metadata ? c.versionField : -1) << c.version;
        }
    }
    // An empty information dictionary still yields the version item, and kind 1 with value 140
    // renders as "Format v1.40".
    ScanFixture plain(WithInfo("<< >>").str());
    ASSERT_TRUE(plain.Propose(kPdf));
    EXPECT_EQ(plain.Summary(), "Format v1.40");
}

// One string per decoding rule: escaped and balanced parentheses, an escaped backslash, octal
// escapes 101 and 102 (giving "AB"), a hexadecimal author, a backslash-newline that disappears,
// "%20" read as a space, and two dates. /Company becomes a misc "Company: ACME" entry, while the
// /Trapped name adds no text, which is why ten kinds are expected.
TEST(Pdf, InformationDictionaryEntries) {
    const std::string info =
        "<< /Title (A \\(nested\\) (balanced) title\\\\ \\101\\102) /Author <4A616E65> "
        "/Subject (line\\\none) /Keywords (a%20b) /Producer (Maker 1.0) /Creator (Writer) "
        "/CreationDate (D:20050312101500+01'00') /ModDate <443A3230323030313032> "
        "/LastAuthor (Last) /Company (ACME) /Trapped /False >>";
    ScanFixture scan(WithInfo(info).str());
    ASSERT_TRUE(scan.Propose(kPdf));
    const auto texts = Texts(scan.rec());
    EXPECT_EQ(texts.at(kTitle), "A (nested) (balanced) title\\ AB");
    EXPECT_EQ(texts.at(kAuthor), "Jane");
    EXPECT_EQ(texts.at(kSubject), "lineone");
    EXPECT_EQ(texts.at(kKeywords), "a b");
    EXPECT_EQ(texts.at(kProducer), "Maker 1.0");
    EXPECT_EQ(texts.at(kCreator), "Writer");
    EXPECT_EQ(texts.at(kCreated), "2005/03/12 10:15:00+01'00'");
    // The hexadecimal date holds only year, month and day, so the time comes out as zeros.
    EXPECT_EQ(texts.at(kSaved), "2020/01/02 00:00:00");  // a date with missing parts
    EXPECT_EQ(texts.at(kLastAuthor), "Last");
    EXPECT_EQ(texts.at(kMisc), "Company: ACME");
    EXPECT_EQ(texts.size(), 10u);

    // Text strings in UTF-16 (either order, literal or hexadecimal) come out
    // as UTF-8; control characters of a plain string as dots.
    const std::string utf16 =
        "<< /Title <FEFF00C9006C00E8007600650020D83DDE00> /Author (\\377\\376J\\000o\\000) /Subject (tab\there) >>";
    // The title is UTF-16 big-endian with an FEFF mark, including a surrogate pair that becomes a
    // four-byte UTF-8 sequence. The author is a literal string that starts with the octal escapes
    // 377 and 376, a little-endian mark. The subject contains a real tab character.
    ScanFixture wide(WithInfo(utf16).str(), ZV_META_COLLECT | ZV_META_UNICODE);
    ASSERT_TRUE(wide.Propose(kPdf));
    EXPECT_EQ(wide.Text(kTitle), "\xC3\x89l\xC3\xA8ve \xF0\x9F\x98\x80");
    EXPECT_EQ(wide.Text(kAuthor), "Jo");
    EXPECT_EQ(wide.Text(kSubject), "tab.here");

    // Without metadata nothing is stored and the verdict is the same.
    ScanFixture quiet(WithInfo(info).str(), 0);
    ASSERT_TRUE(quiet.Propose(kPdf));
    EXPECT_EQ(quiet.rec().nFormat, 4679);
    EXPECT_TRUE(Texts(quiet.rec()).empty());
}

TEST(Pdf, ConformanceLevels) {
    // Wraps an rdf:Description inside an XMP stream. A description that starts with ">" and ends
    // with "<x" closes the Description tag early so that elements can be placed inside it, and the
    // closing "/>" then ends the dummy "<x" tag.
    const auto xmp = [](const std::string &description) {
        return "<< /Type /Metadata /Subtype /XML >>\nstream\n<x:xmpmeta><rdf:RDF><rdf:Description " + description +
               "/></rdf:RDF></x:xmpmeta>\nendstream";
    };
    struct Case {
        const char *what;
        std::string object;  // added as object 4
        const char *version;
        int32_t format;
    };
    // PDF/X-1a:2001 gives 4686 under version 1.4 but 4575 under 1.3, so the header version takes
    // part in the choice. PDF/A-4 and the bare output intent both expect 4065. A PDF/A-2u that
    // appears only in a history entry still gives its own code, 4521.
    const Case cases[] = {
        {"PDF/A-1b attributes", xmp("pdfaid:part=\"1\" pdfaid:conformance=\"B\""), "1.4", 4063},
        {"PDF/A-2b elements", xmp("><pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance><x"), "1.7", 4517},
        {"PDF/A-3u", xmp("pdfaid:part='3' pdfaid:conformance='U'"), "1.7", 4524},
        {"PDF/A-4, no record of its own", xmp("pdfaid:part=\"4\""), "2.0", 4065},
        {"PDF/UA", xmp("pdfuaid:part=\"1\""), "1.7", 4574},
        {"PDF/VT-2s, not PDF/VT-2", xmp("><pdfvtid:GTS_PDFVTVersion>PDF/VT-2s</pdfvtid:GTS_PDFVTVersion><x"), "1.6", 4586},
        {"PDF/X-4 in XMP", xmp("pdfxid:GTS_PDFXVersion=\"PDF/X-4\""), "1.6", 4577},
        {"PDF/X-1a:2001 of version 1.4 is the 2003 edition",
         "<< /GTS_PDFXVersion (PDF/X-1a:2001) >>", "1.4", 4686},
        {"PDF/X-1a:2001 of version 1.3", "<< /GTS_PDFXVersion (PDF/X-1a:2001) >>", "1.3", 4575},
        {"PDF/X-3:2002 of version 1.3", "<< /GTS_PDFXVersion (PDF/X-3:2002) >>", "1.3", 4576},
        // The output intent subtype of every PDF/A part names no part.
        {"output intent alone", "<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) >>", "1.7", 4065},
        {"history entry", xmp("><stEvt:parameters>converted to PDF/A-2u</stEvt:parameters><x"), "1.7", 4521},
    };
    for (const Case &c : cases) {
        PdfBuilder b = WithInfo("<< /Title (T) >>", c.version);
        // The conformance object is appended as object 4, so the table lists it but neither the
        // catalog nor the trailer refers to it.
        b.objects.push_back(c.object);
        for (const uint32_t metadata : {uint32_t{ZV_META_COLLECT}, 0u})
            EXPECT_EQ(Propose(b.str(), metadata).format, c.format) << c.what;
    }
}

// The trailer names an encryption dictionary as object 4. The scan records protection value 2,
// stores no information text, and adds ", encrypted" to the summary after the version item.
TEST(Pdf, EncryptionHidesTheInformationFields) {
    PdfBuilder b = WithInfo("<< /Title (secret) >>");
    b.objects.push_back("<< /Filter /Standard /V 2 /R 3 /O <00> /U <00> /P -4 >>");
    b.trailerExtra = "/Info 2 0 R /Encrypt 4 0 R";
    ScanFixture scan(b.str());
    ASSERT_TRUE(scan.Propose(kPdf));
    EXPECT_EQ(scan.Number(kProtection), 2);
    EXPECT_TRUE(Texts(scan.rec()).empty());
    EXPECT_EQ(scan.Summary(), "Format v1.40, encrypted");

    // Named only by a trailer more than 1,024 bytes before the end.
    b.objects.push_back("<< /Padding (" + std::string(3000, 'x') + ") >>");
    ScanFixture far(b.str());
    ASSERT_TRUE(far.Propose(kPdf));
    EXPECT_TRUE(Texts(far.rec()).empty());
}

// Variant 1 expects the bare 15-byte MIME type before the header, and variant 2 expects the
// 33-byte Content-Type line followed by a blank line. The engine notes the prefix size as a title,
// and the author still reads correctly because the offsets are counted from the header.
TEST(Pdf, MimePrefixShiftsOffsets) {
    for (const auto &[variant, prefix] : {std::pair{1, std::string("application/pdf")},
                                          std::pair{2, std::string("Content-Type: application/pdf\r\n\r\n")}}) {
        PdfBuilder b = WithInfo("<< /Author (Prefixed) >>");
        b.prefix = prefix;
        ScanFixture scan(b.str());
        ASSERT_TRUE(scan.Propose(kPdf, zv::engine::Accuracy::Medium, variant));
        EXPECT_EQ(scan.rec().nFormat, 4679);
        EXPECT_EQ(scan.Text(kTitle), "The file header is prepended by the " + std::to_string(prefix.size()) +
                                         " byte MIME type");
        EXPECT_EQ(scan.Text(kAuthor), "Prefixed");
    }
}

// A MacBinary wrapper puts 128 bytes in front of the document: the offsets
// count from the header, the format stays the wrapped one.
TEST(Pdf, MacBinaryWrappedDocument) {
    PdfBuilder b = WithInfo("<< /Title (Wrapped) >>");
    // The 128-byte wrapper: a zero byte, the name length 10, the 10-character name "report.pdf",
    // and 116 more zero bytes (1 + 1 + 10 + 116 = 128).
    b.prefix = std::string(1, '\0') + "\x0areport.pdf" + std::string(128 - 12, '\0');
    ScanFixture scan(b.str());
    // The wrapper's own format 1331 is proposed and kept at accuracy 3, while the title and the
    // version 140 are read from the wrapped PDF.
    ASSERT_TRUE(scan.Propose(1331));
    EXPECT_EQ(scan.rec().nFormat, 1331);
    EXPECT_EQ(scan.rec().nAccuracy, 3);
    EXPECT_EQ(scan.Text(kTitle), "Wrapped");
    EXPECT_EQ(scan.Number(kFormatVersion), 140);
}

// Where the table fails, the information object is found by searching for
// its own "N 0 obj" line: object 5 is not object 15.
TEST(Pdf, SearchFindsTheObjectAsAWholeToken) {
    PdfBuilder b = WithInfo("<< /Title (wrong) >>");
    std::string bytes = b.str();
    // Renumber: the dictionary becomes object 15, and a real object 5 follows.
    bytes.replace(bytes.find("2 0 obj"), 7, "15 0 obj");
    bytes.insert(bytes.find("xref"), "5 0 obj\n<< /Title (right) >>\nendobj\n");
    bytes.replace(bytes.find("/Info 2 0 R"), 11, "/Info 5 0 R");
    ScanFixture scan(bytes);
    ASSERT_TRUE(scan.Propose(kPdf));
    EXPECT_EQ(scan.Text(kTitle), "right");
}

// A cross-reference stream with PNG row predictors, and the information
// dictionary inside a compressed object stream, as PDF 1.5 writers store them.
TEST(Pdf, CrossReferenceAndObjectStreams) {
    // qpdf rewrites the plain file with object streams, so the information dictionary can be
    // reached only through the compressed structures.
    if (std::system("command -v qpdf >/dev/null 2>&1") != 0) GTEST_SKIP() << "qpdf is not installed";
    const zv::test::TempDir dir;
    const std::string plain = dir.Write("plain.pdf", WithInfo("<< /Title (Packed title) /Author (Me) >>").str());
    const std::string packed = dir / "packed.pdf";
    ASSERT_EQ(std::system(("qpdf --object-streams=generate " + plain + " " + packed + " 2>/dev/null").c_str()), 0);
    ScanFixture scan(ReadFile(packed));
    ASSERT_TRUE(scan.Propose(kPdf));
    EXPECT_EQ(scan.rec().nFormat, 4680);  // qpdf writes version 1.5 for object streams
    EXPECT_EQ(scan.Text(kTitle), "Packed title");
    EXPECT_EQ(scan.Text(kAuthor), "Me");
}

// Hostile files: each gets a verdict, and whatever can be read is.
TEST(Pdf, DamagedFilesStillGetAVerdict) {
    PdfBuilder good = WithInfo("<< /Title (Kept) >>");
    const std::string whole = good.str();
    const std::size_t xrefAt = whole.find("xref");

    std::vector<std::pair<std::string, std::string>> cases;
    // 40 bytes past "xref" covers the subsection line (9 bytes), the free entry (20 bytes) and 11
    // bytes of object 1's entry, so the cut falls inside an entry.
    cases.emplace_back("cut inside the table", whole.substr(0, xrefAt + 40));
    {
        std::string s = whole;
        // Only the offset digits are replaced; 10 is the length of "startxref\n".
        s.replace(s.rfind("startxref\n") + 10, std::to_string(xrefAt).size(), "99999999");
        cases.emplace_back("startxref outside the file", s);
    }
    {
        // Two tables whose /Prev point at each other.
        std::string s = whole.substr(0, whole.find("startxref"));
        const std::size_t second = s.size();
        s += "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 1 /Prev " + std::to_string(xrefAt) +
             " >>\nstartxref\n" + std::to_string(second) + "\n%%EOF\n";
        // The first trailer gives up its /Info to point at the second table, and the second points
        // back at the first, so following /Prev never ends.
        s.replace(s.find("/Info 2 0 R"), 11, "/Prev " + std::to_string(second));
        cases.emplace_back("/Prev loop", s);
    }
    {
        // 10,000 chained tables: the walk stops after 99.
        std::string s = "%PDF-1.4\n1 0 obj\n<< /Title (Chained) >>\nendobj\n";
        std::size_t prev = 0;
        for (int i = 0; i < 10000; ++i) {
            const std::size_t at = s.size();
            // Every trailer names object 1 as /Info, the first table has no /Prev, and startxref
            // points at the last table written, so the walk starts at the far end of the chain.
            s += "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 2 /Info 1 0 R";
            if (i > 0) s += " /Prev " + std::to_string(prev);
            s += " >>\n";
            prev = at;
        }
        s += "startxref\n" + std::to_string(prev) + "\n%%EOF\n";
        cases.emplace_back("10,000 chained tables", s);
    }
    // 5 << 20 is 5,242,880 bytes with no line end after the header.
    cases.emplace_back("a 5 MB line", "%PDF-1.4 " + std::string(5 << 20, 'a'));
    cases.emplace_back("only a header", "%PDF-1.4");
    // "<414>" has an odd number of digits, so the last one is read as 0x40 and the author becomes
    // "A@". The keywords hold six backslashes followed by escaped parentheses, which gives three
    // backslashes and "()". The title's parentheses are never closed.
    cases.emplace_back("odd hexadecimal, unbalanced parentheses, deep escapes, odd UTF-16",
                       WithInfo("<< /Author <414> /Subject <FEFF004> /Keywords (\\\\\\\\\\\\\\(\\)) "
                                "/Title (((((open" + std::string(3000, '(') + " >>").str());
    // Missing date parts come out as zeros: "D:2005" gives "2005/00/00 00:00:00", and "D:" alone
    // gives all zeros.
    cases.emplace_back("dates with missing parts", WithInfo("<< /CreationDate (D:2005) /ModDate (D:) >>").str());
    // The information object is 5,000 unclosed "[" followed by 5,000 unclosed "<".
    cases.emplace_back("nesting without end", WithInfo(std::string(5000, '[') + std::string(5000, '<')).str());

    // Every damaged file must still be accepted as a proposal, with collection on and with it off.
    for (const auto &[what, bytes] : cases) {
        for (const uint32_t metadata : {uint32_t{ZV_META_COLLECT}, 0u}) {
            ScanFixture scan(bytes, metadata);
            EXPECT_TRUE(scan.Propose(kPdf)) << what;
        }
    }
    // Indices 3, 6 and 7 refer to the chained, odd-string and date cases in the order they were
    // added, so changing that order breaks these checks.
    ScanFixture chained(cases[3].second);
    ASSERT_TRUE(chained.Propose(kPdf));
    EXPECT_EQ(chained.Text(kTitle), "Chained");
    ScanFixture odd(cases[6].second);
    ASSERT_TRUE(odd.Propose(kPdf));
    EXPECT_EQ(odd.Text(kAuthor), "A@");
    EXPECT_EQ(odd.Text(kKeywords), "\\\\\\()");
    ScanFixture dates(cases[7].second);
    ASSERT_TRUE(dates.Propose(kPdf));
    EXPECT_EQ(dates.Text(kCreated), "2005/00/00 00:00:00");
    EXPECT_EQ(dates.Text(kSaved), "0000/00/00 00:00:00");
}

TEST(Pdf, ProducedFilesAgreeWithPdfInfo) {
    // Missing tools skip the test, while the groff and rsvg-convert producers are used only when
    // they are present.
    if (!Have("pdfinfo") || !Have("gs") || !Have("qpdf")) GTEST_SKIP() << "pdfinfo, ghostscript or qpdf is missing";
    const zv::test::TempDir dir;
    const std::string ps = dir.Write("doc.ps",
        "%!PS\n[ /Title (Quarterly report) /Author (J\\351r\\364me Example) /Subject (Figures) "
        "/Creator (Report maker) /DOCINFO pdfmark\n"
        "/Times-Roman findfont 20 scalefont setfont 72 700 moveto (Hello) show showpage\n");
    const std::string gs = dir / "gs.pdf";
    const std::string pdfa = dir / "pdfa.pdf";
    const std::string commands[] = {
        "ps2pdf -dPDFSETTINGS=/ebook " + ps + " " + gs,
        "gs -q -dNOPAUSE -dBATCH -dPDFA=2 -dPDFACompatibilityPolicy=1 -sColorConversionStrategy=RGB "
        "-sDEVICE=pdfwrite -sOutputFile=" + pdfa + " " + ps,
        "qpdf --linearize " + gs + " " + dir / "linearized.pdf",
        "qpdf --object-streams=generate " + gs + " " + dir / "objstm.pdf",
        "qpdf --encrypt user owner 256 -- " + gs + " " + dir / "encrypted.pdf",
    };
    // Every producer runs under TZ=UTC and LC_ALL=C, like pdfinfo in PdfInfo, so the dates and
    // text compared are formed the same way.
    for (const std::string &c : commands)
        ASSERT_EQ(std::system(("TZ=UTC LC_ALL=C " + c + " >/dev/null 2>&1").c_str()), 0) << c;
    if (std::system("groff -Tpdf </dev/null >/dev/null 2>&1") == 0)
        ASSERT_EQ(std::system(("printf '.TL\\nGroff title\\n.PP\\nText.\\n' | TZ=UTC groff -ms -Tpdf > " + dir / "groff.pdf" +
                               " 2>/dev/null").c_str()), 0);
    if (Have("rsvg-convert"))
        ASSERT_EQ(std::system(("printf '<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                               "<title>Cairo title</title><rect width=\"5\" height=\"5\"/></svg>' | "
                               "TZ=UTC rsvg-convert -f pdf -o " + dir / "cairo.pdf").c_str()), 0);

    // Every .pdf written in the directory is compared, including the optional groff and cairo
    // files when they were made.
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().extension() == ".pdf") ExpectAgreesWithPdfInfo(entry.path().string());

    // Ghostscript's PDF/A-2 output must get the same code as the PDF/A-2b XMP case.
    EXPECT_EQ(IdentifyFile(pdfa)->nFormat, 4517);  // PDF/A-2b
    EXPECT_EQ(Texts(*IdentifyFile(dir / "objstm.pdf")).count(kTitle), 1u);
    EXPECT_EQ(Texts(*IdentifyFile(dir / "linearized.pdf")).count(kTitle), 1u);
    // With 256-bit encryption no information text is expected.
    EXPECT_TRUE(Texts(*IdentifyFile(dir / "encrypted.pdf")).empty());
}

// Titles in PDFDocEncoding, every code from 0x80 to 0xFF, read as pdfinfo
// reads them.
TEST(Pdf, DocEncodingAgreesWithPdfInfo) {
    if (!Have("pdfinfo")) GTEST_SKIP() << "pdfinfo is missing";
    // The string opens with "(" here, and the closing ")" is added where the dictionary is built;
    // 0x9F and 0xAD are left out of the loop.
    std::string title = "(";
    for (int c = 0x80; c <= 0xFF; ++c)
        if (c != 0x9F && c != 0xAD) title += static_cast<char>(c);
    const zv::test::TempDir dir;
    ExpectAgreesWithPdfInfo(dir.Write("doc.pdf", WithInfo("<< /Title " + title + ") >>").str()));
}

TEST(Pdf, CorpusFilesAgreeWithPdfInfo) {
    if (!Have("pdfinfo")) GTEST_SKIP() << "pdfinfo is missing";
    const char *files[] = {
        "fetched/exiftool/PDF.pdf", "fetched/exiftool/PDF2.pdf", "fetched/tika/testPDF.pdf",
        "fetched/tika/testAnnotations.pdf", "fetched/tika/testComment.pdf", "fetched/corkami/mini/pdf.pdf",
        "fetched/format-corpus/ebooks/calibre_0.9.0/lorem-ipsum.pdf", "made/groff/true.pdf",
        "made/ghostscript/true_pdfa.pdf", "made/ghostscript/true_pdfwrite.pdf",
        "fetched/format-corpus/ebooks/iBooks_Author_1.1__190_/lorem-ipsum-openprintcopypw.pdf",
    };
    for (const char *f : files) {
        // A missing corpus file counts as a failure rather than a skip, unlike a missing tool.
        if (!zv::test::CorpusHas(f)) {
            ADD_FAILURE() << "corpus file missing: " << f;
            continue;
        }
        ExpectAgreesWithPdfInfo(CorpusPath(f));
    }
}

// The developer trace of the scan is never written, whatever the stage bits.
TEST(Pdf, ScanWritesNoTraceFile) {
    const zv::test::TempDir dir;
    const std::string path = dir.Write("doc.pdf", WithInfo("<< /Title (T) >>").str());
    const auto cwd = std::filesystem::current_path();
    // The scan runs with the temporary directory as its working directory, so any file it writes
    // without a directory part would land there and be counted.
    std::filesystem::current_path(dir.path());
    // Every stage bit from 0x2 through 0x400 is set.
    const auto rec = IdentifyFile(path, 0x7FE | 1024);
    // The old directory is restored before the checks and before the temporary directory is
    // removed at the end of the scope.
    std::filesystem::current_path(cwd);
    EXPECT_EQ(rec->nFormat, 4679);
    std::size_t count = 0;
    for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator(dir.path())) ++count;
    // Only doc.pdf itself may remain in the directory.
    EXPECT_EQ(count, 1u);
}

}  // namespace
