// The XML classifier: generic markup (XML, SGML, and HTML in UTF-16) is
// named by the vocabulary its start shows, through a fixed order of bounded
// text searches over root elements, document types, namespace declarations
// and processing instructions. Office XML documents are named by the ProgId
// of their "mso-application" instruction and give their document
// properties. The classifier never refuses a candidate.
#include <array>
#include <charconv>
#include <string>
#include <string_view>

#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/markup_text.h"

namespace zv::interp {
namespace {

constexpr uint32_t kSingleByte = 8;
constexpr uint32_t kDoubleByte = 9;
constexpr int32_t kHtml = 315;
constexpr int32_t kOfficeXml = 1247;
constexpr int32_t kDtd = 686;
constexpr int32_t kRdf = 1007;

// ---- the vocabulary rules ------------------------------------------------

struct Probe {
    std::string_view text;  // searched in any letter case
    uint16_t range = 0;     // bytes from the start of the file (characters x 2 in UTF-16)
};

// Looked for after the rule's own probe matched: the first refinement found
// gives its format, none the rule's format.
struct Refinement {
    std::string_view text;
    uint16_t range = 0;
    int32_t format = 0;
};

enum class Effect {
    Identify,         // the format is the answer
    IdentifyGoOn,     // the format stands unless a later rule names another
    Title,            // the title is read; the format stays, the rules go on
};

struct VocabularyRule {
    int32_t format;
    std::array<Probe, 4> probes;  // alternatives, tried in order
    bool allProbes = false;       // every probe must be found, not one of them
    Effect effect = Effect::Identify;
    std::array<Refinement, 2> refinements{};
};

// The rules in their order of trial. Texts that hold a namespace name give it
// exactly as the vocabulary's publisher defines it; the comment above each
// row names where the name or the element is defined.
constexpr std::array kVocabularyRules = {
    // Uniform Office Format (GB/T 20916-2007): root element uof:UOF.
    VocabularyRule{4858, {{{"<uof:UOF xmlns:uof", 128}}}},
    // Windows Group Policy ADMX files: root element policyDefinitions.
    VocabularyRule{4007, {{{"<policyDefinitions xmlns:", 128}}}},
    // MSBuild project files: Project element with DefaultTargets.
    VocabularyRule{552, {{{"<Project DefaultTargets=\"", 128}}}},
    // Adobe Flex MXML applications: mx:WindowedApplication root.
    VocabularyRule{3945, {{{"<mx:WindowedApplication xmlns:mx", 256}}}},
    // XFDF Specification 3.0 (Adobe), 2.1: namespace http://ns.adobe.com/xfdf/
    // (also freedesktop:application/vnd.adobe.xfdf root-XML).
    VocabularyRule{3944, {{{"<xfdf xmlns=\"http://ns.adobe.com/xfdf/", 256}}}},
    // COLLADA 1.4.1 and 1.5 (Khronos): namespaces http://www.collada.org/2005/11/COLLADASchema
    // and http://www.collada.org/2008/03/COLLADASchema; the host and "/" cover both.
    VocabularyRule{3038, {{{"<COLLADA xmlns=\"http://www.collada.org/", 256}}}},
    // XSL 1.1 (W3C) 6.4.2: root element fo:root.
    VocabularyRule{2861, {{{"<fo:root xmlns:fo=", 256}}}},
    // RFC 4287 (Atom) 2: namespace http://www.w3.org/2005/Atom.
    VocabularyRule{2440, {{{"<feed xmlns=\"http://www.w3.org/2005/Atom\">", 256}}}},
    // RFC 3367 (CNRP) 5: document type http://www.ietf.org/dtd/cnrp-1.0.dtd.
    VocabularyRule{2441, {{{"<feed xmlns=\"http://www.ietf.org/dtd/cnrp-1.0.dtd\">", 256}}}},
    // RFC 3880 (CPL) 4: root element cpl.
    VocabularyRule{2442, {{{"<cpl xmlns=\"", 256}}}},
    // RFC 5730 (EPP) 2: root element epp.
    VocabularyRule{2445, {{{"<epp xmlns=\"", 256}}}},
    // ITU-T X.891 (Fast Infoset) annex: the XML declaration with encoding 'finf'.
    VocabularyRule{2445, {{{"<?xml encoding='finf'", 256},
                           {"<?xml version='1.0' encoding='finf'", 256},
                           {"<?xml version='1.1' encoding='finf'", 256}}}},
    // RFC 3863 (PIDF) 4: root element presence.
    VocabularyRule{2452, {{{"<impp:presence xmlns", 256}, {"<presence xmlns", 256}}}},
    // XMP Specification Part 1 (Adobe) 7.3.3: the x:xmpmeta wrapper of sidecar files. Its
    // content is always RDF, so it is tried before the RDF namespace.
    VocabularyRule{2338, {{{"<x:xmpmeta ", 128}}}},
    // RDF 1.1 XML Syntax (W3C) 2.2: namespace http://www.w3.org/1999/02/22-rdf-syntax-ns#
    // (freedesktop:application/rdf+xml root-XML).
    VocabularyRule{1007, {{{"http://www.w3.org/1999/02/22-rdf-syntax-ns#", 256}}}},
    // RELAX NG Specification (OASIS, 2001) 3: namespace http://relaxng.org/ns/structure/1.0.
    VocabularyRule{2454, {{{"xmlns=\"http://relaxng.org/ns/structure/1.0\"", 256}}}},
    // XML based filtering format: root element filter-set.
    VocabularyRule{2455, {{{"<filter-set xmlns=", 256}}}},
    // XDP Specification 1.0 (Adobe): namespace http://ns.adobe.com/xdp/
    // (freedesktop:application/vnd.adobe.xdp+xml root-XML).
    VocabularyRule{2458, {{{"xmlns:xdp=\"http://ns.adobe.com/xdp", 256}, {"xmlns=\"http://ns.adobe.com/xdp", 256}}}},
    // Windows Contacts (.contact): root element c:contact.
    VocabularyRule{2980, {{{"<c:contact", 64}}}},
    // Interface Builder 3 XIB documents.
    VocabularyRule{3408, {{{"<archive type=\"com.apple.InterfaceBuilder3.Cocoa.XIB", 128},
                           {"<object class=\"NSIBObjectData", 128}}}},
    // Apple property lists (PropertyList-1.0.dtd); workflows and web shortcuts by their keys.
    VocabularyRule{3410, {{{"<!DOCTYPE plist", 64}}}, false, Effect::Identify,
                   {{{"<key>AMWorkflowOptions</key>", 384, 3681}, {"<key>URL</key>", 200, 4592}}}},
    // ISO/IEC 19776-1 (X3D XML encoding): document type X3D.
    VocabularyRule{3195, {{{"<!DOCTYPE X3D", 256}}}},
    // Open eBook Publication Structure 1.2: package document type.
    VocabularyRule{2924, {{{"<!DOCTYPE package PUBLIC \"+//ISBN 0-9673008-1-9//DTD OEB", 256}}}},
    // Frogans FNSL documents: document type FROGANS-FNSL.
    VocabularyRule{2465, {{{"<!DOCTYPE FROGANS-FNSL ", 256}}}},
    // FictionBook 2.0 schema: namespace http://www.gribuser.ru/xml/fictionbook/2.0
    // (freedesktop:application/x-fictionbook+xml root-XML).
    VocabularyRule{3501, {{{"<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0", 256}}}},
    // KML 2.0 to 2.2 (Google): namespaces http://earth.google.com/kml/2.x; KML 2.2 as
    // OGC 07-147r2: http://www.opengis.net/kml/2.2 (freedesktop:application/vnd.google-earth.kml+xml).
    VocabularyRule{2469, {{{"<kml xmlns=\"http://earth.google.com/kml", 256},
                           {"<kml xmlns=\"http://www.opengis.net/kml", 256}}}},
    // WADL (Sun Microsystems, 2006): namespace http://research.sun.com/wadl/2006/10.
    VocabularyRule{2506, {{{"schemaLocation=\"http://research.sun.com/wadl", 256}}}},
    // XML Encryption Syntax and Processing (W3C) 1.3: namespace http://www.w3.org/2001/04/xmlenc#.
    VocabularyRule{2507, {{{"http://www.w3.org/2001/04/xmlenc#", 256}, {"EncryptedData", 256}, {"EncryptedKey", 256}}}},
    // XHTML 1.0 (W3C) 3.1.1: namespace http://www.w3.org/1999/xhtml; HTML saved by
    // Microsoft Office declares the HTML 4.0 recommendation http://www.w3.org/TR/REC-html40.
    // A declaration of the xhtml prefix alone does not make a page: flat
    // OpenDocument files declare it on their office:document root.
    VocabularyRule{488, {{{"xmlns=\"http://www.w3.org/1999/xhtml\"", 256},
                          {"xmlns=\"http://www.w3.org/TR/REC-html40", 256}}}},
    // XOP 1.0 (W3C) 3: namespace http://www.w3.org/2004/08/xop/include.
    VocabularyRule{490, {{{"xmlns:xop='http://www.w3.org/2004/08/xop/include'", 256}}}},
    // Visio report definitions.
    VocabularyRule{2393, {{{"<VisioReportDefinition", 256}}}},
    // QuickLink mobile phone books.
    VocabularyRule{867, {{{"<PBOOKVERSION>", 64}}}},
    // Portable Application Description (Association of Shareware Professionals).
    VocabularyRule{2337, {{{"<XML_DIZ_INFO>", 128}}}},
    // SVG 1.1 (W3C): the svg document type.
    VocabularyRule{1264, {{{"DOCTYPE svg", 128}}}},
    // Microsoft Help 2 collection files.
    VocabularyRule{2170, {{{"<!DOCTYPE HelpIndex>", 128}, {"<HelpIndex DTDVersion=\"", 128}}}},
    VocabularyRule{2171, {{{"<!DOCTYPE HelpAttributes>", 128}}}},
    VocabularyRule{2172, {{{"<!DOCTYPE HelpCollection>", 128}, {"<HelpCollection Id=\"", 128},
                           {"<HelpCollection DTDVersion=\"", 128}}}},
    VocabularyRule{4006, {{{"<VTopicSet DTDVersion=\"", 128}}}},
    VocabularyRule{2173, {{{"<HelpTOC DTDVersion", 128}, {"<!DOCTYPE HelpTOC>", 128}}}},
    // Visual Studio .NET discovery documents and maps.
    VocabularyRule{1077, {{{"<discovery xmlns", 128}, {"<dynamicDiscovery xmlns", 128}}}},
    // Windows Script Host .wsf files: package element.
    VocabularyRule{2192, {{{"<package xmlns=\"Windows Script", 128}}}},
    VocabularyRule{2178, {{{"<DiscoveryClientResultsFile xmlns", 128}}}},
    // .NET resource files: the ResX schema and its resmimetype.
    VocabularyRule{2180, {{{"Microsoft ResX Schema", 256}, {"text/microsoft-resx", 1280}}}},
    // XML Schema 1.1 Part 1 (W3C): the schema element, usually prefixed xs or xsd.
    VocabularyRule{2132, {{{"<xsd:schema", 128}, {"<xs:", 128}}}},
    // XML 1.0 (W3C) 3.2 to 3.3 and 4.2: declarations of a document type definition.
    VocabularyRule{686, {{{"<!ENTITY", 256}, {"<!ELEMENT", 256}, {"<!ATTLIST", 256}}}},
    // Visual Studio .NET: style sheets of C++ projects, property sheets, C++ projects.
    VocabularyRule{2191, {{{"<VisualStudioStyleSheet", 48}, {"ProjectType=\"Visual C++\"", 128}}}, true},
    VocabularyRule{656, {{{"<VisualStudioPropertySheet ", 128}}}},
    VocabularyRule{2183, {{{"ProjectType=\"Visual C++\"", 128}}}},
    // .NET application configuration files.
    VocabularyRule{2189, {{{"<configuration>", 256}, {"<configuration xmlns=", 256}}}},
    // WSDL 1.1 (W3C note) 2.1: namespace http://schemas.xmlsoap.org/wsdl/, and its HTTP
    // binding http://schemas.xmlsoap.org/wsdl/http/.
    VocabularyRule{2186, {{{"http=\"http://schemas.xmlsoap.org/wsdl", 256},
                           {"xmlns=\"http://schemas.xmlsoap.org/wsdl", 256},
                           {"<wsdl:definitions", 256}}}},
    // Windows side-by-side manifests: update packages, policies, visual styles.
    VocabularyRule{4008, {{{"<assemblyIdentity name=\"Package for KB", 1024}}}},
    VocabularyRule{299, {{{"<assemblyIdentity type=\"win32-policy", 256}}}},
    VocabularyRule{2177, {{{"urn:schemas-microsoft-com:asm.v1\" manifestVersion=", 256}, {"manifestVersion=", 128}}}},
    // HP Digital Imaging projects, templates, pages, layouts and themes.
    VocabularyRule{2240, {{{"<ProjectSpecification xmlns", 80}}}},
    VocabularyRule{2241, {{{"<TemplateSpecification xmlns", 80}}}},
    VocabularyRule{2242, {{{"<LogicalPageInfo xmlns", 64}}}},
    VocabularyRule{2243, {{{"<LayoutSection xmlns", 64}}}},
    VocabularyRule{2244, {{{"<ThemeSection xmlns", 64}}}},
    // Any document with a title element: the title is read, the rules go on.
    VocabularyRule{0, {{{"<TITLE>", 1024}}}, false, Effect::Title},
    // XSLT 1.0 (W3C) 2.2: the stylesheet element; a later rule may still name the document.
    VocabularyRule{570, {{{"<XSL:", 256}, {"<stylesheet version=\"", 256}}}, false, Effect::IdentifyGoOn},
    // WAP WML 1.x: document type wml, root element wml.
    VocabularyRule{2730, {{{"<!DOCTYPE wml", 256}, {"<wml>", 512}}}},
    // AbiWord documents and templates: the abiword document type.
    VocabularyRule{4842, {{{"<!DOCTYPE abiword PUBLIC", 128}}}, false, Effect::Identify,
                   {{{"<abiword template=\"false\"", 512, 1516}}}},
    // Roxio disc image layouts: the task keys of data and audio discs.
    VocabularyRule{4846, {{{"<TaskKey>9CA0EEEE-5BC5-41e9-8242-BEE21643FFF0", 512}}}},
    VocabularyRule{4847, {{{"<TaskKey>10253C4C-229D-4c87-8D1D-169EFDFED869", 512}}}},
    // SVG 1.1 (W3C) 5.1.2: an svg root in the SVG namespace http://www.w3.org/2000/svg
    // (freedesktop:image/svg+xml root-XML), for drawings without the document type.
    VocabularyRule{1264, {{{"<svg", 512}, {"http://www.w3.org/2000/svg", 1024}}}, true},
    // GPX 1.0 and 1.1 (TopoGrafix): namespaces http://www.topografix.com/GPX/1/0 and
    // http://www.topografix.com/GPX/1/1 (freedesktop:application/gpx+xml root-XML).
    VocabularyRule{3777, {{{"<gpx", 512}, {"http://www.topografix.com/GPX/1/", 1024}}}, true},
};

// ---- the Office XML ProgIds and document properties ---------------------

struct ProgIdFormat {
    std::string_view application;
    int32_t format;
};
constexpr std::array kProgIdFormats = {
    ProgIdFormat{"Excel.", 1248},     ProgIdFormat{"Word.", 1249},      ProgIdFormat{"PowerPoint.", 718},
    ProgIdFormat{"InfoPath.", 2843},  ProgIdFormat{"FrontPage.", 3317},
};

enum class PropertyKind { Text, Number, Named };
struct DocumentProperty {
    std::string_view tag;  // without its "<" and ">"
    PropertyKind kind;
    int32_t fieldKind;
};
constexpr std::array kDocumentProperties = {
    DocumentProperty{"Title", PropertyKind::Text, 1},       DocumentProperty{"Subject", PropertyKind::Text, 11},
    DocumentProperty{"Author", PropertyKind::Text, 2},      DocumentProperty{"LastAuthor", PropertyKind::Text, 41},
    DocumentProperty{"Revision", PropertyKind::Text, 33},   DocumentProperty{"Comments", PropertyKind::Text, 7},
    DocumentProperty{"Keywords", PropertyKind::Text, 19},   DocumentProperty{"AppName", PropertyKind::Text, 13},
    DocumentProperty{"Created", PropertyKind::Text, 20},    DocumentProperty{"LastSaved", PropertyKind::Text, 36},
    DocumentProperty{"Pages", PropertyKind::Number, 26},    DocumentProperty{"Words", PropertyKind::Number, 43},
    DocumentProperty{"Characters", PropertyKind::Number, 44}, DocumentProperty{"Company", PropertyKind::Text, 24},
    DocumentProperty{"Lines", PropertyKind::Named, 0},
};

// ---- the classification ----------------------------------------------------

std::string RootElementName(Interpretation &call, TextEncoding encoding);

class Classifier {
public:
    Classifier(Interpretation &call, TextEncoding encoding) : call_(call), encoding_(encoding) {}

    // A search from the start of the file; ranges are in characters of a
    // narrow file, doubled in UTF-16.
    int64_t Find(std::string_view text, uint64_t range, bool caseSensitive = false, uint64_t start = 0) {
        return FindMarkupText(call_, text, range * CharWidth(encoding_), caseSensitive, encoding_, start);
    }
    // Where the text after a found text begins.
    uint64_t After(int64_t at, std::string_view text) const {
        return static_cast<uint64_t>(at) + text.size() * CharWidth(encoding_);
    }
    std::string Value(uint64_t offset, std::size_t maxChars) {
        return ReadMarkupValue(call_, offset, maxChars, encoding_, "}<");
    }

    // The markup start: an XML declaration, a comment, an html element, or
    // the header of an XMP packet (the xpacket processing instruction that
    // opens sidecar files).
    bool IsMarkup() {
        return Find("<?XML", 256) >= 0 || Find("<XML", 256) >= 0 || Find("<!--", 256, true) >= 0 ||
               Find("<html ", 256, true) >= 0 || Find("<?xpacket begin=", 256, true) >= 0;
    }

    // An Office document names its application by a ProgId, in a processing
    // instruction or in a meta element.
    bool OfficeDocument() {
        static constexpr std::string_view kInstruction = "<?mso-application progid=";
        static constexpr std::string_view kMeta = "<meta name=ProgId content=";
        char terminator = '"';
        int64_t at = Find(kInstruction, 512);
        uint64_t from = 0;
        if (at >= 0) {
            from = After(at, kInstruction) + CharWidth(encoding_);  // past the opening quote
        } else if ((at = Find(kMeta, 512)) >= 0) {
            from = After(at, kMeta);
            terminator = '>';
        } else {
            return false;
        }
        call_.Refine(kOfficeXml);
        std::string progId = ReadMarkupValue(call_, from, 32, encoding_, "}<");
        if (const auto end = progId.find(terminator); end != std::string::npos) {
            progId.resize(end);
            bool known = false;
            for (const ProgIdFormat &p : kProgIdFormats) {
                if (progId.find(p.application) != std::string::npos) {
                    call_.Refine(p.format);
                    call_.RaiseAccuracy(Accuracy::High);
                    known = true;
                    break;
                }
            }
            if (!known && !progId.empty()) AddTextField(call_.rec, 0, TextFieldKind::UnknownObject, progId);
        }
        if (call_.work.MetadataOn()) ReadDocumentProperties();
        return true;
    }

    // Applies the vocabulary rules in order.
    void ApplyRules() {
        for (const VocabularyRule &rule : kVocabularyRules) {
            const int64_t at = Matches(rule);
            if (at < 0) continue;
            if (rule.effect == Effect::Title) {
                call_.RaiseAccuracy(Accuracy::High);
                if (call_.work.MetadataOn()) {
                    const std::string title = CollapseSpace(Value(After(at, rule.probes[0].text), 255));
                    if (!title.empty()) call_.TextAtCursor(TextFieldKind::Title, title);
                }
                continue;
            }
            // An SVG drawing declares the RDF namespace on its svg root for
            // the metadata it carries; the drawing is named by the SVG rule.
            if (rule.format == kRdf && RootElementName(call_, encoding_) == "svg") continue;
            // Declarations that follow a document type declaration belong to
            // the internal subset of an XML document, not to a DTD file.
            if (rule.format == kDtd) {
                const int64_t doctype = Find("<!DOCTYPE", 256);
                if (doctype >= 0 && doctype < at) continue;
            }
            int32_t format = rule.format;
            for (const Refinement &r : rule.refinements) {
                if (r.text.empty()) break;
                if (Find(r.text, r.range) >= 0) {
                    format = r.format;
                    break;
                }
            }
            call_.Refine(format);
            call_.RaiseAccuracy(Accuracy::High);
            if (rule.effect == Effect::Identify) return;
        }
    }

private:
    // The position of the rule's matching probe (the first one for a rule
    // that needs all of them), or -1.
    int64_t Matches(const VocabularyRule &rule) {
        int64_t first = -1;
        for (const Probe &probe : rule.probes) {
            if (probe.text.empty()) break;
            const int64_t at = Find(probe.text, probe.range);
            if (rule.allProbes) {
                if (at < 0) return -1;
                if (first < 0) first = at;
            } else if (at >= 0) {
                return at;
            }
        }
        return first;
    }

    // The properties block of an Office XML document ("<DocumentProperties>",
    // or "<o:DocumentProperties>" in HTML saved by Office); without one, the
    // first 2,048 bytes.
    void ReadDocumentProperties() {
        std::string prefix;
        uint64_t start = 0;
        uint64_t range = 2048 * CharWidth(encoding_);
        for (const std::string_view candidate : {std::string_view{}, std::string_view{"o:"}}) {
            const std::string open = "<" + std::string(candidate) + "DocumentProperties";
            const int64_t at = Find(open, 2048);
            if (at < 0) continue;
            prefix = candidate;
            start = After(at, open) + CharWidth(encoding_);
            const std::string close = "</" + prefix + "DocumentProperties>";
            const int64_t end = FindMarkupText(call_, close, range, false, encoding_, start);
            if (end >= 0) range = static_cast<uint64_t>(end) - start;
            break;
        }
        for (const DocumentProperty &p : kDocumentProperties) {
            const std::string tag = "<" + prefix + std::string(p.tag) + ">";
            const int64_t at = FindMarkupText(call_, tag, range, false, encoding_, start);
            if (at < 0) continue;
            const std::string value = Value(After(at, tag), 255);
            if (value.empty()) continue;
            switch (p.kind) {
            case PropertyKind::Text:
                AddTextField(call_.rec, 0, static_cast<TextFieldKind>(p.fieldKind), value);
                break;
            case PropertyKind::Number: {
                uint32_t n = 0;
                const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
                if (ec == std::errc{} && ptr != value.data())
                    AddNumberField(call_.rec, 0, static_cast<NumberFieldKind>(p.fieldKind), n);
                break;
            }
            case PropertyKind::Named:
                AddTextField(call_.rec, 0, TextFieldKind::Miscellaneous, value, p.tag);
                break;
            }
        }
    }

    Interpretation &call_;
    const TextEncoding encoding_;
};

// The local name of the root element (its prefix dropped) of markup read
// from the start of the file: the first element after blank space, the XML
// declaration and other processing instructions, comments and a document
// type declaration with its internal subset. Empty when the text opens with
// anything else or the root does not begin within the first 8 KiB.
std::string RootElementName(Interpretation &call, TextEncoding encoding) {
    constexpr std::size_t kExamined = 8192;
    const ByteView &h = call.header;
    const bool utf16Mark = (h.U8(0) == 0xFF && h.U8(1) == 0xFE) || (h.U8(0) == 0xFE && h.U8(1) == 0xFF);
    const uint64_t start = encoding != TextEncoding::Narrow && utf16Mark ? 2 : 0;
    const std::string all = ReadMarkupValue(call, start, kExamined / CharWidth(encoding), encoding, "");
    std::string_view text = all;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    while (true) {
        const std::size_t at = text.find_first_not_of(" \t\r\n");
        if (at == std::string_view::npos) return {};
        text.remove_prefix(at);
        std::string_view close;
        std::size_t from = 2;  // past the opening "<?" or "<!"
        if (text.starts_with("<?")) {
            close = "?>";
        } else if (text.starts_with("<!--")) {
            close = "-->";
        } else if (text.starts_with("<!DOCTYPE") || text.starts_with("<!doctype")) {
            // The internal subset may hold '>' of its own declarations.
            const std::size_t open = text.find_first_of("[>");
            if (open != std::string_view::npos && text[open] == '[') {
                const std::size_t subsetEnd = text.find(']', open);
                if (subsetEnd == std::string_view::npos) return {};
                text.remove_prefix(subsetEnd);
                from = 1;
            }
            close = ">";
        } else {
            break;
        }
        const std::size_t end = text.find(close, from);
        if (end == std::string_view::npos) return {};
        text.remove_prefix(end + close.size());
    }
    if (!text.starts_with("<")) return {};
    const std::size_t end = text.find_first_of(" \t\r\n/>", 1);
    if (end == std::string_view::npos) return {};
    std::string_view name = text.substr(1, end - 1);
    if (const std::size_t colon = name.find(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
    return std::string(name);
}

TextEncoding EncodingByMark(const ByteView &h) {
    if (h.U8(0) == 0xFF && h.U8(1) == 0xFE) return TextEncoding::Utf16Le;
    if (h.U8(0) == 0xFE && h.U8(1) == 0xFF) return TextEncoding::Utf16Be;
    if (h.U8(0) == '<' && h.U8(1) == 0) return TextEncoding::Utf16Le;
    if (h.U8(0) == 0 && h.U8(1) == '<') return TextEncoding::Utf16Be;
    return TextEncoding::Narrow;
}

void SetCharacterSet(FileIdRecord &rec, uint32_t code) {
    rec.NumberFields[0].nKind = static_cast<int32_t>(NumberFieldKind::CharacterSet);
    rec.NumberFields[0].nValue = static_cast<int32_t>(code);
}

}  // namespace

Verdict InterpretXml(Interpretation &call) { return ClassifyMarkup(call, false); }

// An SVG drawing that a pattern found by its svg start tag or by the SVG
// namespace name near its start: the document's root element must be svg
// (with or without a prefix), so that a script or page that only quotes the
// namespace, or draws an svg inline, is not taken for a drawing.
Verdict InterpretSvg(Interpretation &call) {
    return RootElementName(call, EncodingByMark(call.header)) == "svg" ? Verdict::Accept : Verdict::Reject;
}

Verdict ClassifyMarkup(Interpretation &call, bool markupKnown) {
    const ByteView &h = call.header;
    // The encoding: a byte-order mark, or markup whose first character is
    // '<' in UTF-16. The character set is part of the verdict and is stored
    // whether or not metadata was requested.
    TextEncoding encoding = TextEncoding::Narrow;
    if (h.U8(0) == 0xFF && h.U8(1) == 0xFE) {
        encoding = TextEncoding::Utf16Le;
    } else if (h.U8(0) == 0xFE && h.U8(1) == 0xFF) {
        encoding = TextEncoding::Utf16Be;
    } else if (FindMarkupText(call, "<HTML>", 256, false, TextEncoding::Utf16Le) >= 0) {
        // A page in UTF-16LE without a byte-order mark.
        call.Refine(kHtml);
        SetCharacterSet(call.rec, kDoubleByte);
        return Verdict::Accept;
    } else if (h.U8(0) == '<' && h.U8(1) == 0) {
        encoding = TextEncoding::Utf16Le;
    } else if (h.U8(0) == 0 && h.U8(1) == '<') {
        encoding = TextEncoding::Utf16Be;
    }
    SetCharacterSet(call.rec, encoding == TextEncoding::Narrow ? kSingleByte : kDoubleByte);

    Classifier classifier(call, encoding);
    if (!markupKnown && !classifier.IsMarkup()) return Verdict::Accept;
    call.RaiseAccuracy(Accuracy::Medium);
    if (classifier.OfficeDocument()) return Verdict::Accept;
    classifier.ApplyRules();
    return Verdict::Accept;
}

}  // namespace zv::interp
