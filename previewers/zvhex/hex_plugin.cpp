// libzvhex.so: the hexadecimal previewer.
#include <QPointer>

#include "platform/libnames.h"
#include "previewers/common/pane.h"
#include "previewers/common/preview_file.h"
#include "previewers/common/previewer.h"
#include "previewers/common/registration.h"
#include "previewers/zvhex/hex_view.h"

namespace zv::preview {
namespace {

constexpr const char *kFormats[] = {"0", "13", "223", "256"};
constexpr PreviewerIdentity kIdentity{"Hexadecimal Previewer", "Hexadecimal", libnames::kHexPreviewer,
                                      kFormats, false, RegisterWhen::EveryLoad};

// The one preview of this loaded copy. Plain pointers: nothing here has a
// destructor that could run after the library's code is gone.
struct State {
    QPointer<QWidget> parent;
    QPointer<hex::HexView> view;
    bool started = false;
};
State *g_state = nullptr;

}  // namespace

const PreviewerIdentity &ThisPreviewer() { return kIdentity; }

// The QPointer yields null when the view was already destroyed, and deleting null does nothing.
void ReleasePreview() noexcept {
    if (g_state == nullptr) return;
    delete g_state->view.data();  // closes the file with it
    delete g_state;
    g_state = nullptr;
}

}  // namespace zv::preview

using namespace zv::preview;

ZV_PREVIEW_EXPORT int32_t PreviewFile(QWidget *parent, const char *path, int32_t format) {
    // Only one preview at a time: a second call while state is held is refused with 1, as is a
    // missing parent.
    if (g_state != nullptr || parent == nullptr) return 1;
    g_state = new State;
    g_state->parent = parent;
    g_state->started = true;
    const auto kept = AcceptPath(path);
    if (!kept) return 1;
    // Directories and volume labels succeed with 0 and nothing shown.
    if (format == kFormatDirectory || format == kFormatVolumeLabel) return 0;
    auto file = PreviewFileHandle::Open(*kept);
    if (!file) return 1;
    // The view takes over the open file handle, so the file stays open exactly as long as the view
    // lives.
    auto *view = new zv::hex::HexView(parent, std::move(*file));
    g_state->view = view;
    // The view is sized to the parent before it is shown; later size changes come through
    // PreviewResize.
    view->FitTo(parent);
    view->show();
    return 0;
}

ZV_PREVIEW_EXPORT int32_t PreviewResize(void) {
    // Returns 1 when there is no preview or when the view or the pane has already been destroyed.
    if (g_state == nullptr || g_state->view.isNull() || g_state->parent.isNull()) return 1;
    g_state->view->FitTo(g_state->parent);
    return 0;
}

ZV_PREVIEW_EXPORT int32_t PreviewClose(void) { return 1; }

ZV_PREVIEW_EXPORT int32_t MakeDefault(void) {
    // Passes this previewer's display name from kIdentity.
    MakeDefaultPreviewer(ThisPreviewer().displayName);
    return 1;
}
