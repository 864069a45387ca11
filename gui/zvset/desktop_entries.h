// The places outside the finder from which a user starts it: a launcher on
// the desktop, an "Open With" entry, and actions in the file manager's
// context menu for files and for folders. They are freedesktop files of the
// user; their presence is the state the settings program shows.
#pragma once

#include <string>
#include <vector>

#include "gui/zvset/file_find_choices.h"

namespace zv::zvset {

struct DesktopFolders {
    std::string desktop;       // the user's desktop folder
    std::string applications;  // $XDG_DATA_HOME/applications
    std::string actions;       // $XDG_DATA_HOME/file-manager/actions
};

// The folders of the current user: the desktop from user-dirs.dirs (as
// xdg-user-dir reads it), else ~/Desktop; the others below
// ${XDG_DATA_HOME:-~/.local/share}.
DesktopFolders UserDesktopFolders();

inline constexpr const char *kDesktopLauncherName = "ZV File Find.desktop";
inline constexpr const char *kOpenWithName = "varnix-zvfind-open-with.desktop";
inline constexpr const char *kFileActionName = "varnix-zvfind-file.desktop";
inline constexpr const char *kFolderActionName = "varnix-zvfind-folder.desktop";

// Which of the four files exist.
Placement ReadPlacement(const DesktopFolders &folders);

// One argument of a desktop entry's Exec key, quoted where the key's rules
// need it (percent signs doubled), before the file's own escaping.
std::string QuoteExecArgument(const std::string &argument);
// A string value as a desktop entry file holds it (backslash, newline, tab
// and carriage return escaped).
std::string EscapeDesktopValue(const std::string &value);

// The text of each file, for a finder program at finder_path and an icon
// (an absolute file or a theme name).
std::string DesktopLauncherText(const std::string &finder_path, const std::string &icon);
std::string OpenWithText(const std::string &finder_path, const std::string &icon);
std::string FileActionText(const std::string &finder_path, const std::string &icon);
std::string FolderActionText(const std::string &finder_path, const std::string &icon);

// Brings the four files to the wanted state in two steps, so that a failure
// leaves nothing half-done: Prepare writes every new file beside its place
// under a temporary name (making the folders it needs); Commit renames them
// into place and removes the files no longer wanted. Files that are wanted
// are always written afresh, so a launcher of an older install is pointed
// at the current one.
class PlacementUpdate {
public:
    PlacementUpdate(DesktopFolders folders, std::string finder_path, std::string icon);
    ~PlacementUpdate();
    PlacementUpdate(const PlacementUpdate &) = delete;
    PlacementUpdate &operator=(const PlacementUpdate &) = delete;

    // false with error set (naming the file and the system's reason).
    bool Prepare(const Placement &wanted, std::string &error);
    bool Commit(std::string &error);

private:
    struct Pending {
        std::string temporary;  // "" when the file goes
        std::string target;
        bool executable = false;
    };
    void Discard();
    DesktopFolders folders_;
    std::string finder_path_;
    std::string icon_;
    std::vector<Pending> pending_;
};

}  // namespace zv::zvset
