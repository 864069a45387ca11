// WordPerfect products: one 16-byte prefix (FF "WPC", the offset of the
// document area, product type, file type, major and minor version, the
// encryption key) serves two dozen WordPerfect, PlanPerfect and GroupWise
// file kinds, told apart by the product and file type codes. The routine
// never refuses a candidate and leaves its accuracy as proposed.
#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/interpreters/interpretation.h"

namespace zv::interp {
namespace {

constexpr int32_t kWordPerfectGraphic = 160;
constexpr int32_t kWordPerfectGeneral = 163;
constexpr int32_t kPerfectOfficeMailDatabase = 3107;

constexpr std::string_view kPrefix("\xFFWPC", 4);

// Product and file type as one 16-bit value (in the byte order that byte 15
// chooses), and the kind it names.
struct TypeWord {
    uint16_t word;
    int32_t format;
};
constexpr std::array kTypeWords = {
    TypeWord{257, 158},   TypeWord{281, 158},   TypeWord{513, 158},   TypeWord{769, 158},   TypeWord{1793, 158},
    TypeWord{1817, 158},  TypeWord{2049, 158},  TypeWord{2305, 158},  TypeWord{2329, 158},  // Macro
    TypeWord{258, 2247},  TypeWord{770, 2247},  TypeWord{1026, 2247}, TypeWord{1538, 2247}, TypeWord{1794, 2247},
    TypeWord{2050, 2247}, TypeWord{2306, 2247}, TypeWord{2818, 2247}, TypeWord{3330, 2247},  // Help
    TypeWord{259, 2248},  TypeWord{771, 2248},  TypeWord{1795, 2248}, TypeWord{2051, 2248},
    TypeWord{2307, 2248},                                                                    // Keyboard Definition
    TypeWord{266, 157},                                                                      // Document
    TypeWord{267, 1425},  TypeWord{285, 1425},                                               // Spelling Lexicon
    TypeWord{268, 2249},                                                                     // Thesaurus
    TypeWord{269, 2252},  TypeWord{270, 2252},  TypeWord{271, 2252},                         // Block
    TypeWord{272, 2250},  TypeWord{275, 2250},                                               // Printer Resource
    TypeWord{276, 2255},                                                                     // Display Resource
    TypeWord{279, 2251},  TypeWord{280, 2251},  TypeWord{283, 2251},                         // Hyphenation
    TypeWord{286, 2257},                                                                     // Equation Resource
    TypeWord{289, 2258},  TypeWord{290, 2258},  TypeWord{295, 2258},                         // Dictionary Rules
    TypeWord{299, 2254},  TypeWord{3594, 2254}, TypeWord{3627, 2254}, TypeWord{4621, 2254},  // Setup
    TypeWord{301, 2260},                                                                     // Document (VAX)
    TypeWord{1546, 3104},                                                                    // Calendar
    TypeWord{2314, 3105},                                                                    // PlanPerfect Worksheet
    TypeWord{2319, 3106}, TypeWord{2322, 3106}, TypeWord{2323, 3106}, TypeWord{2324, 3106},  // PlanPerfect Data
    TypeWord{2826, 3107}, TypeWord{2827, 3107}, TypeWord{2836, 3107}, TypeWord{2837, 3107},
    TypeWord{2838, 3107},                                                                    // Perfect Office Email Database
    TypeWord{5134, 3108},                                                                    // GroupWise Message
    TypeWord{7956, 3109}, TypeWord{7957, 3109}, TypeWord{7959, 3109}, TypeWord{7960, 3109},  // GroupWise Admin Database
};

// The file type byte alone, where the 16-bit value names no kind.
struct FileTypeByte {
    uint8_t type;
    int32_t format;
};
constexpr std::array kFileTypes = {
    FileTypeByte{1, 158},   FileTypeByte{25, 158},  FileTypeByte{2, 2247},  FileTypeByte{3, 2248},
    FileTypeByte{4, 2248},  FileTypeByte{10, 157},  FileTypeByte{11, 1425}, FileTypeByte{29, 1425},
    FileTypeByte{12, 2249}, FileTypeByte{13, 2252}, FileTypeByte{14, 2252}, FileTypeByte{15, 2252},
    FileTypeByte{16, 2250}, FileTypeByte{19, 2250}, FileTypeByte{28, 2250}, FileTypeByte{17, 2254},
    FileTypeByte{41, 2254}, FileTypeByte{43, 2254}, FileTypeByte{20, 2255}, FileTypeByte{21, 2256},
    FileTypeByte{22, 160},  FileTypeByte{23, 2251}, FileTypeByte{24, 2251}, FileTypeByte{27, 2251},
    FileTypeByte{26, 2253}, FileTypeByte{30, 2257}, FileTypeByte{33, 2258}, FileTypeByte{34, 2258},
    FileTypeByte{44, 2259}, FileTypeByte{45, 2260}, FileTypeByte{46, 2261}, FileTypeByte{47, 2261},
};

// Graphics (WPG 1.0 and 2.0) as the 32-bit value of bytes 8 to 11.
constexpr uint32_t kGraphic1 = 0x01160100;
constexpr uint32_t kGraphic2 = 0x01160200;
// A WPG file whose first record is the start record (type 15) holds the
// picture's size at 20 and 22, in units of 1/1200 inch.
constexpr uint8_t kStartRecord = 15;

int32_t KindOf(const ByteView &h) {
    const bool bigEndian = h.U8(15) != 0;
    const uint32_t both = bigEndian ? h.BE32(8) : h.LE32(8);
    if (both == kGraphic1 || both == kGraphic2) return kWordPerfectGraphic;
    const uint16_t word = bigEndian ? h.BE16(8) : h.LE16(8);
    for (const TypeWord &row : kTypeWords)
        if (row.word == word) return row.format;
    if (h.U8(8) == 11) return kPerfectOfficeMailDatabase;
    for (const FileTypeByte &row : kFileTypes)
        if (row.type == h.U8(9)) return row.format;
    return kWordPerfectGeneral;
}

}  // namespace

Verdict InterpretWordPerfect(Interpretation &call) {
    const ByteView &h = call.header;
    // A WordPerfect 4.x document has no prefix: its kind is the one proposed.
    if (!h.Matches(0, kPrefix)) return Verdict::Accept;
    const int32_t kind = KindOf(h);
    call.Refine(kind);
    if (kind == kWordPerfectGraphic && h.U8(16) == kStartRecord) {
        call.Number(0, NumberFieldKind::XDots, h.LE16(20) >> 2);
        call.Number(1, NumberFieldKind::YDots, h.LE16(22) >> 2);
        call.Number(2, NumberFieldKind::ColorBits, 8);
    }
    const uint32_t version = h.U8(10) * 100u + h.U8(11);
    if (version >= 2) call.Number(3, NumberFieldKind::FormatVersion, version);
    if (h.U8(12) != 0 || h.U8(13) != 0) call.Number(4, NumberFieldKind::FileProtection, 2);
    call.Number(5, NumberFieldKind::CharacterSet, 8);
    return Verdict::Accept;
}

}  // namespace zv::interp
