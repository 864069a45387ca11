/*
 * Builds the three description records and the GetString texts from the format table, the string
 * tables and the background file. DescribeFormat copies a full record and can infer a missing best
 * accuracy. DescribeFormatEX derives its shorter record from DescribeFormat's result, while
 * DescribeFormatV1 reads the format table directly. LookUpString dispatches on the table number,
 * and every text leaves through CopyOut, which cuts it to the caller's length and terminates it.
 */
#include "engine/knowledge/describe.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/knowledge/format_table.h"
#include "engine/knowledge/string_tables.h"

namespace zv::knowledge {
namespace {

// The exported records share a fixed layout with clients, so sizes and offsets are pinned; V1 ends
// in a one-byte best accuracy at offset 128.
static_assert(sizeof(FormatDescription) == 664);
static_assert(offsetof(FormatDescription, Extensions) == 64);
static_assert(offsetof(FormatDescription, MimeTypes) == 224);
static_assert(offsetof(FormatDescription, nPlatforms) == 632);
static_assert(offsetof(FormatDescription, nBestAccuracy) == 660);
static_assert(sizeof(FormatDescriptionEX) == 436);
static_assert(offsetof(FormatDescriptionEX, nPlatforms) == 416);
static_assert(sizeof(FormatDescriptionV1) == 129);
static_assert(offsetof(FormatDescriptionV1, nPlatforms) == 96);
static_assert(offsetof(FormatDescriptionV1, bBestAccuracy) == 128);

// Copies at most dst_size - 1 characters of src and terminates; the rest of
// dst is zero-filled so that whole records compare and copy cleanly.
template <size_t N>
void CopyCut(char (&dst)[N], std::string_view src, size_t max_chars = N - 1) {
    // max_chars can cut below the field's own capacity, as DescribeFormatEX does with a
    // 39-character name.
    size_t n = src.size() < max_chars ? src.size() : max_chars;
    std::memcpy(dst, src.data(), n);
    std::memset(dst + n, 0, N - n);
}

template <size_t N>
std::string_view Text(const char (&s)[N]) {
    return std::string_view(s, strnlen(s, N));
}

// The best accuracy worked out for a record that does not state one: 2 when
// a pattern names the format, 1 when one of the first `slots` extension
// entries is primary, else 0.
int InferBestAccuracy(int n, int slots) {
    if (AnyPatternNames(n)) return 2;
    const FormatDescription &d = FormatRecord(n);
    for (int i = 0; i < slots; ++i)
        if (d.Extensions[i].szExt[0] != '\0' && d.Extensions[i].nPrimary != 0) return 1;
    return 0;
}

// Writes text into the caller's buffer cut to length - 1 characters.
void CopyOut(std::string_view text, char *buffer, int32_t length) {
    if (buffer == nullptr || length <= 0) return;
    // With length 5 and text "abcdefg", four characters and a NUL are written; with length 1, only
    // the NUL is written.
    size_t n = text.size() < static_cast<size_t>(length - 1) ? text.size() : static_cast<size_t>(length - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// A stored legend through the text formatter: without arguments only "%%"
// has a meaning, and it becomes "%".
std::string UnescapePercent(const char *stored) {
    std::string s;
    for (const char *p = stored; *p != '\0'; ++p) {
        s += *p;
        // The second '%' of a pair is skipped, so "50%%" becomes "50%", and a lone '%' is kept.
        if (p[0] == '%' && p[1] == '%') ++p;
    }
    return s;
}

int32_t BackgroundField(int32_t table, int32_t index, char *buffer, int32_t length,
                        const BackgroundSource &background) {
    FormatBackground b;
    // On failure the code is passed through and the caller's buffer is left untouched; table 12
    // falls to the default and gives the references.
    int32_t rc = ReadBackgroundRecord(background, index, b);
    if (rc != ZV_OK) return rc;
    switch (table) {
    case 5: CopyOut(FormatBackgroundText(b), buffer, length); break;
    case 7: CopyOut(Text(b.szOriginator), buffer, length); break;
    case 8: CopyOut(Text(b.szNotes), buffer, length); break;
    case 9: CopyOut(Text(b.szViewSoftware), buffer, length); break;
    case 10: CopyOut(Text(b.szEditSoftware), buffer, length); break;
    case 11: CopyOut(Text(b.szConvertSoftware), buffer, length); break;
    default: CopyOut(Text(b.szReferences), buffer, length); break;
    }
    return ZV_OK;
}

}  // namespace

int32_t DescribeFormat(FormatDescription &out, int32_t n, int32_t best_flag) {
    if (!IsFormatNumber(n)) {
        std::memset(&out, 0, sizeof out);
        return ZV_OUT_OF_RANGE;
    }
    out = FormatRecord(n);
    // Record 0 is excluded, so it keeps whatever best accuracy the table states; inference looks
    // at all 8 extension slots.
    if (best_flag != 0 && out.nBestAccuracy == 0 && n != 0)
        out.nBestAccuracy = InferBestAccuracy(n, 8);
    return ZV_OK;
}

void ShortenMimeType(const char *mime, char (&out)[32]) {
    const size_t len = strnlen(mime, 63);
    std::memset(out, 0, sizeof out);
    // A text of 32 or more characters keeps its end: a 40-character type gives ".." and characters
    // 11 to 39, 31 in all, with out[31] left zero by the memset.
    if (len >= 32) {
        out[0] = out[1] = '.';
        std::memcpy(out + 2, mime + len - 29, 29);
    } else {
        std::memcpy(out, mime, len);
    }
}

int32_t DescribeFormatEX(FormatDescriptionEX &out, int32_t n, int32_t best_flag) {
    FormatDescription full;
    const int32_t rc = DescribeFormat(full, n, best_flag);
    // DescribeFormat zeroes full for an unknown n, so that case still yields an all-zero record
    // alongside ZV_OUT_OF_RANGE.
    std::memset(&out, 0, sizeof out);
    CopyCut(out.szName, Text(full.szName), 39);
    static_assert(sizeof out.Extensions == sizeof full.Extensions);
    std::memcpy(out.Extensions, full.Extensions, sizeof out.Extensions);
    for (int i = 0; i < 6; ++i) {
        ShortenMimeType(full.MimeTypes[i].szMime, out.MimeTypes[i].szMime);
        out.MimeTypes[i].nFlag = full.MimeTypes[i].nFlag;
    }
    out.nPlatforms = full.nPlatforms;
    out.nStorage = full.nStorage;
    out.nContent = full.nContent;
    // Only the low bit of nParent survives, moved to bit 31: nParent 1 or 3 gives 0x80000000, and
    // 2 gives 0.
    out.dwParentFlag = (static_cast<uint32_t>(full.nParent) & 1u) << 31;
    out.nBestAccuracy = full.nBestAccuracy;
    return rc;
}

int32_t DescribeFormatV1(FormatDescriptionV1 &out, int32_t n, int32_t best_flag) {
    std::memset(&out, 0, sizeof out);
    // An unknown n returns ZV_OK with a zeroed record, unlike the other two forms.
    if (!IsFormatNumber(n)) return ZV_OK;
    const FormatDescription &d = FormatRecord(n);
    CopyCut(out.szName, Text(d.szName), 32);
    for (int i = 0; i < 5; ++i) {
        CopyCut(out.Extensions[i].szExt, Text(d.Extensions[i].szExt), 10);
        out.Extensions[i].bPrimary = static_cast<uint8_t>(d.Extensions[i].nPrimary);
    }
    out.nPlatforms = d.nPlatforms;
    out.nStorage = d.nStorage;
    out.nContent = d.nContent;
    out.nFormat = n;
    out.bBestAccuracy = static_cast<uint8_t>(d.nBestAccuracy);
    if (best_flag != 0 && out.bBestAccuracy == 0 && n != 0)
        out.bBestAccuracy = static_cast<uint8_t>(InferBestAccuracy(n, 5));
    return ZV_OK;
}

int32_t LookUpString(int32_t table, int32_t index, char *buffer, int32_t length,
                     const BackgroundSource &background) {
    switch (table) {
    case 1:
    case 2:
    case 3:
    case 4: {
        const char *entry = StringTableEntry(table, index);
        if (entry == nullptr) return ZV_OUT_OF_RANGE;
        CopyOut(std::string_view(entry, strnlen(entry, kStringEntrySize)), buffer, length);
        return ZV_OK;
    }
    case 5:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
        return BackgroundField(table, index, buffer, length, background);
    case 6:
        // Table 6 answers 1 and writes nothing.
        return 1;
    case 13: {
        // Indexes above kNumberKindCount are refused, so kNumberLabels is read only at
        // 1..kNumberKindCount; zero or negative indexes get a made-up label such as "Miscellaneous
        // -3".
        if (index > kNumberKindCount) return ZV_OUT_OF_RANGE;
        if (index <= 0) {
            char text[kStringEntrySize];
            std::snprintf(text, sizeof text, "Miscellaneous %d", static_cast<int>(index));
            CopyOut(text, buffer, length);
        } else {
            CopyOut(kNumberLabels[index], buffer, length);
        }
        return ZV_OK;
    }
    case 14: {
        if (index > kNumberKindCount) return ZV_OUT_OF_RANGE;
        // Hints pass through UnescapePercent, so a doubled percent sign reaches the caller as one.
        CopyOut(UnescapePercent(index <= 0 ? "<n>" : kNumberHints[index]), buffer, length);
        return ZV_OK;
    }
    default:
        // An unknown table returns ZV_OK and writes nothing.
        return ZV_OK;
    }
}

}  // namespace zv::knowledge
