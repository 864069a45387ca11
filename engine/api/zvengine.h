/*
 * Varnix identification engine: the public C interface of libzvengine.so.
 *
 * Clients load the library at run time (dlopen) and bind the exports below by
 * name. Every record is a plain block of fixed-size fields: clients keep whole
 * copies of them (the lister writes FileIdRecord copies to its sort files), so
 * the order and width of every field is part of the interface. All integers
 * are little-endian; all narrow texts are NUL-terminated UTF-8 in fixed arrays;
 * wide paths are UTF-16.
 *
 * This header compiles as C (C11) and as C++.
 */
#ifndef ZVENGINE_H
#define ZVENGINE_H

#include <stdint.h>

#ifdef __cplusplus
#include <cstddef>
extern "C" {
typedef char16_t zv_char16;
#else
#include <stddef.h>
typedef uint16_t zv_char16;
#endif

/* ---- result codes ---------------------------------------------------- */
#define ZV_OK               0
#define ZV_NOT_FOUND        2
#define ZV_NO_BACKGROUND    7
#define ZV_OUT_OF_RANGE     8
#define ZV_BAD_ARGUMENT    22
#define ZV_FAULT           25

/* ---- fixed format numbers -------------------------------------------- */
#define ZV_FORMAT_UNIDENTIFIED   0
#define ZV_FORMAT_DIRECTORY      1
#define ZV_FORMAT_VOLUME_LABEL   2
#define ZV_FORMAT_TEXT           3
#define ZV_FORMAT_EMPTY        316
#define ZV_FORMAT_COUNT       4877

/* ---- dwStages bits ----------------------------------------------------- */
#define ZV_STAGE_PRESET   0x001u
#define ZV_STAGE_ST1      0x002u  /* header patterns                     */
#define ZV_STAGE_ST2      0x004u  /* inter-file patterns                 */
#define ZV_STAGE_ST3      0x008u  /* byte value distribution             */
#define ZV_STAGE_ST6      0x010u  /* file extension                      */
#define ZV_STAGE_ST4      0x020u  /* interpreters and verification       */
#define ZV_STAGE_ST5      0x040u  /* hash databases                      */
#define ZV_STAGE_ST0      0x080u  /* legal hash databases first          */
#define ZV_STAGE_ST7      0x100u  /* legal hash databases after the rest */
#define ZV_STAGE_ST8      0x200u  /* floating headers                    */
#define ZV_STAGE_ST9      0x400u  /* fuzzy patterns                      */

/* ---- dwHashCodes bits --------------------------------------------------- */
#define ZV_HASH_CHECKSUM  0x01u
#define ZV_HASH_SHA1      0x02u
#define ZV_HASH_MD5       0x04u
#define ZV_HASH_MD4       0x08u
#define ZV_HASH_CRC32     0x10u
#define ZV_HASH_SHA256    0x20u
#define ZV_HASH_SHA384    0x40u
#define ZV_HASH_SHA512    0x80u

/* ---- dwMetadata bits ---------------------------------------------------- */
#define ZV_META_COLLECT     0x01u
#define ZV_META_NO_OLEPROPS 0x02u
#define ZV_META_UNICODE     0x04u
#define ZV_META_STREAMS     0x08u
#define ZV_META_OWNER       0x10u

/* ---- dwAccess bits ------------------------------------------------------ */
#define ZV_ACCESS_NO_VERSION_RECORD 0x04u
#define ZV_ACCESS_READ_ONLY         0x80u

/* ---- dwAttributes bits -------------------------------------------------- */
#define ZV_ATTR_READONLY  0x001u
#define ZV_ATTR_HIDDEN    0x002u
#define ZV_ATTR_SYSTEM    0x004u
#define ZV_ATTR_DIRECTORY 0x010u
#define ZV_ATTR_ARCHIVE   0x020u
#define ZV_ATTR_STREAM    0x100u

#define ZV_NUMBER_SLOTS 24
#define ZV_TEXT_SLOTS   24

typedef struct ZvNumberField {
    int32_t nKind;
    int32_t nValue;
} ZvNumberField;

typedef struct ZvTextField {
    int32_t nKind;
    char szText[256];
} ZvTextField;

/* The request and answer record of the identify functions (9,392 bytes). */
typedef struct FileIdRecord {
    /* request part */
    char     szFile[1024];
    uint8_t  abReserved[16];
    uint32_t dwStages;
    uint32_t dwScanDir;
    uint32_t dwHashCodes;
    uint32_t dwMetadata;
    uint32_t dwAccess;
    uint32_t dwSearchDepth;
    uint32_t dwSummaryLength;
    uint32_t dwReplaceCRLF;
    /* answer part */
    char     szName[256];
    char     szExt[16];
    char     szShortName[16];
    char     szPath[1024];
    uint32_t dwFileSize;
    uint32_t dwCreated;
    uint32_t dwModified;
    uint32_t dwAccessed;
    uint32_t dwAttributes;
    int32_t  nFormat;
    char     szDescription[40];
    char     szSummary[256];
    int32_t  nAccuracy;
    ZvNumberField NumberFields[ZV_NUMBER_SLOTS];
    ZvTextField   TextFields[ZV_TEXT_SLOTS];
    uint32_t dwChecksum;
    uint8_t  abHeader[32];
    uint32_t dwHeaderBytes;
    uint32_t dwFileState;
    uint32_t dwLastError;
    uint32_t dwElapsed;
    uint8_t  abSHA1[20];
    uint8_t  abMD5[16];
    uint8_t  abMD4[16];
    uint8_t  abCRC32[4];
    uint8_t  abSHA256[32];
    uint8_t  abSHA384[48];
    uint8_t  abSHA512[64];
} FileIdRecord;

/* The packed record of the oldest call form, IdentifyFile. */
#pragma pack(push, 1)
typedef struct ZvNumberFieldV1 { int32_t nKind; int32_t nValue; } ZvNumberFieldV1;
typedef struct ZvTextFieldV1 { int32_t nKind; char szText[256]; } ZvTextFieldV1;
typedef struct ZvExtraFieldV1 { int32_t nValue; char szText[4]; } ZvExtraFieldV1;

typedef struct FileIdRecordV1 {
    int32_t  nSummaryLength;       /* in  */
    int8_t   cStages;              /* in  */
    int8_t   cScanDir;             /* in  */
    int8_t   cReplaceCRLF;         /* in  */
    char     szFile[1025];         /* in  */
    char     szName[129];
    char     szExt[16];
    char     szShortName[13];
    char     szPath[1023];
    uint8_t  abReserved1[3];
    int32_t  nFormat;
    char     szDescription[33];
    char     szSummary[129];
    char     aszValidExt[5][11];
    uint8_t  bAccuracy;
    uint8_t  abReserved2[2];
    int32_t  nPlatforms;
    int32_t  nStorage;
    int32_t  nContent;
    int32_t  nFormat2;
    int32_t  nFileSize;
    uint8_t  abReserved3[4];
    int64_t  llCreated;
    int64_t  llModified;
    int64_t  llAccessed;
    int32_t  nAttributes;
    uint8_t  bFileState;
    uint8_t  abReserved4[3];
    ZvNumberFieldV1 NumberFields[15];
    ZvTextFieldV1   TextFields[15];
    ZvExtraFieldV1  ExtraFields[2];
    int8_t   cHashCodes;           /* in  */
    uint8_t  abReserved5[3];
    int32_t  nChecksum;
    uint8_t  abHeader[32];
    uint8_t  bHeaderBytes;
    uint8_t  abReserved6[3];
    int32_t  nLastError;
    uint8_t  abReserved7[8];
    int32_t  nElapsed;
    int8_t   cMetadata;            /* in  */
} FileIdRecordV1;
#pragma pack(pop)

typedef struct ZvExtension {
    char    szExt[16];
    int32_t nPrimary;
} ZvExtension;

typedef struct ZvMimeType {
    char    szMime[64];
    int32_t nFlag;
} ZvMimeType;

/* One record of the format table (664 bytes), as GetDescriptionEXP writes it. */
typedef struct FormatDescription {
    char        szName[64];
    ZvExtension Extensions[8];
    ZvMimeType  MimeTypes[6];
    int32_t     nPlatforms;
    int32_t     nStorage;
    int32_t     nContent;
    int32_t     nVersionAdded;
    int32_t     nVersionChanged;
    int32_t     nParent;        /* bits 1..31 parent format number, bit 0 a flag */
    int32_t     nExtra;
    int32_t     nBestAccuracy;
} FormatDescription;

typedef struct ZvMimeTypeEX {
    char    szMime[32];
    int32_t nFlag;
} ZvMimeTypeEX;

/* The shortened description of GetDescriptionEX (436 bytes). */
typedef struct FormatDescriptionEX {
    char         szName[40];
    ZvExtension  Extensions[8];
    ZvMimeTypeEX MimeTypes[6];
    int32_t      nPlatforms;
    int32_t      nStorage;
    int32_t      nContent;
    uint32_t     dwParentFlag;   /* bit 31: the parent field's flag bit */
    int32_t      nBestAccuracy;
} FormatDescriptionEX;

#pragma pack(push, 1)
typedef struct ZvExtensionV1 {
    char    szExt[11];
    uint8_t bPrimary;
} ZvExtensionV1;

/* The packed description of GetDescription (129 bytes). */
typedef struct FormatDescriptionV1 {
    char           szName[33];
    ZvExtensionV1  Extensions[5];
    uint8_t        abReserved[3];
    int32_t        nPlatforms;
    int32_t        nStorage;
    int32_t        nContent;
    int32_t        nFormat;
    ZvExtraFieldV1 ZeroFields[2];
    uint8_t        bBestAccuracy;
} FormatDescriptionV1;
#pragma pack(pop)

/* One background record (1,856 bytes), as GetBackground returns it. */
typedef struct FormatBackground {
    char szOriginator[64];
    char szNotes[512];
    char szViewSoftware[256];
    char szEditSoftware[256];
    char szConvertSoftware[256];
    char szReferences[512];
} FormatBackground;

/* ---- exports ------------------------------------------------------------ */
int32_t IdentifyFileUNIEX(FileIdRecord *rec, const zv_char16 *wszPath, const void *pImage);
int32_t IdentifyFileUNI(FileIdRecord *rec, const zv_char16 *wszPath);
int32_t IdentifyFileEX(FileIdRecord *rec);
int32_t IdentifyFileEZ(const char *szPath, const char *szReserved, int32_t *pnFormat,
                       char *szDescription, char *szSummary, int32_t *pnAccuracy,
                       char *szValidExt, int32_t *pnLastError);
int32_t IdentifyFile(FileIdRecordV1 *rec);
int32_t GetDescriptionEXP(FormatDescription *out, int32_t nFormat, int32_t nBestFlag);
int32_t GetDescriptionEX(FormatDescriptionEX *out, int32_t nFormat, int32_t nBestFlag);
int32_t GetDescription(FormatDescriptionV1 *out, int32_t nFormat, int32_t nBestFlag);
int32_t GetString(int32_t nTable, int32_t nIndex, char *szBuffer, int32_t nLength);
int32_t GetBackground(FormatBackground *out, int32_t nIndex);
int32_t StopFile(void);
int32_t StartZVEngine(const char *szFolder);

/* Function pointer types for clients that bind the exports with dlsym. */
typedef int32_t (*PFN_IdentifyFileUNIEX)(FileIdRecord *, const zv_char16 *, const void *);
typedef int32_t (*PFN_IdentifyFileUNI)(FileIdRecord *, const zv_char16 *);
typedef int32_t (*PFN_IdentifyFileEX)(FileIdRecord *);
typedef int32_t (*PFN_IdentifyFileEZ)(const char *, const char *, int32_t *, char *, char *,
                                      int32_t *, char *, int32_t *);
typedef int32_t (*PFN_IdentifyFileEZVB)(int32_t, const char *, const char *, int32_t *, char *,
                                        char *, int32_t *, char *, int32_t *);
typedef int32_t (*PFN_IdentifyFile)(FileIdRecordV1 *);
typedef int32_t (*PFN_GetDescriptionEXP)(FormatDescription *, int32_t, int32_t);
typedef int32_t (*PFN_GetDescriptionEX)(FormatDescriptionEX *, int32_t, int32_t);
typedef int32_t (*PFN_GetDescription)(FormatDescriptionV1 *, int32_t, int32_t);
typedef int32_t (*PFN_GetString)(int32_t, int32_t, char *, int32_t);
typedef int32_t (*PFN_GetBackground)(FormatBackground *, int32_t);
typedef int32_t (*PFN_StopFile)(void);
typedef int32_t (*PFN_StartZVEngine)(const char *);

/* The standard-convention twins keep the names that outside callers bind:
 * "_IdentifyFileUNIVB@8", "_IdentifyFileEXVB@4", "_IdentifyFileEZVB@36",
 * "_GetDescriptionEXVB@12", "_GetStringVB@16", "_StopFileVB@0". Their names
 * are not C identifiers, so bind them with dlsym. */

/* An addition of this build to the export list: the candidates of one
 * identify call, in the order the stages proposed them. The record and the
 * exports above are unchanged. */
#define ZV_CAND_HEADER_PATTERN     1  /* a pattern at offset 0 */
#define ZV_CAND_INTERFILE_PATTERN  2  /* a pattern placed elsewhere, or a text near the start */
#define ZV_CAND_DISTRIBUTION       3  /* a byte value distribution envelope, or the volume rule */
#define ZV_CAND_HEADERLESS_CLASS   4  /* a class of headerless data */
#define ZV_CAND_HASH_DATABASE      5
#define ZV_CAND_FUZZY_PATTERN      6
#define ZV_CAND_EXTENSION          7
#define ZV_CAND_FILE_FACTS         8  /* a directory, an empty file */

#define ZV_VERDICT_ACCEPTED   1  /* stands as proposed (no interpreter, or ST4 off) */
#define ZV_VERDICT_VERIFIED   2  /* the interpreter confirmed it and raised the accuracy */
#define ZV_VERDICT_REFINED    3  /* the interpreter named another format: nResult */
#define ZV_VERDICT_REFUSED    4  /* the interpreter (or the tried-format list) refused it */
#define ZV_VERDICT_SET_ASIDE  5  /* not asked: an earlier stage had identified the file */

typedef struct ZvCandidateVX {
    int32_t nStage;     /* ZV_CAND_* */
    int32_t nRow;       /* pattern row, envelope or hash entry (from 1); the format for the extension */
    int32_t nProposed;  /* the format the stage proposed */
    int32_t nVerdict;   /* ZV_VERDICT_* */
    int32_t nResult;    /* the format after the verdict; 0 when refused */
    int32_t nAccuracy;  /* the accuracy after the verdict */
    char szSource[96];  /* what proposed it: the pattern's offset and bytes, the extension, ... */
} ZvCandidateVX;

/* As IdentifyFileUNIEX; besides, up to nCapacity candidates go to
 * pCandidates and their full number to *pnCount (both may be null). */
int32_t IdentifyFileExplainVX(FileIdRecord *rec, const zv_char16 *wszPath, const void *pImage,
                              ZvCandidateVX *pCandidates, uint32_t nCapacity, uint32_t *pnCount);
typedef int32_t (*PFN_IdentifyFileExplainVX)(FileIdRecord *, const zv_char16 *, const void *, ZvCandidateVX *,
                                             uint32_t, uint32_t *);

#define ZV_ENGINE_VERSION 3380000

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZVENGINE_H */
