// A reader of OLE property set streams ("\005SummaryInformation" and
// "\005DocumentSummaryInformation"): the sections with their format
// identifiers, the properties of the simple value types and the dictionary
// of names that the user-defined section carries. Every read is checked
// against the stream's bounds; counts and lengths that do not fit are cut.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zv::plat::props {

using FormatId = std::array<uint8_t, 16>;  // as stored

// The format identifiers of the standard sets, in stored byte order.
extern const FormatId kSummaryInformation;      // F29F85E0-4FF9-1068-AB91-08002B27B3D9
extern const FormatId kDocSummaryInformation;   // D5CDD502-2E9C-101B-9397-08002B2CF9AE
extern const FormatId kUserDefinedProperties;   // D5CDD505-2E9C-101B-9397-08002B2CF9AE

// Value types read (others are kept with their type only).
enum class VarType : uint16_t {
    I2 = 2, I4 = 3, R4 = 4, Bool = 11, UI2 = 18, UI4 = 19, Int = 22, UInt = 23,
    Text8 = 30, Text16 = 31, FileTime = 64,
};
inline constexpr uint16_t kTypeModifiers = 0xF000;  // vector, array, by-reference

enum class ValueKind { Integer, Real, Text, Boolean, FileTime, Other };

struct Property {
    uint32_t id = 0;
    uint16_t type = 0;        // as stored, modifiers included
    ValueKind kind = ValueKind::Other;
    int64_t integer = 0;      // Integer, Boolean
    double real = 0;          // Real
    uint64_t fileTime = 0;    // FileTime: 100-nanosecond units since 1601
    std::string text;         // Text: UTF-8 from UTF-16 sources, otherwise the bytes as stored
    bool wide = false;        // the text came from UTF-16
};

struct Section {
    FormatId formatId{};
    uint16_t codePage = 0;
    std::vector<Property> properties;
    // The dictionary: property identifier to name (UTF-8, or the stored bytes).
    std::vector<std::pair<uint32_t, std::string>> names;

    const Property *Find(uint32_t id) const;
    std::optional<std::string> NameOf(uint32_t id) const;
};

// The sections of a property set stream; empty when the stream is not one.
std::vector<Section> ReadPropertySet(std::span<const uint8_t> stream);

}  // namespace zv::plat::props
