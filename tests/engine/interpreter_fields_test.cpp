// The helpers every interpreter shares: bounded byte reads, texts read from
// the file, UTF-16 texts, storing fields, and the MacBinary header.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "engine/interpreters/byte_view.h"
#include "engine/interpreters/fields.h"
#include "engine/interpreters/interpretation.h"
#include "engine/interpreters/macbinary.h"
#include "platform/utf.h"
#include "tests/support/fixture_builder.h"
#include "tests/support/scan_fixture.h"
#include "tests/support/temp_dir.h"

using namespace zv::interp;
using zv::test::Bytes;

namespace {

// Checks the helpers shared by the interpreters against small byte images built with Bytes or
// ScanFixture. The areas covered are ByteView's bounded reads, the guarded reader's number reads
// (from an in-memory image and from a temp file alike), metadata character mapping, how
// ReadTextField stops in each TextMode, UTF-16 decoding and UTF-8 appending, the slot rules of
// AddNumberField and AddTextField, and MacBinary header parsing with its CRC. Each test calls one
// helper and compares exact counts and bytes, so a moved bound or a lost terminator shows as a
// mismatch. Field stores happen only after dwMetadata is set to ZV_META_COLLECT. The tests share
// no state.
TEST(ByteView, ReadsBothOrdersAndGivesZeroOutside) {
    // Four bytes 12 34 56 78, so a little-endian read at 0 gives 0x3412 and a big-endian read
    // gives 0x1234.
    const Bytes b = Bytes().U8(0x12).U8(0x34).U8(0x56).U8(0x78);
    const ByteView v(b.span());
    EXPECT_EQ(v.LE16(0), 0x3412);
    EXPECT_EQ(v.BE16(0), 0x1234);
    EXPECT_EQ(v.LE32(0), 0x78563412u);
    EXPECT_EQ(v.BE32(0), 0x12345678u);
    EXPECT_EQ(v.LE16(3), 0);           // straddles the end
    // A 4-byte read at offset 1 needs bytes 1 to 4, but only 1 to 3 exist, so it yields 0 rather
    // than a partial value.
    EXPECT_EQ(v.LE32(1), 0u);
    EXPECT_EQ(v.U8(4), 0);
    EXPECT_EQ(v.BE32(SIZE_MAX - 1), 0u);  // no wrap-around of offset + length
    // Three bytes from offset 2 would run one past the end, so the whole text is refused rather
    // than cut to two bytes.
    EXPECT_EQ(v.Text(2, 3), "");
    EXPECT_TRUE(v.Matches(1, "\x34\x56"));
}

// Reads through the guarded reader, from an image and from a real file alike.
TEST(ReaderNumbers, ReadInEitherOrderAndStopBeforeTheEnd) {
    // Seven bytes: a big-endian 16-bit value, a little-endian 32-bit value, then the single byte
    // 9.
    const std::string bytes = Bytes().BE16(0x1234).LE32(0xA1B2C3D4).U8(9);
    zv::test::TempDir dir;
    const std::string path = dir.Write("numbers.bin", bytes);
    FileIdRecord rec{};
    // The same sequence of checks runs over an in-memory image and over a real file, so both back
    // ends must agree on short reads and on the read position.
    for (const bool fromFile : {false, true}) {
        zv::io::ZVFILE f;
        if (fromFile) {
            f.path = path;
            ASSERT_EQ(zv::io::zvOpenFile(f, rec), 0);
        } else {
            zv::io::zvOpenImage(f, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
        }
        EXPECT_EQ(ReadUInt16(f, 'h'), 0x1234);          // either case of H: high byte first
        // 'L' reads low byte first, which matches the little-endian value written at offset 2.
        EXPECT_EQ(ReadUInt32(f, 'L'), 0xA1B2C3D4u);
        EXPECT_EQ(ReadUInt32(f, 'L'), 0u);               // one byte left: nothing read
        // The failed 4-byte read consumed nothing, so the position stays just after the 32-bit
        // value.
        EXPECT_EQ(zv::io::zvTELL(f), 6u);
        EXPECT_EQ(ReadUInt16(f, 'L'), 0);
        EXPECT_EQ(zv::io::zvTELL(f), 6u);
        // The last byte is still there to read, which proves both failed reads left it in place.
        EXPECT_EQ(zv::io::zvGETC(f), 9);
        zv::io::zvCloseFile(f);
        EXPECT_EQ(ReadUInt16(f, 'L'), 0);                // closed
    }
}

TEST(MapMetadataChar, ReplacesControlCharactersAndTheHyphen) {
    // Each code in this list maps to '.' when no flags are given, including the hyphen and 255.
    for (const int c : std::initializer_list<int>{0, 3, 6, 7, 8, 9, 11, 14, 15, 26, '-', 255}) EXPECT_EQ(MapMetadataChar(c, 0), '.') << c;
    // These codes, among them some control codes and bytes above 127, pass through unchanged.
    for (const int c : std::initializer_list<int>{1, 2, 4, 5, 12, 16, 25, 'A', 200}) EXPECT_EQ(MapMetadataChar(c, 0), static_cast<char>(c)) << c;
    // With no flags, line breaks map to '\0', which ends the text; kMapReplaceCrLf turns them into
    // '.' instead.
    EXPECT_EQ(MapMetadataChar('\n', 0), '\0');
    EXPECT_EQ(MapMetadataChar('\r', 0), '\0');
    EXPECT_EQ(MapMetadataChar('\n', kMapReplaceCrLf), '.');
}

// One ReadTextField call. bufferSize counts the terminator, stride 0 reads single bytes and stride
// 1 reads UTF-16LE units, and expected is the text stored before the terminator.
struct TextCase {
    const char *what;
    std::string bytes;
    uint64_t offset;
    std::size_t maxLength;
    std::size_t bufferSize;
    TextMode mode;
    uint32_t flags;
    uint32_t stride;
    std::string expected;
};

// Worked example from the buffer case: bufferSize 4 leaves room for 3 characters and the '\0', so
// "abcdef" with maxLength 10 stores "abc". Likewise, offset 1 in "abc" with maxLength 100 stops at
// the end of the file with "bc".
TEST(ReadTextField, ModesEndTheTextWhereTheyShould) {
    using M = TextMode;
    const TextCase cases[] = {
        {"plain ends at a tab", "ab\tcd", 0, 10, 64, M::Plain, 0, 0, "ab"},
        {"plain ends at 26", "ab\x1a" "cd", 0, 10, 64, M::Plain, 0, 0, "ab"},
        {"plain keeps CR and '-'", "a\r-b", 0, 10, 64, M::Plain, 0, 0, "a\r-b"},
        {"mapped ends at a line break", "one\ntwo", 0, 10, 64, M::Mapped, 0, 0, "one"},
        {"mapped with Replace CRLF", "one\r\ntwo", 0, 10, 64, M::Mapped, kMapReplaceCrLf, 0, "one..two"},
        {"mapped replaces tab and hyphen", "a\tb-c", 0, 10, 64, M::Mapped, 0, 0, "a.b.c"},
        {"mapped ends at a raw zero", std::string("ab\0cd", 5), 0, 10, 64, M::Mapped, 0, 0, "ab"},
        {"mapped-all turns zeros into dots", std::string("ab\0cd", 5), 0, 10, 64, M::MappedAll, 0, 0, "ab.cd"},
        {"markup ends at '<'", "Title<b>", 0, 20, 64, M::Markup, 0, 0, "Title"},
        {"markup ends at '}'", "Title}x", 0, 20, 64, M::Markup, 0, 0, "Title"},
        {"raw keeps everything", "a\tb\x1a", 0, 4, 64, M::Raw, 0, 0, "a\tb\x1a"},
        {"at the offset", "xxxxHello", 4, 10, 64, M::Plain, 0, 0, "Hello"},
        {"maximum length", "abcdef", 0, 3, 64, M::Plain, 0, 0, "abc"},
        {"buffer keeps its terminator", "abcdef", 0, 10, 4, M::Plain, 0, 0, "abc"},
        {"stride 1 reads UTF-16LE", Bytes().Utf16LE("Name"), 0, 10, 64, M::Plain, 0, 1, "Name"},
        {"ends at the end of the file in every mode", "abc", 1, 100, 64, M::MappedAll, 0, 0, "bc"},
        {"offset beyond the end", "abc", 10, 5, 64, M::Raw, 0, 0, ""},
    };
    for (const TextCase &c : cases) {
        zv::test::ScanFixture scan(c.bytes);
        // The buffer is prefilled with '#', so the check that follows sees a '\0' only if one was
        // really written at position n.
        std::string buffer(c.bufferSize, '#');
        // The return value is the number of characters stored, not counting the terminator.
        const std::size_t n = ReadTextField(scan.work().reader, scan.rec(), c.offset, c.maxLength,
                                            std::span<char>(buffer.data(), buffer.size()), c.mode, c.flags, c.stride);
        EXPECT_EQ(std::string(buffer.data(), n), c.expected) << c.what;
        EXPECT_EQ(buffer[n], '\0') << c.what;
    }
}

// 10000 bytes are available, 9000 are asked for and the buffer holds 8000, yet exactly 4096 come
// back. The 4096 cap applies before both the length and the buffer size.
TEST(ReadTextField, NeverReadsMoreThan4096Characters) {
    zv::test::ScanFixture scan(std::string(10000, 'a'));
    std::string buffer(8000, '#');
    EXPECT_EQ(ReadTextField(scan.work().reader, scan.rec(), 0, 9000, std::span<char>(buffer.data(), buffer.size()),
                            TextMode::Plain, 0),
              4096u);
}

TEST(Utf16, BecomesCorrectUtf8AndIsCutAtACharacter) {
    // "é" (U+00E9), "€" (U+20AC), U+1F600 as a surrogate pair, then a lone
    // high surrogate.
    const Bytes le = Bytes().LE16(0xE9).LE16(0x20AC).LE16(0xD83D).LE16(0xDE00).LE16(0xD800).LE16(0).LE16('x');
    // The units are E9, 20AC, D83D, DE00 and D800; the zero unit ends decoding, so 'x' is dropped.
    const std::u16string units = DecodeUtf16(le.span(), ByteOrder::Little);
    ASSERT_EQ(units.size(), 5u);  // ends at the zero unit
    char field[256] = "A:";
    // The returned length is the whole field: "A:" 2 bytes, é 2, € 3, the surrogate pair 4, and
    // the lone surrogate 3 as U+FFFD, giving 14.
    EXPECT_EQ(AppendUtf8Text(field, units), 2u + 2 + 3 + 4 + 3);
    EXPECT_STREQ(field, "A:\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD");
    EXPECT_TRUE(zv::plat::IsValidUtf8(field));

    const Bytes be = Bytes().BE16(0x20AC).BE16('1');
    // Big-endian input gives the same units as little-endian input would for those values.
    EXPECT_EQ(DecodeUtf16(be.span(), ByteOrder::Big), u"\u20AC1");

    // A full field takes no partial character.
    char nearlyFull[256];
    // 253 letters plus the terminator; the second append below shows the field holds at most 255
    // characters, so 2 bytes are free.
    std::memset(nearlyFull, 'a', 253);
    nearlyFull[253] = '\0';
    EXPECT_EQ(AppendUtf8Text(nearlyFull, u"\u20AC"), 253u);  // 3 bytes do not fit in 2
    // "zz" fills the field to 255, and the 3-byte € that follows is left out whole.
    EXPECT_EQ(AppendUtf8Text(nearlyFull, u"zz\u20AC"), 255u);
    EXPECT_EQ(nearlyFull[255], '\0');
}

TEST(AddFields, PreferredSlotThenFirstFreeAndOnlyWithMetadata) {
    FileIdRecord rec{};
    // With dwMetadata zero, neither kind of field is stored and both calls report false.
    EXPECT_FALSE(AddNumberField(rec, 0, NumberFieldKind::ColorBits, 8));  // metadata off
    EXPECT_FALSE(AddTextField(rec, 0, TextFieldKind::Title, "t"));
    EXPECT_EQ(rec.NumberFields[0].nKind, 0);

    rec.dwMetadata = ZV_META_COLLECT;
    EXPECT_TRUE(AddNumberField(rec, 5, NumberFieldKind::ColorBits, 8));
    // ColorBits took its preferred slot 5; the slot stores the kind's numeric code, which is 3
    // here.
    EXPECT_EQ(rec.NumberFields[5].nKind, 3);
    EXPECT_TRUE(AddNumberField(rec, 5, NumberFieldKind::Pages, 2));   // taken: first free
    EXPECT_EQ(rec.NumberFields[0].nKind, 26);
    EXPECT_TRUE(AddNumberField(rec, 40, NumberFieldKind::Words, 1));  // out of range: first free
    EXPECT_EQ(rec.NumberFields[1].nKind, 43);
    // Each call either takes slot i or falls back to the first free slot, until no slot is free
    // and later calls return false.
    for (int i = 0; i < ZV_NUMBER_SLOTS; ++i) AddNumberField(rec, i, NumberFieldKind::Files, 1);
    EXPECT_FALSE(AddNumberField(rec, 0, NumberFieldKind::Icons, 1));  // full: dropped
    // A full table drops new fields; it never overwrites a stored one.
    EXPECT_EQ(rec.NumberFields[5].nKind, 3);

    // Miscellaneous is a named kind, so its text is stored as name=text.
    EXPECT_TRUE(AddTextField(rec, 2, TextFieldKind::Miscellaneous, "1", "Scale"));
    EXPECT_STREQ(rec.TextFields[2].szText, "Scale=1");
    EXPECT_TRUE(AddTextField(rec, 2, TextFieldKind::Title, "My title", "ignored"));  // not a named kind
    EXPECT_STREQ(rec.TextFields[0].szText, "My title");
    // An empty text is refused, and no slot is used.
    EXPECT_FALSE(AddTextField(rec, 3, TextFieldKind::Title, std::string_view()));  // no text
}

TEST(AddFields, CutsNamesTextsAndCharacters) {
    FileIdRecord rec{};
    rec.dwMetadata = ZV_META_COLLECT;
    const std::string longName(40, 'n');
    const std::string longText(300, 't');
    // The name is 40 characters and the text 300, both longer than the field allows.
    ASSERT_TRUE(AddTextField(rec, 0, TextFieldKind::UnknownObject, longText, longName));
    const std::string stored = rec.TextFields[0].szText;
    EXPECT_EQ(stored.size(), 255u);
    // The name is cut to 31 characters before the '='; the text then fills the field to 255
    // characters.
    EXPECT_EQ(stored.substr(0, 32), std::string(31, 'n') + "=");
    // A text of two-byte characters is cut between characters.
    std::string umlauts;
    // 200 two-byte characters make 400 bytes.
    for (int i = 0; i < 200; ++i) umlauts += "\xC3\xBC";
    ASSERT_TRUE(AddTextField(rec, 1, TextFieldKind::Title, umlauts));
    // Taking 255 bytes would split the 128th character, so 127 whole characters (254 bytes) are
    // stored.
    EXPECT_EQ(std::strlen(rec.TextFields[1].szText), 254u);
    EXPECT_TRUE(zv::plat::IsValidUtf8(rec.TextFields[1].szText));
}

TEST(MacBinary, ReadsTheHeaderAndChecksItsCrc) {
    Bytes b;
    // Byte 1 holds the name length 8, and the name follows from byte 2. The type and creator codes
    // start at 65, the data and resource fork lengths at 83, and fields resume at 120.
    b.U8(0).U8(8).Text("Rose.tif").PadTo(65).Text("TIFF").Text("8BIM").PadTo(83).BE32(300).BE32(20).PadTo(120)
        .BE16(0).U8(129).U8(129);
    // The CRC covers bytes 0 to 123 and is stored at 124. The 300-byte data fork is padded to 384
    // (3 blocks of 128) before the 20-byte resource fork.
    b.PutBE16At(124, Crc16Xmodem(b.span().subspan(0, 124))).PadTo(128).Zeros(384).Zeros(20);
    const MacBinaryHeader h = ReadMacBinaryHeader(ByteView(b.span()));
    EXPECT_EQ(h.name, "Rose.tif");
    EXPECT_EQ(h.type, "TIFF");
    EXPECT_EQ(h.creator, "8BIM");
    EXPECT_EQ(h.dataForkLength, 300u);
    EXPECT_EQ(h.resourceForkLength, 20u);
    EXPECT_TRUE(h.CrcMatches());
    // The data fork starts right after the 128-byte header.
    EXPECT_EQ(h.DataForkOffset(), 128u);
    EXPECT_TRUE(h.SizeFits(b.size()));         // 128 + 384 (300 padded) + 20
    EXPECT_TRUE(h.SizeFits(128 + 384 + 128));  // the last fork padded too
    // One byte short of the padded data fork plus the resource fork no longer fits.
    EXPECT_FALSE(h.SizeFits(b.size() - 1));
    // A code must be four printable characters; a control byte or a three-character code fails.
    EXPECT_TRUE(PlausibleMacCode(h.type));
    EXPECT_FALSE(PlausibleMacCode("TI\x01F"));
    EXPECT_FALSE(PlausibleMacCode("TIF"));

    Bytes damaged = b;
    // The byte is changed after the CRC was computed, so the stored CRC no longer matches.
    damaged.PutU8At(3, 'X');
    EXPECT_FALSE(ReadMacBinaryHeader(ByteView(damaged.span())).CrcMatches());
    // Too short for a header: nothing is read.
    const MacBinaryHeader none = ReadMacBinaryHeader(ByteView(b.span().subspan(0, 100)));
    EXPECT_TRUE(none.name.empty());
    EXPECT_EQ(none.dataForkLength, 0u);
    const Bytes check = Bytes().Text("123456789");
    EXPECT_EQ(Crc16Xmodem(check.span()), 0x31C3);  // the published check value
}

TEST(MacBinary, NamesGoToTheTextCursor) {
    Bytes b;
    b.U8(0).U8(4).Text("Song").PadTo(65).Text("AIFF").Text("SDHK").PadTo(128);
    zv::test::ScanFixture scan(b);
    Interpretation call(scan.work());
    // StoreMacBinaryNames stores the name, type and creator through the Interpretation's text
    // cursor.
    StoreMacBinaryNames(call, ReadMacBinaryHeader(call.header));
    EXPECT_EQ(scan.Text(static_cast<int>(TextFieldKind::NameTo)), "Song");
    EXPECT_EQ(scan.Text(static_cast<int>(TextFieldKind::MacTypeId)), "AIFF");
    EXPECT_EQ(scan.Text(static_cast<int>(TextFieldKind::MacCreator)), "SDHK");
    // Three text fields were stored, so the cursor has moved to 3.
    EXPECT_EQ(call.TextCursor(), 3);

    b.PutU8At(2, 0x01);  // a name that starts with a control character is left out
    zv::test::ScanFixture control(b);
    Interpretation call2(control.work());
    StoreMacBinaryNames(call2, ReadMacBinaryHeader(call2.header));
    EXPECT_EQ(control.Text(static_cast<int>(TextFieldKind::NameTo)), "(none)");
}

}  // namespace
