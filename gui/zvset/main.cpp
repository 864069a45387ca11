// zvset: edits the settings that the engine, the finder and the previewers
// read.
#include "gui/zvset/settings_app.h"

int main(int argc, char **argv) {
    zv::zvset::CZVSetApp app;
    return app.Run(argc, argv);
}
