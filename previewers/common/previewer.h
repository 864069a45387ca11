// The contract between a previewer plug-in and the program that hosts it.
//
// A plug-in is a shared library that draws one file into a pane the host
// gives it. The host loads a fresh copy for every preview and calls, on its
// user-interface thread and in this order:
//
//   PreviewFile once; PreviewResize and PreviewRepaint any number of times;
//   PreviewClose; then it unloads the library.
//
// Exports have C linkage and default visibility; everything else in a
// plug-in is hidden. A missing export is skipped by the host, except
// PreviewFile, without which nothing is shown.
#pragma once

#include <cstdint>

class QWidget;

#define ZV_PREVIEW_EXPORT extern "C" __attribute__((visibility("default")))

extern "C" {

// Shows the file at path (UTF-8, NUL-terminated) inside parent. format is the
// file's format number. Returns 0 when the preview shows or when there is
// nothing to show for this file, 1 when it cannot start (a preview is already
// open in this copy, the path is too long, the file cannot be opened or is
// not a regular file, a window cannot be made).
typedef int32_t (*PFN_PreviewFile)(QWidget *parent, const char *path, int32_t format);
// Fits the plug-in's widgets to the parent again: 0 when it did, 1 when no
// preview is open.
typedef int32_t (*PFN_PreviewResize)(void);
// Stops workers (joined, never ended by force) and playback. Always 1.
typedef int32_t (*PFN_PreviewClose)(void);
// Makes this plug-in the default previewer when the formats key exists.
// Always 1.
typedef int32_t (*PFN_MakeDefault)(void);
// Optional; none of the plug-ins of this project exports it.
typedef int32_t (*PFN_PreviewRepaint)(void);

}  // extern "C"

namespace zv::preview {

inline constexpr const char *kPreviewFileExport = "PreviewFile";
inline constexpr const char *kPreviewResizeExport = "PreviewResize";
inline constexpr const char *kPreviewCloseExport = "PreviewClose";
inline constexpr const char *kMakeDefaultExport = "MakeDefault";
inline constexpr const char *kPreviewRepaintExport = "PreviewRepaint";

// Format numbers that name things which are not files.
inline constexpr int32_t kFormatDirectory = 1;
inline constexpr int32_t kFormatVolumeLabel = 2;

// Registry keys shared by the plug-ins, the finder and the settings program.
inline constexpr const char *kVersionsKey = "Software\\KOVA\\Varnix\\Versions";
inline constexpr const char *kPreviewersKey = "Software\\KOVA\\Varnix\\Previewers";
inline constexpr const char *kFormatsKey = "Software\\KOVA\\Varnix\\Previewers\\Formats";
inline constexpr const char *kNamesKey = "Software\\KOVA\\Varnix\\Previewers\\Names";

}  // namespace zv::preview
