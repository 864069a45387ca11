/* The public header compiles as C, and a C compiler lays the records out as
 * the library does. */
#include <stddef.h>

#include "engine/api/zvengine.h"

/* Each size and offset is checked at compile time, so a C compiler that pads or orders the records
   differently fails the build of this file. */
_Static_assert(sizeof(FileIdRecord) == 9392, "FileIdRecord");
_Static_assert(offsetof(FileIdRecord, TextFields) == 2900, "FileIdRecord.TextFields");
_Static_assert(offsetof(FileIdRecord, abSHA512) == 9328, "FileIdRecord.abSHA512");
/* A size of 6593 (or 129 below) is odd, which C allows only when the record's alignment is 1, so
   these checks also show that the header's packing takes effect in C. */
_Static_assert(sizeof(FileIdRecordV1) == 6593, "FileIdRecordV1");
_Static_assert(offsetof(FileIdRecordV1, llCreated) == 2464, "FileIdRecordV1.llCreated");
_Static_assert(offsetof(FileIdRecordV1, cMetadata) == 6592, "FileIdRecordV1.cMetadata");
_Static_assert(sizeof(FormatDescription) == 664, "FormatDescription");
_Static_assert(sizeof(FormatDescriptionEX) == 436, "FormatDescriptionEX");
_Static_assert(sizeof(FormatDescriptionV1) == 129, "FormatDescriptionV1");
_Static_assert(offsetof(FormatDescriptionV1, nPlatforms) == 96, "FormatDescriptionV1.nPlatforms");
_Static_assert(sizeof(FormatBackground) == 1856, "FormatBackground");

int main(void) { return 0; }
