/* The public header compiles as C. */
#include "engine/api/zvengine.h"

_Static_assert(sizeof(FileIdRecord) == 9392, "FileIdRecord");
_Static_assert(sizeof(FileIdRecordV1) == 6593, "FileIdRecordV1");
_Static_assert(sizeof(FormatDescription) == 664, "FormatDescription");

int main(void) { return 0; }
