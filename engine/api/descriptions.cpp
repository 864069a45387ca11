// Format descriptions, string tables and backgrounds: the exports. The rules
// live in engine/knowledge/describe.cpp; these add the install folder.
#include "engine/api/export.h"
#include "engine/api/zvengine.h"
#include "engine/knowledge/background.h"
#include "engine/knowledge/describe.h"
#include "engine/pipeline/settings.h"

namespace {

// The background file of the install folder. Its record count is read once,
// at the first request, and kept for the life of the library.
zv::knowledge::BackgroundSource Background() {
    static const uint32_t count =
        zv::knowledge::ReadBackgroundCount(zv::engine::InstallFolder() + zv::knowledge::kBackgroundFileName);
    return {zv::engine::InstallFolder() + zv::knowledge::kBackgroundFileName, count};
}

bool IsBackgroundTable(int32_t table) { return table == 5 || (table >= 7 && table <= 12); }

}  // namespace

ZV_EXPORT int32_t GetDescriptionEXP(FormatDescription *out, int32_t nFormat, int32_t nBestFlag) {
    if (out == nullptr) return ZV_BAD_ARGUMENT;
    return zv::knowledge::DescribeFormat(*out, nFormat, nBestFlag);
}

ZV_EXPORT int32_t GetDescriptionEX(FormatDescriptionEX *out, int32_t nFormat, int32_t nBestFlag) {
    if (out == nullptr) return ZV_BAD_ARGUMENT;
    return zv::knowledge::DescribeFormatEX(*out, nFormat, nBestFlag);
}

ZV_EXPORT int32_t GetDescription(FormatDescriptionV1 *out, int32_t nFormat, int32_t nBestFlag) {
    if (out == nullptr) return ZV_BAD_ARGUMENT;
    return zv::knowledge::DescribeFormatV1(*out, nFormat, nBestFlag);
}

ZV_EXPORT int32_t GetString(int32_t nTable, int32_t nIndex, char *szBuffer, int32_t nLength) {
    static const zv::knowledge::BackgroundSource kNone{};
    return zv::knowledge::LookUpString(nTable, nIndex, szBuffer, nLength,
                                       IsBackgroundTable(nTable) ? Background() : kNone);
}

ZV_EXPORT int32_t GetBackground(FormatBackground *out, int32_t nIndex) {
    if (out == nullptr) return ZV_BAD_ARGUMENT;
    return zv::knowledge::FetchBackground(Background(), nIndex, *out);
}
