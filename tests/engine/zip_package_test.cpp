// Zip archives and zip-packaged documents: every zip of the shared corpus
// named as its own format through the whole identify call, the properties
// of real LibreOffice documents, and archives built here for the cases that
// no producer makes on demand (member orders, streamed entries, Zip64, a
// prefix, damaged directories, zip bombs).
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/interpreters/field_kinds.h"
#include "engine/interpreters/package_properties.h"
#include "engine/interpreters/zip_extract.h"
#include "engine/pipeline/identify.h"
#include "tests/support/corpus.h"
#include "tests/support/fixture_builder.h"
#include "tests/support/scan_fixture.h"

using zv::interp::NumberFieldKind;
using zv::interp::TextFieldKind;
using zv::test::Bytes;
using zv::test::CorpusHas;
using zv::test::CorpusPath;
using zv::test::ScanFixture;

namespace {

// Checks zip identification end to end: corpus files go through the full zv::engine::Identify call
// via IdentifyPath and are compared with a table of expected format codes, while ZipBuilder writes
// archives byte by byte (local headers, data descriptors, central directory, classic or Zip64 end
// records) that ScanFixture hands to the zip interpreter through Propose. ExtractFrom drives
// ZipExtractor directly over an in-memory image, and the PropertyXml tests call the XML readers
// alone. Most cases run twice, with metadata collection on and off, and expect the same format
// both times, with text fields only when collecting. kZip is the format code for a plain zip, the
// one outcome expected at accuracy 2 rather than 3.
constexpr int32_t kZip = 12;

// Turns the field-kind enums into the int form that nKind holds, so they can be passed to TextOf,
// HasText and the ScanFixture lookups.
int K(TextFieldKind kind) { return static_cast<int>(kind); }
int K(NumberFieldKind kind) { return static_cast<int>(kind); }

// Fills a fresh record with the path, all stages, the caller's metadata flags and a summary length
// of 255, then runs the whole identify call with null for the other two arguments. A status other
// than ZV_OK is recorded as a test failure, but the record is still returned so the caller's
// checks still run. snprintf cuts a path longer than szFile and still ends it with a terminator.
std::unique_ptr<FileIdRecord> IdentifyPath(const std::string &path, uint32_t metadata) {
    auto rec = std::make_unique<FileIdRecord>();
    std::snprintf(rec->szFile, sizeof rec->szFile, "%s", path.c_str());
    rec->dwStages = 1;  // every stage
    rec->dwMetadata = metadata;
    rec->dwSummaryLength = 255;
    EXPECT_EQ(zv::engine::Identify(rec.get(), nullptr, nullptr), ZV_OK) << path;
    return rec;
}

// Returns the first non-empty text field of the kind, or the marker "(none)" so tests can test for
// absence with a plain string compare. Empty slots are skipped so unused entries never match a
// kind.
std::string TextOf(const FileIdRecord &rec, int kind) {
    for (const auto &f : rec.TextFields)
        if (f.szText[0] != '\0' && f.nKind == kind) return f.szText;
    return "(none)";
}

// Unlike TextOf, looks at every matching field rather than the first, which is needed where one
// kind (such as Miscellaneous) holds several name=value texts.
bool HasText(const FileIdRecord &rec, int kind, const std::string &text) {
    for (const auto &f : rec.TextFields)
        if (f.szText[0] != '\0' && f.nKind == kind && text == f.szText) return true;
    return false;
}

// ---- archives built from their documented structure ---------------------------

std::string RawDeflate(const std::string &data) {
    // windowBits -15 makes zlib emit raw deflate data with no zlib header or trailer, the form a
    // zip member with method 8 stores. Return codes are not checked.
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives an upper limit for the compressed size, so one deflate call with Z_FINISH
    // fits all output, and the string is then cut to total_out.
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// One member as ZipBuilder writes it; the defaults give a stored, non-streamed member with flags 0
// and version 20.
struct Entry {
    std::string name;
    std::string data;
    bool deflate = false;
    bool streamed = false;      // sizes and CRC 0 in the local header, a data descriptor after the data
    bool zip64 = false;         // 0xFFFFFFFF sizes with the Zip64 extended information field
    // General purpose bit flags, written the same into the local and central headers; the cases
    // below set bit 0 for encrypted members, and Build ORs in bit 3 for streamed ones.
    uint16_t flags = 0;
    uint16_t method = 0xFFFF;   // overrides the method written (0xFFFF: stored or deflated)
    // Written as the version needed in both headers; the central header's version made by is
    // always 20.
    uint16_t version = 20;
    // Only the uncompressed size written changes; the CRC and the packed data still come from the
    // real data, which lets the zip bomb cases claim a size the data does not have.
    std::optional<uint64_t> declaredSize = std::nullopt;  // overrides the uncompressed size written
};

// Builds in one pass: the prefix, then each member's local header, data and optional descriptor,
// while matching central entries collect in a second buffer that is appended afterwards, followed
// by the end record or records.
struct ZipBuilder {
    std::string prefix;
    // With a 4-byte prefix, the first local header sits at file offset 4 but is recorded as offset
    // 0 when this is set; the directory offset is reduced the same way.
    bool offsetsFromArchive = false;  // recorded offsets count from behind the prefix
    std::vector<Entry> entries;
    // When false, Build stops right after the central directory, so a reader has only the local
    // headers and the directory bytes to go on.
    bool endRecord = true;
    bool zip64End = false;
    // Replaces only the size in the classic end record; the recorded directory offset stays
    // correct.
    std::optional<uint32_t> directorySize;  // overrides the end record's directory size

    // Returns the builder so calls can be chained.
    ZipBuilder &Add(Entry e) {
        entries.push_back(std::move(e));
        return *this;
    }
    // Name-and-data form, which makes a stored, non-streamed member; an empty name ending in "/"
    // serves as a folder entry.
    ZipBuilder &Add(std::string name, std::string data = {}) { return Add(Entry{std::move(name), std::move(data)}); }

    std::string Build() const {
        Bytes out;
        out.Text(prefix);
        Bytes central;
        for (const Entry &e : entries) {
            // Deflated bytes when deflate is set, otherwise the data unchanged.
            const std::string packed = e.deflate ? RawDeflate(e.data) : e.data;
            // 0xFFFF picks 8 or 0 from the deflate flag; any other method is written as given,
            // even over deflated or plain data.
            const uint16_t method = e.method != 0xFFFF ? e.method : (e.deflate ? 8 : 0);
            // The CRC is taken over the uncompressed data, as the zip headers record it.
            const uint32_t crc = static_cast<uint32_t>(
                crc32(0, reinterpret_cast<const Bytef *>(e.data.data()), static_cast<uInt>(e.data.size())));
            // Uncompressed size written into headers, descriptor and Zip64 field; declaredSize
            // replaces the real length.
            const uint64_t size = e.declaredSize.value_or(e.data.size());
            std::string zip64Extra;
            // Zip64 extended information: header ID 1, length 16, the 64-bit uncompressed size as
            // two 32-bit halves, then the compressed size with its high half written as 0. For
            // declaredSize 10 << 30 (10737418240) the halves are 0x80000000 and 2.
            if (e.zip64) zip64Extra = Bytes().LE16(1).LE16(16).LE32(size & 0xFFFFFFFF).LE32(size >> 32)
                                          .LE32(packed.size()).LE32(0).str();
            // Taken before the local header is written, so it is this header's own offset, reduced
            // by the prefix length when offsetsFromArchive is set.
            const uint32_t offset = static_cast<uint32_t>(out.size() - (offsetsFromArchive ? prefix.size() : 0));
            const uint16_t flags = e.flags | (e.streamed ? 8 : 0);
            // In a Zip64 entry every 32-bit size becomes 0xFFFFFFFF, which sends a reader to the
            // extra field for the real value.
            const auto put32 = [&](uint64_t v) { return e.zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(v); };
            // Local header: signature, version, flags, method, zero time and date, then CRC and
            // both sizes (all zero for a streamed entry), name and extra lengths, name, extra
            // field and packed data.
            out.LE32(0x04034B50).LE16(e.version).LE16(flags).LE16(method).LE32(0)
                .LE32(e.streamed ? 0 : crc).LE32(e.streamed ? 0 : put32(packed.size()))
                .LE32(e.streamed ? 0 : put32(size)).LE16(e.name.size()).LE16(zip64Extra.size())
                .Text(e.name).Text(zip64Extra).Text(packed);
            // A data descriptor with its signature, CRC and 32-bit sizes follows the data of a
            // streamed entry; its sizes are not marked for Zip64.
            if (e.streamed) out.LE32(0x08074B50).LE32(crc).LE32(packed.size()).LE32(size);
            // Central entry: made-by 20, version, flags, method, zero time and date, the real CRC
            // even for streamed entries, sizes through put32, name and extra lengths, zero comment
            // length, disk, internal and external attributes, and the local header offset.
            central.LE32(0x02014B50).LE16(20).LE16(e.version).LE16(flags).LE16(method).LE32(0).LE32(crc)
                .LE32(put32(packed.size())).LE32(put32(size)).LE16(e.name.size()).LE16(zip64Extra.size())
                .LE16(0).LE16(0).LE16(0).LE32(0).LE32(offset).Text(e.name).Text(zip64Extra);
        }
        // Directory offset, measured after all members and reduced by the prefix length like the
        // member offsets.
        const uint64_t directoryOffset = out.size() - (offsetsFromArchive ? prefix.size() : 0);
        out.Text(central.str());
        // Without an end record the file ends with the central directory.
        if (!endRecord) return out.str();
        const uint64_t n = entries.size();
        // A Zip64 end record (its stored size 44 leaves out the signature and that size field),
        // versions 20 and 45, zero disk numbers, the entry count twice and the directory size and
        // offset as 64-bit values; then a locator pointing at it with a total of 1 disk; then a
        // classic end record filled with all-ones values, so a reader has to follow the locator.
        if (zip64End) {
            // Absolute file position of the Zip64 end record; the prefix length is not taken off
            // here, even with offsetsFromArchive.
            const uint64_t recordOffset = out.size();
            out.LE32(0x06064B50).LE32(44).LE32(0).LE16(20).LE16(45).LE32(0).LE32(0)
                .LE32(n).LE32(0).LE32(n).LE32(0).LE32(central.size()).LE32(0).LE32(directoryOffset).LE32(0);
            out.LE32(0x07064B50).LE32(0).LE32(recordOffset).LE32(0).LE32(1);
            out.LE32(0x06054B50).LE16(0xFFFF).LE16(0xFFFF).LE16(0xFFFF).LE16(0xFFFF).LE32(0xFFFFFFFF)
                .LE32(0xFFFFFFFF).LE16(0);
        } else {
            // Classic end record: zero disk numbers, the entry count twice as 16-bit values, the
            // directory size or its override, the 32-bit directory offset and a zero comment
            // length.
            out.LE32(0x06054B50).LE16(0).LE16(0).LE16(n).LE16(n)
                .LE32(directorySize.value_or(static_cast<uint32_t>(central.size())))
                .LE32(static_cast<uint32_t>(directoryOffset)).LE16(0);
        }
        return out.str();
    }
};

// The content types head declares only the xml default; ContentTypes adds one override for
// /word/document.xml, and the type given there is what the document cases vary to get different
// formats.
const std::string kContentTypesHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";

std::string ContentTypes(const std::string &mainType) {
    return kContentTypesHead + "<Override PartName=\"/word/document.xml\" ContentType=\"" + mainType +
           "\"/></Types>";
}

// Core properties with an escaped ampersand and a hex character reference in the title, CRLF after
// the declaration and an empty subject element; the properties test expects the decoded title and
// no subject. Its last 20 characters are exactly the closing tag, which the zip bomb test relies
// on.
const std::string kCoreXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
    "<dc:title>Quarterly &amp; Annual &#x263A; Report</dc:title><dc:creator>Ann Author</dc:creator>"
    "<cp:lastModifiedBy>Bob Editor</cp:lastModifiedBy><cp:category>Finance</cp:category>"
    "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2024-03-01T10:00:00Z</dcterms:created>"
    "<dc:subject/></cp:coreProperties>";

// A Word package as Word writes it: content types first.
ZipBuilder WordPackage(const std::string &mainType) {
    // Five stored members with content types first and the core part last, so tests can set
    // entries[0] to change how content types are stored and replace entries.back() to swap the
    // core part.
    ZipBuilder z;
    z.Add("[Content_Types].xml", ContentTypes(mainType))
        .Add("_rels/.rels", "<Relationships/>")
        .Add("word/document.xml", "<w:document/>")
        .Add("word/_rels/document.xml.rels", "<Relationships/>")
        .Add("docProps/core.xml", kCoreXml);
    return z;
}

// The plain main type is expected to give 2208 and the macro-enabled one 4216 in the cases below.
const char *kDocumentMain = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
const char *kDocumentMacros = "application/vnd.ms-word.document.macroEnabled.main+xml";

// OpenDocument meta with CRLF inside the title, which the meta test expects as "An Open Document",
// plus document-statistic attributes and a user-defined property, which come back as
// "page-count=3" and "Project=Varnix" text fields of kind 0.
const std::string kOdfMeta =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<office:document-meta xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
    "office:version=\"1.3\"><office:meta>"
    "<meta:initial-creator>Ann Author</meta:initial-creator><dc:creator>Bob Editor</dc:creator>"
    "<dc:title>An Open\r\nDocument</dc:title><meta:creation-date>2024-03-01T10:00:00</meta:creation-date>"
    "<meta:document-statistic meta:page-count=\"3\" meta:word-count=\"120\"/>"
    "<meta:user-defined meta:name=\"Project\">Varnix</meta:user-defined>"
    "</office:meta></office:document-meta>";

// ---- the corpus ------------------------------------------------------------------

// What every zip of the corpus is. Files whose format the table has no row
// for (iOS applications, signature containers, calibre e-book zips, 3D
// Manufacturing packages, ...) are plain zips to the engine.
const std::map<std::string, int32_t> &CorpusZips() {
    // Keyed by corpus-relative path; a std::map rules out duplicates and iterates in sorted order.
    // Entries whose file is absent from the corpus are skipped by the tests, and files whose
    // format has no row of their own are listed as kZip.
    static const std::map<std::string, int32_t> kZips = {
        // Plain archives, whatever their extension.
        {"debian/libreoffice-common/crdbus50.bau", kZip},          // autotext, empty "mimetype"
        {"fetched/corkami/aes-gcm/out/zip-zip1.zip", kZip},
        {"fetched/corkami/mini/zip.zip", kZip},
        {"fetched/corkami/poly/CorkaMIX/CorkaMIX.zip", kZip},
        {"fetched/corkami/zip/NT.zip", kZip},
        {"fetched/corkami/zip/NTFS.zip", kZip},
        {"fetched/corkami/zip/volume.zip.001", kZip},
        {"made/exe/hello.pyz", kZip},  // Python zipapp: a script line, then the archive
        {"fetched/exiftool/CaptureOne.eip", kZip},
        {"fetched/exiftool/ZIP.zip", kZip},
        {"fetched/file/HWP2016.hwpx.zip.testfile", kZip},
        {"fetched/file/escapevel.testfile", kZip},
        {"fetched/file/keyman-2.testfile", kZip},
        {"fetched/format-corpus/droid-jhove-datetest-files/animatedgifs_historicaldates.zip", kZip},
        {"fetched/format-corpus/droid-jhove-datetest-files/htmlfiles_historicaldates.zip", kZip},
        {"fetched/format-corpus/droid-jhove-datetest-files/images_severalformats_historicaldates.zip", kZip},
        {"fetched/format-corpus/droid-jhove-datetest-files/msaccess_databases_historicaldates.zip", kZip},
        {"fetched/format-corpus/droid-jhove-datetest-files/pdfs_historicaldates.zip", kZip},
        {"fetched/format-corpus/ebooks/calibre_0.8.57/Lorem_Ipsum_-_Andrew_Jackson.htmlz", kZip},
        {"fetched/format-corpus/ebooks/calibre_0.8.57/Lorem_Ipsum_-_Andrew_Jackson.pmlz", kZip},
        {"fetched/format-corpus/ebooks/calibre_0.8.57/Lorem_Ipsum_-_Andrew_Jackson.txtz", kZip},
        {"fetched/format-corpus/ebooks/calibre_0.9.0/lorem-ipsum.htmlz", kZip},
        {"fetched/format-corpus/ebooks/calibre_0.9.0/lorem-ipsum.pmlz", kZip},
        {"fetched/format-corpus/ebooks/calibre_0.9.0/lorem-ipsum.txtz", kZip},
        {"fetched/format-corpus/ebooks/iBooks_Author_1.1__190_/lorem-ipsum-plus-image.ibooks", kZip},
        {"fetched/format-corpus/ebooks/iBooks_Author_1.1__190_/lorem-ipsum.ibooks", kZip},
        {"fetched/format-corpus/ebooks/iBooks_Author_2.0__327_/lorem-ipsum-plus-image-updated-standard-1.0.ibooks",
         kZip},
        {"fetched/small/zip.zip", kZip},  // empty archive: the end record alone
        {"fetched/tika/test-documents-spanned.z01", kZip},
        {"fetched/tika/test3mf.3mf", kZip},
        {"fetched/tika/testASiCE.asice", kZip},
        {"fetched/tika/testASiCS.asics", kZip},
        {"fetched/tika/testIPA.ipa", kZip},
        {"fetched/tika/testIWorksNPEDetector.zip", kZip},  // a lone index.xml
        {"fetched/tika/testOpenOffice-autotext.bau", kZip},
        {"fetched/tika/testOpenOffice-extension.oxt", kZip},
        {"fetched/tika/testPages2013.pages", kZip},  // iWork '13 Pages has no member that tells it
        {"fetched/tika/testWACZ.wacz", kZip},
        {"fetched/tika/testXLIFF12.xlz", kZip},
        {"fetched/tika/testZipEntryNameCharsetShiftSJIS.zip", kZip},
        {"made/archive/pkg.zip", kZip},
        {"made/archive/pkg_bzip2.zip", kZip},
        {"made/archive/pkg_comment.zip", kZip},
        {"made/archive/split/pkg.z01", kZip},
        {"made/fonts/sample.ufo", kZip},
        {"made/tricky/zip_named.txt", kZip},
        // Encrypted archives: classic (Info-ZIP) and AES (7-Zip).
        {"made/archive/pkg_crypt.zip", 3176},
        {"made/archive/pkg_aes.zip", 3177},
        // Java archives, web and enterprise archives, Android packages, modules.
        {"debian/libaopalliance-java/aopalliance-1.0.jar", 1432},
        {"debian/libatinject-jsr330-api-java/atinject-jsr330-api-1.0.jar", 1432},
        {"debian/libcdi-api-java/cdi-api-1.2.jar", 1432},
        {"debian/openjdk-17-jdk-headless/java.sql.jmod", 1432},
        {"fetched/tika/testAPK.apk", 1432},
        {"fetched/tika/testEAR.ear", 1432},
        {"fetched/tika/testJAR.jar", 1432},
        {"fetched/tika/testJAR_with_HTML.jar", 1432},
        {"fetched/tika/testJAR_with_PEHDR.jar", 1432},
        {"fetched/tika/testWAR.war", 1432},
        {"made/archive/pkg.jar", 1432},
        {"made/exe/hello.jar", 1432},
        // OpenDocument, its templates, and the OpenOffice 1 formats.
        {"debian/libreoffice-common/Modern_business_letter_sans_serif.ott", 2502},
        {"debian/libreoffice-common/Modern_business_letter_serif.ott", 2502},
        {"debian/libreoffice-common/bpmn.otg", 2493},
        {"fetched/exiftool/OpenDoc.ods", 2498},
        {"fetched/format-corpus/office-examples/LibreOffice7-ODF-1.3/LibreOfficeBase_odb_1.3.odb", 3376},
        {"fetched/format-corpus/office-examples/LibreOffice7-ODF-1.3/LibreOfficeCalc_ods_1.3.ods", 2498},
        {"fetched/format-corpus/office-examples/LibreOffice7-ODF-1.3/LibreOfficeDraw_odg_1.3.odg", 2492},
        {"fetched/format-corpus/office-examples/LibreOffice7-ODF-1.3/LibreOfficeImpress_odp_1.3.odp", 2496},
        {"fetched/format-corpus/office-examples/LibreOffice7-ODF-1.3/LibreOfficeWriter_odt_1.3.odt", 2500},
        {"fetched/format-corpus/office-examples/LibreOffice_3.5.0rc3_OSX/simple.odt", 2500},
        {"fetched/format-corpus/office-examples/OpenOffice.org_3.2.0_OSX/embeds/embedded-lucinda-sans.odt", 2500},
        {"fetched/format-corpus/office-examples/OpenOffice.org_3.2.0_OSX/embeds/embedded-png.odt", 2500},
        {"fetched/format-corpus/office-examples/OpenOffice.org_3.2.0_OSX/embeds/embedded-tiff.odt", 2500},
        {"fetched/format-corpus/office-examples/OpenOffice.org_3.2.0_OSX/pdf-features/simple.odt", 2500},
        {"fetched/tika/test-columnar.ods", 2498},
        {"fetched/tika/testFooter.ods", 2498},
        {"fetched/tika/testFooter.odt", 2500},
        {"fetched/tika/testMasterFooter.odp", 2496},
        {"fetched/tika/testNPEOpenDocument.odt", 2500},
        {"fetched/tika/testODPMacro.odp", 2496},
        {"fetched/tika/testODSMacro.ods", 2498},
        {"fetched/tika/testOpenOffice2.odf", 2490},
        {"fetched/tika/testPhoneNumberExtractor.odt", 2500},
        {"fetched/tika/versions/LibreOfficeBase_odb_1.3.odb", 3376},
        {"fetched/tika/versions/LibreOfficeDraw_odg_1.3.odg", 2492},
        {"fetched/tika/versions/LibreOfficeImpress_odp_1.3.odp", 2496},
        {"made/libreoffice/calc.ods", 2498},
        {"made/libreoffice/draw.odg", 2492},
        {"made/libreoffice/impress.odp", 2496},
        {"made/libreoffice/impress.otp", 2497},
        {"made/libreoffice/writer.odt", 2500},
        {"made/libreoffice/writer.ott", 2502},
        // StarOffice 6 files without a "mimetype": named by their manifest.
        {"fetched/tika/testStarOffice-6.0-calc.sxc", 2613},
        {"fetched/tika/testStarOffice-6.0-draw.sxd", 2610},
        {"fetched/tika/testStarOffice-6.0-draw.sxi", 2612},
        {"fetched/tika/testStarOffice-6.0-writer-template.stw", 2614},
        {"fetched/tika/testStarOffice-6.0-writer.sxw", 2614},
        // E-books, also one whose "mimetype" follows META-INF/.
        {"fetched/format-corpus/ebooks/calibre_0.8.57/Lorem_Ipsum_-_Andrew_Jackson.epub", 3573},
        {"fetched/format-corpus/ebooks/calibre_0.9.0/lorem-ipsum.epub", 3573},
        {"fetched/format-corpus/variations/variations/application/epub+zip/lorem-ipsum-pages-09-4.1-923.epub", 3573},
        {"fetched/tika/testEPUB.epub", 3573},
        {"fetched/tika/testEPUB_xml_ext.epub", 3573},
        {"made/libreoffice/writer.epub", 3573},
        // Word.
        {"fetched/exiftool/OOXML.docx", 2208},
        {"fetched/file/issue311docx.testfile", 2208},
        {"fetched/format-corpus/fully-featured-pdf/PDF-Sample-Document-Fully-Featured-Layout.docx", 2208},
        {"fetched/format-corpus/variations/variations/application/"
         "vnd.openxmlformats-officedocument.wordprocessingml.document/lorem-ipsum.docx",
         2208},
        {"fetched/tika/EmbeddedDocument.docx", 2208},
        {"fetched/tika/EmbeddedOutlook.docx", 2208},
        {"fetched/tika/EmbeddedPDF.docx", 2208},
        {"fetched/tika/NullHeader.docx", 2208},
        {"fetched/tika/testOptionalHyphen.docx", 2208},
        {"fetched/tika/test_recursive_embedded.docx", 2208},
        {"fetched/tika/testDOTM.dotm", 4218},
        {"fetched/tika/testWORD_macros.docm", 4216},
        {"fetched/tika/testWORD_template.dotx", 4217},
        {"made/libreoffice/writer.docx", 2208},
        {"made/libreoffice/writer.docm", 4216},
        {"made/libreoffice/writer.dotx", 4217},
        {"made/tricky/docx_named.zip", 2208},
        {"made/tricky/trunc_writer.docx", 2208},  // no central directory: the local headers tell
        // Excel.
        {"fetched/file/issue359xlsx.testfile", 2209},
        {"fetched/tika/CVLKRA-KYC_Download_File_Structure_V3.1.xlsx", 2209},
        {"fetched/tika/protectedSheets.xlsx", 2209},
        {"fetched/tika/test-columnar.xlsx", 2209},
        {"fetched/tika/test-columnar.xlsb", 2626},
        {"fetched/tika/testEXCEL.xlsb", 2626},
        {"fetched/tika/testEXCEL_charts.xlsb", 2626},
        {"fetched/tika/testEXCEL_macro.xlsm", 4219},
        {"fetched/tika/testEXCEL_macro_enabled_template.xltm", 4221},
        {"fetched/tika/testEXCEL_template.xltx", 4220},
        {"made/libreoffice/calc.xlsx", 2209},
        {"made/libreoffice/calc.xltx", 4220},
        {"made/tricky/xlsx_named.xls", 2209},
        // PowerPoint. LibreOffice declares its slide show a presentation in
        // the content types, and there is no format for a macro template.
        {"fetched/tika/testComment.pptx", 2210},
        {"fetched/tika/testMSChart-govdocs-428996.pptx", 2210},
        {"fetched/tika/testOptionalHyphen.pptx", 2210},
        {"fetched/tika/testPPT.potm", 2210},
        {"fetched/tika/testPPT.ppsm", 4225},
        {"fetched/tika/testPPT.ppsx", 4224},
        {"fetched/tika/testPPT.pptm", 4222},
        {"fetched/tika/testPPT.pptx", 2210},
        {"fetched/tika/testPPTX_Thumbnail.pptx", 2210},
        {"fetched/tika/testPPT_macros.pptm", 4222},
        {"made/libreoffice/impress.potx", 4223},
        {"made/libreoffice/impress.ppsx", 2210},
        {"made/libreoffice/impress.pptx", 2210},
        // Other Office Open XML packages: theme, Visio, XPS.
        {"fetched/tika/testPPT.thmx", 4014},
        {"fetched/tika/testVISIO.vsdm", 4551},
        {"fetched/tika/testVISIO.vsdx", 4551},
        {"fetched/tika/testVISIO.vssm", 4551},
        {"fetched/tika/testVISIO.vssx", 4551},
        {"fetched/tika/testVISIO.vstm", 4551},
        {"fetched/tika/testVISIO.vstx", 4551},
        {"fetched/tika/testVISIO_60489.vsdx", 4551},
        {"fetched/tika/testVISIO_text.vsdx", 4551},
        {"fetched/tika/testPPT.xps", 2148},
        {"fetched/tika/testXLSX.xps", 2148},
        {"fetched/tika/testXPSWithDataDescriptor.xps", 2148},
        {"made/ghostscript/true.xps", 2148},
        // iWork '09 and '13, told apart by the version history and slides.
        {"fetched/exiftool/iWork.numbers", 4107},
        {"fetched/tika/tableHeaders.numbers", 4107},
        {"fetched/tika/tableNames.numbers", 4107},
        {"fetched/tika/testNumbers.numbers", 4107},
        {"fetched/tika/testPages.pages", 4106},
        {"fetched/tika/testPagesComments.pages", 4106},
        {"fetched/format-corpus/variations/variations/application/x-iwork-pages-sffpages/09-4.1-923/lorem-ipsum.pages",
         4106},
        {"fetched/tika/testBulletPoints.key", 4105},
        {"fetched/tika/testKeynote.key", 4105},
        {"fetched/tika/testKeynote2013.key", 4105},
        // Other packages.
        {"fetched/tika/testIndesign.idml", 4372},
        {"fetched/tika/testKMZ.kmz", 3316},
        {"fetched/tika/testTika4424.zip", 3316},  // a KMZ under another name
    };
    // A function-local static, built once on first call and shared by the tests that read it.
    return kZips;
}

// Every file of the corpus manifest that begins with a zip header.
std::vector<std::string> ManifestZips() {
    // Reads MANIFEST.tsv, drops the heading line, takes the path from the first tab-separated
    // column of each line and reads the first 8 bytes of that file.
    std::vector<std::string> zips;
    std::ifstream manifest(CorpusPath("MANIFEST.tsv"));
    std::string line;
    std::getline(manifest, line);  // heading
    while (std::getline(manifest, line)) {
        // When a line has no tab, find returns npos and substr takes the whole line as the path.
        const std::string path = line.substr(0, line.find('\t'));
        std::ifstream in(CorpusPath(path), std::ios::binary);
        // Zero-initialised, so a short or unreadable file leaves bytes that cannot match "PK" and
        // is not counted.
        char b[8] = {};
        in.read(b, sizeof b);
        const auto signature = [&](int at, char c, char d) {
            return b[at] == 'P' && b[at + 1] == 'K' && b[at + 2] == c && b[at + 3] == d;
        };
        // "PK" followed by 3,4 (local header), 5,6 (end record, as in an empty archive), 7,8 (data
        // descriptor signature, which opens a split archive), 1,2 (central directory header), or a
        // local header at offset 4 behind a 4-byte marker.
        const bool zip = signature(0, 3, 4) || signature(0, 5, 6) || signature(0, 7, 8) || signature(0, 1, 2) ||
                         signature(4, 3, 4);
        if (zip) zips.push_back(path);
    }
    return zips;
}

// Checks one direction only: each zip in the manifest must have a row; rows for files the manifest
// lacks are not flagged.
TEST(ZipCorpus, EveryZipOfTheManifestIsListed) {
    if (!CorpusHas("MANIFEST.tsv")) GTEST_SKIP() << "corpus missing";
    std::set<std::string> listed;
    for (const auto &[path, format] : CorpusZips()) listed.insert(path);
    for (const std::string &path : ManifestZips()) EXPECT_TRUE(listed.count(path)) << "not in the table: " << path;
}

// The whole identify call over each corpus zip; the answer is the same with
// metadata off.
TEST(ZipCorpus, EachIsNamedAsItsOwnFormat) {
    // Counts the files actually present, so a missing corpus skips the test instead of passing
    // with nothing checked.
    int checked = 0;
    for (const auto &[path, format] : CorpusZips()) {
        if (!CorpusHas(path)) continue;
        // The same format is expected with metadata collection on and with it off.
        for (const uint32_t metadata : {uint32_t{ZV_META_COLLECT}, uint32_t{0}}) {
            const auto rec = IdentifyPath(CorpusPath(path), metadata);
            EXPECT_EQ(rec->nFormat, format) << path << (metadata ? "" : " (metadata off)");
            // A plain zip is expected at accuracy 2, every named package at 3.
            EXPECT_EQ(rec->nAccuracy, format == kZip ? 2 : 3) << path;
        }
        ++checked;
    }
    if (checked == 0) GTEST_SKIP() << "corpus missing";
}

// LibreOffice documents made with a known title and author.
TEST(ZipCorpus, LibreOfficeDocumentsGiveTitleAndAuthor) {
    struct Doc {
        const char *path;
        const char *title;
    };
    const Doc docs[] = {
        {"made/libreoffice/writer.docx", "Corpus Sample Document"},
        {"made/libreoffice/writer.dotx", "Corpus Sample Document"},
        {"made/libreoffice/calc.xlsx", "Corpus Sample Spreadsheet"},
        {"made/libreoffice/impress.pptx", "Corpus Sample Presentation"},
        {"made/libreoffice/writer.odt", "Corpus Sample Document"},
        {"made/libreoffice/calc.ods", "Corpus Sample Spreadsheet"},
        {"made/libreoffice/impress.otp", "Corpus Sample Presentation"},
        {"made/libreoffice/draw.odg", "Corpus Sample Drawing"},
    };
    for (const Doc &d : docs) {
        // GTEST_SKIP leaves the test body, so one missing file skips the remaining documents and
        // the docx checks below.
        if (!CorpusHas(d.path)) GTEST_SKIP() << "corpus file missing: " << d.path;
        const auto rec = IdentifyPath(CorpusPath(d.path), ZV_META_COLLECT);
        EXPECT_EQ(TextOf(*rec, K(TextFieldKind::Title)), d.title) << d.path;
        EXPECT_EQ(TextOf(*rec, K(TextFieldKind::AuthorFrom)), "Jane Example") << d.path;
        // Only the prefix is compared, so the program's version text does not matter.
        EXPECT_TRUE(TextOf(*rec, K(TextFieldKind::ProgramName)).starts_with("LibreOffice")) << d.path;
        // With metadata off no title is stored, though the same file is read.
        const auto bare = IdentifyPath(CorpusPath(d.path), 0);
        EXPECT_EQ(TextOf(*bare, K(TextFieldKind::Title)), "(none)") << d.path;
    }
    // writer.docx is checked again for the fields only it is expected to carry.
    const std::string docx = "made/libreoffice/writer.docx";
    const auto rec = IdentifyPath(CorpusPath(docx), ZV_META_COLLECT);
    EXPECT_EQ(TextOf(*rec, K(TextFieldKind::Subject)), "File identification test");
    EXPECT_EQ(TextOf(*rec, K(TextFieldKind::Keywords)), "corpus");
    EXPECT_EQ(TextOf(*rec, K(TextFieldKind::Comments)), "A short document used as test input.");
    EXPECT_EQ(TextOf(*rec, K(TextFieldKind::LastModifiedBy)), "Jane Example");
    // HasText rather than TextOf, since more than one Miscellaneous field may be stored and the
    // language need not be the first.
    EXPECT_TRUE(HasText(*rec, K(TextFieldKind::Miscellaneous), "language=en-US"));
}

TEST(ZipCorpus, MacroProjectsAreMarked) {
    const std::string path = "fetched/tika/testWORD_macros.docm";
    if (!CorpusHas(path)) GTEST_SKIP() << "corpus file missing";
    const auto rec = IdentifyPath(CorpusPath(path), ZV_META_COLLECT);
    EXPECT_EQ(rec->nFormat, 4216);
    bool marked = false;
    // Looks through every number field; the file counts as marked only if a MacroProject field
    // holds 4096.
    for (const auto &f : rec->NumberFields) marked |= f.nKind == K(NumberFieldKind::MacroProject) && f.nValue == 4096;
    EXPECT_TRUE(marked);
}

// ---- built archives through the interpreter -------------------------------------------

struct Outcome {
    // Format and accuracy copied out of the record, as the ScanFixture does not outlive
    // ProposeZip.
    int32_t format;
    int32_t accuracy;
};

// Runs the zip interpreter on the bytes with the given metadata flags; a refusal is reported as a
// failure, and the record's format and accuracy are returned either way.
Outcome ProposeZip(const std::string &bytes, uint32_t metadata = ZV_META_COLLECT) {
    ScanFixture scan(bytes, metadata);
    EXPECT_TRUE(scan.Propose(kZip)) << "the zip interpreter never refuses";
    return {scan.rec().nFormat, scan.rec().nAccuracy};
}

// One built archive with a label for failure messages and the format it must be named as.
struct BuiltCase {
    const char *what;
    std::string bytes;
    int32_t format;
};

TEST(ZipPackages, MemberNamesAndContentTypesDecide) {
    // A decoy local header inside stored data: a walk that loses its place
    // (a Zip64 size not honoured, the central directory not found) meets it.
    const std::string decoy = Bytes().LE32(0x04034B50).LE16(20).LE16(0).LE16(0).LE32(0).LE32(0).LE32(0).LE32(0)
                                  .LE16(10).LE16(0).Text("index.apxl").str();
    std::vector<BuiltCase> cases;
    cases.push_back({"Word document", WordPackage(kDocumentMain).Build(), 2208});
    cases.push_back({"Word template", WordPackage(
        "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml").Build(), 4217});
    {
        ZipBuilder z;
        // The first member looks like a spreadsheet; only the name of the third, a .bin
        // relationships part, leads to 2626.
        z.Add("xl/workbook.xml", "<workbook/>").Add("xl/styles.xml").Add("xl/_rels/workbook.bin.rels");
        cases.push_back({"a later member makes the spreadsheet binary", z.Build(), 2626});
    }
    {
        ZipBuilder z = WordPackage(kDocumentMain);
        // Every entry is deflated and streamed, so local headers carry zero sizes and the members
        // are reached through the central directory.
        for (Entry &e : z.entries) e.streamed = e.deflate = true;
        cases.push_back({"streamed entries: the central directory is walked", z.Build(), 2208});
    }
    {
        ZipBuilder z;
        z.Add("[Content_Types].xml", ContentTypes(kDocumentMain));
        // The decoy sits inside a streamed stored member, between two "x" bytes; with zero sizes
        // in the local header, the directory can only be reached through the Zip64 locator and end
        // record.
        z.Add(Entry{.name = "docProps/app.xml", .data = "x" + decoy + "x", .streamed = true});
        z.Add(Entry{.name = "word/_rels/document.xml.rels", .data = "<r/>", .streamed = true});
        z.zip64End = true;
        cases.push_back({"streamed, found through the Zip64 end record", z.Build(), 2208});
    }
    {
        ZipBuilder z;
        // Local sizes are 0xFFFFFFFF with the real sizes in the extra field, and there is no end
        // record, so the manifest behind the decoy is reached only by walking local headers with
        // the Zip64 sizes; the case expects 1432.
        z.Add(Entry{.name = "data.bin", .data = "x" + decoy + "x", .zip64 = true});
        z.Add("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n");
        z.endRecord = false;
        cases.push_back({"Zip64 sizes of a local header are honoured", z.Build(), 1432});
    }
    {
        ZipBuilder z = WordPackage(kDocumentMain);
        for (Entry &e : z.entries) e.streamed = true;
        // The end record's directory size is made 0x7FFFFFFF, so the end record position minus
        // that size lies before offset 0; with streamed entries the members then have to be found
        // by scanning.
        z.directorySize = 0x7FFFFFFF;
        cases.push_back({"a directory starting before the file is not followed; the scan finds the members",
                         z.Build(), 2208});
    }
    {
        ZipBuilder z;
        // The prefix is the 4-byte data descriptor signature, the marker that ManifestZips accepts
        // before a local header at offset 4; here the recorded offsets still count it.
        z.prefix = Bytes().LE32(0x08074B50).str();
        z.Add("META-INF/").Add("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n").Add("a/B.class", "\xCA\xFE");
        cases.push_back({"behind the spanning marker", z.Build(), 1432});
    }
    {
        // Only the content types name the document; they must be extracted
        // from an archive whose offsets do not count the marker before it.
        ZipBuilder z;
        z.prefix = Bytes().LE32(0x08074B50).str();
        // Offsets leave out the 4-byte prefix, and the content types are deflated, so they can
        // only be read if extraction adds the prefix length back to every offset.
        z.offsetsFromArchive = true;
        z.Add(Entry{.name = "[Content_Types].xml", .data = ContentTypes(kDocumentMacros), .deflate = true})
            .Add("_rels/.rels", "<Relationships/>").Add("word/document.xml", "<w:document/>");
        cases.push_back({"behind the spanning marker, offsets counted from the archive", z.Build(), 4216});
    }
    {
        ZipBuilder z;
        // A stored "mimetype" as the first member, its media type lying right after the name.
        z.Add("mimetype", "application/vnd.oasis.opendocument.text").Add("meta.xml", kOdfMeta);
        cases.push_back({"OpenDocument text", z.Build(), 2500});
    }
    {
        ZipBuilder z;
        // The only member is a deflated "mimetype", so the media type is not in plain bytes after
        // the name and must be inflated to be read.
        z.Add(Entry{.name = "mimetype", .data = "application/epub+zip", .deflate = true});
        cases.push_back({"e-book with a deflated mimetype", z.Build(), 3573});
    }
    {
        ZipBuilder z;
        z.Add("META-INF/").Add("META-INF/container.xml", "<container/>").Add("mimetype", "application/epub+zip");
        cases.push_back({"e-book whose mimetype follows META-INF", z.Build(), 3573});
    }
    {
        ZipBuilder z;
        // A single empty member whose name runs on into the media type, with no data at all.
        z.Add("mimetypeapplication/vnd.oasis.opendocument.spreadsheet");
        cases.push_back({"media type run on in the first name", z.Build(), 2498});
    }
    {
        ZipBuilder z;
        // The thumbnail and preview members are present, but the deflated version history naming
        // "pages" is expected to decide the format.
        z.Add("QuickLook/Thumbnail.jpg").Add("QuickLook/Preview.pdf")
            .Add(Entry{.name = "buildVersionHistory.plist", .data = "<array><string>pages-1</string>", .deflate = true});
        cases.push_back({"iWork: the version history decides over the thumbnail", z.Build(), 4106});
    }
    {
        ZipBuilder z;
        // Member names and contents that match no package, so the outcome is kZip at accuracy 2.
        z.Add("photo.jpg", "JFIF").Add("notes.txt", "notes");
        cases.push_back({"plain archive", z.Build(), kZip});
    }
    {
        ZipBuilder z;
        // A folder entry first, then a member with flag bit 0, so the encryption mark is found on
        // a later member.
        z.Add("pkg/").Add(Entry{.name = "pkg/a.txt", .data = "secret", .flags = 1});
        cases.push_back({"classic encryption behind a folder entry", z.Build(), 3176});
    }
    {
        ZipBuilder z;
        // Method 99 with version 51 and flag bit 0; the data is not actually encrypted.
        z.Add(Entry{.name = "a.txt", .data = "secret", .flags = 1, .method = 99, .version = 51});
        cases.push_back({"AES encryption (method 99)", z.Build(), 3177});
    }
    {
        ZipBuilder z;
        // Method 95 with version 63; the data is written stored, whatever the method says.
        z.Add(Entry{.name = "a.txt", .data = "xz data", .method = 95, .version = 63});
        cases.push_back({"advanced compression", z.Build(), 4571});
    }
    for (const BuiltCase &c : cases) {
        for (const uint32_t metadata : {uint32_t{ZV_META_COLLECT}, uint32_t{0}}) {
            const Outcome o = ProposeZip(c.bytes, metadata);
            EXPECT_EQ(o.format, c.format) << c.what;
            // Every named package expects accuracy 3, the plain archive 2.
            EXPECT_EQ(o.accuracy, c.format == kZip ? 2 : 3) << c.what;
        }
    }
}

TEST(ZipPackages, OfficeOpenXmlPropertiesAndMacros) {
    // Macro-enabled content types plus a vbaProject.bin member, which is what the MacroProject
    // number is expected to come from.
    ZipBuilder z = WordPackage(kDocumentMacros);
    z.Add("word/vbaProject.bin", "VBA");
    ScanFixture scan(z.Build());
    ASSERT_TRUE(scan.Propose(kZip));
    EXPECT_EQ(scan.rec().nFormat, 4216);
    EXPECT_EQ(scan.rec().nAccuracy, 3);
    // The field is present only when metadata is collected; with it off, Number reports -1 below.
    EXPECT_EQ(scan.Number(K(NumberFieldKind::MacroProject)), 4096);
    // Both the escaped ampersand and the hex character reference come back decoded.
    EXPECT_EQ(scan.Text(K(TextFieldKind::Title)), "Quarterly & Annual \u263A Report");
    EXPECT_EQ(scan.Text(K(TextFieldKind::AuthorFrom)), "Ann Author");
    EXPECT_EQ(scan.Text(K(TextFieldKind::LastModifiedBy)), "Bob Editor");
    EXPECT_EQ(scan.Text(K(TextFieldKind::DateCreatedSent)), "2024-03-01T10:00:00Z");
    // The category is stored as a name=value text under Miscellaneous.
    EXPECT_EQ(scan.Text(K(TextFieldKind::Miscellaneous)), "category=Finance");
    EXPECT_EQ(scan.Text(K(TextFieldKind::Subject)), "(none)");  // an empty element stores nothing

    // Same archive with metadata off: the format is still found, but no properties are stored.
    ScanFixture bare(z.Build(), 0);
    ASSERT_TRUE(bare.Propose(kZip));
    EXPECT_EQ(bare.rec().nFormat, 4216);
    EXPECT_EQ(bare.Number(K(NumberFieldKind::MacroProject)), -1);
    EXPECT_EQ(bare.Text(K(TextFieldKind::Title)), "(none)");
}

TEST(ZipPackages, OpenDocumentMeta) {
    ZipBuilder z;
    // meta.xml is deflated here, so the properties can only be read after inflating it.
    z.Add("mimetype", "application/vnd.oasis.opendocument.text").Add(Entry{.name = "meta.xml", .data = kOdfMeta, .deflate = true});
    ScanFixture scan(z.Build());
    ASSERT_TRUE(scan.Propose(kZip));
    EXPECT_EQ(scan.rec().nFormat, 2500);
    // The CRLF inside the title comes back as one space.
    EXPECT_EQ(scan.Text(K(TextFieldKind::Title)), "An Open Document");
    EXPECT_EQ(scan.Text(K(TextFieldKind::AuthorFrom)), "Ann Author");
    EXPECT_EQ(scan.Text(K(TextFieldKind::LastModifiedBy)), "Bob Editor");
    EXPECT_EQ(scan.Text(K(TextFieldKind::DateCreatedSent)), "2024-03-01T10:00:00");
    // Kind 0 is passed as a raw int; the statistic and user-defined values are both stored as
    // name=value texts of that kind.
    EXPECT_TRUE(HasText(scan.rec(), 0, "page-count=3"));
    EXPECT_TRUE(HasText(scan.rec(), 0, "Project=Varnix"));
}

// The plain-archive data for an encrypted member: a protection value and a summary line.
TEST(ZipPackages, PlainArchiveGivesItsVersionAndProtection) {
    ZipBuilder z;
    z.Add("pkg/").Add(Entry{.name = "pkg/a.txt", .data = "secret", .flags = 1});
    ScanFixture scan(z.Build());
    ASSERT_TRUE(scan.Propose(kZip));
    EXPECT_EQ(scan.rec().nFormat, 3176);
    EXPECT_EQ(scan.Number(K(NumberFieldKind::FileProtection)), 2);
    // The version 20 that ZipBuilder writes is shown as "v2.00", followed by the encryption mark.
    EXPECT_EQ(scan.Summary(), "Format v2.00, encrypted");
}

// Damaged headers: lengths that run past the end of the file, a "mimetype"
// that claims more than the file holds. The file stays a zip archive.
TEST(ZipPackages, LengthsNeverOverrun) {
    // Four headers: name and extra lengths of 0xFFFF over a 19-byte name; sizes 0xFFFFFFF0 with an
    // 8-byte name "mimetype" followed by only part of a media type; all-ones sizes and extra
    // length with an extra field claiming 0xFFF0 bytes; and a signature alone brought to 30 bytes,
    // the fixed local header length.
    const std::vector<std::string> damaged = {
        Bytes().LE32(0x04034B50).LE16(20).LE16(0).LE16(0).LE32(0).LE32(0).LE32(0).LE32(0).LE16(0xFFFF).LE16(0xFFFF)
            .Text("[Content_Types].xml").str(),
        Bytes().LE32(0x04034B50).LE16(20).LE16(0).LE16(0).LE32(0).LE32(0).LE32(0xFFFFFFF0).LE32(0xFFFFFFF0)
            .LE16(8).LE16(0).Text("mimetypeapplication/epub").str(),
        Bytes().LE32(0x04034B50).LE16(20).LE16(0).LE16(0).LE32(0).LE32(0).LE32(0xFFFFFFFF).LE32(0xFFFFFFFF)
            .LE16(4).LE16(0xFFFF).Text("a.gz").LE16(1).LE16(0xFFF0).str(),
        Bytes().LE32(0x04034B50).PadTo(30).str(),
    };
    for (const std::string &bytes : damaged) {
        const Outcome o = ProposeZip(bytes);
        // The second header starts an e-book media type, so 3573, the code the table gives
        // e-books, is accepted as well as kZip.
        EXPECT_TRUE(o.format == kZip || o.format == 3573) << o.format;
    }
}

// A script line ("#!", the pattern row's variant 2) is taken only when an
// archive follows the first line and its directory lies where the end
// record's offsets say, counted from the file's start or the archive's.
TEST(ZipPackages, AnArchiveBehindAScriptLine) {
    const std::string line = "#!/usr/bin/env python3\n";
    // Builds a one-member archive behind the script line, choosing whether offsets count the line
    // and whether an end record is written.
    const auto zipapp = [&](bool offsetsFromArchive, bool endRecord) {
        ZipBuilder z;
        z.prefix = line;
        z.offsetsFromArchive = offsetsFromArchive;
        z.endRecord = endRecord;
        return z.Add("__main__.py", "print('hello')\n").Build();
    };
    struct Case {
        const char *what;
        std::string bytes;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"offsets from the file's start", zipapp(false, true), true},
        {"offsets from the archive's start", zipapp(true, true), true},
        {"no end record", zipapp(false, false), false},
        {"an archive after the second line", "#!/bin/sh\nexit 0\n" + zipapp(false, true).substr(line.size()), false},
        {"a plain script", "#!/bin/sh\necho PK\n", false},
    };
    for (const Case &c : cases) {
        ScanFixture scan(c.bytes);
        // Proposes the script variant 2 at medium accuracy; the return value is whether the
        // interpreter accepts it.
        EXPECT_EQ(scan.Propose(kZip, zv::engine::Accuracy::Medium, 2), c.accepted) << c.what;
        if (c.accepted) {
            EXPECT_EQ(scan.rec().nFormat, kZip) << c.what;
        }
    }
}

// ---- extraction -----------------------------------------------------------------------------

zv::interp::ExtractResult ExtractFrom(const std::string &archive, const std::string &member, std::string &out) {
    // Opens a read-only image over the archive bytes, which the caller's string keeps alive for
    // the call, then extracts the named member into out with a zeroed record.
    zv::io::ZVFILE reader;
    FileIdRecord rec{};
    zv::io::zvOpenImage(reader, reinterpret_cast<const uint8_t *>(archive.data()), archive.size());
    zv::interp::ZipExtractor extractor(reader, rec);
    return extractor.Extract(member, out);
}

TEST(ZipExtraction, MembersComeIntoMemoryByTheirLiteralName) {
    ZipBuilder z = WordPackage(kDocumentMain);
    z.entries[0].deflate = true;
    const std::string archive = z.Build();
    std::string out;
    // The deflated content types come back inflated and equal to what was packed.
    EXPECT_EQ(ExtractFrom(archive, "[Content_Types].xml", out), zv::interp::ExtractResult::Done);
    EXPECT_EQ(out, ContentTypes(kDocumentMain));
    // "?" is not a wildcard: names are matched literally, so this fails.
    EXPECT_EQ(ExtractFrom(archive, "[Content_Types]?xml", out), zv::interp::ExtractResult::Failed);
    EXPECT_EQ(ExtractFrom(archive, "docProps/missing.xml", out), zv::interp::ExtractResult::Failed);
    // Bytes that are not a zip give NoLibrary rather than Failed.
    EXPECT_EQ(ExtractFrom("not a zip at all", "a", out), zv::interp::ExtractResult::NoLibrary);

    ZipBuilder encrypted;
    encrypted.Add(Entry{.name = "a.txt", .data = "0123456789ABCDEFGHIJ", .flags = 1});
    // An entry with flag bit 0 fails to extract and out is left empty.
    EXPECT_EQ(ExtractFrom(encrypted.Build(), "a.txt", out), zv::interp::ExtractResult::Failed);
    EXPECT_TRUE(out.empty());
}

// A zip bomb: a property part that declares 10 GB (Zip64), and one that
// declares a few bytes but inflates past the cap. Both are refused without
// holding more than the cap, and the document is still named.
TEST(ZipExtraction, ZipBombsAreRefusedWithinTheCap) {
    // Spaces 1 MiB past kMemberCap: the part inflates beyond the cap while deflating into a few
    // kilobytes.
    const std::string filler(zv::interp::kMemberCap + (1u << 20), ' ');
    // The last 20 characters of kCoreXml are its closing tag, which is dropped and put back after
    // the filler, so the part stays well-formed XML.
    const std::string bomb = kCoreXml.substr(0, kCoreXml.size() - 20) + filler + "</cp:coreProperties>";

    ZipBuilder declared = WordPackage(kDocumentMain);
    // The Zip64 field declares 10 << 30 bytes, so the size alone is over the cap before any
    // inflating.
    declared.entries.back() = Entry{.name = "docProps/core.xml", .data = bomb, .deflate = true, .zip64 = true,
                                    .declaredSize = 10ull << 30};
    ZipBuilder lying = WordPackage(kDocumentMain);
    // Declares 100 bytes while the data inflates past the cap, so the cap must hold while
    // inflating.
    lying.entries.back() = Entry{.name = "docProps/core.xml", .data = bomb, .deflate = true, .declaredSize = 100};

    for (const ZipBuilder *z : {&declared, &lying}) {
        const std::string archive = z->Build();
        // Proves the bomb is small on disk (under 64 KiB) while its part inflates past the cap.
        ASSERT_LT(archive.size(), 64u << 10);  // a small file
        std::string out;
        const auto result = ExtractFrom(archive, "docProps/core.xml", out);
        EXPECT_NE(result, zv::interp::ExtractResult::Done);
        if (z == &declared) {
            // Only the declared size is sure to give TooLarge; for the lying size any result but
            // Done passes.
            EXPECT_EQ(result, zv::interp::ExtractResult::TooLarge);
        }
        EXPECT_TRUE(out.empty());

        ScanFixture scan(archive);
        ASSERT_TRUE(scan.Propose(kZip));
        EXPECT_EQ(scan.rec().nFormat, 2208);
        // The package is still named from its content types, but the refused core part stores no
        // title.
        EXPECT_EQ(scan.Text(K(TextFieldKind::Title)), "(none)");
    }
}

// ---- the XML scanner ---------------------------------------------------------------------------

TEST(PropertyXml, PartsNeedTheirDeclarationRootAndNamespace) {
    // One record serves every call, so a field stored by one call would still be present for the
    // checks after it.
    FileIdRecord rec{};
    rec.dwMetadata = ZV_META_COLLECT;
    using zv::interp::PropertyPart;
    using zv::interp::ReadPropertyXml;
    const std::string types = ContentTypes(kDocumentMacros);
    // ReadPropertyXml returns the format to use, here raised from the 2208 passed in to 4216 by
    // the macro-enabled main type.
    EXPECT_EQ(ReadPropertyXml(types, PropertyPart::ContentTypes, rec, 2208), 4216);
    // Without the XML declaration, the part is ignored and the format stays 2208.
    EXPECT_EQ(ReadPropertyXml(types.substr(types.find("<Types")), PropertyPart::ContentTypes, rec, 2208), 2208);
    std::string otherNamespace = types;
    // "content-types" is 13 characters, so the namespace becomes a different one and the part is
    // again ignored.
    otherNamespace.replace(otherNamespace.find("content-types"), 13, "other-types");
    EXPECT_EQ(ReadPropertyXml(otherNamespace, PropertyPart::ContentTypes, rec, 2208), 2208);
    // A core part under the wrong name stores nothing.
    EXPECT_EQ(ReadPropertyXml(kCoreXml, PropertyPart::App, rec, 2208), 2208);
    // The wrongly named core part left the first text field empty.
    EXPECT_EQ(rec.TextFields[0].szText[0], '\0');
    // Unclosed tags and entities end the reading without harm.
    EXPECT_EQ(ReadPropertyXml("<?xml?><cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/"
                              "metadata/core-properties\"><dc:title>&#xFFFFFFFF;&#;&am",
                              PropertyPart::Core, rec, 2208),
              2208);
    // Each run of CR and LF collapses to one space ("a\r\n\r\nb" gives "a b"), and the five named
    // entities and both decimal and hex character references are decoded.
    EXPECT_EQ(zv::interp::DecodeXmlText("a\r\n\r\nb &lt;&gt;&amp;&apos;&quot; &#65;&#x42;"), "a b <>&'\" AB");
}

TEST(PropertyXml, ManifestRootMediaType) {
    // The root entry is the one with full-path "/", written with single quotes; its media type is
    // returned and the other entries are ignored.
    const std::string manifest =
        "<?xml version=\"1.0\"?><manifest:manifest xmlns:manifest=\"http://openoffice.org/2001/manifest\">"
        "<manifest:file-entry manifest:media-type=\"text/xml\" manifest:full-path=\"content.xml\"/>"
        "<manifest:file-entry manifest:media-type='application/vnd.sun.xml.calc' manifest:full-path='/'/>"
        "</manifest:manifest>";
    EXPECT_EQ(zv::interp::ManifestRootMediaType(manifest), "application/vnd.sun.xml.calc");
    // A manifest without a root entry gives an empty string.
    EXPECT_EQ(zv::interp::ManifestRootMediaType("<manifest/>"), "");
}

}  // namespace
