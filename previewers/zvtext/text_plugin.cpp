// libzvtext.so: the text previewer. A worker thread reads the file and hands
// the finished text to the edit widget on the user-interface thread.
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "platform/libnames.h"
#include "previewers/common/display_text.h"
#include "previewers/common/pane.h"
#include "previewers/common/preview_file.h"
#include "previewers/common/previewer.h"
#include "previewers/common/registration.h"
#include "previewers/zvtext/text_extractor.h"

namespace zv::preview {
namespace {

constexpr const char *kFormats[] = {"3", "22"};
constexpr PreviewerIdentity kIdentity{"Text Previewer", "Text", libnames::kTextPreviewer, kFormats, false,
                                      RegisterWhen::VersionChanged};
constexpr int32_t kFormatText = 3;
constexpr int32_t kFormatBatch = 22;

struct State {
    QPointer<QWidget> parent;
    QPointer<QPlainTextEdit> edit;
    std::optional<PreviewFileHandle> file;
    std::thread worker;
    std::atomic<bool> cancel{false};
};
State *g_state = nullptr;

// Puts text into the edit on the user-interface thread, keeping the scroll
// position. The edit outlives the worker: the worker is joined before the
// edit is deleted.
void Show(QPlainTextEdit *edit, const QString &text) {
    QMetaObject::invokeMethod(
        edit,
        [edit, text] {
            const int position = edit->verticalScrollBar()->value();
            edit->setPlainText(text);
            edit->verticalScrollBar()->setValue(position);
        },
        Qt::QueuedConnection);
}

QString WithLineFeeds(const std::string &crlf) {
    std::string lf;
    lf.reserve(crlf.size());
    for (std::size_t i = 0; i < crlf.size(); ++i)
        if (!(crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n')) lf += crlf[i];
    return DecodeFileText(lf);
}

void ReadPlain(State *state, QPlainTextEdit *edit) {
    // One byte more than is shown tells whether the last character is whole.
    std::string head(text::kPlainLimit + 3, '\0');
    const std::size_t got =
        state->file->ReadAt(0, std::span<uint8_t>(reinterpret_cast<uint8_t *>(head.data()), head.size()));
    head.resize(got);
    if (state->cancel.load()) return;
    Show(edit, WithLineFeeds(text::PlainText(head)));
}

void Extract(State *state, QPlainTextEdit *edit) {
    Show(edit, QString::fromLatin1(text::kSearching));
    text::Extractor extractor;
    std::vector<uint8_t> block(text::kBlockSize);
    uint64_t offset = 0;
    for (;;) {
        if (state->cancel.load()) return;
        const std::size_t n = state->file->ReadAt(offset, block);
        offset += n;
        extractor.Feed(std::span<const uint8_t>(block.data(), n));
        if (n < block.size() || extractor.full()) break;
    }
    state->file.reset();
    if (state->cancel.load()) return;
    const std::string &found = extractor.text();
    Show(edit, found.empty() ? QString::fromLatin1(text::kNothingFound) : WithLineFeeds(found));
}

void StopWorker(State *state) {
    state->cancel.store(true);
    if (state->worker.joinable()) state->worker.join();
}

}  // namespace

const PreviewerIdentity &ThisPreviewer() { return kIdentity; }

void ReleasePreview() noexcept {
    if (g_state == nullptr) return;
    StopWorker(g_state);
    delete g_state->edit.data();  // drops any text still posted to it
    delete g_state;
    g_state = nullptr;
}

}  // namespace zv::preview

using namespace zv::preview;

ZV_PREVIEW_EXPORT int32_t PreviewFile(QWidget *parent, const char *path, int32_t format) {
    if (g_state != nullptr || parent == nullptr) return 1;
    g_state = new State;
    g_state->parent = parent;
    const auto kept = AcceptPath(path);
    if (!kept) return 1;
    if (format == kFormatDirectory || format == kFormatVolumeLabel) return 0;
    g_state->file = PreviewFileHandle::Open(*kept);
    if (!g_state->file) return 1;

    auto *edit = new QPlainTextEdit(parent);
    g_state->edit = edit;
    edit->setReadOnly(true);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    edit->setFont(font);
    // A tab stop every 10 dialog units: a dialog unit is a quarter of the
    // average character width.
    edit->setTabStopDistance(10.0 * QFontMetrics(font).averageCharWidth() / 4.0);
    FitToParent(edit, parent);
    edit->show();

    State *state = g_state;
    // Should the pane delete the edit before the preview is closed, the
    // worker is stopped first, so it never posts to a deleted widget.
    QObject::connect(edit, &QObject::destroyed, [state] { StopWorker(state); });
    const bool plain = format == kFormatText || format == kFormatBatch;
    state->worker = std::thread([state, edit, plain] {
        if (plain)
            ReadPlain(state, edit);
        else
            Extract(state, edit);
    });
    return 0;
}

ZV_PREVIEW_EXPORT int32_t PreviewResize(void) {
    if (g_state == nullptr || g_state->edit.isNull() || g_state->parent.isNull()) return 1;
    FitToParent(g_state->edit, g_state->parent);
    return 0;
}

ZV_PREVIEW_EXPORT int32_t PreviewClose(void) {
    if (g_state != nullptr) StopWorker(g_state);
    return 1;
}

ZV_PREVIEW_EXPORT int32_t MakeDefault(void) {
    MakeDefaultPreviewer(ThisPreviewer().displayName);
    return 1;
}
