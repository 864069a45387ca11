/*
 * Reads metadata from the XML parts of Office Open XML and OpenDocument packages into the text
 * fields of a FileIdRecord, and finds a format number from the content-types part. ReadPropertyXml
 * requires an "<?xml" declaration and then the root element with the expected namespace, then
 * hands the Scanner, now just past the root's start tag, to the reader for that part. Each reader
 * pulls tags and the raw text after them, decodes that text with DecodeXmlText and stores it
 * through Store. Scanner and Attributes only hand out views of the part; copies are made only when
 * text is decoded. Only the content-types reader can change the format that is returned; every
 * other path returns the format it was given.
 */
#include "engine/interpreters/package_properties.h"

#include <array>
#include <cstring>
#include <optional>
#include <span>

#include "engine/interpreters/field_kinds.h"
#include "engine/interpreters/fields.h"

namespace zv::interp {
namespace {

// Tag names stop growing at kNameCap bytes and attribute text is cut to kAttributeCap bytes.
// DecodeXmlText checks kTextCap before each piece it appends, so a decoded entity can leave the
// output up to three bytes past it.
constexpr std::size_t kNameCap = 1023;
constexpr std::size_t kAttributeCap = 4096;
constexpr std::size_t kTextCap = 1023;

// Both views point into the part. For "<?xml ... ?>" the name is "?xml", the trailing '?' is
// dropped from the attributes, and empty stays false.
struct Tag {
    std::string_view name;
    std::string_view attributes;
    bool end = false;    // </name>
    bool empty = false;  // <name ... />
};

// The four XML whitespace characters; other control bytes count as part of names and text.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A minimal streaming scanner over the bytes of one part: tags with their
// attribute text, and the raw text that follows each tag up to the next "<".
// Comments, declarations and CDATA sections are stepped over. Nothing is
// copied; every piece is a view of the part.
class Scanner {
public:
    explicit Scanner(std::string_view xml) : xml_(xml) {}

    // The next tag and the text after it; false at the end of the part or
    // at a tag that is not closed.
    bool Next(Tag &tag, std::string_view &textAfter) {
        // Comments, CDATA sections and "<!" declarations are skipped whole, so CDATA content is
        // never reported. Text after a tag ends at the next '<', even when that is a comment:
        // "a<!--c-->b" yields only "a".
        for (;;) {
            const std::size_t open = xml_.find('<', at_);
            if (open == std::string_view::npos) return false;
            const std::string_view rest = xml_.substr(open);
            if (rest.starts_with("<!--")) {
                const std::size_t close = xml_.find("-->", open + 4);
                if (close == std::string_view::npos) return false;
                at_ = close + 3;
                continue;
            }
            if (rest.starts_with("<![CDATA[")) {
                const std::size_t close = xml_.find("]]>", open + 9);
                if (close == std::string_view::npos) return false;
                at_ = close + 3;
                continue;
            }
            if (rest.starts_with("<!")) {
                const std::size_t close = xml_.find('>', open + 2);
                if (close == std::string_view::npos) return false;
                at_ = close + 1;
                continue;
            }
            std::size_t i = open + 1;
            tag = Tag{};
            if (i < xml_.size() && xml_[i] == '/') {
                tag.end = true;
                ++i;
            }
            const std::size_t nameStart = i;
            while (i < xml_.size() && !IsSpace(xml_[i]) && xml_[i] != '>' && xml_[i] != '/' &&
                   i - nameStart < kNameCap)
                ++i;
            tag.name = xml_.substr(nameStart, i - nameStart);
            // This is the first '>' after the name, so a '>' inside a quoted attribute value ends
            // the tag there.
            const std::size_t close = xml_.find('>', i);
            if (close == std::string_view::npos) return false;
            std::string_view attributes = xml_.substr(i, close - i);
            if (!attributes.empty() && (attributes.back() == '/' || attributes.back() == '?')) {
                tag.empty = attributes.back() == '/';
                attributes.remove_suffix(1);
            }
            tag.attributes = attributes.substr(0, kAttributeCap);
            // Setting at_ just past '>' means the next call's find starts at the very '<' that
            // ends textAfter.
            const std::size_t next = xml_.find('<', close + 1);
            const std::size_t textEnd = next == std::string_view::npos ? xml_.size() : next;
            textAfter = xml_.substr(close + 1, textEnd - close - 1);
            at_ = close + 1;
            return true;
        }
    }

private:
    std::string_view xml_;
    std::size_t at_ = 0;
};

// The attributes of a tag, one name="value" (or name='value') after another.
class Attributes {
public:
    explicit Attributes(std::string_view text) : text_(text) {}

    // Returns false at the end, and also at the first malformed pair: a missing '=', no opening
    // quote, or no closing quote. That ends the list, so later attributes are never reached.
    // Values are raw, with entities not decoded. For ` a = 'x' b="y"` it yields a→x, then b→y.
    bool Next(std::string_view &name, std::string_view &value) {
        while (at_ < text_.size() && IsSpace(text_[at_])) ++at_;
        if (at_ >= text_.size()) return false;
        const std::size_t nameStart = at_;
        while (at_ < text_.size() && text_[at_] != '=' && !IsSpace(text_[at_])) ++at_;
        name = text_.substr(nameStart, at_ - nameStart);
        while (at_ < text_.size() && IsSpace(text_[at_])) ++at_;
        if (at_ >= text_.size() || text_[at_] != '=') return false;
        ++at_;
        while (at_ < text_.size() && IsSpace(text_[at_])) ++at_;
        if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\'')) return false;
        const char quote = text_[at_++];
        const std::size_t close = text_.find(quote, at_);
        if (close == std::string_view::npos) return false;
        value = text_.substr(at_, close - at_);
        at_ = close + 1;
        return true;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// The match is exact on the full name, prefix included, and the first one wins. A present but
// empty value comes back as an empty view, not nullopt.
std::optional<std::string_view> Attribute(std::string_view attributes, std::string_view wanted) {
    Attributes list(attributes);
    std::string_view name, value;
    while (list.Next(name, value))
        if (name == wanted) return value;
    return std::nullopt;
}

// True when the tag declares the namespace (by its name, or one that begins
// with it) under the given attribute ("xmlns" or "xmlns:prefix").
bool Declares(std::string_view attributes, std::string_view declaration, std::string_view ns) {
    // The match is a prefix test, so a declared URI with extra characters after the expected
    // namespace still counts.
    const auto value = Attribute(attributes, declaration);
    return value && value->starts_with(ns);
}

// Zero, values above 0x10FFFF and surrogates become U+FFFD. For example, 0xE9 gives 0xC3 (0xC0 |
// 3) and then 0xA9 (0x80 | 0x29).
void AppendUtf8(std::string &out, uint32_t cp) {
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// An entity at the start of text ("&...;"); its length, or 0 when it is not
// one that is decoded.
std::size_t DecodeEntity(std::string_view text, std::string &out) {
    // Only these five names are decoded; "&nbsp;" returns 0, so the caller copies its '&'
    // literally.
    static constexpr std::array<std::pair<std::string_view, char>, 5> kNamed = {{
        {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&apos;", '\''}, {"&quot;", '"'}}};
    for (const auto &[entity, c] : kNamed) {
        if (text.starts_with(entity)) {
            out += c;
            return entity.size();
        }
    }
    if (!text.starts_with("&#")) return 0;
    const bool hex = text.size() > 2 && (text[2] == 'x' || text[2] == 'X');
    std::size_t i = hex ? 3 : 2;
    uint32_t cp = 0;
    const std::size_t digitsStart = i;
    // Digits are read only up to index 11. For "&#233;": i starts at 2, cp becomes 2, then 23,
    // then 233, i reaches 5, text[5] is ';', and the function returns 6.
    while (i < text.size() && i < 12) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else break;
        cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
        ++i;
    }
    // With no digits, text ending before ';', or any other byte after the digits, nothing has been
    // appended yet and 0 tells the caller to copy the '&'.
    if (i == digitsStart || i >= text.size() || text[i] != ';') return 0;
    AppendUtf8(out, cp);
    return i + 1;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// The local part of a qualified name ("cp:category" gives "category").
std::string_view LocalName(std::string_view name) {
    // Only the first colon splits the name; a name with no colon is returned whole.
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

void Store(FileIdRecord &rec, TextFieldKind kind, std::string_view text, std::string_view name = {}) {
    AddTextField(rec, -1, kind, text, name);
}

// An element whose text goes to a field of a kind; a named one stores the
// element's name beside the text.
struct ElementRow {
    std::string_view element;
    TextFieldKind kind;
    bool named = false;
};

// A linear search for an exact match, returning the first matching row, or nullptr when none
// match.
const ElementRow *FindRow(std::span<const ElementRow> rows, std::string_view element) {
    for (const ElementRow &row : rows)
        if (row.element == element) return &row;
    return nullptr;
}

// The next start tag inside the root element; false at the root's end tag or
// at the end of the part.
bool NextStartTag(Scanner &scan, std::string_view root, Tag &tag, std::string_view &raw) {
    // End tags of nested elements are skipped. Empty-element tags are returned like start tags,
    // with tag.empty set.
    while (scan.Next(tag, raw)) {
        if (!tag.end) return true;
        if (tag.name == root) return false;
    }
    return false;
}

// ---- the readers of each part ---------------------------------------------

struct ContentTypeRow {
    // Matched as a prefix of the attribute, so parameters after the type string still match.
    std::string_view type;  // the start of the ContentType value
    int32_t format;
};

// Tested in this order on each Override element.
constexpr std::array<ContentTypeRow, 16> kContentTypes = {{
    {"application/vnd.ms-word.template.macroEnabledTemplate.main+xml", 4218},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml", 4217},
    {"application/vnd.ms-word.document.macroEnabled.main+xml", 4216},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml", 2208},
    {"application/vnd.ms-excel.sheet.macroEnabled.main+xml", 4219},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml", 2209},
    {"application/vnd.ms-excel.template.macroEnabled.main+xml", 4221},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml", 4220},
    {"application/vnd.ms-excel.worksheet", 2626},
    {"application/vnd.ms-excel.binIndexWs", 2626},
    {"application/vnd.openxmlformats-officedocument.presentationml.template.main+xml", 4223},
    {"application/vnd.ms-powerpoint.slideshow.macroEnabled.main+xml", 4225},
    {"application/vnd.openxmlformats-officedocument.presentationml.slideshow.main+xml", 4224},
    {"application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml", 4222},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml", 2210},
    {"application/vnd.ms-visio.drawing.main+xml", 4551},
}};

// Returns at the first Override, in document order, whose ContentType begins with any row's type;
// the table order matters only when one value matches several rows.
// "application/vnd.ms-excel.worksheet" gives 2626. The scan runs to the end of the part rather
// than the root's end tag, and returns the incoming format when nothing matches.
int32_t ReadContentTypes(Scanner &scan, int32_t format) {
    Tag tag;
    std::string_view text;
    while (scan.Next(tag, text)) {
        if (tag.end || tag.name != "Override") continue;
        const auto type = Attribute(tag.attributes, "ContentType");
        if (!type) continue;
        for (const ContentTypeRow &row : kContentTypes)
            if (type->starts_with(row.type)) return row.format;
    }
    return format;
}

// Names in the table go to their kinds. Any other name containing "dc:", "cp:" or "dcterms:" goes
// to Miscellaneous under its local part, so "cp:category" is stored as "category".
void ReadCore(Scanner &scan, std::string_view root, FileIdRecord &rec) {
    static constexpr std::array<ElementRow, 11> kRows = {{
        {"dc:title", TextFieldKind::Title},
        {"dc:subject", TextFieldKind::Subject},
        {"dc:creator", TextFieldKind::AuthorFrom},
        {"cp:keywords", TextFieldKind::Keywords},
        {"dc:description", TextFieldKind::Comments},
        {"dc:lastAuthor", TextFieldKind::LastAuthor},
        {"cp:lastModifiedBy", TextFieldKind::LastModifiedBy},
        {"cp:lastPrinted", TextFieldKind::LastDatePrinted},
        {"cp:revision", TextFieldKind::RevisionNumber},
        {"dcterms:created", TextFieldKind::DateCreatedSent},
        {"dcterms:modified", TextFieldKind::DateSaved},
    }};
    Tag tag;
    std::string_view raw;
    while (NextStartTag(scan, root, tag, raw)) {
        if (tag.empty) continue;
        const std::string_view name = tag.name;
        // This is a substring test, not a prefix test, so a prefix such as "xdc:" also passes.
        if (name.find("dc:") == std::string_view::npos && name.find("cp:") == std::string_view::npos &&
            name.find("dcterms:") == std::string_view::npos)
            continue;
        // The raw text ends at the next '<', so text broken by a child element or a comment is cut
        // there.
        const std::string text = DecodeXmlText(raw);
        if (text.empty()) continue;
        if (const ElementRow *row = FindRow(kRows, name)) Store(rec, row->kind, text);
        else Store(rec, TextFieldKind::Miscellaneous, text, LocalName(name));
    }
}

// This reader uses scan.Next directly, because it needs the end tags of property elements. A
// property start tag sets the decoded name. The first vt:lpwstr, vt:filetime or vt:i4 child is
// stored under that name, except that "Date completed" goes to DateSaved. Other value types are
// ignored.
void ReadCustom(Scanner &scan, std::string_view root, FileIdRecord &rec) {
    Tag tag;
    std::string_view raw;
    std::optional<std::string> property;  // the name of the property being read
    while (scan.Next(tag, raw)) {
        if (tag.end) {
            if (tag.name == root) return;
            if (tag.name == "property") property.reset();
            continue;
        }
        if (tag.name == "property") {
            const auto name = Attribute(tag.attributes, "name");
            if (name) property = DecodeXmlText(*name);
            else property.reset();
            continue;
        }
        if (!property || tag.empty) continue;
        if (tag.name != "vt:lpwstr" && tag.name != "vt:filetime" && tag.name != "vt:i4") continue;
        const std::string text = DecodeXmlText(raw);
        if (!text.empty()) {
            if (*property == "Date completed") Store(rec, TextFieldKind::DateSaved, text);
            else Store(rec, TextFieldKind::Miscellaneous, text, *property);
        }
        // The property is consumed even when its value decodes to empty text, so later values
        // inside the same property are skipped.
        property.reset();
    }
}

// Only unprefixed element names from the table are read. Named rows store the element name beside
// the text, so <Words>120</Words> becomes Miscellaneous "Words" = "120".
void ReadApp(Scanner &scan, std::string_view root, FileIdRecord &rec) {
    static constexpr std::array<ElementRow, 14> kRows = {{
        {"Template", TextFieldKind::Template, false},
        {"TotalTime", TextFieldKind::EditTime, false},
        {"Application", TextFieldKind::ProgramName, false},
        {"Company", TextFieldKind::Company, false},
        {"Pages", TextFieldKind::Miscellaneous, true},
        {"Words", TextFieldKind::Miscellaneous, true},
        {"Characters", TextFieldKind::Miscellaneous, true},
        {"DocSecurity", TextFieldKind::Miscellaneous, true},
        {"Lines", TextFieldKind::Miscellaneous, true},
        {"Paragraphs", TextFieldKind::Miscellaneous, true},
        {"Manager", TextFieldKind::Miscellaneous, true},
        {"LinksUpToDate", TextFieldKind::Miscellaneous, true},
        {"SharedDoc", TextFieldKind::Miscellaneous, true},
        {"AppVersion", TextFieldKind::Miscellaneous, true},
    }};
    Tag tag;
    std::string_view raw;
    while (NextStartTag(scan, root, tag, raw)) {
        if (tag.empty) continue;
        const ElementRow *row = FindRow(kRows, tag.name);
        if (!row) continue;
        const std::string text = DecodeXmlText(raw);
        if (!text.empty()) Store(rec, row->kind, text, row->named ? row->element : std::string_view{});
    }
}

// The caller sets namesInitialCreator by searching the whole part for "<meta:initial-creator".
// When it is false, dc:creator is stored as the author, not as LastModifiedBy.
void ReadOdfMeta(Scanner &scan, std::string_view root, FileIdRecord &rec, bool namesInitialCreator) {
    // The person who created the document is meta:initial-creator; dc:creator
    // names whoever saved it last (and is the author when the part names no
    // initial creator), and dc:date is when that was.
    static constexpr std::array<ElementRow, 12> kRows = {{
        {"dc:title", TextFieldKind::Title},
        {"dc:subject", TextFieldKind::Subject},
        {"dc:description", TextFieldKind::Comments},
        {"meta:initial-creator", TextFieldKind::AuthorFrom},
        {"dc:creator", TextFieldKind::LastModifiedBy},
        {"meta:keyword", TextFieldKind::Keywords},
        {"meta:generator", TextFieldKind::ProgramName},
        {"meta:creation-date", TextFieldKind::DateCreatedSent},
        {"dc:date", TextFieldKind::DateSaved},
        {"meta:print-date", TextFieldKind::DatePrinted},
        {"meta:editing-duration", TextFieldKind::EditTime},
        {"meta:editing-cycles", TextFieldKind::RevisionNumber},
    }};
    Tag tag;
    std::string_view raw;
    while (NextStartTag(scan, root, tag, raw)) {
        const std::string_view name = tag.name;
        if (name.find("dc:") == std::string_view::npos && name.find("meta:") == std::string_view::npos) continue;
        // For <meta:document-statistic meta:page-count="3" meta:word-count="90"/> only
        // "page-count" = "3" is stored. Unlike element text, an empty decoded value is still
        // stored.
        if (tag.empty) {
            // A statistic: the first meta: attribute as name=value.
            Attributes list(tag.attributes);
            std::string_view attribute, value;
            while (list.Next(attribute, value)) {
                if (attribute.find("meta:") == std::string_view::npos) continue;
                Store(rec, TextFieldKind::Miscellaneous, DecodeXmlText(value), LocalName(attribute));
                break;
            }
            continue;
        }
        const std::string text = DecodeXmlText(raw);
        if (text.empty()) continue;
        // This test runs before the table lookup, so the table's LastModifiedBy row for dc:creator
        // applies only when the part names an initial creator.
        if (name == "dc:creator" && !namesInitialCreator) {
            Store(rec, TextFieldKind::AuthorFrom, text);
            continue;
        }
        if (const ElementRow *row = FindRow(kRows, name)) {
            Store(rec, row->kind, text);
            continue;
        }
        // A user-defined property is named by its meta:name.
        std::string label(LocalName(name));
        if (name == "meta:user-defined") {
            if (const auto userName = Attribute(tag.attributes, "meta:name")) label = DecodeXmlText(*userName);
        }
        Store(rec, TextFieldKind::Miscellaneous, text, label);
    }
}

}  // namespace

// The text is trimmed at both ends, then each run of CR and LF bytes becomes one space, so
// "a\r\n\r\nb" gives "a b". Tabs and spaces inside are kept. Decodable entities are expanded, and
// every other byte is copied as is.
std::string DecodeXmlText(std::string_view raw) {
    std::string out;
    raw = Trim(raw);
    for (std::size_t i = 0; i < raw.size() && out.size() < kTextCap;) {
        const char c = raw[i];
        if (c == '\r' || c == '\n') {
            while (i < raw.size() && (raw[i] == '\r' || raw[i] == '\n')) ++i;
            out += ' ';
            continue;
        }
        // When DecodeEntity returns 0, control falls through and the '&' is copied as an ordinary
        // byte.
        if (c == '&') {
            const std::size_t used = DecodeEntity(raw.substr(i), out);
            if (used != 0) {
                i += used;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

// The Scanner looks for the first '<', so bytes before the declaration are passed over. A comment
// or declaration before "<?xml" is skipped the same way. The second tag must be a start tag; it is
// taken as the root.
int32_t ReadPropertyXml(std::string_view xml, PropertyPart part, FileIdRecord &rec, int32_t format) {
    Scanner scan(xml);
    Tag tag;
    std::string_view text;
    if (!scan.Next(tag, text) || tag.end || tag.name != "?xml") return format;
    if (!scan.Next(tag, text) || tag.end) return format;
    const std::string_view root = tag.name;
    const std::string_view attrs = tag.attributes;
    switch (part) {
    case PropertyPart::ContentTypes:
        if (root == "Types" &&
            Declares(attrs, "xmlns", "http://schemas.openxmlformats.org/package/2006/content-types"))
            return ReadContentTypes(scan, format);
        break;
    case PropertyPart::Core:
        if (root == "cp:coreProperties" &&
            Declares(attrs, "xmlns:cp", "http://schemas.openxmlformats.org/package/2006/metadata/core-properties"))
            ReadCore(scan, root, rec);
        break;
    case PropertyPart::Custom:
        if (root == "Properties" &&
            Declares(attrs, "xmlns", "http://schemas.openxmlformats.org/officeDocument/2006/custom-properties"))
            ReadCustom(scan, root, rec);
        break;
    case PropertyPart::App:
        // The App root is accepted when its name merely contains "Properties", so a prefixed root
        // such as "ep:Properties" also passes.
        if (root.find("Properties") != std::string_view::npos &&
            Declares(attrs, "xmlns", "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"))
            ReadApp(scan, root, rec);
        break;
    case PropertyPart::OdfMeta:
        if (root == "office:document-meta" &&
            (Declares(attrs, "xmlns:office", "urn:oasis:names:tc:opendocument:xmlns:office") ||
             Declares(attrs, "xmlns:office", "http://openoffice.org/2000/office")))
            ReadOdfMeta(scan, root, rec, xml.find("<meta:initial-creator") != std::string_view::npos);
        break;
    }
    return format;
}

// Returns the raw media-type of the first file-entry, under any prefix, whose full-path is exactly
// "/". It returns an empty string when that entry has no media-type, or when there is no such
// entry.
std::string ManifestRootMediaType(std::string_view xml) {
    Scanner scan(xml);
    Tag tag;
    std::string_view text;
    while (scan.Next(tag, text)) {
        if (tag.end || LocalName(tag.name) != "file-entry") continue;
        const auto path = Attribute(tag.attributes, "manifest:full-path");
        if (!path || *path != "/") continue;
        const auto type = Attribute(tag.attributes, "manifest:media-type");
        return type ? std::string(*type) : std::string();
    }
    return {};
}

}  // namespace zv::interp
