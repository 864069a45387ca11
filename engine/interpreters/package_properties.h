// The XML parts of zip-packaged documents, read from memory with a small
// streaming tag scanner: the content types of an Office Open XML package
// (which tell a document from a template or a macro-enabled variant) and the
// property parts of Office Open XML and OpenDocument files (title, subject,
// author, keywords, dates, application, company, ...).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/api/zvengine.h"

namespace zv::interp {

// Which part the XML is; the root element and its namespace must agree, or
// nothing is read.
enum class PropertyPart {
    ContentTypes,  // [Content_Types].xml
    Core,          // docProps/core.xml
    Custom,        // docProps/custom.xml
    App,           // docProps/app.xml
    OdfMeta,       // meta.xml
};

// Reads one part. Fields go to the record through AddTextField (dropped when
// metadata is off). For ContentTypes the answer is the format named by the
// first Override element whose content type is known, else `format`; for
// the other parts it is always `format`.
int32_t ReadPropertyXml(std::string_view xml, PropertyPart part, FileIdRecord &rec, int32_t format);

// The media type of the package root in an OpenDocument manifest
// (META-INF/manifest.xml): the manifest:media-type of the file-entry whose
// manifest:full-path is "/". Empty when there is none.
std::string ManifestRootMediaType(std::string_view xml);

// The element texts of the XML scanner: CR and LF runs become one space,
// the five predefined entities and numeric character references are
// decoded; at most 1,023 bytes.
std::string DecodeXmlText(std::string_view raw);

}  // namespace zv::interp
