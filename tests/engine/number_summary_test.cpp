// The number summary: how each kind renders, how items are joined and how the
// Summary Length cuts them.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "engine/interpreters/summary.h"
#include "engine/pipeline/stages.h"

namespace {

// One row of the rendering table: a number kind, the value handed to the renderer, and the exact
// text expected back, where an empty text means that kind and value render to nothing.
struct Item {
    int32_t kind;
    uint32_t value;
    const char *text;
};

// Rows run in any order and each is checked alone, so one wrong rendering names its kind without
// hiding the others; empty expectations, such as kind 23 with 3 or kind 49 with 4096, check that
// those values produce no text at all.
TEST(NumberSummary, EveryKindRendersItsValue) {
    const Item items[] = {
        {1, 310, "Format v3.10"},       {2, 1205, "Program v12.05"},    {3, 8, "8 bit color"},
        {4, 120, "120 tempo"},          {5, 1, "1 instrument"},         {5, 0, "0 instruments"},
        {6, 16, "16 bit sound"},        {7, 1, "mono"},                 {7, 2, "stereo"},
        {7, 6, "6 channel"},            {8, 44100, "44100 Hz"},         {9, 50, "50% volume"},
        {10, 1, "1 descriptions"},      {11, 3, "3 patterns"},          {12, 366123, "1:01:01.23"},
        {13, 1, "1 frame"},             {13, 3, "3 frames"},            {14, 640, "640x"},
        {15, 480, "480"},               {16, 850, "8.5x"},              {17, 1100, "11 in"},
        {17, 825, "8.25 in"},           {17, 1133, "11.33 in"},         {18, 210, "210x"},
        {19, 297, "297 mm"},            {20, 300, "300 dpi"},           {21, 2997, "29.97 frames/sec"},
        {22, 350, "3.5 in"},            {22, 525, "5.25 in"},           {22, 800, "8.00 in"},
        {23, 1, "Single Sided"},        {23, 2, "Double Sided"},        {23, 3, ""},
        {24, 3, "High Density"},        {24, 5, ""},                    {25, 15, "MPEG 1.0 layer 3"},
        {25, 185, "Sound Compression (85)"},                            {25, 60, "Sound Compression (60)"},
        {26, 1, "1 page"},              {27, 2, "2 tracks"},            {28, 1, "1 sample"},
        {29, 2, "Mac Character Set"},   {29, 11, "Control Codes ASCII Character Set"},
        {29, 12, "Unknown Character Set"},                              {30, 600, "Linker v6.00"},
        {31, 3, "LZW"},                 {31, 15, "ZLIB"},               {31, 16, "Image Compression (16)"},
        {32, 300, "300x"},              {33, 0, "unprotected"},         {33, 3, "passworded (no editing)"},
        {33, 4, "Encryption (4)"},      {34, 1, "1 record(s)"},         {35, 2, "2 program(s)"},
        {36, 1, "1 icon"},              {37, 2, "2 repeats"},           {38, 1, "1 directory"},
        {38, 2, "2 directories"},       {39, 1, "1 file"},              {40, 5 * 65536 + 1, "File v5.1"},
        {41, 2600 * 65536, ".2600.0"},  {42, 65536 * 10, "Product v10.0"}, {43, 1, "1 word"},
        {44, 9, "9 characters"},        {45, 7, "Track #7"},            {46, 750, "rwxr-x---"},
        {46, 644, "rw-r--r--"},         {47, 2, "CR+LF Line Termination"}, {47, 9, "Unknown Line Termination"},
        {48, 4, "Secondary ID #4"},     {49, 4096, ""},                 {50, 1, ""},
    };
    for (const Item &item : items) {
        // A mutable copy is needed because RenderNumberItem can rewrite the value it is given, as
        // the next test shows, while the table itself stays const.
        uint32_t value = item.value;
        EXPECT_EQ(zv::interp::RenderNumberItem(item.kind, value), item.text) << "kind " << item.kind;
    }
}

// Worked cases for kind 17: 849 renders as "8.5 in" and becomes 850, 824 becomes 825, 1099 becomes
// 1100, while 848 is left unchanged as "8.48 in".
TEST(NumberSummary, InchesRoundUpAndTheRecordKeepsTheRoundedValue) {
    for (const auto &[before, after, text] : {std::tuple{849u, 850u, "8.5 in"}, std::tuple{824u, 825u, "8.25 in"},
                                              std::tuple{1099u, 1100u, "11 in"}, std::tuple{848u, 848u, "8.48 in"}}) {
        uint32_t value = before;
        EXPECT_EQ(zv::interp::RenderNumberItem(17, value), text);
        EXPECT_EQ(value, after);
    }
    // A zeroed record starts with an empty summary and every other number slot empty.
    FileIdRecord rec{};
    // A length of 255 leaves room for everything, so only the joining and the rewritten values are
    // under test here.
    rec.dwSummaryLength = 255;
    rec.NumberFields[0] = {16, 849};
    rec.NumberFields[1] = {17, 1099};
    // Kind 16 renders 849 as "8.5x" and kind 17 renders 1099 as "11 in"; because the second item
    // completes the "x" item, the two are joined with no separator.
    zv::engine::FormatNumberSummary(rec);
    EXPECT_STREQ(rec.szSummary, "8.5x11 in");
    EXPECT_EQ(rec.NumberFields[0].nValue, 850);
    EXPECT_EQ(rec.NumberFields[1].nValue, 1100);
}

// Builds a record with the given summary length and prior summary text, places the fields in slots
// 0, 2, 4 and so on, and returns the summary FormatNumberSummary writes. Callers keep the field
// count small enough that slot 2·(n−1) exists, and keep the prior text short enough to fit
// szSummary.
std::string Summarize(std::initializer_list<std::pair<int32_t, uint32_t>> fields, uint32_t length,
                      const char *already = "") {
    FileIdRecord rec{};
    rec.dwSummaryLength = length;
    std::strcpy(rec.szSummary, already);
    int slot = 0;
    for (const auto &[kind, value] : fields) {
        rec.NumberFields[slot].nKind = kind;
        // nValue is signed, so the unsigned test values are cast; the largest used here, 2600 ×
        // 65536 = 170,393,600, still fits.
        rec.NumberFields[slot].nValue = static_cast<int32_t>(value);
        slot += 2;  // empty slots between fields are skipped
    }
    zv::engine::FormatNumberSummary(rec);
    return rec.szSummary;
}

// With length 255, three items need two ", " separators, while "640x" and "480" join directly.
TEST(NumberSummary, JoinsItemsAndCutsAtTheSummaryLength) {
    EXPECT_EQ(Summarize({{14, 640}, {15, 480}, {3, 8}, {31, 3}}, 255), "640x480, 8 bit color, LZW");
    // A file version with its extension reads as one.
    EXPECT_EQ(Summarize({{40, 5 * 65536 + 1}, {41, 2600 * 65536}}, 255), "File v5.1.2600.0");
    // Length 10: "640x" and "480" fit, "8 bit color" is skipped.
    EXPECT_EQ(Summarize({{14, 640}, {15, 480}, {3, 8}}, 10), "640x480");
    // A skipped item does not stop later, shorter ones.
    EXPECT_EQ(Summarize({{3, 8}, {29, 1}, {7, 2}}, 25), "8 bit color, stereo");
    // Items without text add nothing, not even a separator.
    EXPECT_EQ(Summarize({{23, 9}, {49, 4096}, {26, 3}}, 255), "3 pages");
    // Only a Y size or the resolution completes an "x" item; anything else is
    // separated.
    EXPECT_EQ(Summarize({{14, 640}, {3, 8}}, 255), "640x, 8 bit color");
    // The resolution item completes the "72x" item, so "72x" and "72 dpi" read as one, and the
    // colour item that follows is separated.
    EXPECT_EQ(Summarize({{32, 72}, {20, 72}, {3, 24}}, 255), "72x72 dpi, 24 bit color");
    // The summary goes on from what the record already holds.
    EXPECT_EQ(Summarize({{26, 2}}, 255, "Note"), "Note, 2 pages");
    // A length beyond the buffer is held to the buffer.
    FileIdRecord rec{};
    // This length is far larger than szSummary, so only the buffer can limit the output.
    rec.dwSummaryLength = 100000;
    // Every slot gets kind 29 with value 11, whose rendering "Control Codes ASCII Character Set"
    // is 33 characters long.
    for (auto &field : rec.NumberFields) field = {29, 11};  // 33 characters each
    zv::engine::FormatNumberSummary(rec);
    // Seven 33-character items and six two-character separators make 231 + 12 = 243 characters.
    EXPECT_EQ(std::string(rec.szSummary).size(), 7 * 33 + 6 * 2u);
}

}  // namespace
