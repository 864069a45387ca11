/*
 * Starts the settings program. It refuses to run without a display, works out the first page from
 * the command line and the install folder from the stored Path value, then shows the sheet and
 * quits when it finishes. Scripted test actions, when present, are queued before the event loop
 * runs.
 */
#include "gui/zvset/settings_app.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "gui/zvset/main_sheet.h"
#include "gui/zvset/scripted_actions.h"
#include "platform/cmdline.h"
#include "platform/ownfolder.h"
#include "platform/registry.h"

namespace zv::zvset {
namespace {

constexpr const char *kPathKey = "Software\\KOVA\\Varnix\\Path";

// Any one of the three variables being non-empty is enough. A set QT_QPA_PLATFORM passes even with
// no display variable.
bool DisplayAvailable() {
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (const char *value = std::getenv(name); value && *value) return true;
    return false;
}

}  // namespace

int FirstPageFromArguments(const std::vector<std::string> &args) {
    int page = 0;
    // The last T option wins. "T2" gives 1; "T1", "T3" and "T22" all give 0. A bare "T" is
    // skipped. A "/T2" that names an existing path is a path, not an option.
    for (const auto &token : plat::TokenizeCommandLine(args)) {
        if (token.kind != plat::TokenKind::Option || token.text.size() < 2) continue;
        if (token.text[0] != 'T' && token.text[0] != 't') continue;
        const std::string number = token.text.substr(1);
        page = number == "2" ? 1 : 0;
    }
    return page;
}

std::string CZVSetApp::InstallFolder(const std::string &own_folder) {
    // The current user is checked before the machine. An empty value counts as absent.
    for (const plat::Hive hive : {plat::Hive::CurrentUser, plat::Hive::LocalMachine})
        if (auto path = plat::GetString(hive, kPathKey, ""); path && !path->empty()) {
            std::string folder = *path;
            if (folder.back() != '/') folder += '/';
            return folder;
        }
    // The own folder is recorded only when neither hive had a value, and it is returned without
    // adding a "/".
    if (!own_folder.empty()) plat::SetString(plat::Hive::CurrentUser, kPathKey, "", own_folder);
    return own_folder;
}

std::string CZVSetApp::HelpFile(const std::string &install_folder) { return install_folder + "zvfind.html"; }

int CZVSetApp::Run(int argc, char **argv) {
    // The arguments are copied before QApplication is built, which can remove Qt's own options
    // from argv.
    std::vector<std::string> args(argv + 1, argv + argc);
    // This is checked before QApplication exists, so a missing display gives this message and exit
    // code 1.
    if (!DisplayAvailable()) {
        std::fputs("ERROR: zvset needs a graphical display (DISPLAY or WAYLAND_DISPLAY is not set)\n", stderr);
        return 1;
    }
    QApplication app(argc, argv);
    SheetSetup setup;
    setup.first_page = FirstPageFromArguments(args);
    setup.install_folder = InstallFolder(plat::OwnExecutableFolder());
    setup.help_file = HelpFile(setup.install_folder);
    CMainSheet sheet(setup);
    // Closing the sheet with OK or Cancel ends exec() and the program.
    QObject::connect(&sheet, &QDialog::finished, &app, &QApplication::quit);
    sheet.show();
    ScheduleScriptedActions(sheet);
    return app.exec();
}

}  // namespace zv::zvset
