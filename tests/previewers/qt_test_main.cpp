// The main of the tests that need a QApplication: offscreen, and kept away
// from the user's own settings like every other test program.
#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    const std::string base = std::string(VARNIX_TEST_STATE_DIR);
    std::filesystem::create_directories(base);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("VARNIX_REGISTRY", (base + "/previewers-registry.reg").c_str(), 0);
    ::setenv("VARNIX_SYSTEM_REGISTRY", (base + "/system-registry.reg").c_str(), 0);
    ::setenv("VARNIX_EVENTLOG", (base + "/events.log").c_str(), 0);
    ::setenv("XDG_DATA_HOME", (base + "/data").c_str(), 0);
    ::setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 0);
    ::setenv("TZ", "UTC", 1);
    ::setenv("LC_ALL", "C", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
