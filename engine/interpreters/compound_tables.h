// What names the application behind a compound document: the class
// identifier of the root storage, the names of streams and storages, and the
// user type text of the root's CompObj stream. Rows are tried in order; the
// first whose conditions hold wins.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zv::interp::ole {

// A class identifier as the file stores it: the first three groups of the
// registry form little-endian, the last eight bytes as written.
using ClassId = std::array<uint8_t, 16>;

// Gives the value of one hex digit in either case: 'C' and 'c' both give 12, and '7' gives 7. The
// caller must pass a hex digit. Being constexpr, it lets the tables below be built at compile
// time.
constexpr uint8_t HexValue(char c) {
    return static_cast<uint8_t>(c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c - 'a' + 10);
}
// Reads the characters at at and at + 1 as one byte, high digit first. For "C000" at 0 this is 12
// << 4 | 0 = 0xC0. The caller must keep at + 1 inside text.
constexpr uint8_t HexByte(std::string_view text, std::size_t at) {
    return static_cast<uint8_t>(HexValue(text[at]) << 4 | HexValue(text[at + 1]));
}
// "00020900-0000-0000-C000-000000000046" as stored.
constexpr ClassId StoredClassId(std::string_view registry) {
    // The zero start does not matter in the result, because the loop overwrites all 16 bytes.
    ClassId id{};
    // kFrom[i] is where the two digits of stored byte i begin in the 36-character registry text.
    // Its hyphens sit at 8, 13, 18 and 23 and are never read. The first group, characters 0 to 7,
    // is taken pair by pair from the back (6, 4, 2, 0). The second and third groups are reversed
    // the same way (11, 9 and 16, 14). The last eight bytes, from 19 onward, keep their written
    // order.
    constexpr std::array<std::size_t, 16> kFrom = {6, 4, 2, 0, 11, 9, 16, 14, 19, 21, 24, 26, 28, 30, 32, 34};
    // Worked through "00020900-0000-0000-C000-000000000046": id[0] from characters 6-7 is 0x00,
    // id[1] from 4-5 is 0x09, id[2] from 2-3 is 0x02, id[3] from 0-1 is 0x00, and id[8] from 19-20
    // is 0xC0. The text must be the full hyphenated registry form, or the fixed offsets land on
    // the wrong characters.
    for (std::size_t i = 0; i < id.size(); ++i) id[i] = HexByte(registry, kFrom[i]);
    return id;
}
// Checked at compile time: byte 1 coming out as 0x09 shows that the first group is stored
// reversed.
static_assert(StoredClassId("00020900-0000-0000-C000-000000000046")[1] == 0x09);
// Byte 8 coming out as 0xC0 shows that the fourth group is copied in its written order rather than
// reversed.
static_assert(StoredClassId("00020900-0000-0000-C000-000000000046")[8] == 0xC0);

// One class-identifier row. Per the header's rule, the first row whose id equals the root
// storage's class identifier decides the format.
struct ClassRow {
    // Held in stored byte order, as StoredClassId produces it, so it can be compared byte for byte
    // with what the file holds.
    ClassId id;
    // Format code given on a match, and several identifiers share one. Three rows give 483 and six
    // rows give 3633, so a format code alone does not tell which identifier matched.
    int32_t format;
    // Rows with the same format may differ here: "565C7221-..." gives 2540 with 500, while
    // "012D3CC0-..." gives 2540 with 400.
    uint32_t version;  // program version x 100, 0 when the row names none
};

// Builds a row at compile time from registry text. The table can then be written in the usual
// hyphenated form while holding stored bytes.
constexpr ClassRow C(std::string_view registry, int32_t format, uint32_t version) {
    // The registry string is reordered once, here, so no byte swapping is needed when rows are
    // compared with a file.
    return {StoredClassId(registry), format, version};
}

// std::array deduces ClassRow as the element type and 75 as the count from the list. Because the
// table is inline constexpr, every translation unit that includes the header shares one table. A
// new row is one more registry string with its format and version, and the count in the
// static_assert at the end must change with it.
inline constexpr std::array kClassRows = {
    C("30040200-0000-0000-C000-000000000046", 483, 0),
    C("EF040200-0000-0000-C000-000000000046", 483, 0),
    C("0B0D0200-0000-0000-C000-000000000046", 148, 0),
    C("00020900-0000-0000-C000-000000000046", 1136, 0),
    C("00020A00-0000-0000-C000-000000000046", 348, 0),
    C("00021200-0000-0000-00C0-000000000046", 127, 0),
    C("00025700-0000-0000-C000-000000000046", 1970, 0),
    C("56616700-C154-11CE-8553-00AA00A1F95B", 740, 0),
    C("0002B400-0000-0000-C000-000000000046", 155, 0),
    C("00020801-0000-0000-C000-000000000046", 768, 0),
    C("00021201-0000-0000-00C0-000000000046", 1356, 0),
    C("00028701-0000-0000-C000-000000000046", 2512, 0),
    C("00021302-0000-0000-C000-000000000046", 2624, 0),
    C("00020803-0000-0000-C000-000000000046", 768, 0),
    C("00021303-0000-0000-C000-000000000046", 567, 0),
    C("00028B05-0000-0000-C000-000000000046", 237, 0),
    C("00020D09-0000-0000-C000-000000000046", 148, 0),
    C("563C4909-651B-11D1-8420-00C04FC30912", 1357, 0),
    C("00020D0B-0000-0000-C000-000000000046", 148, 0),
    C("0003000C-0000-0000-C000-000000000046", 326, 0),
    C("00021A11-0000-0000-C000-000000000046", 1130, 0),
    C("00021A12-0000-0000-C000-000000000046", 1130, 0),
    C("00021A13-0000-0000-C000-000000000046", 1130, 0),
    C("72FD3320-9A05-11CF-85A4-00A0C904DE5F", 348, 0),
    C("18B8D020-B4FD-11D0-A97E-00A0C905410D", 1358, 0),
    C("F6EDF420-F29D-11CE-A5F9-0000C0BA980E", 580, 0),
    C("565C7221-85BC-11D1-89D0-008029E4B0B1", 2540, 500),
    C("60A1852B-552B-D311-84B0-00105A0A7029", 3633, 0),
    C("BB64DF2F-88E4-11D0-9E87-00C04FD7081F", 1207, 0),
    C("83A33D30-27C5-11CE-BFD4-00400513BB57", 3669, 0),
    C("0006F031-0000-0000-C000-000000000046", 148, 0),
    C("83A33D34-27C5-11CE-BFD4-00400513BB57", 4346, 0),
    C("83A33D36-27C5-11CE-BFD4-00400513BB57", 3668, 0),
    C("74B78F3A-C8C8-11D1-BE11-00C04FB6FAF1", 348, 0),
    C("DC5C7E40-B35C-101B-9961-04021C007002", 1052, 300),
    C("FFB5E640-85DE-11D1-89D0-008029E4B0B1", 2541, 500),
    C("6361D441-4235-11D0-89CB-008029E4B0B1", 2607, 400),
    C("0006F046-0000-0000-C000-000000000046", 909, 0),
    C("A0C9FF4A-995F-1B10-AF4E-00AA003F0F07", 483, 0),
    C("2D722850-8C4B-11D0-A96F-00A0C905410D", 1358, 0),
    C("00000257-0000-0000-0000-000000000000", 1359, 0),
    C("3D85125A-F0EC-11D0-9945-00AA00C09443", 1464, 0),
    C("AAE68660-C718-11CE-8D9B-444553540000", 1360, 0),
    C("402EFE60-1999-101B-99AE-04021C007002", 160, 0),
    C("C6A5B861-85D6-11D1-89CB-008029E4B0B1", 2607, 500),
    C("402EFE62-1999-101B-99AE-04021C007002", 634, 0),
    C("21FF7165-A5C1-D211-B40D-00105A272D2A", 3633, 0),
    C("4EFF7165-A5C1-D211-B40D-00105A272D2A", 3633, 0),
    C("B801CA65-A1FC-11D0-85AD-444553540000", 326, 0),
    C("597CAA70-72AA-11CF-831E-524153480000", 727, 0),
    C("EA7BAE70-FB3B-11CD-A903-00AA00510EA3", 164, 0),
    C("000C1080-0000-0000-C000-000000000046", 1211, 0),
    C("000C1082-0000-0000-C000-000000000046", 1211, 0),
    C("F011F983-8647-D211-A9E0-00104B369074", 3633, 0),
    C("000C1084-0000-0000-C000-000000000046", 1211, 0),
    C("000C1086-0000-0000-C000-000000000046", 1361, 0),
    C("AC515490-FD1A-11D4-B6F6-0090271BEFB3", 155, 0),
    C("2E8905A0-85BD-11D1-89D0-008029E4B0B1", 2608, 500),
    C("3F543FA0-B6A6-101B-9961-04021C007002", 2607, 300),
    C("48FCA4AD-A8C0-11D1-AE5C-00600818410C", 1357, 0),
    C("8B04E9B0-420E-11D0-A45E-00A0249D57B1", 1052, 400),
    C("0EA45AB2-9E0A-11D1-A407-00C04FB932BA", 2624, 0),
    C("89F415C0-07BE-11D0-BDC0-0000F061043F", 2510, 0),
    C("012D3CC0-4216-11D0-89CB-008029E4B0B1", 2540, 400),
    C("6E26C7C0-8CB9-11D3-A1C8-00C04F612452", 1140, 0),
    C("2F35EAC0-3567-11CF-8ADC-00608C52FB13", 1238, 0),
    C("28CDDBC3-0AE2-11CE-A29A-00AA004A1A72", 2392, 0),
    C("CC2B4DD0-1F18-425A-8C0E-102BDABB32A4", 1238, 0),
    C("29C44DD0-28D6-4C95-8DEF-A666763F5B70", 1238, 0),
    C("C20CF9D1-85AE-11D1-AAB4-006097DA561A", 1052, 500),
    C("4533F3DA-ABB6-D211-B40D-00105A272D2A", 3633, 0),
    C("AF10AAE0-B36D-101B-9961-04021C007002", 2540, 300),
    C("563C48E3-651B-11D1-8420-00C04FC30912", 1357, 0),
    C("817246F0-720A-11CF-8718-00AA0060263B", 985, 0),
    C("E1289DFB-E318-D311-B40D-00105A272D2A", 3633, 0),
};

// How a row's text is compared with an entry's name (or the user type).
enum class Match : uint8_t {
    // For example, the row "Workbook" matches "WORKBOOK" and "workbook". The row "BlobPoo" matches
    // only that seven-letter name, which is why "BlobPool" has a row of its own.
    Plain,     // the whole name, ignoring case
    // The entry's first character may be anything, so any one leading character followed by "Ole"
    // matches the "Ole" row. An entry named just "Ole" compares "le" and fails.
    Tail,      // the name without its first character, ignoring case
    // Every user type row uses this match, and so do name rows such as "VBA", "256_" and
    // "__recip_version". Only row order decides between a Contains row and a more specific one.
    // "AcessVBAData" is met by its Plain row (483) before the later "VBA" row could give it 274.
    // The versioned Excel user types come before "Microsoft Excel", so "Microsoft Excel 2003
    // Worksheet" takes the row with version 700 rather than the versionless one.
    Contains,  // the name contains the text
    // Used only by the two "header" rows, so "Header" or "HEADER" passes both of them. Such names
    // reach the last Plain "Header" row and get 1521.
    Exact,     // the whole name, case-sensitive
    // The rows "MICROSOFT AUTOROUTE" and "_MO_VERSION_1950" use it, so neither ever claims an
    // entry. "_MO_VERSION_" is Plain and takes only that whole name.
    Never,     // kept for reference; matches nothing
};

// Markers that a row sets besides (or instead of) the format.
enum Marker : uint8_t {
    // Rows write markers as bare numbers, with 0 meaning none. For example, 1 on the VBA rows is
    // kMarkMacros, 2 on the mail rows is kMarkMail, 3 on "Book" is kMarkWorkbook, and 9 on
    // "Workbook" and "MBD000" is kMarkExcel.
    kMarkMacros = 1,
    kMarkMail = 2,
    kMarkWorkbook = 3,
    // Set, without touching the format, by "EncryptedPackage" and "EncryptedSummary".
    kMarkEncrypted = 4,
    kMarkMacroReference = 6,
    // Set, with keep, by the "Ole" Tail row.
    kMarkBinder = 7,
    kMarkExcel = 9,
    // Set together with a format by "WordDocument", "MailMsgAttFld", "MailMsgAttMdb",
    // "__attach_version" and the "Microsoft Project" user type, since those rows have keep false.
    kMarkEndWalk = 10,
    // Set by "reload.sql". Its value equals kNeedsSqlReload, the condition that tests for it.
    kMarkSqlReload = 11,
    // Its value equals kUnlessNoQuill, the second condition that tests for it.
    kMarkNoQuill = 15,
};
// Conditions a row may carry.
enum Condition : uint8_t {
    // Carried by the first "header" row. A lowercase "header" entry gets 3308 from that row only
    // if a "reload.sql" entry has already set the marker. Otherwise the row fails and the search
    // goes on to the second "header" row, which has no condition.
    kNeedsSqlReload = 11,  // only after kMarkSqlReload
    // This is why "MM" and "MN0" each appear twice. With the check holding, the first pair matches
    // and gives 2757. Without it, that pair is skipped and the later pair, which has no condition,
    // gives 2624.
    kNeedsMacWorks = 13,   // only when "MacWorks" stands at offset 512 (as UTF-16)
    // Only the "Outlook File Attachment" user type row carries it. That row can therefore refine a
    // format that is still general but cannot replace one already chosen.
    kWhileGeneral = 14,    // only while the format is still the general one
    // Held in secondCondition, not condition. It is carried by "Quill" and by the "Quill96 Story
    // Group Class" and "Microsoft Publisher" user type rows, all giving 1356.
    kUnlessNoQuill = 15,   // second condition: not after kMarkNoQuill
};

// One name or user-type row. kNameRows and kUserTypeRows share this layout and the N builder.
struct NameRow {
    // A view of a string literal, so the text lives as long as the program.
    std::string_view text;
    // Applied only when the row matches and keep is false.
    int32_t format;
    Match match;
    // A Marker value, or 0 for none. It is kept as uint8_t so the rows can give bare numbers.
    uint8_t marker;
    // For example, "Book" (111, keep) sets kMarkWorkbook and leaves the format as it was.
    // "VBAProject" likewise sets kMarkMacros alone.
    bool keep;          // sets the marker but not the format
    // A Condition value, or 0 when the row needs nothing, which is the case for most rows.
    uint8_t condition;
    // Tested in addition to condition. Only kUnlessNoQuill appears here.
    uint8_t secondCondition;
    // For example, "PP40" carries 400 and "PowerPoint Document" carries 700, both with format 164.
    // "Word 6.0 Document" carries 600.
    uint32_t version;   // program version x 100, or 0
};

// Arguments are positional, in field order: text, format, match, marker, keep, condition,
// secondCondition, version. The three uint8_t arguments can be swapped without a compile error, so
// keep the column order the rows use.
constexpr NameRow N(std::string_view text, int32_t format, Match match, uint8_t marker, bool keep,
                    uint8_t condition, uint8_t secondCondition, uint32_t version) {
    // Aggregate initialisation in declaration order, so reordering NameRow's fields would silently
    // change what every row means.
    return {text, format, match, marker, keep, condition, secondCondition, version};
}

// Stream and storage names.
inline constexpr std::array kNameRows = {
    N("BlobPool", 2515, Match::Plain, 0, false, 0, 0, 0),
    N("BlobPoo", 2515, Match::Plain, 0, false, 0, 0, 0),
    N("CLASSDIRECTORY", 3647, Match::Plain, 0, false, 0, 0, 0),
    N("CREATIVE WRITER PROPERTIES", 3646, Match::Plain, 0, false, 0, 0, 0),
    N("Category", 328, Match::Plain, 0, false, 0, 0, 0),
    N("ChartInfo", 109, Match::Plain, 0, false, 0, 0, 0),
    N("DefaultData", 582, Match::Plain, 0, false, 0, 0, 0),
    N("EXPORTBLOCKS DIRECTORY", 331, Match::Plain, 0, false, 0, 0, 0),
    N("KEYCREATOR V", 3618, Match::Plain, 0, false, 0, 0, 0),
    N("KeyCreator V", 3618, Match::Plain, 0, false, 0, 0, 0),
    N("MAPIMessage", 148, Match::Plain, 2, true, 0, 0, 0),
    N("MaxPictureRef", 329, Match::Plain, 0, false, 0, 0, 0),
    N("PMW DOCUMENT", 3615, Match::Plain, 0, false, 0, 0, 0),
    N("REPORTHEADER", 3639, Match::Plain, 0, false, 0, 0, 0),
    N("SCFFPREVIEW", 3651, Match::Plain, 0, false, 0, 0, 0),
    N("StorageIndex", 1255, Match::Plain, 0, false, 0, 0, 0),
    N("TRANSACTION", 2514, Match::Plain, 0, false, 0, 0, 0),
    N("TimelineAudioData", 2200, Match::Plain, 0, false, 0, 0, 0),
    N("Visio Shape Stream", 3964, Match::Plain, 0, false, 0, 0, 0),
    N("256_", 1089, Match::Contains, 0, false, 0, 0, 0),
    N("392fe5c2d7", 164, Match::Plain, 0, false, 0, 0, 0),
    N("4CM", 3608, Match::Plain, 0, false, 0, 0, 0),
    N("4PK", 3609, Match::Plain, 0, false, 0, 0, 0),
    N("68:DFHJTVXZdfhjtvxz", 1089, Match::Plain, 0, false, 0, 0, 0),
    N("ADVANCED PLACER OPTIONS", 3654, Match::Plain, 0, false, 0, 0, 0),
    N("APPRGLOBOBJ", 2512, Match::Plain, 0, false, 0, 0, 0),
    N("APPROACHDOC", 2512, Match::Plain, 0, false, 0, 0, 0),
    N("AUX_INFO", 3627, Match::Plain, 0, false, 0, 0, 0),
    N("Access Report Output", 1521, Match::Plain, 0, false, 0, 0, 0),
    N("AcessVBAData", 483, Match::Plain, 0, false, 0, 0, 0),
    N("ActiveMovieGraph", 769, Match::Plain, 0, false, 0, 0, 0),
    N("AlbumAttributesStream", 3610, Match::Plain, 0, false, 0, 0, 0),
    N("ArcSoftGreeting Card Creator Project File2.0", 3631, Match::Plain, 0, false, 0, 0, 0),
    N("AttachDesc", 148, Match::Plain, 2, true, 0, 0, 0),
    N("AttachPres", 148, Match::Plain, 2, true, 0, 0, 0),
    N("BIRTH.NDX", 1359, Match::Plain, 0, false, 0, 0, 0),
    N("BUSINESSOBJECTS RESERVED", 3661, Match::Plain, 0, false, 0, 0, 0),
    N("Binder", 326, Match::Plain, 0, false, 0, 0, 0),
    N("Book", 111, Match::Plain, 3, true, 0, 0, 0),
    N("CADLVARS", 3617, Match::Plain, 0, false, 0, 0, 0),
    N("CGOContents", 3619, Match::Plain, 0, false, 0, 0, 0),
    N("CVPCHAPTERINFO", 3616, Match::Plain, 0, false, 0, 0, 0),
    N("CVPSTYLESHEET", 3671, Match::Plain, 0, false, 0, 0, 0),
    N("Cache", 331, Match::Plain, 0, false, 0, 0, 0),
    N("CallCard", 237, Match::Plain, 0, false, 0, 0, 0),
    N("Catalog", 1089, Match::Plain, 0, false, 0, 0, 0),
    N("ChartData", 109, Match::Plain, 0, false, 0, 0, 0),
    N("Clipart", 2203, Match::Plain, 0, false, 0, 0, 0),
    N("DESIGNCAD DOCUMENT", 2513, Match::Plain, 0, false, 0, 0, 0),
    N("DESIGN_ICON", 3665, Match::Plain, 0, false, 0, 0, 0),
    N("DWLOOKUP", 3659, Match::Plain, 0, false, 0, 0, 0),
    N("DYNAMIC ATTRIBUTES METADATA", 3611, Match::Plain, 0, false, 0, 0, 0),
    N("Database (TLV)", 1020, Match::Plain, 0, false, 0, 0, 0),
    N("DatabaseV", 2515, Match::Plain, 0, false, 0, 0, 0),
    N("DeLormeComponents", 3623, Match::Plain, 0, false, 0, 0, 0),
    N("ENDSECTION", 2514, Match::Plain, 0, false, 0, 0, 0),
    N("ExtraData", 582, Match::Plain, 0, false, 0, 0, 0),
    N("FormV", 2515, Match::Plain, 0, false, 0, 0, 0),
    N("GameStg", 3581, Match::Plain, 0, false, 0, 0, 0),
    N("HGWPRSDATA", 3656, Match::Plain, 0, false, 0, 0, 0),
    N("Header Rule Info", 3620, Match::Plain, 0, false, 0, 0, 0),
    N("IMAGE BOOKMARK", 3636, Match::Plain, 0, false, 0, 0, 0),
    N("IMAGES_STREAM", 3626, Match::Plain, 0, false, 0, 0, 0),
    N("ITEM TYPE", 3632, Match::Plain, 0, false, 0, 0, 0),
    N("InPage", 3641, Match::Plain, 0, false, 0, 0, 0),
    N("Journey", 3628, Match::Plain, 0, false, 0, 0, 0),
    N("LNB_Chart", 1238, Match::Tail, 0, false, 0, 0, 0),
    N("HwpSummaryInformation", 2756, Match::Tail, 0, false, 0, 0, 0),
    N("MARKUPCOLLECTION", 3655, Match::Plain, 0, false, 0, 0, 0),
    N("MICROSOFT AUTOROUTE", 3614, Match::Never, 0, false, 0, 0, 0),
    N("MS PowerPoint", 164, Match::Plain, 0, false, 0, 0, 0),
    N("MagicTab", 3673, Match::Tail, 0, false, 0, 0, 0),
    N("NativeContent_MAIN", 155, Match::Plain, 0, false, 0, 0, 0),
    N("PP40", 164, Match::Plain, 0, false, 0, 0, 400),
    N("PowerPoint Document", 164, Match::Plain, 0, false, 0, 0, 700),
    N("RSeStorage", 3637, Match::Plain, 0, false, 0, 0, 0),
    N("SRMODEINFO", 2198, Match::Plain, 0, false, 0, 0, 0),
    N("SkinData", 3666, Match::Plain, 0, false, 0, 0, 0),
    N("Slide Show", 634, Match::Plain, 0, false, 0, 0, 0),
    N("VBAProject", 274, Match::Plain, 1, true, 0, 0, 0),
    N("VSM_Project_MetaData", 2197, Match::Plain, 0, false, 0, 0, 0),
    N("VisioDocument", 1130, Match::Plain, 0, false, 0, 0, 0),
    N("WPSDOC", 3675, Match::Plain, 0, false, 0, 0, 0),
    N("_VBA_PROJECT", 274, Match::Plain, 1, true, 0, 0, 0),
    N("__nameid_version", 148, Match::Contains, 2, true, 0, 0, 0),
    N("b22fe191e4", 164, Match::Plain, 0, false, 0, 0, 0),
    N("MBD000", 111, Match::Contains, 9, true, 0, 0, 0),
    N("MM", 2757, Match::Plain, 0, false, 13, 0, 0),
    N("MN0", 2757, Match::Plain, 0, false, 13, 0, 0),
    N("MatLib", 3645, Match::Plain, 0, false, 0, 0, 0),
    N("Matrix Sets", 3676, Match::Plain, 0, false, 0, 0, 0),
    N("PSMSPACEMAP", 3653, Match::Plain, 0, false, 0, 0, 0),
    N("ProjectWM", 3624, Match::Plain, 0, false, 0, 0, 0),
    N("SERIF ALBUMPLUS CONTENTS", 3662, Match::Plain, 0, false, 0, 0, 0),
    N("UNKWORDS", 3670, Match::Plain, 0, false, 0, 0, 0),
    N("VisualStudioModeler", 2195, Match::Plain, 0, false, 0, 0, 0),
    N("Workbook", 111, Match::Plain, 9, true, 0, 0, 0),
    N("Worksheet", 111, Match::Tail, 0, false, 0, 0, 0),
    N("reload.sql", 3308, Match::Plain, 11, false, 0, 0, 0),
    N("__recip_version", 148, Match::Contains, 2, true, 0, 0, 0),
    N("Dgn~H", 3275, Match::Contains, 0, false, 0, 0, 0),
    N("ESRI OBJECT EDITOR", 3650, Match::Plain, 0, false, 0, 0, 0),
    N("EncryptedPackage", 3642, Match::Plain, 4, true, 0, 0, 0),
    N("EncryptedSummary", 3642, Match::Plain, 4, true, 0, 0, 0),
    N("File_0", 4550, Match::Plain, 0, false, 0, 0, 0),
    N("GC_File", 3631, Match::Plain, 0, false, 0, 0, 0),
    N("GENERICMEDIACLIPPROPERTY", 3625, Match::Plain, 0, false, 0, 0, 0),
    N("ISLOG_VERSION_INFO", 1024, Match::Plain, 0, false, 0, 0, 0),
    N("Icon Image", 237, Match::Plain, 0, false, 0, 0, 0),
    N("JNBNOTEBOOKINFO", 3643, Match::Plain, 0, false, 0, 0, 0),
    N("JPROPERTIES", 3622, Match::Plain, 0, false, 0, 0, 0),
    N("JSRV_SummaryInformation", 3644, Match::Plain, 0, false, 0, 0, 0),
    N("LtfHeader", 2205, Match::Plain, 0, false, 0, 0, 0),
    N("MACROMODULECOLLECTION", 3613, Match::Plain, 0, false, 0, 0, 0),
    N("MINITAB", 3648, Match::Plain, 0, false, 0, 0, 0),
    N("MUVEON", 3649, Match::Plain, 0, false, 0, 0, 0),
    N("MailMsgAttFld", 4486, Match::Plain, 10, false, 0, 0, 0),
    N("MailMsgAttMdb", 4486, Match::Plain, 10, false, 0, 0, 0),
    N("Microsoft Word-Dokument", 229, Match::Plain, 0, false, 0, 0, 0),
    N("Movie", 2200, Match::Plain, 0, false, 0, 0, 0),
    N("OccData", 3629, Match::Plain, 0, false, 0, 0, 0),
    N("Ole", 326, Match::Tail, 7, true, 0, 0, 0),
    N("PAGE IMAGES", 3635, Match::Plain, 0, false, 0, 0, 0),
    N("PAGE0001", 3634, Match::Plain, 0, false, 0, 0, 0),
    N("PAPER SPACE", 2513, Match::Plain, 0, false, 0, 0, 0),
    N("PBrush", 1238, Match::Plain, 0, false, 0, 0, 0),
    N("PERSISTENT INFORMATION", 3612, Match::Plain, 0, false, 0, 0, 0),
    N("PSMSEGMENTTABLE", 3638, Match::Plain, 0, false, 0, 0, 0),
    N("PackageDirectory", 2194, Match::Plain, 0, false, 0, 0, 0),
    N("PageMaker", 2196, Match::Plain, 0, false, 0, 0, 0),
    N("Photos", 2203, Match::Plain, 0, false, 0, 0, 0),
    N("ProjInfoEx", 2195, Match::Plain, 0, false, 0, 0, 0),
    N("Props", 348, Match::Plain, 0, false, 0, 0, 0),
    N("QESession", 1521, Match::Plain, 0, false, 0, 0, 0),
    N("Quill", 1356, Match::Plain, 0, false, 0, 15, 0),
    N("RICH.LINESPACING", 3672, Match::Plain, 0, false, 0, 0, 0),
    N("ReportInfo", 1521, Match::Plain, 0, false, 0, 0, 0),
    N("STARCALCDOCUMENT", 2607, Match::Plain, 0, false, 0, 0, 0),
    N("STARWRITERDOCUMENT", 1052, Match::Plain, 0, false, 0, 0, 0),
    N("SYMBOLICOFFSETS", 3660, Match::Plain, 0, false, 0, 0, 0),
    N("SolutionConfiguration", 2195, Match::Plain, 0, false, 0, 0, 0),
    N("Spreads", 3630, Match::Plain, 0, false, 0, 0, 0),
    N("TaskListUserTasks", 2195, Match::Plain, 0, false, 0, 0, 0),
    N("TemplateID", 327, Match::Plain, 0, false, 0, 0, 0),
    N("UG_PART", 3657, Match::Plain, 0, false, 0, 0, 0),
    N("VIRTUALPAGE", 3652, Match::Plain, 0, false, 0, 0, 0),
    N("V_iew", 348, Match::Tail, 0, false, 0, 0, 0),
    N("WksSSWorkBook", 2625, Match::Plain, 0, false, 0, 0, 0),
    N("WordDocument", 229, Match::Plain, 10, false, 0, 0, 0),
    N("Workspace State", 914, Match::Plain, 0, false, 0, 0, 0),
    N("_MO_VERSION_1950", 3669, Match::Never, 0, false, 0, 0, 0),
    N("_MO_VERSION_", 3668, Match::Plain, 0, false, 0, 0, 0),
    N("_PRIVATE_SKETCH_", 3621, Match::Plain, 0, false, 0, 0, 0),
    N("__CollDataStm", 2204, Match::Plain, 0, false, 0, 0, 0),
    N("header", 3308, Match::Exact, 0, false, 11, 0, 0),
    N("scheme0001", 2202, Match::Plain, 0, false, 0, 0, 0),
    N("__attach_version", 148, Match::Contains, 10, false, 0, 0, 0),
    N("__substg1.0_0E04001F", 148, Match::Plain, 0, false, 0, 0, 0),
    N("__substg1.0_0FFF0102", 148, Match::Plain, 0, false, 0, 0, 0),
    N("__substg1.0_1000001F", 148, Match::Plain, 0, false, 0, 0, 0),
    N("__substg1.0_10090102", 148, Match::Plain, 0, false, 0, 0, 0),
    N("__substg1.0_1035001F", 148, Match::Plain, 0, false, 0, 0, 0),
    N("cash", 2199, Match::Plain, 0, false, 0, 0, 0),
    N("MM", 2624, Match::Plain, 0, false, 0, 0, 0),
    N("MN0", 2624, Match::Plain, 0, false, 0, 0, 0),
    N("VBA", 274, Match::Contains, 1, true, 0, 0, 0),
    N("header", 3308, Match::Exact, 0, true, 0, 0, 0),
    N("reload.sql", 3308, Match::Plain, 11, true, 0, 0, 0),
    N("Header", 1521, Match::Plain, 0, false, 0, 0, 0),
};

// User types of the CompObj stream.
inline constexpr std::array kUserTypeRows = {
    N("Microsoft Office PowerPoint 97-2003 Presentation", 164, Match::Contains, 0, false, 0, 0, 0),
    N("Microsoft Picture It! Document", 1358, Match::Contains, 0, false, 0, 0, 0),
    N("Excel 2003 Worksheet", 111, Match::Contains, 0, false, 0, 0, 700),
    N("Excel 2007 Worksheet", 111, Match::Contains, 0, false, 0, 0, 800),
    N("Excel 2010 Worksheet", 111, Match::Contains, 0, false, 0, 0, 900),
    N("Excel 2013 Worksheet", 111, Match::Contains, 0, false, 0, 0, 1000),
    N("Excel 1.0 Worksheet", 111, Match::Contains, 0, false, 0, 0, 100),
    N("Excel 2.0 Worksheet", 111, Match::Contains, 0, false, 0, 0, 200),
    N("Excel 3.0 Worksheet", 111, Match::Contains, 0, false, 0, 0, 300),
    N("Excel 4.0 Worksheet", 111, Match::Contains, 0, false, 0, 0, 400),
    N("Excel 5.0 Worksheet", 111, Match::Contains, 0, false, 0, 0, 500),
    N("Excel 6.0 Worksheet", 111, Match::Contains, 0, false, 0, 0, 600),
    N("Microsoft Project", 348, Match::Contains, 10, false, 0, 0, 0),
    N("Microsoft Graph", 768, Match::Contains, 0, false, 0, 0, 0),
    N("PhotoDraw", 3988, Match::Contains, 0, false, 0, 0, 0),
    N("Visio Drawing", 1130, Match::Contains, 0, false, 0, 0, 0),
    N("Works Database", 2392, Match::Contains, 0, false, 0, 0, 0),
    N("FlashPix", 740, Match::Contains, 0, false, 0, 0, 0),
    N("Microsoft Excel", 111, Match::Contains, 0, false, 0, 0, 0),
    N("Microsoft Forms 2.0 CommandButton", 3759, Match::Contains, 0, false, 0, 0, 0),
    N("Quill96 Story Group Class", 1356, Match::Contains, 0, false, 0, 15, 0),
    N("Microsoft Publisher", 1356, Match::Contains, 0, false, 0, 15, 0),
    N("Outlook File Attachment", 148, Match::Contains, 0, false, 14, 0, 0),
    N("Word 2003 Document", 229, Match::Contains, 0, false, 0, 0, 700),
    N("Word 2007 Document", 229, Match::Contains, 0, false, 0, 0, 800),
    N("Word 2010 Document", 229, Match::Contains, 0, false, 0, 0, 900),
    N("Word 2013 Document", 229, Match::Contains, 0, false, 0, 0, 1000),
    N("Word 1.0 Document", 229, Match::Contains, 0, false, 0, 0, 100),
    N("Word 2.0 Document", 229, Match::Contains, 0, false, 0, 0, 200),
    N("Word 3.0 Document", 229, Match::Contains, 0, false, 0, 0, 300),
    N("Word 4.0 Document", 229, Match::Contains, 0, false, 0, 0, 400),
    N("Word 5.0 Document", 229, Match::Contains, 0, false, 0, 0, 500),
    N("Word 6.0 Document", 229, Match::Contains, 0, false, 0, 0, 600),
    N("MSN Shortcut", 237, Match::Contains, 0, false, 0, 0, 0),
    N("Microsoft Picture It!", 1358, Match::Contains, 0, false, 0, 0, 0),
};

// Fixes the three table sizes at compile time. Since std::array takes its size from the list,
// adding or removing a row breaks the build until these counts change, which catches a row lost or
// duplicated by an edit.
static_assert(kClassRows.size() == 75 && kNameRows.size() == 169 && kUserTypeRows.size() == 35);

}  // namespace zv::interp::ole
