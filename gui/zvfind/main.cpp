// zvfind, the finder: searches a folder tree, has the engine identify every
// entry and lists those that meet the criteria.
#include <QApplication>
#include <QMessageBox>
#include <QSplitter>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gui/zvfind/engine_link.h"
#include "gui/zvfind/finder_window.h"
#include "gui/zvfind/message_box.h"
#include "gui/zvfind/preview_host.h"
#include "gui/zvfind/startup.h"
#include "platform/ownfolder.h"

namespace {

using namespace zv::find;

// Start errors go to standard error and, when the window system is up, to a box.
int StartError(QApplication *app, const char *title, const std::string &text) {
    std::string line = text;
    for (char &c : line)
        if (c == '\n') c = ' ';
    std::fprintf(stderr, "ERROR: %s\n", line.c_str());
    if (app != nullptr) ShowMessage(nullptr, QMessageBox::Critical, QString::fromUtf8(title), QString::fromUtf8(text.c_str()));
    return 1;
}

// Whether a window system can be reached, judged before Qt tries (Qt ends
// the process when it cannot connect).
bool DisplayAvailable() {
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform && std::string(platform).rfind("xcb", 0) != 0 && std::string(platform).rfind("wayland", 0) != 0)
        return true;  // offscreen, vnc, minimal...
    const char *display = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    return (display && *display) || (wayland && *wayland);
}

void FatalToStderr(QtMsgType type, const QMessageLogContext &, const QString &message) {
    std::fprintf(stderr, "%s%s\n", type == QtFatalMsg ? "ERROR: " : "", message.toLocal8Bit().constData());
    if (type == QtFatalMsg) std::_Exit(1);
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const StartRequest request = ParseStartArguments(args, CurrentFolder());
    qInstallMessageHandler(FatalToStderr);

    std::unique_ptr<QApplication> app;
    if (!request.quiet) {
        if (!DisplayAvailable()) {
            std::fprintf(stderr, "ERROR: No display can be opened (DISPLAY and WAYLAND_DISPLAY are not set).\n");
            return 1;
        }
        app = std::make_unique<QApplication>(argc, argv);
        QApplication::setApplicationName(QStringLiteral("zvfind"));
    }

    if (InstallFolder(zv::plat::OwnExecutableFolder()).empty())
        return StartError(app.get(), kStartupErrorTitle, kStartupErrorText);
    RecordVersion();
    std::string refusal;
    auto engine = EngineLink::Load(refusal);
    if (!engine) return StartError(app.get(), kEngineRefusalTitle, refusal);
    if (request.quiet) return 0;

    FinderWindow window(*engine, zv::plat::OwnExecutableFolder());
    // The pane below the results shows the selected file through one
    // previewer plug-in at a time; it lets go of the file before the window.
    PreviewHost preview(static_cast<PreviewPane *>(window.previewPane()));
    preview.Attach(&window, qobject_cast<QSplitter *>(window.previewPane()->parentWidget()));
    QObject::connect(&window, &FinderWindow::selectedEntryChanged, &preview,
                     [&preview](const QByteArray &path, int format) { preview.Show(path.toStdString(), format); });
    QObject::connect(&window, &FinderWindow::previewCloseRequested, &preview, &PreviewHost::Close);
    window.SetStartFolder(QString::fromLocal8Bit(request.look_in.c_str()), QString::fromLocal8Bit(request.named.c_str()));
    window.show();
    if (request.auto_start) QTimer::singleShot(0, &window, &FinderWindow::FindNow);
    return app->exec();
}
