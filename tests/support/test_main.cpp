// The main of every test program: keeps tests away from the user's own
// settings, event log and data folder.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    const std::string base = std::string(VARNIX_TEST_STATE_DIR);
    std::filesystem::create_directories(base);
    ::setenv("VARNIX_REGISTRY", (base + "/registry.reg").c_str(), 0);
    ::setenv("VARNIX_SYSTEM_REGISTRY", (base + "/system-registry.reg").c_str(), 0);
    ::setenv("VARNIX_EVENTLOG", (base + "/events.log").c_str(), 0);
    ::setenv("XDG_DATA_HOME", (base + "/data").c_str(), 0);
    ::setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
