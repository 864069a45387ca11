/*
 * Checks the UTF helpers. UTF-16 surrogate pairs become four-byte UTF-8, and lone surrogates
 * become a replacement character. Paths that are not valid UTF-8 survive a trip through UTF-16
 * byte for byte. Text copied into a fixed buffer is never cut inside a character. Display text
 * replaces control characters with dots and reads stray single bytes as Windows-1252.
 */
#include "platform/utf.h"

#include <gtest/gtest.h>

using namespace zv::plat;

TEST(Utf, SurrogatePairsBecomeFourBytesAndLoneSurrogatesReplacement) {
    const std::u16string text = u"a\U0001F600b";
    EXPECT_EQ(Utf16ToUtf8(text), "a\xF0\x9F\x98\x80" "b");
    const char16_t lone[] = {u'x', 0xD800, u'y', 0xDC00, 0};
    EXPECT_EQ(Utf16ToUtf8(lone), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
}

TEST(Utf, PathsThatAreNotUtf8RoundTripByteForByte) {
    const std::string cases[] = {
        "plain/ascii.txt", "caf\xC3\xA9/\xE2\x82\xAC", "latin1-\xE9t\xE9", "\xFF\xFE\x80",
        "overlong-\xC0\xAF", "cut-\xE2\x82", "surrogate-\xED\xA0\x80", "emoji-\xF0\x9F\x98\x80"};
    for (const auto &c : cases) {
        EXPECT_EQ(PathFromUtf16(PathToUtf16(c)), c) << c;
    }
    EXPECT_EQ(PathToUtf16("\xC3\xA9"), u"\u00E9");
}

TEST(Utf, CuttingNeverSplitsACharacter) {
    char buf[5];
    // buf holds four characters plus the NUL. After "ab" only two places remain, fewer than the
    // sequence needs, so the copy stops at 2.
    EXPECT_EQ(CopyCut(buf, "ab\xE2\x82\xAC"), 2u);  // the euro sign needs 3 more bytes
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(CopyCut(buf, "abcd"), 4u);
    EXPECT_STREQ(buf, "abcd");
    // 'a' plus three invalid bytes fill the four places; the fifth byte is dropped.
    EXPECT_EQ(CopyCut(buf, "a\xFF\xFF\xFF\xFF"), 4u);  // invalid bytes count one each
    char one[1] = {'x'};
    // A one-byte buffer only has room for the terminator.
    EXPECT_EQ(CopyCut(one, "abc"), 0u);
    EXPECT_EQ(one[0], '\0');
    // A limit of 3 falls inside a four-byte sequence, so nothing can be kept.
    EXPECT_EQ(Utf8CutLength("\xF0\x9F\x98\x80", 3), 0u);
}

TEST(Utf, DisplayTextIsAlwaysValidUtf8WithoutControls) {
    EXPECT_EQ(ToDisplayText("a\x1b[2Jb\x7f"), "a.[2Jb.");
    EXPECT_EQ(ToDisplayText("\x80"), "\xE2\x82\xAC");   // Windows-1252 euro
    EXPECT_EQ(ToDisplayText("\xE9"), "\xC3\xA9");       // Windows-1252 e acute
    EXPECT_EQ(ToDisplayText("\xC2\x85"), ".");          // C1 control
    EXPECT_EQ(ToDisplayText("\x81"), ".");              // undefined in 1252
    EXPECT_TRUE(IsValidUtf8(ToDisplayText("\xFF\xC3\x28\xF0\x9F")));
}
