// Text over the whole corpus, with libmagic's view in the manifest as the
// oracle: every file that libmagic calls text or markup is named by its kind
// (a text, delimited values, HTML, RTF, XML or one of its vocabularies), and
// no file that libmagic calls binary is named text. The files where this
// system answers otherwise, and why, are listed in
// data/text_corpus_disagreements.tsv.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/knowledge/format_table.h"
#include "engine/pipeline/identify.h"

namespace {

std::vector<std::string> SplitTabs(const std::string &line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) fields.push_back(field);
    if (!line.empty() && line.back() == '\t') fields.emplace_back();
    return fields;
}

// The plain text formats: text in a character set (EBCDIC among them), and
// delimited values.
const std::set<int32_t> kPlainText = {3, 444, 451, 1051, 1242, 1254, 1258, 2345, 2729, 2733, 2734};
// Markup: HTML, RTF and XML in any encoding.
const std::set<int32_t> kMarkup = {269, 315, 342, 1060, 2329, 2330, 2331, 2830, 4109};

bool StartsWith(const std::string &s, std::string_view p) { return s.compare(0, p.size(), p) == 0; }
bool EndsWith(const std::string &s, std::string_view p) {
    return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

bool LibmagicSaysText(const std::string &mime) {
    return StartsWith(mime, "text/") || EndsWith(mime, "xml") || EndsWith(mime, "json") || mime == "application/x-ndjson";
}
bool LibmagicSaysXml(const std::string &mime) { return EndsWith(mime, "xml"); }

bool HasMime(int32_t format, const std::string &mime) {
    if (!zv::knowledge::IsFormatNumber(format)) return false;
    for (const auto &m : zv::knowledge::FormatRecord(format).MimeTypes)
        if (mime == m.szMime) return true;
    return false;
}

// A format of the XML family: XML itself, or a vocabulary whose parent is XML.
bool IsXmlFamily(int32_t format) {
    if (format == 342 || format == 2329 || format == 2330 || format == 2331) return true;
    return zv::knowledge::IsFormatNumber(format) &&
           zv::knowledge::ParentFormat(zv::knowledge::FormatRecord(format)) == 342;
}

// Our answer names the kind libmagic saw: the same MIME type, plain text for
// any other text (JSON, calendars, program sources: libmagic names the
// program that reads them, for which this system has no format of its own),
// or the XML family for XML.
bool NamesTheKind(int32_t format, int32_t accuracy, const std::string &mime) {
    if (HasMime(format, mime)) return true;
    // A format of its own that an interpreter verified is more specific
    // than libmagic's plain text (fonts, models, mail in text form).
    if (mime == "text/plain" && accuracy == 3 && !kPlainText.count(format) && !kMarkup.count(format)) return true;
    const bool anyText = StartsWith(mime, "text/") || EndsWith(mime, "json");
    if (kPlainText.count(format) && anyText && mime != "text/html" && mime != "text/xml" && mime != "text/rtf")
        return true;
    if (LibmagicSaysXml(mime) && IsXmlFamily(format)) return true;
    return false;
}

std::map<std::string, std::string> Disagreements() {
    std::ifstream in(std::string(VARNIX_SOURCE_DIR) + "/tests/engine/data/text_corpus_disagreements.tsv");
    std::map<std::string, std::string> listed;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const auto fields = SplitTabs(line);
        if (fields.size() >= 3 && fields[0] != "relpath") listed[fields[0]] = fields[1];
    }
    return listed;
}

TEST(TextCorpus, TextIsNamedByItsKindAndBinaryNeverCalledText) {
    std::ifstream manifest(std::string(VARNIX_CORPUS_DIR) + "/MANIFEST.tsv");
    if (!manifest) GTEST_SKIP() << "no corpus manifest";
    auto listed = Disagreements();
    const std::size_t listedCount = listed.size();

    std::string line;
    std::getline(manifest, line);  // the header
    int textFiles = 0, binaryFiles = 0;
    std::vector<std::string> faults;
    while (std::getline(manifest, line)) {
        const auto f = SplitTabs(line);
        if (f.size() < 7) continue;
        const std::string &path = f[0];
        const std::string &mime = f[5];
        if (mime == "inode/x-empty") continue;
        auto rec = std::make_unique<FileIdRecord>();
        std::snprintf(rec->szFile, sizeof rec->szFile, "%s/%s", VARNIX_CORPUS_DIR, path.c_str());
        rec->dwStages = 1;
        rec->dwSearchDepth = 1;
        rec->dwSummaryLength = 255;
        ASSERT_EQ(zv::engine::Identify(rec.get(), nullptr, nullptr), ZV_OK) << path;
        const int32_t format = rec->nFormat;

        std::string fault;
        if (LibmagicSaysText(mime)) {
            ++textFiles;
            if (!NamesTheKind(format, rec->nAccuracy, mime)) fault = "text not named by its kind";
        } else {
            ++binaryFiles;
            if (kPlainText.count(format) || kMarkup.count(format)) fault = "binary called text";
        }
        const auto it = listed.find(path);
        if (it != listed.end()) {
            // A listed file says what we answer; another answer that still
            // disagrees is looked at again (one that now agrees is welcome).
            if (!fault.empty() && std::to_string(format) != it->second)
                faults.push_back(path + ": listed as " + it->second + ", now " + std::to_string(format) + ": " + fault);
            listed.erase(it);
        } else if (!fault.empty()) {
            faults.push_back(path + ": " + fault + " (libmagic " + mime + ", ours " + std::to_string(format) + " at " +
                             std::to_string(rec->nAccuracy) + ")");
        }
    }
    for (const auto &[path, format] : listed) faults.push_back(path + ": listed but not in the manifest");
    EXPECT_GT(textFiles, 100);
    EXPECT_GT(binaryFiles, 100);
    EXPECT_GT(listedCount, 0u);
    for (const std::string &fault : faults) ADD_FAILURE() << fault;
}

}  // namespace
