// libzvmm.so: the multimedia previewer. Sound and video play in the pane
// through Qt Multimedia, with a play bar of our own.
#include <QMediaPlayer>
#include <QPointer>

#include "platform/libnames.h"
#include "platform/registry.h"
#include "platform/utf.h"
#include "previewers/common/pane.h"
#include "previewers/common/preview_file.h"
#include "previewers/common/previewer.h"
#include "previewers/common/registration.h"
#include "previewers/zvmm/mm_player.h"

namespace zv::preview {
namespace {

constexpr const char *kFormats[] = {"166", "234", "240", "311", "323", "349"};
constexpr PreviewerIdentity kIdentity{"Multimedia Previewer", "Multimedia", libnames::kMultimediaPreviewer, kFormats,
                                      false, RegisterWhen::EveryLoad};
constexpr int32_t kFormatDvdVideoObject = 1212;
constexpr const char *kNoPlayer = "Unable to start the media player!";

struct State {
    QPointer<QWidget> parent;
    QPointer<mm::PlayerView> view;
    bool closed = false;
};
State *g_state = nullptr;

}  // namespace

const PreviewerIdentity &ThisPreviewer() { return kIdentity; }

void ReleasePreview() noexcept {
    if (g_state == nullptr) return;
    delete g_state->view.data();
    delete g_state;
    g_state = nullptr;
}

}  // namespace zv::preview

using namespace zv::preview;

ZV_PREVIEW_EXPORT int32_t PreviewFile(QWidget *parent, const char *path, int32_t format) {
    if (format == kFormatDirectory || format == kFormatVolumeLabel || format == kFormatDvdVideoObject) return 0;
    if (parent == nullptr) return 1;
    if (g_state != nullptr) {
        // One preview per loaded copy.
        if (!g_state->closed) return 1;
        // A closed preview still held here means the library was not
        // unloaded after it (something else in the process kept it
        // mapped): let it go, or its player would stay in the pane.
        ReleasePreview();
    }
    g_state = new State;
    g_state->parent = parent;
    const auto kept = AcceptPath(path);
    // The player reads the file itself; a FIFO, device or folder never
    // reaches it.
    if (!kept || !PreviewFileHandle::Open(*kept)) return 1;
    // Debian's Qt Multimedia brings the FFmpeg back-end, which needs no
    // further plug-ins; a back-end the user chose stays.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    auto *view = new zv::mm::PlayerView(parent, QString::fromUtf8(kept->c_str()));
    if (!view->player()->isAvailable()) {
        delete view;
        SetPaneText(parent, QString::fromLatin1(kNoPlayer));
        return 0;
    }
    g_state->view = view;
    view->FitToPane();
    view->show();
    const auto autoPlay = zv::plat::GetDword(zv::plat::Hive::CurrentUser, kPreviewersKey, "Auto Play");
    if (autoPlay && *autoPlay != 0) view->player()->play();
    return 0;
}

ZV_PREVIEW_EXPORT int32_t PreviewResize(void) {
    if (g_state == nullptr || g_state->view.isNull()) return 1;
    g_state->view->FitToPane();
    return 0;
}

ZV_PREVIEW_EXPORT int32_t PreviewClose(void) {
    if (g_state == nullptr) return 1;
    g_state->closed = true;
    if (!g_state->view.isNull()) g_state->view->Close();
    return 1;
}
