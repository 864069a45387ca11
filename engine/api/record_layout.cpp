// The records cross the library boundary and are stored whole by clients:
// their layout is fixed to the byte.
#include <cstddef>

#include "engine/api/zvengine.h"

// Each use fails the build unless the field starts at the given byte offset; the message names it
// as type.field, for example "FileIdRecord.szFile".
#define ZV_AT(type, field, offset) static_assert(offsetof(type, field) == (offset), #type "." #field)

// 9,392 is where abSHA512 ends (9328 + 64); as that is a multiple of 4, no tail padding is added.
static_assert(sizeof(FileIdRecord) == 9392);
ZV_AT(FileIdRecord, szFile, 0);
// szFile fills bytes 0 to 1023, so the reserved block starts at 1024 and its 16 bytes put dwStages
// at 1040.
ZV_AT(FileIdRecord, abReserved, 1024);
ZV_AT(FileIdRecord, dwStages, 1040);
ZV_AT(FileIdRecord, dwScanDir, 1044);
ZV_AT(FileIdRecord, dwHashCodes, 1048);
ZV_AT(FileIdRecord, dwMetadata, 1052);
ZV_AT(FileIdRecord, dwAccess, 1056);
ZV_AT(FileIdRecord, dwSearchDepth, 1060);
ZV_AT(FileIdRecord, dwSummaryLength, 1064);
ZV_AT(FileIdRecord, dwReplaceCRLF, 1068);
// The eight uint32 request fields run from 1040 to 1072, where the answer part begins.
ZV_AT(FileIdRecord, szName, 1072);
ZV_AT(FileIdRecord, szExt, 1328);
ZV_AT(FileIdRecord, szShortName, 1344);
ZV_AT(FileIdRecord, szPath, 1360);
ZV_AT(FileIdRecord, dwFileSize, 2384);
ZV_AT(FileIdRecord, dwCreated, 2388);
ZV_AT(FileIdRecord, dwModified, 2392);
ZV_AT(FileIdRecord, dwAccessed, 2396);
ZV_AT(FileIdRecord, dwAttributes, 2400);
ZV_AT(FileIdRecord, nFormat, 2404);
ZV_AT(FileIdRecord, szDescription, 2408);
ZV_AT(FileIdRecord, szSummary, 2448);
ZV_AT(FileIdRecord, nAccuracy, 2704);
ZV_AT(FileIdRecord, NumberFields, 2708);
// 24 number slots of 8 bytes each: 2708 + 192 = 2900.
ZV_AT(FileIdRecord, TextFields, 2900);
// 24 text slots of 260 bytes each: 2900 + 6240 = 9140.
ZV_AT(FileIdRecord, dwChecksum, 9140);
ZV_AT(FileIdRecord, abHeader, 9144);
ZV_AT(FileIdRecord, dwHeaderBytes, 9176);
ZV_AT(FileIdRecord, dwFileState, 9180);
ZV_AT(FileIdRecord, dwLastError, 9184);
ZV_AT(FileIdRecord, dwElapsed, 9188);
ZV_AT(FileIdRecord, abSHA1, 9192);
ZV_AT(FileIdRecord, abMD5, 9212);
ZV_AT(FileIdRecord, abMD4, 9228);
ZV_AT(FileIdRecord, abCRC32, 9244);
ZV_AT(FileIdRecord, abSHA256, 9248);
ZV_AT(FileIdRecord, abSHA384, 9280);
ZV_AT(FileIdRecord, abSHA512, 9328);
// 4 bytes of nKind plus 256 of text; 260 is a multiple of the int32 alignment, so arrays of it
// have no gaps.
static_assert(sizeof(ZvTextField) == 260);

// The V1 record is packed, so its size is the exact sum of its fields and ends with the one-byte
// cMetadata at 6592.
static_assert(sizeof(FileIdRecordV1) == 6593);
ZV_AT(FileIdRecordV1, nSummaryLength, 0);
ZV_AT(FileIdRecordV1, cStages, 4);
ZV_AT(FileIdRecordV1, cScanDir, 5);
ZV_AT(FileIdRecordV1, cReplaceCRLF, 6);
// The three one-byte fields sit at 4, 5 and 6, right after nSummaryLength; packing keeps szFile at
// 7 rather than at an aligned offset.
ZV_AT(FileIdRecordV1, szFile, 7);
ZV_AT(FileIdRecordV1, szName, 1032);
ZV_AT(FileIdRecordV1, szExt, 1161);
ZV_AT(FileIdRecordV1, szShortName, 1177);
ZV_AT(FileIdRecordV1, szPath, 1190);
// szPath ends at 1190 + 1023 = 2213, and the three reserved bytes bring nFormat to 2216.
ZV_AT(FileIdRecordV1, nFormat, 2216);
ZV_AT(FileIdRecordV1, szDescription, 2220);
ZV_AT(FileIdRecordV1, szSummary, 2253);
ZV_AT(FileIdRecordV1, aszValidExt, 2382);
ZV_AT(FileIdRecordV1, bAccuracy, 2437);
ZV_AT(FileIdRecordV1, nPlatforms, 2440);
ZV_AT(FileIdRecordV1, nStorage, 2444);
ZV_AT(FileIdRecordV1, nContent, 2448);
ZV_AT(FileIdRecordV1, nFormat2, 2452);
ZV_AT(FileIdRecordV1, nFileSize, 2456);
ZV_AT(FileIdRecordV1, llCreated, 2464);
ZV_AT(FileIdRecordV1, llModified, 2472);
ZV_AT(FileIdRecordV1, llAccessed, 2480);
ZV_AT(FileIdRecordV1, nAttributes, 2488);
ZV_AT(FileIdRecordV1, bFileState, 2492);
ZV_AT(FileIdRecordV1, NumberFields, 2496);
ZV_AT(FileIdRecordV1, TextFields, 2616);
// 15 text slots of 260 bytes: 2616 + 3900 = 6516; then two 8-byte extra fields reach 6532.
ZV_AT(FileIdRecordV1, ExtraFields, 6516);
ZV_AT(FileIdRecordV1, cHashCodes, 6532);
ZV_AT(FileIdRecordV1, nChecksum, 6536);
ZV_AT(FileIdRecordV1, abHeader, 6540);
ZV_AT(FileIdRecordV1, bHeaderBytes, 6572);
ZV_AT(FileIdRecordV1, nLastError, 6576);
// nLastError ends at 6580 and eight reserved bytes follow, so nElapsed sits at 6588.
ZV_AT(FileIdRecordV1, nElapsed, 6588);
ZV_AT(FileIdRecordV1, cMetadata, 6592);

static_assert(sizeof(FormatDescription) == 664);
ZV_AT(FormatDescription, szName, 0);
// Each ZvExtension is 20 bytes, so eight of them span 64 to 224; six 68-byte MIME entries then end
// at 632.
ZV_AT(FormatDescription, Extensions, 64);
ZV_AT(FormatDescription, MimeTypes, 224);
ZV_AT(FormatDescription, nPlatforms, 632);
ZV_AT(FormatDescription, nStorage, 636);
ZV_AT(FormatDescription, nContent, 640);
ZV_AT(FormatDescription, nVersionAdded, 644);
ZV_AT(FormatDescription, nVersionChanged, 648);
ZV_AT(FormatDescription, nParent, 652);
ZV_AT(FormatDescription, nExtra, 656);
ZV_AT(FormatDescription, nBestAccuracy, 660);

// The EX form uses a 40-byte name and 36-byte MIME entries: 40 + 160 + 216 = 416; five int32
// fields then reach 436.
static_assert(sizeof(FormatDescriptionEX) == 436);
ZV_AT(FormatDescriptionEX, Extensions, 40);
ZV_AT(FormatDescriptionEX, MimeTypes, 200);
ZV_AT(FormatDescriptionEX, nPlatforms, 416);
ZV_AT(FormatDescriptionEX, dwParentFlag, 428);
ZV_AT(FormatDescriptionEX, nBestAccuracy, 432);

static_assert(sizeof(FormatDescriptionV1) == 129);
// Packed 12-byte extensions: 33 + 60 = 93, and three reserved bytes bring the total to 96.
ZV_AT(FormatDescriptionV1, Extensions, 33);
ZV_AT(FormatDescriptionV1, nPlatforms, 96);
ZV_AT(FormatDescriptionV1, nFormat, 108);
ZV_AT(FormatDescriptionV1, ZeroFields, 112);
ZV_AT(FormatDescriptionV1, bBestAccuracy, 128);

// Six fixed texts: 64 + 512 + 3 × 256 + 512 = 1856, with szOriginator at 0.
static_assert(sizeof(FormatBackground) == 1856);
ZV_AT(FormatBackground, szNotes, 64);
ZV_AT(FormatBackground, szViewSoftware, 576);
ZV_AT(FormatBackground, szEditSoftware, 832);
ZV_AT(FormatBackground, szConvertSoftware, 1088);
ZV_AT(FormatBackground, szReferences, 1344);
