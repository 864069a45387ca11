// The identify exports of libzvengine.so: thin layers over one pipeline.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/api/export.h"
#include "engine/api/zvengine.h"
#include "engine/pipeline/identify.h"
#include "engine/pipeline/settings.h"
#include "engine/pipeline/stop_flag.h"
#include "platform/utf.h"

namespace {

using zv::plat::CopyCut;
using zv::plat::FixedText;

// Copies a text into a field of the packed record: at most width - 1 bytes
// and a terminator, cut at a character boundary.
template <std::size_t N>
void CopyV1(char (&dest)[N], std::string_view text) {
    // The destination's size N comes from the array type, so every fixed field of the packed
    // record gets its own cut length without a size argument.
    CopyCut(dest, text);
}

// The name field of the packed record holds 128 characters without a
// terminator when it is full.
void CopyNameV1(char (&dest)[129], std::string_view text) {
    // Clearing all 129 bytes first leaves every byte after the copied text zero, so a shorter name
    // ends with a terminator and the rest of the field stays empty.
    std::memset(dest, 0, sizeof dest);
    const std::size_t n = zv::plat::Utf8CutLength(text, 128);
    std::memcpy(dest, text.data(), n);
}

// The value is reinterpreted as signed before widening: 0xFFFFFFFF becomes -1, not 4294967295, and
// 0x7FFFFFFF stays 2147483647.
int64_t Widen(uint32_t seconds) { return static_cast<int64_t>(static_cast<int32_t>(seconds)); }

// The pipeline keeps working storage and one stop flag per process, so one
// identify call runs at a time: a second caller (the finder's search worker
// and the details previewer's worker) waits for the first. StopFile takes no
// lock; it only raises the flag of the call that runs.
int32_t IdentifyOneAtATime(FileIdRecord *rec, const zv_char16 *wszPath, const void *pImage) {
    // The lock stays held for the whole pipeline call and is released on return or on an
    // exception.
    const std::lock_guard<std::mutex> one(zv::engine::IdentifyLock());
    return zv::engine::Identify(rec, wszPath, pImage);
}

}  // namespace

// A function-local static is built on first use, with initialisation safe across threads. The
// identify exports and IdentifyFileExplainVX all share this one mutex.
std::mutex &zv::engine::IdentifyLock() {
    static std::mutex lock;
    return lock;
}

ZV_EXPORT int32_t IdentifyFileUNIEX(FileIdRecord *rec, const zv_char16 *wszPath, const void *pImage) {
    return IdentifyOneAtATime(rec, wszPath, pImage);
}

ZV_EXPORT int32_t IdentifyFileUNI(FileIdRecord *rec, const zv_char16 *wszPath) {
    return IdentifyOneAtATime(rec, wszPath, nullptr);
}

// No wide path and no image are passed, so the pipeline has only the record to work from.
ZV_EXPORT int32_t IdentifyFileEX(FileIdRecord *rec) { return IdentifyOneAtATime(rec, nullptr, nullptr); }

ZV_EXPORT int32_t IdentifyFileEZ(const char *szPath, const char *, int32_t *pnFormat, char *szDescription,
                                 char *szSummary, int32_t *pnAccuracy, char *szValidExt,
                                 int32_t *pnLastError) {
    // A null or empty path returns 1 before any output pointer is written. The unnamed second
    // argument is ignored.
    if (szPath == nullptr || *szPath == '\0') return 1;
    auto rec = std::make_unique<FileIdRecord>();
    std::memset(rec.get(), 0, sizeof *rec);
    // 1150 is the mask that ExpandStagePreset gives for preset 1, so this call runs the finder's
    // preset stages.
    rec->dwStages = 1150;
    rec->dwMetadata = ZV_META_COLLECT;
    rec->dwSearchDepth = 1;
    rec->dwSummaryLength = 255;
    rec->dwReplaceCRLF = 1;
    // strnlen caps the read at 1023 bytes, so an unterminated path is not read past that.
    CopyCut(rec->szFile, std::string_view(szPath, strnlen(szPath, 1023)));
    const int32_t result = IdentifyFileEX(rec.get());
    if (pnFormat) *pnFormat = rec->nFormat;
    // Whole field sizes are copied, so the caller's description and summary buffers must be at
    // least that large.
    if (szDescription) std::memcpy(szDescription, rec->szDescription, sizeof rec->szDescription);
    if (szSummary) std::memcpy(szSummary, rec->szSummary, sizeof rec->szSummary);
    if (pnAccuracy) *pnAccuracy = rec->nAccuracy;
    if (pnLastError) *pnLastError = static_cast<int32_t>(rec->dwLastError);
    if (szValidExt) {
        // At most 8 extensions of 15 characters and 7 commas: 128 bytes.
        szValidExt[0] = '\0';
        FormatDescription desc{};
        GetDescriptionEXP(&desc, rec->nFormat, 0);
        std::string joined;
        for (const auto &ext : desc.Extensions) {
            const std::string_view text = FixedText(ext.szExt);
            // Empty extension slots are skipped, so the list never holds doubled or trailing
            // commas.
            if (text.empty()) continue;
            if (!joined.empty()) joined += ',';
            joined += text;
        }
        // The caller's buffer is taken as 128 bytes, and a longer list is cut to fit with its
        // terminator.
        std::span<char> out(szValidExt, 128);
        CopyCut(out, joined);
    }
    return result;
}

ZV_EXPORT int32_t IdentifyFile(FileIdRecordV1 *v1) {
    if (v1 == nullptr) return ZV_BAD_ARGUMENT;
    auto rec = std::make_unique<FileIdRecord>();
    // Zeroing first leaves every request field that the old record lacks at 0.
    std::memset(rec.get(), 0, sizeof *rec);
    // The request bytes are signed and widen with their sign.
    rec->dwSummaryLength = static_cast<uint32_t>(v1->nSummaryLength);
    // For example, a cStages byte of 0xFF widens to 0xFFFFFFFF, and 0x01 stays 1.
    rec->dwStages = static_cast<uint32_t>(static_cast<int32_t>(v1->cStages));
    rec->dwScanDir = static_cast<uint32_t>(static_cast<int32_t>(v1->cScanDir));
    rec->dwReplaceCRLF = static_cast<uint32_t>(static_cast<int32_t>(v1->cReplaceCRLF));
    rec->dwHashCodes = static_cast<uint32_t>(static_cast<int32_t>(v1->cHashCodes));
    rec->dwMetadata = static_cast<uint32_t>(static_cast<int32_t>(v1->cMetadata));
    rec->dwAccess = 0;
    rec->dwSearchDepth = 1;
    CopyCut(rec->szFile, FixedText(v1->szFile));

    // Going through IdentifyFileEX means this call also waits on the identify lock.
    const int32_t result = IdentifyFileEX(rec.get());

    CopyNameV1(v1->szName, FixedText(rec->szName));
    CopyV1(v1->szExt, FixedText(rec->szExt));
    CopyV1(v1->szShortName, FixedText(rec->szShortName));
    CopyV1(v1->szPath, FixedText(rec->szPath));
    v1->nFormat = rec->nFormat;
    CopyV1(v1->szDescription, FixedText(rec->szDescription));
    CopyV1(v1->szSummary, FixedText(rec->szSummary));
    FormatDescription desc{};
    GetDescriptionEXP(&desc, rec->nFormat, 0);
    // Only the description's first five extensions fit the old record.
    for (int i = 0; i < 5; ++i) CopyV1(v1->aszValidExt[i], FixedText(desc.Extensions[i].szExt));
    v1->bAccuracy = static_cast<uint8_t>(rec->nAccuracy);
    v1->nPlatforms = desc.nPlatforms;
    v1->nStorage = desc.nStorage;
    v1->nContent = desc.nContent;
    v1->nFormat2 = rec->nFormat;
    // A size of 0x80000000 or more shows up here as a negative number.
    v1->nFileSize = static_cast<int32_t>(rec->dwFileSize);
    v1->llCreated = Widen(rec->dwCreated);
    v1->llModified = Widen(rec->dwModified);
    v1->llAccessed = Widen(rec->dwAccessed);
    v1->nAttributes = static_cast<int32_t>(rec->dwAttributes);
    v1->bFileState = static_cast<uint8_t>(rec->dwFileState);
    for (int i = 0; i < 15; ++i) {
        v1->NumberFields[i].nKind = rec->NumberFields[i].nKind;
        v1->NumberFields[i].nValue = rec->NumberFields[i].nValue;
        v1->TextFields[i].nKind = rec->TextFields[i].nKind;
        CopyV1(v1->TextFields[i].szText, FixedText(rec->TextFields[i].szText));
    }
    // The old record's extra fields have no source in the new record, so they are cleared.
    for (auto &extra : v1->ExtraFields) {
        extra.nValue = 0;
        extra.szText[0] = '\0';
    }
    v1->nChecksum = static_cast<int32_t>(rec->dwChecksum);
    std::memcpy(v1->abHeader, rec->abHeader, sizeof v1->abHeader);
    // Only the low byte of the header count fits the old field.
    v1->bHeaderBytes = static_cast<uint8_t>(rec->dwHeaderBytes & 0xFF);
    v1->nLastError = static_cast<int32_t>(rec->dwLastError);
    v1->nElapsed = static_cast<int32_t>(rec->dwElapsed);
    return result;
}

// StopFile takes no lock, so it can run while an identify call holds the lock. It always returns
// 0.
ZV_EXPORT int32_t StopFile(void) {
    zv::engine::RequestStop();
    zv::engine::YieldProcessor();
    return 0;
}

ZV_EXPORT int32_t StartZVEngine(const char *szFolder) {
    // A null or empty folder returns 0 instead of the version and leaves the folders as they were.
    if (szFolder == nullptr || *szFolder == '\0') return 0;
    zv::engine::SetFolders(std::string_view(szFolder, strnlen(szFolder, 1023)));
    return ZV_ENGINE_VERSION;
}
