// The standard-convention twins of the exports. Outside callers bind them by
// the names "_IdentifyFileUNIVB@8", "_IdentifyFileEXVB@4",
// "_IdentifyFileEZVB@36", "_GetDescriptionEXVB@12", "_GetStringVB@16" and
// "_StopFileVB@0"; on x86-64 Linux there is one calling convention, so each
// twin only forwards to its ordinary export. The symbols are linked under
// placeholders ('$' for '@', see export.h) and renamed after the link; the
// list of final names is kept in engine/api/CMakeLists.txt.
#include "engine/api/export.h"
#include "engine/api/zvengine.h"

extern "C" {

int32_t IdentifyFileUNIVB(FileIdRecord *rec, const zv_char16 *wszPath)
    ZV_EXPORT_AS("_IdentifyFileUNIVB$8");
int32_t IdentifyFileEXVB(FileIdRecord *rec) ZV_EXPORT_AS("_IdentifyFileEXVB$4");
int32_t IdentifyFileEZVB(int32_t nIgnored, const char *szPath, const char *szReserved,
                         int32_t *pnFormat, char *szDescription, char *szSummary,
                         int32_t *pnAccuracy, char *szValidExt, int32_t *pnLastError)
    ZV_EXPORT_AS("_IdentifyFileEZVB$36");
int32_t GetDescriptionEXVB(FormatDescriptionEX *out, int32_t nFormat, int32_t nBestFlag)
    ZV_EXPORT_AS("_GetDescriptionEXVB$12");
int32_t GetStringVB(int32_t nTable, int32_t nIndex, char *szBuffer, int32_t nLength)
    ZV_EXPORT_AS("_GetStringVB$16");
int32_t StopFileVB(void) ZV_EXPORT_AS("_StopFileVB$0");

int32_t IdentifyFileUNIVB(FileIdRecord *rec, const zv_char16 *wszPath) {
    return IdentifyFileUNI(rec, wszPath);
}

int32_t IdentifyFileEXVB(FileIdRecord *rec) { return IdentifyFileEX(rec); }

// The leading argument is not used. Unlike IdentifyFileEZ, which lets every
// output pointer be null, this form requires all eight.
int32_t IdentifyFileEZVB(int32_t, const char *szPath, const char *szReserved, int32_t *pnFormat,
                         char *szDescription, char *szSummary, int32_t *pnAccuracy,
                         char *szValidExt, int32_t *pnLastError) {
    if (szPath == nullptr || szReserved == nullptr || pnFormat == nullptr ||
        szDescription == nullptr || szSummary == nullptr || pnAccuracy == nullptr ||
        szValidExt == nullptr || pnLastError == nullptr)
        return ZV_BAD_ARGUMENT;
    return IdentifyFileEZ(szPath, szReserved, pnFormat, szDescription, szSummary, pnAccuracy,
                          szValidExt, pnLastError);
}

int32_t GetDescriptionEXVB(FormatDescriptionEX *out, int32_t nFormat, int32_t nBestFlag) {
    return GetDescriptionEX(out, nFormat, nBestFlag);
}

int32_t GetStringVB(int32_t nTable, int32_t nIndex, char *szBuffer, int32_t nLength) {
    return GetString(nTable, nIndex, szBuffer, nLength);
}

int32_t StopFileVB(void) { return StopFile(); }

}  // extern "C"
