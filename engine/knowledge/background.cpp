/*
 * Reads format background records from the engine's background file for GetBackground and
 * GetString. ReadBackgroundCount reads the little-endian record count once. Each later request
 * opens the file anew, seeks to its record and copies the six text fields through CopyField, so
 * every field ends in a NUL. FetchBackground adds the index check and empties the fields on any
 * failure. FormatBackgroundText joins a record's fields into one text.
 */
#include "engine/knowledge/background.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace zv::knowledge {
namespace {

// The record size and field offsets follow the file layout, where record k starts at 64 + 1856 *
// k, so any change to FormatBackground would misread existing files.
static_assert(sizeof(FormatBackground) == 1856);
static_assert(offsetof(FormatBackground, szNotes) == 64);
static_assert(offsetof(FormatBackground, szViewSoftware) == 576);
static_assert(offsetof(FormatBackground, szEditSoftware) == 832);
static_assert(offsetof(FormatBackground, szConvertSoftware) == 1088);
static_assert(offsetof(FormatBackground, szReferences) == 1344);

constexpr long kCountOffset = 56;
constexpr long kFirstRecord = 64;

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File Open(const std::string &path) { return File(std::fopen(path.c_str(), "rb")); }

// Copies a field of the file's record so that the copy is terminated within
// its size whatever the file holds.
template <size_t N>
void CopyField(char (&dst)[N], const char (&src)[N]) {
    // At most N - 1 bytes are taken even when the file's field holds no NUL: a 64-byte field of 64
    // letters gives 63 letters and a terminator.
    size_t n = strnlen(src, N - 1);
    std::memcpy(dst, src, n);
    std::memset(dst + n, 0, N - n);
}

void EmptyFields(FormatBackground &b) {
    b.szOriginator[0] = '\0';
    b.szNotes[0] = '\0';
    b.szViewSoftware[0] = '\0';
    b.szEditSoftware[0] = '\0';
    b.szConvertSoftware[0] = '\0';
    b.szReferences[0] = '\0';
}

// Reads record `index` of an open file: ZV_OK or ZV_OUT_OF_RANGE.
int32_t ReadRecord(std::FILE *f, uint32_t count, int32_t index, FormatBackground &out) {
    // The index is checked before seeking, so a negative or too large index never forms an offset;
    // index 2 reads 1856 bytes at 64 + 2 * 1856 = 3776.
    if (index < 0 || static_cast<uint32_t>(index) >= count) return ZV_OUT_OF_RANGE;
    const long long offset = kFirstRecord + static_cast<long long>(sizeof(FormatBackground)) * index;
    if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return ZV_OUT_OF_RANGE;
    FormatBackground raw;
    if (std::fread(&raw, 1, sizeof raw, f) != sizeof raw) return ZV_OUT_OF_RANGE;
    CopyField(out.szOriginator, raw.szOriginator);
    CopyField(out.szNotes, raw.szNotes);
    CopyField(out.szViewSoftware, raw.szViewSoftware);
    CopyField(out.szEditSoftware, raw.szEditSoftware);
    CopyField(out.szConvertSoftware, raw.szConvertSoftware);
    CopyField(out.szReferences, raw.szReferences);
    return ZV_OK;
}

}  // namespace

uint32_t ReadBackgroundCount(const std::string &path) {
    File f = Open(path);
    if (!f || std::fseek(f.get(), kCountOffset, SEEK_SET) != 0) return 0;
    unsigned char b[4];
    if (std::fread(b, 1, 4, f.get()) != 4) return 0;
    // The count is built byte by byte, so it reads as little-endian on any host: bytes 01 02 00 00
    // give 513.
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

int32_t ReadBackgroundRecord(const BackgroundSource &src, int32_t index, FormatBackground &out) {
    File f = Open(src.path);
    if (!f) return ZV_NO_BACKGROUND;
    return ReadRecord(f.get(), src.count, index, out);
}

int32_t FetchBackground(const BackgroundSource &src, int32_t index, FormatBackground &out) {
    int32_t rc = ZV_NO_BACKGROUND;
    // An index outside the count gives ZV_NO_BACKGROUND here without opening the file, where
    // ReadBackgroundRecord would give ZV_OUT_OF_RANGE.
    if (index >= 0 && static_cast<uint32_t>(index) < src.count) rc = ReadBackgroundRecord(src, index, out);
    if (rc != ZV_OK) EmptyFields(out);
    return rc;
}

std::string FormatBackgroundText(const FormatBackground &b) {
    std::string s;
    s.reserve(2048);
    s += "Originator:\t";
    s += b.szOriginator;
    s += "\r\n\r\nNotes:\t";
    s += b.szNotes;
    s += "\r\n\r\nView Software:\t";
    s += b.szViewSoftware;
    s += "\r\nEdit Software:\t";
    s += b.szEditSoftware;
    s += "\r\nConvert Software:\t";
    s += b.szConvertSoftware;
    s += "\r\n\r\nReference(s):\t";
    s += b.szReferences;
    return s;
}

}  // namespace zv::knowledge
