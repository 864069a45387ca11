// Encrypted data and other data files: real message catalogs, fonts, STL and
// signatures of the corpus, and a table of small headers for the cases that
// decide each verdict. Every case is run with and without metadata: the
// verdict must not change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>

#include "engine/interpreters/field_kinds.h"
#include "engine/pipeline/identify.h"
#include "tests/support/corpus.h"
#include "tests/support/fixture_builder.h"
#include "tests/support/scan_fixture.h"
#include "tests/support/temp_dir.h"

using zv::interp::NumberFieldKind;
using zv::interp::TextFieldKind;
using zv::test::Bytes;
using zv::test::CorpusFile;
using zv::test::ScanFixture;

namespace {

// One header case: the format passed to Propose, the extension set before it, the expected
// acceptance, and the format and accuracy afterwards. It also holds the summary and one text
// field, which are checked only when metadata is collected.
struct Case {
    const char *what;
    std::string bytes;
    int32_t proposed;
    const char *extension;
    bool accepted;
    int32_t format;     // after the verdict (0 when refused)
    int32_t accuracy;
    const char *summary;
    int textKind;       // a text field to check, or -1
    const char *text;
};

// T turns a text field kind into the int that ScanFixture::Text and Case::textKind use.
int T(TextFieldKind kind) { return static_cast<int>(kind); }

// Every case runs twice, with ZV_META_COLLECT and with 0. Acceptance, format and accuracy must
// match in both runs, so collecting metadata can never change a verdict.
void Check(const Case &c) {
    for (const uint32_t metadata : {uint32_t{ZV_META_COLLECT}, 0u}) {
        ScanFixture scan(c.bytes, metadata);
        std::strcpy(scan.rec().szExt, c.extension);
        EXPECT_EQ(scan.Propose(c.proposed), c.accepted) << c.what << " metadata " << metadata;
        EXPECT_EQ(scan.rec().nFormat, c.format) << c.what;
        EXPECT_EQ(scan.rec().nAccuracy, c.accuracy) << c.what;
        // Without collection the summary and text fields are not expected to be filled, so only
        // the verdict is checked.
        if (metadata == 0) continue;
        EXPECT_EQ(scan.Summary(), c.summary) << c.what;
        if (c.textKind >= 0) {
            EXPECT_EQ(scan.Text(c.textKind), c.text) << c.what;
        }
    }
}

// Some files are proposed as a format they are not and must be refused, such as binary STL
// proposed as ASCII STL. A public key proposed as a signature is kept, but only at accuracy 2.
TEST(DataFiles, RealFiles) {
    const std::vector<Case> cases = {
        {"msgfmt catalog", CorpusFile("made/i18n/sample.mo"), 3093, "MO", true, 3093, 2, "2 record(s), Format v0.00", -1, ""},
        {"msgfmt big-endian catalog", CorpusFile("made/i18n/sample_be.mo"), 3094, "MO", true, 3094, 2, "2 record(s), Format v0.00", -1, ""},
        {"adduser catalog", CorpusFile("debian/adduser/adduser.mo"), 3093, "MO", true, 3093, 2, "131 record(s), Format v0.00", -1, ""},
        {"FontForge BDF", CorpusFile("made/fonts/sample.bdf"), 595, "BDF", true, 595, 3, "", -1, ""},
        {"OpenSCAD ASCII STL", CorpusFile("fetched/tika/testSTL-ascii.stl"), 3172, "STL", true, 3172, 3, "", -1, ""},
        {"binary STL is no ASCII STL", CorpusFile("fetched/tika/testSTL-binary.stl"), 3172, "STL", false, 0, 0, "", -1, ""},
        {"gpg clear-signed text", CorpusFile("made/crypto/hello.txt.asc"), 2627, "ASC", true, 2627, 3, "", -1, ""},
        {"gpg public key is no signature end", CorpusFile("made/crypto/pubkey.asc"), 2627, "ASC", true, 2627, 2, "", -1, ""},
        {"gpg detached binary signature", CorpusFile("made/crypto/hello.txt.sig"), 942, "SIG", true, 942, 3, "", -1, ""},
        {"editcap LANalyzer trace", CorpusFile("made/pcap/arp_lanalyzer.cap"), 1441, "CAP", true, 1441, 2, "", -1, ""},
        {"URW printer font metrics", CorpusFile("fetched/exiftool/Font.pfm"), 358, "PFM", true, 358, 3, "", -1, ""},
        {"TNEF message", CorpusFile("fetched/exiftool/TNEF.tnef"), 1811, "TNEF", true, 1811, 3, "", -1, ""},
        {"Windows FNT font", CorpusFile("made/fonts/sample.fnt"), 2801, "FNT", true, 2801, 3, "", -1, ""},
    };
    for (const Case &c : cases) {
        // Unlike the compound-document corpus rows, a missing file fails here. The loop still
        // continues, so each missing file is reported and the other rows still run.
        if (c.bytes.empty()) {
            ADD_FAILURE() << "corpus file missing: " << c.what;
            continue;
        }
        Check(c);
    }
}

// The whole identify call on a file.
std::unique_ptr<FileIdRecord> IdentifyFile(const std::string &path, uint32_t metadata) {
    // The record is heap-allocated and owned by the caller through the unique_ptr.
    auto rec = std::make_unique<FileIdRecord>();
    // snprintf cuts an over-long path to fit szFile and always terminates it.
    std::snprintf(rec->szFile, sizeof rec->szFile, "%s", path.c_str());
    rec->dwStages = 1;
    rec->dwMetadata = metadata;
    // A status other than ZV_OK is reported but the record is still returned, so the caller's
    // format checks also run and show what was left in it.
    EXPECT_EQ(zv::engine::Identify(rec.get(), nullptr, nullptr), ZV_OK) << path;
    return rec;
}

// A file and the format and accuracy the whole identify call must give it;
// format 0 stands for "not named", at most a low guess of the fuzzy stage.
struct NamedFile {
    // Format 0 means the file must not be named. Accuracy then has to stay below 2, whatever
    // format the fuzzy stage guessed.
    const char *what;
    std::string path;
    int32_t format;
    int32_t accuracy;
};

// Each file goes through the whole identify call with metadata collection on.
void ExpectNamed(const std::vector<NamedFile> &cases) {
    for (const NamedFile &c : cases) {
        const auto rec = IdentifyFile(c.path, ZV_META_COLLECT);
        if (c.format == 0) {
            // The guessed format is printed only to help read a failure; it is not checked.
            EXPECT_LT(rec->nAccuracy, 2) << c.what << ": " << rec->nFormat;
            continue;
        }
        EXPECT_EQ(rec->nFormat, c.format) << c.what;
        EXPECT_EQ(rec->nAccuracy, c.accuracy) << c.what;
    }
}

// ASCII-armoured PGP text is named by its armour header line: a detached
// signature, a key block and an encrypted message each by their own line
// before the line common to all of them.
TEST(DataFiles, ArmouredPgpTextIsNamedByItsHeaderLine) {
    const zv::test::TempDir dir;
    // Every armour shares one body and differs only in its BEGIN and END lines. The header line
    // alone therefore decides the format, and the END line only the accuracy (3 with it, 2 when
    // cut).
    const std::string body = "\nwnUEABYKAB0WIQQ3Yf1nBvJ+LgxLPBTd2mK7cZ2Y9gUCZ1sAAQAKCRDd2mK7cZ2Y\n=Qf3x\n";
    const std::vector<NamedFile> cases = {
        {"detached signature", dir.Write("sig.asc", "-----BEGIN PGP SIGNATURE-----\n" + body + "-----END PGP SIGNATURE-----\n"), 2627, 3},
        {"signature cut before its end line", dir.Write("cut.asc", "-----BEGIN PGP SIGNATURE-----\n" + body), 2627, 2},
        {"encrypted message", dir.Write("msg.asc", "-----BEGIN PGP MESSAGE-----\n" + body + "-----END PGP MESSAGE-----\n"), 2435, 2},
        {"public key block (gpg)", zv::test::CorpusPath("made/crypto/pubkey.asc"), 2432, 2},
        {"signed message (gpg)", zv::test::CorpusPath("made/crypto/hello.txt.asc"), 2414, 2},
    };
    ExpectNamed(cases);
}

// Files written by the mcrypt tool, through the whole identify call: the
// header pattern proposes MCrypt 2.5 and the interpreter reads the
// algorithm's name, whether or not the file was compressed first.
TEST(DataFiles, McryptToolOutputIsNamedWithItsAlgorithm) {
    // The test needs the external tool and skips, rather than fails, where it is not on the PATH.
    if (std::system("command -v mcrypt >/dev/null 2>&1") != 0) GTEST_SKIP() << "mcrypt is not installed";
    const zv::test::TempDir dir;
    struct Made {
        const char *algorithm;
        const char *options;
    };
    // There are three runs: one with default options, one compressed first with -z, and one in
    // another mode. In each, the algorithm name must come through.
    for (const Made m : {Made{"blowfish", ""}, Made{"rijndael-128", "-z"}, Made{"twofish", "-m ecb"}}) {
        const std::string plain = dir.Write(std::string(m.algorithm) + ".txt", "a line of plain text\n");
        // The key is given on the command line and stdin is /dev/null, so the tool never waits for
        // input. The output name is the input plus .nc, or .gz.nc when -z is used.
        const std::string command = std::string("mcrypt -q -k corpuskey -a ") + m.algorithm + " " + m.options +
                                    " -- '" + plain + "' </dev/null >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::string made = plain + (std::string(m.options) == "-z" ? ".gz.nc" : ".nc");
        for (const uint32_t metadata : {uint32_t{ZV_META_COLLECT}, 0u}) {
            const auto rec = IdentifyFile(made, metadata);
            EXPECT_EQ(rec->nFormat, 3099) << made;
            // The algorithm name lands in the first text slot only when metadata is collected;
            // without it that slot stays empty.
            EXPECT_EQ(std::string(rec->TextFields[0].szText), metadata ? m.algorithm : "") << made;
        }
    }
}

// Header rows of files the corpus has no sample of, through the whole
// identify call: each row must bring its file to the interpreter, which then
// decides; a lookalike that the interpreter refuses is named otherwise.
TEST(DataFiles, HeaderRowsBringFilesToTheirInterpreters) {
    const zv::test::TempDir dir;
    // bof builds a minimal early BOF record followed by an EOF record. The BOF length is 4 for
    // record 0x0009 and 6 otherwise, which is why the longer form gets an extra zero word. For
    // example, bof(0x0009, 2, 0x10) gives the 12 bytes 09 00 04 00 02 00 10 00 0A 00 00 00.
    const auto bof = [](uint16_t record, uint16_t version, uint16_t type) {
        Bytes b;
        b.LE16(record).LE16(record == 0x0009 ? 4 : 6).LE16(version).LE16(type);
        if (record != 0x0009) b.LE16(0);
        return b.LE16(0x000A).LE16(0).str();  // EOF record
    };
    // The same block starts all three tape images. Only the UTF-16 label after byte 100 chooses
    // between them, or its absence, which gives the medium-accuracy plain tape format.
    const std::string tapeBlock = Bytes().Text("TAPE").LE32(0).LE16(0x238).U8(14).U8(0).PadTo(52).LE32(0x455288C4).PadTo(100).str();
    const std::string gzipEmpty = std::string("\x03\x00", 2) + std::string(8, '\0');
    // The explicit length 16 is needed because the header holds NUL bytes, which would end a plain
    // C-string constructor early.
    const std::string freelance("\x00\x01\x0F\x00" "FREELANCE\x04\x00\x0A", 16);
    // The header is padded to byte 300. The single byte appended there, '@' or '!', decides
    // between accuracy 2 and 1.
    const std::string swiHead = Bytes().LE32(0x0000FFFF).LE16(1).LE16(9).Text("CSceneObj").PadTo(300).str();
    // Early BOF headers must end as their own formats through the whole call. The gzip headers
    // with flag byte 0x08 carry a member name: 10 header bytes + "letter.abw" (10) + NUL = 21. A
    // member name or the zabw extension names an AbiWord file, and any other gzip stays plain
    // gzip. The HFS Plus row puts "H+" at 1024 and the block size at 0x428, 40 bytes into that
    // header.
    const std::vector<NamedFile> cases = {
        {"Excel 2 worksheet", dir.Write("sheet2.xls", bof(0x0009, 2, 0x10)), 111, 3},
        {"Excel 3 chart", dir.Write("chart3.xlc", bof(0x0209, 3, 0x20)), 109, 3},
        {"Excel 4 macro sheet", dir.Write("macro4.xlm", bof(0x0409, 0, 0x40)), 110, 3},
        {"Excel 4 workspace", dir.Write("space4.xlw", bof(0x0409, 4, 0x100)), 195, 3},
        {"BOF of a type no early Excel writes", dir.Write("other.bin", bof(0x0009, 2, 0x05)), 0, 0},
        {"StuffIt 5 archive", dir.Write("a.sit", Bytes().Text("StuffIt (c)1997-2002 Aladdin Systems, Inc., http://www.aladdinsys.com/StuffIt/\r\n").PadTo(120).str()), 262, 2},
        {"Freelance presentation", dir.Write("show.prz", Bytes().Text(freelance).PadTo(400).str()), 976, 2},
        {"Freelance SmartMaster look", dir.Write("look.prz", Bytes().Text(freelance).PadTo(345).Text("Basic Layout").PadTo(400).str()), 858, 3},
        {"NTBackup tape image", dir.Write("nt.bkf", Bytes().Text(tapeBlock).Utf16LE("MTF Media Label|1.0|Seagate|NTBackup5.0").PadTo(1024).str()), 2728, 3},
        {"SQL Server backup", dir.Write("db.bak", Bytes().Text(tapeBlock).Utf16LE("Microsoft SQL Server").PadTo(1024).str()), 1463, 3},
        {"tape image without a label", dir.Write("plain.bkf", Bytes().Text(tapeBlock).PadTo(1024).str()), 2727, 2},
        {"Recycle Bin INFO2, Windows XP", dir.Write("INFO2", Bytes().LE32(5).LE32(0).LE32(0).LE32(800).LE32(0).Text("C:\\a.txt").PadTo(820).str()), 4438, 2},
        {"Recycle Bin INFO2, Windows 98", dir.Write("INFO", Bytes().LE32(4).LE32(0).LE32(0).LE32(280).LE32(0).Text("C:\\a.txt").PadTo(300).str()), 4438, 2},
        {"SWiSH Max project", dir.Write("movie.swi", swiHead + "@"), 4505, 2},
        {"CSceneObj without the closing @", dir.Write("movie2.swi", swiHead + "!"), 4505, 1},
        {"gzip naming an AbiWord member", dir.Write("letter.gz", std::string("\x1F\x8B\x08\x08\0\0\0\0\0\x03letter.abw\0", 21) + gzipEmpty), 1515, 2},
        {"gzip named .zabw", dir.Write("letter.zabw", std::string("\x1F\x8B\x08\0\0\0\0\0\0\x03", 10) + gzipEmpty), 1515, 2},
        {"any other gzip", dir.Write("letter.txt.gz", std::string("\x1F\x8B\x08\x08\0\0\0\0\0\x03letter.txt\0", 21) + gzipEmpty), 44, 2},
        {"NetXRay capture", dir.Write("trace.cap", Bytes().Text(std::string("XCP\0" "002.000", 11)).PadTo(128).str()), 1450, 2},
        {"HFS Plus volume", dir.Write("volume.dmg", Bytes().PadTo(1024).Text("H+").BE16(4).PadTo(0x428).BE32(4096).BE32(4).PadTo(16384).str()), 1245, 3},
    };
    ExpectNamed(cases);
}

// The byte order follows big, and the revision and string count follow the magic word, padded to
// 64 bytes. Revision 0x10001 is shown as "Format v1.01", major 1 and minor 1; major revision 2 is
// refused.
std::string Catalog(bool big, uint32_t revision, uint32_t count) {
    Bytes b;
    if (big)
        b.BE32(0x950412DE).BE32(revision).BE32(count);
    else
        b.LE32(0x950412DE).LE32(revision).LE32(count);
    return b.PadTo(64).str();
}

// Proposing one format can end in another: the Excel rows proposed as 111 become 109, 110 or 195
// by the type word (32, 64, 256). The first byte of the record id gives the version: 0x0209 shows
// v3.00 and 0x0409 shows v4.00. The MCrypt prefixes take explicit length 3 because of their NUL.
// In the DOS scripts row, the words at byte 21 give "Program v3.10, 12 record(s)"; in the fax row,
// byte 8 gives "3 pages".
TEST(DataFiles, HeaderCases) {
    const int kCipher = T(TextFieldKind::EncryptionAlgorithm);
    const int kCompressor = T(TextFieldKind::Compressor);
    const std::vector<Case> cases = {
        // Message catalogs: revision 0 is the current one; empty or of an unknown major revision: no catalog.
        {"catalog revision 1.1", Catalog(false, 0x10001, 5), 3093, "", true, 3093, 2, "5 record(s), Format v1.01", -1, ""},
        {"catalog without strings", Catalog(false, 0, 0), 3093, "", false, 0, 0, "", -1, ""},
        {"catalog of revision 2", Catalog(true, 0x20000, 5), 3094, "", false, 0, 0, "", -1, ""},
        // Encryption tools.
        {"MCrypt 2.2 DES", Bytes().Text("\0m\2", 3).U8(1).PadTo(64).str(), 3100, "", true, 3100, 2, "", kCipher, "DES"},
        {"MCrypt 2.2 IDEA", Bytes().Text("\0m\2", 3).U8(101).PadTo(64).str(), 3100, "", true, 3100, 2, "", kCipher, "IDEA"},
        {"MCrypt 2.2 unknown cipher 5", Bytes().Text("\0m\2", 3).U8(5).PadTo(64).str(), 3100, "", false, 0, 0, "", -1, ""},
        {"MCrypt 2.5", Bytes().Text("\0m\3", 3).U8(0).Text("rijndael-128").U8(0).PadTo(64).str(), 3099, "", true, 3099, 2, "", kCipher, "rijndael-128"},
        {"MCrypt 2.5 without a name", Bytes().Text("\0m\3", 3).PadTo(64).str(), 3099, "", false, 0, 0, "", -1, ""},
        {"Gringotts 1", Bytes().Text("GRG1").U8(0xFF).PadTo(64).str(), 3242, "", true, 3242, 2, "encrypted, Format v1.00", kCompressor, "ZLib"},
        {"Gringotts 2", Bytes().Text("GRG2").Zeros(4).U8(0x24).PadTo(64).str(), 3242, "", true, 3242, 2, "encrypted, Format v2.00", kCipher, "Twofish"},
        {"Gringotts 3 bzip2", Bytes().Text("GRG3").Zeros(4).U8(0x74).PadTo(64).str(), 3242, "", true, 3242, 2, "encrypted, Format v3.00", kCompressor, "BZip2"},
        // Early Excel: the BOF record's type word.
        {"Excel 3 worksheet", Bytes().LE16(0x0209).LE16(6).LE16(0).LE16(16).PadTo(64).str(), 111, "", true, 111, 3, "Program v3.00", -1, ""},
        {"Excel 4 chart", Bytes().LE16(0x0409).LE16(6).LE16(0).LE16(32).PadTo(64).str(), 111, "", true, 109, 3, "Program v4.00", -1, ""},
        {"Excel macro sheet", Bytes().LE16(0x0009).LE16(4).LE16(0).LE16(64).PadTo(64).str(), 111, "", true, 110, 3, "", -1, ""},
        {"Excel workspace", Bytes().LE16(0x0009).LE16(4).LE16(0).LE16(256).PadTo(64).str(), 111, "", true, 195, 3, "", -1, ""},
        {"Excel of unknown type", Bytes().LE16(0x0009).LE16(4).LE16(0).LE16(5).PadTo(64).str(), 111, "", false, 0, 0, "", -1, ""},
        // Ends and small headers.
        {"SGI object", Bytes().Zeros(5).U8(2).PadTo(60).Text("\0\0\0\4", 4).str(), 1061, "", true, 1061, 3, "", -1, ""},
        {"SGI object without its end", Bytes().Zeros(5).U8(2).PadTo(64).str(), 1061, "", false, 0, 0, "", -1, ""},
        {"STL ending in a bare endsolid", std::string("solid\nfacet normal 0 0 1\nendfacet\nendsolid\n"), 3172, "", true, 3172, 3, "", -1, ""},
        {"BDF without ENDFONT", std::string("STARTFONT 2.1\nFONT x\n"), 595, "", false, 0, 0, "", -1, ""},
        {"printer output", Bytes().Text("\x1B" "E\x1B&l0O\x1B(s0p").PadTo(64).str(), 223, "", true, 223, 2, "Single Byte", -1, ""},
        {"one escape only", Bytes().Text("\x1B" "Ehello").PadTo(64).str(), 223, "", false, 0, 0, "", -1, ""},
        {"DOS scripts", Bytes().PadTo(21).LE16(310).LE16(12).PadTo(64).str(), 150, "", true, 150, 2, "Program v3.10, 12 record(s), Single Byte", -1, ""},
        {"QuikLink fax", Bytes().PadTo(8).U8(3).PadTo(16).U8(2).PadTo(64).str(), 183, "", true, 183, 2, "200 dpi, 3 pages", -1, ""},
        {"QuikLink fax without pages", Bytes().PadTo(16).U8(2).PadTo(64).str(), 183, "", false, 0, 0, "", -1, ""},
        {"AutoCAD plot", std::string("PS;IN;SP1;PU0,0;"), 960, "", true, 960, 2, "", -1, ""},
        {"AutoCAD plot with ;; near the start", std::string("IN;;SP1;"), 960, "", false, 0, 0, "", -1, ""},
        {"setup information", Bytes().Text("abc").PadTo(64).str(), 346, "INF", true, 346, 2, "", -1, ""},
        {"setup information named PCX", Bytes().Text("abc").PadTo(64).str(), 346, "pcx", false, 0, 0, "", -1, ""},
        {"Viewpoint scene", Bytes().U8(3).Zeros(3).U8(12).PadTo(64).str(), 2150, "", true, 2150, 2, "", -1, ""},
        {"Viewpoint with a bad length", Bytes().U8(3).Zeros(3).U8(10).PadTo(64).str(), 2150, "", false, 0, 0, "", -1, ""},
        {"Freelance look", Bytes().PadTo(345).Text("Basic Layout").PadTo(400).str(), 976, "", true, 858, 3, "", -1, ""},
        {"Freelance file", Bytes().PadTo(345).Text("Other Layout").PadTo(400).str(), 976, "", true, 976, 2, "", -1, ""},
        {"AbiWord by member name", Bytes().Text("\x1F\x8B", 2).PadTo(20).Text("doc.abw").PadTo(300).str(), 1515, "", true, 1515, 2, "", -1, ""},
        {"AbiWord by extension", Bytes().Text("\x1F\x8B", 2).PadTo(300).str(), 1515, "zabw", true, 1515, 2, "", -1, ""},
        {"gzip data is no AbiWord", Bytes().Text("\x1F\x8B", 2).PadTo(300).str(), 1515, "GZ", false, 0, 0, "", -1, ""},
        {"Adobe linguistics", Bytes().Text("xAxxx").PadTo(64).str(), 468, "", true, 468, 2, "", -1, ""},
        {"a W at 1 is no linguistics file", Bytes().Text("xWxxx").PadTo(64).str(), 468, "", false, 0, 0, "", -1, ""},
        {"Grapher image", Bytes().PadTo(100).Text("View2DAdjusted").PadTo(400).str(), 3409, "", true, 3682, 3, "", -1, ""},
        {"help index", Bytes().PadTo(400).str(), 3409, "", true, 3409, 2, "", -1, ""},
        {"AL-Mail mailbox", Bytes().Text("From: a\r\nX-ALMail-Status: 1\r\n").PadTo(300).str(), 3563, "", true, 862, 2, "", -1, ""},
    };
    // Each row goes through Check, so a verdict that differs between the metadata runs fails the
    // row.
    for (const Case &c : cases) Check(c);
}

// A signature packet (tag 2): the old format with one (0x88) or two (0x89)
// length bytes, the new format (0xC2); version 3 or 4 body.
std::string SignaturePacket(uint8_t tag, uint32_t length, uint8_t version, uint8_t hash, std::size_t size) {
    // The length form follows the tag. 0x89 takes a big-endian 16-bit length. Any other tag takes
    // one byte below 192, or the two-byte form: 300 becomes 192 + ((300 − 192) >> 8) = 192, then
    // (300 − 192) & 0xFF = 108.
    Bytes b;
    b.U8(tag);
    if (tag == 0x89) b.BE16(static_cast<uint16_t>(length));
    else if (length < 192) b.U8(static_cast<uint8_t>(length));
    else b.U8(static_cast<uint8_t>(((length - 192) >> 8) + 192)).U8(static_cast<uint8_t>((length - 192) & 0xFF));
    if (version == 3) b.U8(3).U8(5).U8(0x00).Zeros(12).U8(1).U8(hash);
    else b.U8(version).U8(0x00).U8(22).U8(hash);
    // The packet fills the file when size equals header plus length. Case (0x88, 40, …, 42) gives
    // 2 + 40 = 42, accuracy 3. Case (0x89, 40, …, 80) leaves 80 − 43 bytes behind it, accuracy 2.
    // Case (0x88, 117, …, 60) needs 119 bytes and is refused.
    return b.PadTo(size).str();
}

// Font metrics: version, dfSize, the 300 dpi header at 66 and the driver
// information offset at 101 pointing to the device name.
std::string FontMetrics(uint32_t stated, const char *device, std::size_t size) {
    // The driver offset 199 points just past the fixed fields, where the device name is written.
    // For a whole file, the stated size must equal size: 240 and 240 give accuracy 3, while 200
    // against 240 gives 2.
    return Bytes().LE16(0x0100).LE32(stated).PadTo(66).LE16(0x81).LE16(10).LE16(300).LE16(300)
        .PadTo(101).LE32(199).PadTo(199).Text(device).PadTo(size).str();
}

// A TNEF stream: signature, key, then one attribute of the given level.
std::string Tnef(uint8_t level, uint32_t id, uint32_t length, std::size_t size) {
    // The attribute header ends at byte 4 + 2 + 1 + 4 + 4 = 15, so a length of 100 in a 64-byte
    // file runs past the end and is refused.
    return Bytes().LE32(0x223E9F78).LE16(1).U8(level).LE32(id).LE32(length).PadTo(size).str();
}

// A Windows FNT font header: version, dfSize, copyright, then the raster
// type, points, resolution, ascent, weight (83), pixel height (88), the
// character range (95, 96), the face name offset (105) and the character
// data offset (113); the face name and data follow.
Bytes WindowsFont(uint16_t version, uint32_t stated, std::size_t size) {
    // This returns Bytes rather than a string so cases can patch single fields with PutU8At or
    // PutLE32At before str(). The face name "Sample Face" plus NUL takes bytes 150 to 161. With
    // size 161 the NUL would fall just outside the file, which the "without its end" case uses.
    return Bytes().LE16(version).LE32(stated).Text("Copyright (c) the font maker").PadTo(66).LE16(0).LE16(10)
        .LE16(96).LE16(96).LE16(9).PadTo(83).LE16(400).PadTo(88).LE16(12).PadTo(95).U8(32).U8(126).PadTo(105)
        .LE32(150).PadTo(113).LE32(170).PadTo(150).Text("Sample Face").U8(0).PadTo(size);
}

// The valid 200-byte header is accepted for versions 2.0 and 3.0 only. Every other row changes one
// field, so each refusal is caused by that field alone.
TEST(DataFiles, WindowsFontHeaders) {
    const std::vector<Case> cases = {
        {"version 2.0", WindowsFont(0x0200, 200, 200).str(), 2801, "", true, 2801, 3, "", -1, ""},
        {"version 3.0", WindowsFont(0x0300, 200, 200).str(), 2801, "", true, 2801, 3, "", -1, ""},
        {"version 1.0", WindowsFont(0x0100, 200, 200).str(), 2801, "", false, 0, 0, "", -1, ""},
        {"stated size is not the file size", WindowsFont(0x0200, 300, 200).str(), 2801, "", false, 0, 0, "", -1, ""},
        {"a control byte in the copyright", WindowsFont(0x0200, 200, 200).PutU8At(10, 0x01).str(), 2801, "", false, 0, 0, "", -1, ""},
        {"weight over 1000", WindowsFont(0x0200, 200, 200).PutLE16At(83, 2000).str(), 2801, "", false, 0, 0, "", -1, ""},
        {"first character above the last", WindowsFont(0x0200, 200, 200).PutU8At(95, 200).str(), 2801, "", false, 0, 0, "", -1, ""},
        {"face name outside the file", WindowsFont(0x0200, 200, 200).PutLE32At(105, 400).str(), 2801, "", false, 0, 0, "", -1, ""},
        {"face name without its end", WindowsFont(0x0200, 161, 161).PutLE32At(113, 120).str().substr(0, 161), 2801, "", false, 0, 0, "", -1, ""},
    };
    for (const Case &c : cases) Check(c);
}

// An OpenPGP public key packet of a keyring (old format, one-byte length):
// version 4, a creation time, the algorithm, then the key material as
// multiprecision integers of the given bit counts, and a user ID packet.
std::string KeyPacket(uint8_t algorithm, std::initializer_list<uint16_t> bits, int lengthSlack = 0) {
    // Each integer is a 16-bit bit count followed by (bits + 7) / 8 bytes of 0xA5. For {1024, 17}
    // that is 2 + 128 + 2 + 3 = 135 bytes.
    Bytes material;
    for (const uint16_t b : bits) material.BE16(b).Fill((b + 7u) / 8, 0xA5);
    const std::string m = material.str();
    // The stated length is 6 (version, 4-byte time, algorithm) plus the material plus the slack,
    // 141 for the RSA case. The pad adds the 2-byte packet head, the 6-byte user ID packet, and
    // any positive slack, so a stated length longer than the material still has bytes behind it.
    return Bytes().U8(0x98).U8(static_cast<uint8_t>(6 + m.size() + lengthSlack)).U8(4).BE32(0x4006E452).U8(algorithm)
        .Text(m).U8(0xB4).U8(4).Text("user").PadTo(8 + m.size() + 6 + std::max(lengthSlack, 0)).str();
}

// A TrueType table directory: the sfnt version, the table count, the search
// fields, then records of a tag, a checksum, an offset and a length.
std::string FontDirectory(uint16_t tables, uint32_t firstOffset, std::string_view tag = "cmap") {
    Bytes b;
    b.BE32(0x00010000).BE16(tables).BE16(16).BE16(0).BE16(0);
    // Each table i lies at firstOffset + 64 × i with length 64. Three records end the directory at
    // 12 + 48 = 60, so firstOffset 60 starts right after it and 20 puts a table inside it.
    for (uint16_t i = 0; i < tables; ++i) b.Text(tag).BE32(0).BE32(firstOffset + 64 * i).BE32(64);
    // The pad covers the directory plus every table. Cutting the 252 bytes to 80 still keeps the
    // whole 60-byte directory.
    return b.PadTo(12 + 16 * tables + 64 * tables).str();
}

TEST(DataFiles, KeyringsAndFontsByTheirStructure) {
    // GTK's icon theme cache: version 1.0, the hash offset 12, no tables.
    const std::string iconCache = Bytes().BE16(1).BE16(0).BE32(12).BE32(0x0001DD64).PadTo(64).str();
    const std::vector<Case> cases = {
        {"RSA key of 1024 bits", KeyPacket(1, {1024, 17}), 1452, "", true, 1452, 3, "", -1, ""},
        {"DSA key", KeyPacket(17, {512, 160, 512, 512}), 1452, "", true, 1452, 3, "", -1, ""},
        {"RSA material longer than the packet", KeyPacket(1, {1024, 17}, -2), 1452, "", false, 0, 0, "", -1, ""},
        {"RSA material shorter than the packet", KeyPacket(1, {1024, 17}, 3), 1452, "", false, 0, 0, "", -1, ""},
        {"unlisted algorithm: the signature stands", KeyPacket(99, {64}), 1452, "", true, 1452, 2, "", -1, ""},
        {"TrueType directory", FontDirectory(3, 60), 357, "", true, 357, 2, "", -1, ""},
        {"a font cut short keeps its directory", FontDirectory(3, 60).substr(0, 80), 357, "", true, 357, 2, "", -1, ""},
        {"icon theme cache: no tables", iconCache, 357, "", false, 0, 0, "", -1, ""},
        {"a table inside the directory", FontDirectory(3, 20), 357, "", false, 0, 0, "", -1, ""},
        {"a tag that is no text", FontDirectory(2, 44, std::string_view("\x01\x02\x03\x04", 4)), 357, "", false, 0, 0, "", -1, ""},
    };
    for (const Case &c : cases) Check(c);
}

TEST(DataFiles, PacketAndRecordChecks) {
    // The second record starts at 0x50, which is the 4-byte record head plus the first record's
    // length 0x4C. The BASIC lookalike differs only in the record type found there.
    const std::string lanalyzer = Bytes().LE16(0x1001).LE16(0x4C).PadTo(0x50).LE16(0x1006).LE16(0x80).PadTo(256).str();
    const std::string basic = Bytes().LE16(0x1001).LE16(0x4C).PadTo(0x50).LE16(0x100B).PadTo(256).str();
    const std::vector<Case> cases = {
        // OpenPGP signature packets: the whole file, or followed by more.
        {"v4 signature, the whole file", SignaturePacket(0x88, 40, 4, 8, 42), 942, "", true, 942, 3, "", -1, ""},
        {"v4 signature with more behind it", SignaturePacket(0x89, 40, 4, 10, 80), 942, "", true, 942, 2, "", -1, ""},
        {"v3 signature", SignaturePacket(0x88, 30, 3, 2, 32), 942, "", true, 942, 3, "", -1, ""},
        {"new-format two-byte length", SignaturePacket(0xC2, 300, 4, 8, 303), 942, "", true, 942, 3, "", -1, ""},
        {"packet longer than the file", SignaturePacket(0x88, 117, 4, 8, 60), 942, "", false, 0, 0, "", -1, ""},
        {"unknown hash algorithm", SignaturePacket(0x88, 40, 4, 99, 42), 942, "", false, 0, 0, "", -1, ""},
        {"version 7", SignaturePacket(0x88, 40, 7, 8, 42), 942, "", false, 0, 0, "", -1, ""},
        // LANalyzer: the receive channel record must follow the header record.
        {"LANalyzer trace", lanalyzer, 1441, "", true, 1441, 2, "", -1, ""},
        {"BASIC program at 0x1001", basic, 1441, "", false, 0, 0, "", -1, ""},
        // Printer font metrics: PostScript driver name; whole when dfSize is the file size.
        {"metrics, stated size", FontMetrics(240, "PostScript", 240), 358, "", true, 358, 3, "", -1, ""},
        {"metrics, other stated size", FontMetrics(200, "POSTSCRIPT", 240), 358, "", true, 358, 2, "", -1, ""},
        {"metrics of another device", FontMetrics(240, "LaserJetII", 240), 358, "", false, 0, 0, "", -1, ""},
        // TNEF: message or attachment level, the first attribute inside the file.
        {"TNEF version first", Tnef(1, 0x00089006, 4, 64), 1811, "", true, 1811, 3, "", -1, ""},
        {"TNEF attachment attribute first", Tnef(2, 0x00069002, 4, 64), 1811, "", true, 1811, 2, "", -1, ""},
        {"TNEF level 3", Tnef(3, 0x00089006, 4, 64), 1811, "", false, 0, 0, "", -1, ""},
        {"TNEF attribute beyond the end", Tnef(1, 0x00089006, 100, 64), 1811, "", false, 0, 0, "", -1, ""},
    };
    for (const Case &c : cases) Check(c);
}

// dBASE III tables: the date, the header of 32-byte descriptors closed by 0D,
// and records that fill the file decide; a KeePass 1 header that happens to
// be followed by zeros (version byte 03 too) is refused by its date.
TEST(DataFiles, DbaseTables) {
    constexpr int32_t kDbase = 58;
    const auto table = [](uint8_t month, uint8_t day, uint32_t records, uint16_t header, uint16_t record,
                          std::size_t data, bool endMark) {
        Bytes b;
        // For example, table(7, 6, 3, 97, 26, 78, true) gives a header of 97 = 32 + 2 × 32 + 1:
        // the file header, two descriptors and the 0x0D. Its data is 3 × 26 = 78 bytes. A header
        // of 90 leaves 57 bytes for descriptors, which is not a multiple of 32. "Records cut
        // short" states 5 × 224 bytes but supplies 1, so it is kept only at accuracy 2.
        b.U8(3).U8(124).U8(month).U8(day).LE32(records).LE16(header).LE16(record).PadTo(header - 1u).U8(0x0D).Zeros(data);
        if (endMark) b.U8(0x1A);
        return b.str();
    };
    const std::string keepass = Bytes().LE32(0x9AA2D903).LE32(0xB54BFB65).Zeros(120).str();
    const std::vector<Case> cases = {
        {"complete table with end mark", table(7, 6, 3, 97, 26, 78, true), kDbase, "", true, kDbase, 3, "3 record(s)", -1, ""},
        {"complete table without end mark", table(12, 31, 2, 65, 10, 20, false), kDbase, "", true, kDbase, 3, "2 record(s)", -1, ""},
        {"no date, one field", table(0, 0, 1, 65, 5, 5, true), kDbase, "", true, kDbase, 3, "1 record(s)", -1, ""},
        {"records cut short", table(7, 6, 5, 97, 224, 1, false), kDbase, "", true, kDbase, 2, "5 record(s)", -1, ""},
        {"month 13", table(13, 6, 3, 97, 26, 78, true), kDbase, "", false, 0, 0, "", -1, ""},
        {"day without a month", table(0, 6, 3, 97, 26, 78, true), kDbase, "", false, 0, 0, "", -1, ""},
        {"header not a whole number of descriptors", table(7, 6, 3, 90, 26, 78, true), kDbase, "", false, 0, 0, "", -1, ""},
        {"header without its terminator", Bytes().U8(3).U8(124).U8(7).U8(6).LE32(1).LE16(65).LE16(5).PadTo(70).str(),
         kDbase, "", false, 0, 0, "", -1, ""},
        {"file ends inside the header", table(7, 6, 0, 97, 26, 0, false).substr(0, 80), kDbase, "", false, 0, 0, "", -1, ""},
        {"KeePass 1 header and zeros", keepass, kDbase, "", false, 0, 0, "", -1, ""},
    };
    for (const Case &c : cases) Check(c);
}

// MATLAB level 4 matrices: the five header integers and the name decide.
TEST(DataFiles, MatlabLevel4Headers) {
    constexpr int32_t kMatlab = 3917;
    const auto matrix = [](uint32_t type, uint32_t rows, uint32_t columns, uint32_t imaginary, std::string_view name,
                           std::size_t data) {
        // There are five little-endian integers: type, rows, columns, imaginary flag, and the name
        // length counting its NUL; then the name, the NUL and the data. The complex 2×3
        // single-precision case carries 6 × 4 × 2 = 48 data bytes. The huge counts check that a
        // row × column product past 32 bits does not pass as a small size.
        return Bytes().LE32(type).LE32(rows).LE32(columns).LE32(imaginary).LE32(static_cast<uint32_t>(name.size() + 1))
            .Text(name).U8(0).Zeros(data).str();
    };
    struct Case {
        const char *what;
        std::string bytes;
        bool accepted;
    };
    const Case cases[] = {
        {"one double", matrix(0, 1, 1, 0, "samplerate", 8), true},
        {"complex single-precision 2x3", matrix(10, 2, 3, 1, "z", 48), true},
        {"text matrix of bytes", matrix(51, 1, 4, 0, "label", 4), true},
        {"precision 6", matrix(60, 1, 1, 0, "x", 8), false},
        {"kind 3", matrix(3, 1, 1, 0, "x", 8), false},
        {"no rows", matrix(0, 0, 1, 0, "x", 8), false},
        {"imaginary flag 2", matrix(0, 1, 1, 2, "x", 16), false},
        {"name with a control byte", matrix(0, 1, 1, 0, "a\x01", 8), false},
        {"data beyond the end", matrix(0, 4, 4, 0, "big", 8), false},
        {"huge row and column counts", matrix(0, 0xFFFFFFFF, 0xFFFFFFFF, 1, "x", 8), false},
    };
    for (const Case &c : cases) {
        ScanFixture scan(c.bytes);
        // Each header is proposed directly as kMatlab with Accuracy::Medium, and only acceptance
        // is checked, not the format or accuracy afterwards.
        EXPECT_EQ(scan.Propose(kMatlab, zv::engine::Accuracy::Medium, 1), c.accepted) << c.what;
    }
}

}  // namespace
