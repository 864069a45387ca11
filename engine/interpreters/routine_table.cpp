// The interpreter table: format number to routine. Several formats may share
// a routine, which then tells them apart by rec.nFormat. To add an
// interpreter, declare its routine in interpretation.h and add its rows here
// (the table must stay sorted by format number; the build checks it).
#include <algorithm>
#include <array>

#include "engine/interpreters/interpretation.h"

namespace zv::interp {
namespace {

struct Row {
    int32_t format;
    Routine routine;
};

constexpr std::array kRoutines = {
    Row{3, InterpretTextFile},                  // Text File
    Row{4, InterpretGif},                       // Graphics Interchange Format
    Row{5, InterpretBmp},                       // MS Windows Bitmap (and headerless bitmaps)
    Row{12, InterpretZipPackage},               // PKZip Archive (and zip-packaged documents)
    Row{111, InterpretEarlyExcel},              // MS Excel Worksheet/Template (OLE), early records
    Row{150, InterpretDosScripts},              // Varnix for DOS Scripts
    Row{183, InterpretQuikLinkFax},             // QuikLink 2 Fax Document
    Row{223, InterpretPrinterEscapes},          // Printer Escape Codes/Output
    Row{262, InterpretStuffIt},                 // StuffIt Mac Archive
    Row{269, InterpretRtf},                     // MS Rich Text Format Document
    Row{274, InterpretCompoundDocument},        // MS Compound Document (OLE) (General)
    Row{315, InterpretHtml},                    // HyperText Markup Language
    Row{342, InterpretXml},                     // Extensible Markup Language
    Row{346, InterpretPrecompiledSetup},        // Precompiled Setup Information
    Row{468, InterpretAdobeLinguistics},        // Adobe Linguistics File
    Row{595, InterpretBdfFont},                 // Glyph Bitmap Distribution Format Font
    Row{960, InterpretAutoCadPlot},             // AutoCAD Plot Drawing
    Row{976, InterpretFreelance},               // Lotus Freelance Graphics 97 File
    Row{1060, InterpretXml},                    // Standard Generalized Markup Language
    Row{1061, InterpretSgiObject},              // Silicon Graphics Object
    Row{1198, InterpretComPlusLibrary},         // MS Windows COM+ Library
    Row{1515, InterpretAbiWordCompressed},      // AbiWord Compressed Document
    Row{2149, InterpretViewpointCompressed},    // Viewpoint Scene Attributes (compressed)
    Row{2150, InterpretViewpointCompressed},    // Viewpoint Library (compressed)
    Row{2151, InterpretViewpointCompressed},    // Viewpoint Executable (compressed)
    Row{2152, InterpretViewpointCompressed},    // Viewpoint Java Script (compressed)
    Row{2329, InterpretXml},                    // Extensible Markup Language (UTF-16BE)
    Row{2330, InterpretXml},                    // Extensible Markup Language (UTF-16LE)
    Row{2331, InterpretXml},                    // Extensible Markup Language (UTF-8)
    Row{2627, InterpretPgpSignature},           // Pretty Good Privacy Signature (ASCII)
    Row{2773, InterpretPcFileIndex},            // PC File Index
    Row{2830, InterpretXml},                    // HyperText Markup Language (UTF-16LE)
    Row{3006, InterpretCompoundDocument},       // MS Works Database 3 for Windows
    Row{3093, InterpretMessageCatalog},         // GNU Message Catalog (Intel)
    Row{3094, InterpretMessageCatalog},         // GNU Message Catalog (Motorola)
    Row{3099, InterpretMcrypt25},               // MCrypt 2.5 Encrypted Data
    Row{3100, InterpretMcrypt22},               // MCrypt 2.2 Encrypted Data
    Row{3172, InterpretStlText},                // 3D Systems Stereolithography CAD Image (ASCII)
    Row{3242, InterpretGringotts},              // Gringotts Encrypted Data
    Row{3409, InterpretHelpIndex},              // Interface Builder Help Index (binary)
    Row{3563, InterpretNetscapeMessage},        // Netscape Email Message
    Row{4109, InterpretHtml},                   // HyperText Markup Language 5
    Row{4438, InterpretRecycledFileReference},  // MS Windows Recycled File Reference
    Row{4505, InterpretSwishMovie},             // SWiSH Max Multimedia Effects
    Row{4591, InterpretVmwareCachedData},       // VMware Cached Application Data
    Row{4721, InterpretScmLog},                 // MS Windows Service Control Manager Log
};

constexpr bool SortedAndUnique() {
    for (std::size_t i = 1; i < kRoutines.size(); ++i)
        if (kRoutines[i - 1].format >= kRoutines[i].format) return false;
    return true;
}
static_assert(SortedAndUnique(), "interpreter rows must be sorted by format number, each format once");
static_assert(kRoutines.front().format > 0 && kRoutines.back().format < ZV_FORMAT_COUNT);

}  // namespace

Routine FindRoutine(int32_t format) {
    const auto it = std::lower_bound(kRoutines.begin(), kRoutines.end(), format,
                                     [](const Row &row, int32_t f) { return row.format < f; });
    return it != kRoutines.end() && it->format == format ? it->routine : nullptr;
}

}  // namespace zv::interp
