// Shared set-up of the finder's window tests: a settings hive, home and data
// folders of their own, the real engine, and helpers that run a search to
// its end and answer message boxes.
#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringList>
#include <QSpinBox>
#include <QTest>
#include <QTreeView>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gui/zvfind/criteria_tabs.h"
#include "gui/zvfind/engine_link.h"
#include "gui/zvfind/finder_window.h"
#include "gui/zvfind/message_box.h"
#include "gui/zvfind/results_model.h"
#include "tests/support/temp_dir.h"

namespace zv::test {

// Environment for the whole program; call before QApplication exists.
inline void IsolateEnvironment(const TempDir &state) {
    ::setenv("VARNIX_REGISTRY", (state / "registry.reg").c_str(), 1);
    ::setenv("VARNIX_SYSTEM_REGISTRY", (state / "system.reg").c_str(), 1);
    ::setenv("VARNIX_EVENTLOG", (state / "events.log").c_str(), 1);
    ::setenv("HOME", state.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (state / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (state / "data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", state.path().c_str(), 1);
    ::setenv("TZ", "UTC", 1);
    ::setenv("LC_ALL", "C", 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// Every message box answered with answer and remembered as "title|text".
struct Boxes {
    QStringList seen;
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    Boxes() {
        zv::find::SetAnswerHook([this](const QString &title, const QString &text) {
            seen << title + "|" + text;
            return answer;
        });
    }
    ~Boxes() { zv::find::SetAnswerHook({}); }
};

inline zv::find::EngineLink &Engine() {
    static std::string refusal;
    static auto engine = zv::find::EngineLink::LoadFrom(std::string(VARNIX_BIN_DIR) + "/", refusal);
    if (!engine) qFatal("engine: %s", refusal.c_str());
    return *engine;
}

// Starts a search in folder for pattern and waits for its end.
inline bool Search(zv::find::FinderWindow &w, const std::string &folder, const QString &pattern = {},
                   int timeout_ms = 60000) {
    w.Tabs()->SetLookIn(QString::fromLocal8Bit(folder.c_str()));
    w.Tabs()->SetNamed(pattern);
    w.FindNow();
    return QTest::qWaitFor([&] { return !w.Searching() && w.find_now_->isEnabled(); }, timeout_ms);
}

// The paths of the rows, in list order.
inline std::vector<std::string> Paths(const zv::find::FinderWindow &w) {
    std::vector<std::string> paths;
    for (int r = 0; r < w.Model()->rowCount(); ++r) paths.push_back(w.Model()->Path(r));
    return paths;
}

inline int IndexOf(const std::vector<std::string> &paths, const std::string &path) {
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (paths[i] == path) return static_cast<int>(i);
    return -1;
}

}  // namespace zv::test
