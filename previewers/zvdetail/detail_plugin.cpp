// libzvdetail.so: the details previewer. A worker loads the engine, has it
// identify the file again with fixed options, builds the report and hands it
// to the edit widget; the engine is unloaded after each report.
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextOption>
#include <atomic>
#include <cstring>
#include <memory>
#include <strings.h>
#include <thread>

#include "engine/api/engine_settings.h"
#include "engine/api/zvengine.h"
#include "platform/dynlib.h"
#include "platform/libnames.h"
#include "platform/ownfolder.h"
#include "platform/registry.h"
#include "platform/utf.h"
#include "previewers/common/display_text.h"
#include "previewers/common/pane.h"
#include "previewers/common/preview_file.h"
#include "previewers/common/previewer.h"
#include "previewers/common/registration.h"
#include "previewers/zvdetail/report.h"

namespace zv::preview {
namespace {

// Takes the default value of the formats key, and rewrites its registration only when the stored
// version is missing or differs.
constexpr PreviewerIdentity kIdentity{"Details Previewer", "Details", libnames::kDetailPreviewer, {}, true,
                                      RegisterWhen::VersionChanged};

// The worker reads `path`, `format` and `cancel`. A later PreviewFile call while this state exists
// changes only `format`, and that takes effect only if the worker has not yet read it.
struct State {
    QPointer<QWidget> parent;
    QPointer<QPlainTextEdit> edit;
    std::string path;
    int32_t format = 0;
    std::thread worker;
    std::atomic<bool> cancel{false};
};
State *g_state = nullptr;

std::string MissingEngine() {
    return std::string("ERROR: Unable to find ") + libnames::kEngine + "!\r\n\r\nThis file must be in the same directory with " +
           libnames::kDetailPreviewer + ".";
}
std::string MissingExport() {
    return std::string("ERROR: Unable to use ") + libnames::kEngine +
           "!\r\n\r\nAt least one of the required functions can not be found.";
}
std::string EngineTooOld() {
    return std::string("ERROR: Unable to use ") + libnames::kEngine +
           "!\r\n\r\nThe version is too old.  Please install a newer version.";
}

// Decodes the packed version as major × 100 + minor. Version 1.89 gives 189 and is too old, and
// 1.90 gives 190 and passes. A missing value is not treated as too old.
bool EngineTooOldInRegistry() {
    const auto packed = plat::GetDword(plat::Hive::CurrentUser, kVersionsKey, "Engine");
    if (!packed) return false;
    return (*packed >> 24) * 100 + ((*packed >> 16) & 0xFF) < 190;
}

// Looks for the engine in the folder of this library or else on the system path, and gets all four
// functions it needs. Any failure becomes an error text instead of a report, so the worker always
// has something to show.
std::string BuildReport(const State &state) {
    std::string error;
    const std::string folder = plat::ModuleFolderOf(reinterpret_cast<const void *>(&BuildReport));
    auto engine = plat::DynamicLibrary::OpenFromFolderOrSystem(folder, libnames::kEngine, error);
    if (!engine) return MissingEngine();
    auto identify = engine->Function<int32_t(FileIdRecord *)>("IdentifyFileEX", error);
    auto getString = engine->Function<int32_t(int32_t, int32_t, char *, int32_t)>("GetString", error);
    auto describe = engine->Function<int32_t(FormatDescription *, int32_t, int32_t)>("GetDescriptionEXP", error);
    auto stop = engine->Function<int32_t(void)>("StopFile", error);
    if (!identify || !getString || !describe || !stop) return MissingExport();
    if (EngineTooOldInRegistry()) return EngineTooOld();

    detail::EngineQueries queries;
    queries.text = [getString](int32_t table, int32_t index) {
        char buffer[256] = {};
        // A failed lookup yields an empty string, so the report shows an empty name instead of
        // stopping.
        if (getString(table, index, buffer, sizeof buffer) != 0) return std::string();
        return std::string(plat::FixedText(buffer));
    };
    queries.describe = [describe](int32_t format, FormatDescription &out) { return describe(&out, format, 0) == 0; };

    // The special path BACKGROUND, in any letter case, asks for the description of `format`
    // without identifying a file.
    if (::strcasecmp(state.path.c_str(), "BACKGROUND") == 0) return detail::FormatReport(state.format, queries);
    auto rec = std::make_unique<FileIdRecord>();
    // The zero fill gives every fixed text field its terminator. The path is copied without its
    // own terminator, which the length check in PreviewFile leaves room for.
    std::memset(rec.get(), 0, sizeof *rec);
    std::memcpy(rec->szFile, state.path.data(), state.path.size());  // fits: checked in PreviewFile
    rec->dwStages = 1;
    rec->dwScanDir = 0;
    rec->dwHashCodes = 0;
    rec->dwMetadata = ZV_META_COLLECT | ZV_META_STREAMS | ZV_META_OWNER;
    // Read Only Mode: the engine then opens for reading only and writes
    // nothing back to the evidence.
    const bool readOnly =
        plat::GetDword(plat::Hive::CurrentUser, settings::kEngineKey, "Read Only Mode").value_or(0) != 0;
    // If the setting is missing, the value is 0, so the engine gets normal access.
    rec->dwAccess = readOnly ? ZV_ACCESS_READ_ONLY : 0;
    rec->dwSearchDepth = 1;
    rec->dwSummaryLength = 255;
    rec->dwReplaceCRLF = 1;
    identify(rec.get());
    return detail::FileReport(*rec, queries);
}

QString ForDisplay(const std::string &report) {
    std::string lf;
    lf.reserve(report.size());
    for (std::size_t i = 0; i < report.size(); ++i)
        if (!(report[i] == '\r' && i + 1 < report.size() && report[i + 1] == '\n')) lf += report[i];
    return DecodeFileText(lf);
}

void Work(State *state, QPlainTextEdit *edit) {
    // The report is built and cut to the limit on the worker thread. Only the finished text
    // crosses to the GUI thread.
    const std::string report = detail::FitReport(BuildReport(*state));
    if (state->cancel.load()) return;
    const QString text = ForDisplay(report);
    QMetaObject::invokeMethod(
        edit,
        [edit, text] {
            // Keeps the reader's scroll position, because setPlainText would otherwise scroll to
            // the top.
            const int position = edit->verticalScrollBar()->value();
            edit->setPlainText(text);
            edit->verticalScrollBar()->setValue(position);
        },
        Qt::QueuedConnection);
}

void StopWorker(State *state) {
    // The identify call runs to its end; the worker then posts nothing.
    state->cancel.store(true);
    if (state->worker.joinable()) state->worker.join();
}

}  // namespace

const PreviewerIdentity &ThisPreviewer() { return kIdentity; }

void ReleasePreview() noexcept {
    if (g_state == nullptr) return;
    StopWorker(g_state);
    delete g_state->edit.data();
    delete g_state;
    g_state = nullptr;
}

}  // namespace zv::preview

using namespace zv::preview;

ZV_PREVIEW_EXPORT int32_t PreviewFile(QWidget *parent, const char *path, int32_t format) {
    // While a preview exists, only the stored format changes, and the call is refused with 1.
    if (g_state != nullptr) {
        g_state->format = format;
        return 1;
    }
    if (parent == nullptr) return 1;
    g_state = new State;
    g_state->format = format;
    g_state->parent = parent;
    const auto kept = AcceptPath(path);
    // The engine takes the path in a field of 1,024 bytes: a longer one is
    // refused rather than cut (a cut path could name another file).
    if (!kept || kept->size() >= sizeof FileIdRecord{}.szFile) return 1;
    g_state->path = *kept;

    auto *edit = new QPlainTextEdit(parent);
    g_state->edit = edit;
    edit->setReadOnly(true);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    edit->setFont(font);
    // Tab stops at 55, 115 and 155 dialog units (a quarter of the average
    // character width each).
    const qreal unit = QFontMetrics(font).averageCharWidth() / 4.0;
    QTextOption option = edit->document()->defaultTextOption();
    option.setTabs({QTextOption::Tab(55 * unit, QTextOption::LeftTab), QTextOption::Tab(115 * unit, QTextOption::LeftTab),
                    QTextOption::Tab(155 * unit, QTextOption::LeftTab)});
    edit->document()->setDefaultTextOption(option);
    FitToParent(edit, parent);
    edit->show();

    State *state = g_state;
    // If the pane deletes the edit widget, the worker is stopped and joined while the state still
    // exists.
    QObject::connect(edit, &QObject::destroyed, [state] { StopWorker(state); });
    // The edit widget is shown empty at once, and the worker fills it when the report is ready.
    state->worker = std::thread([state, edit] { Work(state, edit); });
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
