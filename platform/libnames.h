// The file names of the product's libraries, defined once for the build, the
// registration code and every host that loads them.
#pragma once

namespace zv::libnames {
inline constexpr const char *kEngine = "libzvengine.so";
inline constexpr const char *kHexPreviewer = "libzvhex.so";
inline constexpr const char *kTextPreviewer = "libzvtext.so";
inline constexpr const char *kBvdPreviewer = "libzvbvd.so";
inline constexpr const char *kDetailPreviewer = "libzvdetail.so";
inline constexpr const char *kMultimediaPreviewer = "libzvmm.so";
}  // namespace zv::libnames
