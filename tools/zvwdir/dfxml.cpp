/*
 * Builds a DFXML document as strings. DfxmlHead writes the XML declaration, the root element with
 * its default, dc and zv namespaces, then the metadata, creator and source blocks. DfxmlFileObject
 * writes one fileobject per entry from its EntryFacts, and DfxmlTail closes the root, so callers
 * must emit head, any number of file objects, then tail, in that order. Element values and
 * attribute texts go through XmlText, so markup is escaped and bytes XML cannot carry are
 * replaced. Known digests use the standard hashdigest element; all other facts sit inside the
 * zv:identification block.
 */
#include "tools/zvwdir/dfxml.h"

#include <sys/utsname.h>

#include "platform/utf.h"
#include "tools/zvwdir/json_lines.h"

namespace zv::wdir {
namespace {

// Writes one line "indent<name>value</name>" followed by a newline. Only the value is escaped, so
// name must be a literal element name.
void Element(std::string &out, std::string_view indent, std::string_view name, std::string_view value) {
    out += indent;
    out += '<';
    out += name;
    out += '>';
    out += XmlText(value);
    out += "</";
    out += name;
    out += ">\n";
}

// DFXML names the digests it knows in lower case; the others go under
// the Varnix namespace.
bool DfxmlDigest(std::string_view name) { return name == "sha1" || name == "sha256" || name == "md5"; }

}  // namespace

// Walks the input byte by byte for ASCII and by whole UTF-8 sequences otherwise, so valid
// multi-byte characters are copied unchanged.
std::string XmlText(std::string_view text) {
    std::string out;
    // Each input byte yields at least one output byte, so the input size is a lower bound for the
    // result.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            // Tab, line feed and carriage return become character references so they survive
            // attribute-value normalization, which would turn them into spaces if written raw.
            case '\t': out += "&#9;"; break;
            case '\n': out += "&#10;"; break;
            case '\r': out += "&#13;"; break;
            default:
                // Other C0 controls and DEL are not allowed in XML 1.0 at all, so they become
                // U+FFFD (bytes EF BF BD).
                if (c < 0x20 || c == 0x7F) out += "\xEF\xBF\xBD";
                else out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        const std::size_t n = Utf8SequenceLength(text, i);
        // A length of 0 replaces only the current byte and resumes at the next one; for example, a
        // lone 0x80 becomes one U+FFFD.
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string DfxmlHead(std::string_view version, std::string_view command_line, std::time_t start,
                      std::string_view source) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<dfxml xmlns=\"" + std::string(kDfxmlNamespace) +
           "\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:zv=\"" + std::string(kVarnixNamespace) +
           "\" version=\"1.1.0\">\n";
    out += "  <metadata>\n    <dc:type>File identification listing</dc:type>\n  </metadata>\n";
    out += "  <creator version=\"1.0\">\n";
    Element(out, "    ", "program", "zvwdir");
    Element(out, "    ", "version", version);
    out += "    <execution_environment>\n";
    struct utsname u {};
    // If uname fails, the four environment elements are left out, but command line and start time
    // are still written.
    if (::uname(&u) == 0) {
        Element(out, "      ", "os_sysname", u.sysname);
        Element(out, "      ", "os_release", u.release);
        Element(out, "      ", "host", u.nodename);
        Element(out, "      ", "arch", u.machine);
    }
    Element(out, "      ", "command_line", command_line);
    Element(out, "      ", "start_time", IsoTime(start));
    out += "    </execution_environment>\n  </creator>\n  <source>\n";
    Element(out, "    ", "image_filename", source);
    out += "  </source>\n";
    return out;
}

std::string DfxmlTail() { return "</dfxml>\n"; }

// Emits the DFXML elements (name, type, size, times, standard digests) before the
// zv:identification block, and the zv elements follow the DFXML ones.
std::string DfxmlFileObject(const EntryFacts &f) {
    std::string out = "  <fileobject>\n";
    Element(out, "    ", "filename", f.path);
    const bool directory = (f.attributes & ZV_ATTR_DIRECTORY) != 0;
    // "d" is written when the directory attribute bit is set; every other entry is written as "r".
    Element(out, "    ", "name_type", directory ? "d" : "r");
    Element(out, "    ", "filesize", std::to_string(f.size));
    if (f.modified) Element(out, "    ", "mtime", IsoTime(*f.modified));
    if (f.accessed) Element(out, "    ", "atime", IsoTime(*f.accessed));
    if (f.created) Element(out, "    ", "crtime", IsoTime(*f.created));
    // Digest names and hex go out unescaped; AddDigests produces only fixed names and lowercase
    // hex digits.
    for (const auto &[name, hex] : f.digests)
        if (DfxmlDigest(name)) out += "    <hashdigest type=\"" + name + "\">" + hex + "</hashdigest>\n";

    out += "    <zv:identification>\n";
    // When the path is not valid UTF-8, the filename element holds the replaced text, so the exact
    // bytes are also kept here as base64.
    if (!plat::IsValidUtf8(f.path)) Element(out, "      ", "zv:filename_base64", Base64(f.path));
    Element(out, "      ", "zv:format", std::to_string(f.format));
    Element(out, "      ", "zv:description", f.description);
    Element(out, "      ", "zv:accuracy", AccuracyName(f.accuracy));
    if (f.parent) Element(out, "      ", "zv:parent_format", std::to_string(*f.parent));
    for (const auto &e : f.extensions) Element(out, "      ", "zv:extension", e);
    for (const auto &m : f.mime_types) Element(out, "      ", "zv:mime_type", m);
    Element(out, "      ", "zv:extension_valid", f.extension_valid ? "1" : "0");
    // These attributes are built by hand, so label and text are escaped here rather than by
    // Element.
    for (const auto &t : f.texts)
        out += "      <zv:text kind=\"" + std::to_string(t.kind) + "\" label=\"" + XmlText(t.label) + "\">" +
               XmlText(t.text) + "</zv:text>\n";
    for (const auto &n : f.numbers)
        out += "      <zv:number kind=\"" + std::to_string(n.kind) + "\" label=\"" + XmlText(n.label) + "\">" +
               std::to_string(n.value) + "</zv:number>\n";
    if (!f.summary.empty()) Element(out, "      ", "zv:summary", f.summary);
    // Digests that DfxmlDigest rejects, such as md4 or crc32, appear only here, under the zv
    // prefix.
    for (const auto &[name, hex] : f.digests)
        if (!DfxmlDigest(name)) out += "      <zv:digest type=\"" + name + "\">" + hex + "</zv:digest>\n";
    if (!f.hash_database.empty()) Element(out, "      ", "zv:hash_database", f.hash_database);
    if (!f.stage.empty()) Element(out, "      ", "zv:stage", f.stage);
    Element(out, "      ", "zv:scan_ms", std::to_string(f.scan_ms));
    if (!f.error.empty()) Element(out, "      ", "zv:error", f.error);
    for (const Candidate &c : f.candidates) {
        out += "      <zv:candidate stage=\"" + std::string(StageName(c.stage)) + "\" row=\"" + std::to_string(c.row) +
               "\" proposed=\"" + std::to_string(c.proposed) + "\" verdict=\"" + std::string(VerdictName(c.verdict)) +
               "\"";
        // refined_to is written only for a refined verdict, the only case where the result field
        // carries a different format.
        if (c.verdict == ZV_VERDICT_REFINED) out += " refined_to=\"" + std::to_string(c.result) + "\"";
        out += ">" + XmlText(c.source) + "</zv:candidate>\n";
    }
    out += "    </zv:identification>\n  </fileobject>\n";
    return out;
}

}  // namespace zv::wdir
