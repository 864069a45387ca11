// libzvbvd.so: the byte value distribution previewer. The file is counted on
// a worker thread, which a new selection stops at once.
#include <QPointer>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "platform/libnames.h"
#include "previewers/common/pane.h"
#include "previewers/common/preview_file.h"
#include "previewers/common/previewer.h"
#include "previewers/common/registration.h"
#include "previewers/zvbvd/bvd_view.h"

namespace zv::preview {
namespace {

// Claims no formats and does not take the default, and it rewrites whatever differs at every load.
constexpr PreviewerIdentity kIdentity{"Byte Value Dist. Previewer", "Byte Value Dist", libnames::kBvdPreviewer,
                                      {}, false, RegisterWhen::EveryLoad};
constexpr const char *kFolderMessage = "ERROR: Unable to process Disk Directories & Disk Volume Labels!";
// Blocks are 64 KiB.
constexpr std::size_t kBlock = 1 << 16;

// The one preview this library shows. The worker reads `file` and `cancel`, and the GUI thread
// owns the QPointer fields, which become null when Qt deletes the widgets.
struct State {
    QPointer<QWidget> parent;
    QPointer<bvd::BvdView> view;
    std::optional<PreviewFileHandle> file;
    std::thread worker;
    std::atomic<bool> cancel{false};
};
State *g_state = nullptr;

void Count(State *state, bvd::BvdView *view) {
    bvd::Counts counts;
    std::vector<uint8_t> block(kBlock);
    uint64_t offset = 0;
    // The loop ends on cancel, on a read of zero bytes (end of file or failure), or when a value
    // counter reaches the limit. In the last case the partial counts are still drawn.
    while (!state->cancel.load()) {
        const std::size_t n = state->file->ReadAt(offset, block);
        if (n == 0) break;
        offset += n;
        if (!bvd::CountBytes(counts, std::span<const uint8_t>(block.data(), n))) break;
    }
    // A cancelled count posts nothing, so a view that is being replaced or deleted never gets
    // stale heights.
    if (state->cancel.load()) return;
    const bvd::Heights heights = bvd::ComputeHeights(counts);
    // Queued to the view's thread, because widgets may only be touched there. If the view is
    // deleted first, Qt drops the call, since the view is its context object.
    QMetaObject::invokeMethod(view, [view, heights] { view->SetHeights(heights); }, Qt::QueuedConnection);
}

// Calling this again is harmless: after the first join the thread is no longer joinable.
void StopWorker(State *state) {
    state->cancel.store(true);
    if (state->worker.joinable()) state->worker.join();
}

}  // namespace

const PreviewerIdentity &ThisPreviewer() { return kIdentity; }

void ReleasePreview() noexcept {
    if (g_state == nullptr) return;
    StopWorker(g_state);
    // The worker is joined first, so deleting the view cannot race with Count. The view's
    // destroyed handler then calls StopWorker on a state that still exists, which is why the state
    // is deleted only after the view.
    delete g_state->view.data();
    delete g_state;
    g_state = nullptr;
}

}  // namespace zv::preview

using namespace zv::preview;

ZV_PREVIEW_EXPORT int32_t PreviewFile(QWidget *parent, const char *path, int32_t format) {
    // Only one preview per load. A second call, or a missing parent, is refused with 1, and 0
    // means the pane was filled.
    if (g_state != nullptr || parent == nullptr) return 1;
    g_state = new State;
    g_state->parent = parent;
    const auto kept = AcceptPath(path);
    if (!kept) return 1;
    auto *view = new zv::bvd::BvdView(parent);
    g_state->view = view;
    FitToParent(view, parent);
    view->show();
    // For folders and volume labels the text replaces the graphs and no file is opened.
    if (format == kFormatDirectory || format == kFormatVolumeLabel) {
        view->SetMessage(QString::fromLatin1(kFolderMessage));
        return 0;
    }
    // Anything that is not a regular file, or cannot be opened, draws empty
    // graphs.
    g_state->file = PreviewFileHandle::Open(*kept);
    if (!g_state->file) {
        view->SetHeights({});
        return 0;
    }
    // The lambdas capture this pointer instead of reading g_state, which ReleasePreview sets to
    // null.
    State *state = g_state;
    // If the pane deletes the view, the worker is stopped and joined before the view's memory
    // goes.
    QObject::connect(view, &QObject::destroyed, [state] { StopWorker(state); });
    state->worker = std::thread([state, view] { Count(state, view); });
    return 0;
}

ZV_PREVIEW_EXPORT int32_t PreviewResize(void) {
    if (g_state == nullptr || g_state->view.isNull() || g_state->parent.isNull()) return 1;
    FitToParent(g_state->view, g_state->parent);
    return 0;
}

ZV_PREVIEW_EXPORT int32_t PreviewClose(void) {
    if (g_state != nullptr) StopWorker(g_state);
    // Stops counting but keeps the view and the state, which ReleasePreview removes. The result is
    // always 1.
    return 1;
}

ZV_PREVIEW_EXPORT int32_t MakeDefault(void) {
    MakeDefaultPreviewer(ThisPreviewer().displayName);
    return 1;
}
