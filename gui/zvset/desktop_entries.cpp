/*
 * Writes and removes the finder's desktop entries: a launcher on the desktop, a hidden open-with
 * application entry, and file-manager actions for files and for folders. The text builders quote
 * each Exec argument and then escape the whole value. PlacementUpdate works in two steps. Prepare
 * writes each wanted entry to a synced temporary file beside its target, and queues each unwanted
 * but existing entry for removal. Commit then renames the temporary files over their targets and
 * unlinks the queued removals. Discard, which the destructor also calls, deletes any temporary
 * file left behind, and ReadPlacement reports which entries exist now.
 */
#include "gui/zvset/desktop_entries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace zv::zvset {
namespace {

std::string DataHome() {
    // XDG_DATA_HOME is used only when absolute; otherwise HOME + "/.local/share", or
    // "/.local/share" when HOME is unset.
    if (const char *data = std::getenv("XDG_DATA_HOME"); data && *data == '/') return data;
    const char *home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.local/share";
}

bool Exists(const std::string &path) {
    // lstat makes a dangling symlink count as present, so it is still removed when its entry is
    // unwanted.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string Join(const std::string &folder, const char *name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::string SystemError(const std::string &path, int error) {
    return path + ": " + std::strerror(error);
}

bool MakeFolders(const std::string &folder, std::string &error) {
    if (QDir().mkpath(QString::fromStdString(folder))) return true;
    // mkpath may leave errno unset; EACCES then stands in so that the message is never "Success".
    error = SystemError(folder, errno ? errno : EACCES);
    return false;
}

// Writes text into a new file beside target, synced; returns its name.
bool WriteTemporary(const std::string &target, const std::string &text, bool executable, std::string &temporary,
                    std::string &error) {
    // The temporary file lies in the target's folder, so Commit's rename stays on one file system.
    std::string name = target + ".XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = SystemError(target, errno);
        return false;
    }
    bool ok = true;
    std::string_view rest = text;
    // Partial writes continue from where they stopped and EINTR retries; a zero-byte write counts
    // as failure.
    while (ok && !rest.empty()) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else rest.remove_prefix(static_cast<std::size_t>(n));
    }
    if (ok) ok = ::fchmod(fd, executable ? 0755 : 0644) == 0 && ::fsync(fd) == 0;
    // errno is saved before close so that a failed fchmod or fsync reports its own error.
    const int saved = errno;
    if (::close(fd) != 0 && ok) ok = false;
    if (!ok) {
        error = SystemError(target, saved ? saved : errno);
        ::unlink(name.c_str());
        return false;
    }
    temporary = name;
    return true;
}

constexpr std::string_view kExecReserved = " \t\n\"'\\><~|&;$*?#()`";

// Each argument is quoted on its own, the field code follows unquoted, and the whole line is then
// escaped: "/opt/z v/zvfind" with "%f" becomes "\"/opt/z v/zvfind\" %f".
std::string Exec(std::initializer_list<std::string> arguments, std::string_view field_code) {
    std::string exec;
    for (const auto &argument : arguments) {
        if (!exec.empty()) exec += ' ';
        exec += QuoteExecArgument(argument);
    }
    if (!field_code.empty()) {
        exec += ' ';
        exec += field_code;
    }
    return EscapeDesktopValue(exec);
}

constexpr const char *kActionName = "Investigate with ZV File Find";

std::string ActionText(const std::string &icon, const char *mime_types, const std::string &exec) {
    return std::string("[Desktop Entry]\n"
                       "Type=Action\n"
                       "Name=") +
           kActionName + "\nTooltip=" + kActionName + "\nIcon=" + EscapeDesktopValue(icon) +
           "\nProfiles=zvfind;\n\n"
           "[X-Action-Profile zvfind]\n"
           "Name=" +
           kActionName + "\nMimeTypes=" + mime_types + "\nExec=" + exec + "\n";
}

}  // namespace

DesktopFolders UserDesktopFolders() {
    DesktopFolders folders;
    // An empty Qt location falls back to HOME + "/Desktop".
    folders.desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString();
    if (folders.desktop.empty()) {
        const char *home = std::getenv("HOME");
        folders.desktop = std::string(home ? home : "") + "/Desktop";
    }
    const std::string data = DataHome();
    folders.applications = data + "/applications";
    folders.actions = data + "/file-manager/actions";
    return folders;
}

Placement ReadPlacement(const DesktopFolders &folders) {
    Placement p;
    p.desktop_icon = Exists(Join(folders.desktop, kDesktopLauncherName));
    p.send_to = Exists(Join(folders.applications, kOpenWithName));
    p.file_menu = Exists(Join(folders.actions, kFileActionName));
    p.folder_menu = Exists(Join(folders.actions, kFolderActionName));
    return p;
}

std::string QuoteExecArgument(const std::string &argument) {
    std::string out;
    const bool quote = argument.empty() || argument.find_first_of(kExecReserved) != std::string::npos;
    if (quote) out += '"';
    for (char c : argument) {
        if (c == '%') {
            out += "%%";
            continue;
        }
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        out += c;
    }
    if (quote) out += '"';
    return out;
}

std::string EscapeDesktopValue(const std::string &value) {
    std::string out;
    for (char c : value) {
        // Backslash must be doubled here because the Exec quoting above adds backslashes that the
        // reader takes off once.
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

std::string DesktopLauncherText(const std::string &finder_path, const std::string &icon) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=ZV File Find\n"
           "Comment=Find files by what they hold, not by their names\n"
           "Exec=" +
           Exec({finder_path}, "") + "\nIcon=" + EscapeDesktopValue(icon) + "\nTerminal=false\n";
}

std::string OpenWithText(const std::string &finder_path, const std::string &icon) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=ZV File Find\n"
           "Comment=Investigate files and folders with ZV File Find\n"
           "Exec=" +
           Exec({finder_path}, "%f") + "\nIcon=" + EscapeDesktopValue(icon) +
           "\nTerminal=false\n"
           "NoDisplay=true\n"
           "MimeType=application/octet-stream;inode/directory;\n";
}

std::string FileActionText(const std::string &finder_path, const std::string &icon) {
    return ActionText(icon, "all/allfiles;", Exec({finder_path}, "%f"));
}

std::string FolderActionText(const std::string &finder_path, const std::string &icon) {
    // The search starts at once on every name of the folder: the folder is
    // passed with "/*.*" appended, as one argument. A field code cannot stand
    // inside a quoted argument, so a shell joins the two; the folder reaches
    // it as a positional parameter and is never read as shell text.
    return ActionText(icon, "inode/directory;",
                      Exec({"/bin/sh", "-c", "exec \"$0\" \"$1/*.*\"", finder_path}, "%f"));
}

PlacementUpdate::PlacementUpdate(DesktopFolders folders, std::string finder_path, std::string icon)
    : folders_(std::move(folders)), finder_path_(std::move(finder_path)), icon_(std::move(icon)) {}

PlacementUpdate::~PlacementUpdate() { Discard(); }

void PlacementUpdate::Discard() {
    // Only temporary files are deleted; the targets themselves are never touched here.
    for (const auto &p : pending_)
        if (!p.temporary.empty()) ::unlink(p.temporary.c_str());
    pending_.clear();
}

bool PlacementUpdate::Prepare(const Placement &wanted, std::string &error) {
    // Any earlier preparation is dropped, so each Prepare starts from a clean pending list.
    Discard();
    struct Entry {
        bool on;
        const std::string &folder;
        const char *name;
        std::string text;
        bool executable;
    };
    const Entry entries[] = {
        {wanted.desktop_icon, folders_.desktop, kDesktopLauncherName, DesktopLauncherText(finder_path_, icon_), true},
        {wanted.send_to, folders_.applications, kOpenWithName, OpenWithText(finder_path_, icon_), false},
        {wanted.file_menu, folders_.actions, kFileActionName, FileActionText(finder_path_, icon_), false},
        {wanted.folder_menu, folders_.actions, kFolderActionName, FolderActionText(finder_path_, icon_), false},
    };
    for (const auto &e : entries) {
        // An empty temporary marks the entry for removal in Commit; only the desktop launcher is
        // made executable.
        Pending p{"", Join(e.folder, e.name), e.executable};
        if (e.on) {
            if (!MakeFolders(e.folder, error) || !WriteTemporary(p.target, e.text, e.executable, p.temporary, error)) {
                // One failure discards every temporary file written so far, so nothing of the set
                // is left behind.
                Discard();
                return false;
            }
        } else if (!Exists(p.target)) {
            continue;
        }
        pending_.push_back(std::move(p));
    }
    return true;
}

// Commit goes on past a failure and keeps only the first error; the entries are not replaced as
// one atomic step.
bool PlacementUpdate::Commit(std::string &error) {
    bool ok = true;
    for (auto &p : pending_) {
        if (!p.temporary.empty()) {
            // A failed rename deletes its temporary file, so no stray files remain.
            if (::rename(p.temporary.c_str(), p.target.c_str()) != 0) {
                if (ok) error = SystemError(p.target, errno);
                ok = false;
                ::unlink(p.temporary.c_str());
            }
            p.temporary.clear();
        } else if (::unlink(p.target.c_str()) != 0 && errno != ENOENT) {
            if (ok) error = SystemError(p.target, errno);
            ok = false;
        }
    }
    pending_.clear();
    return ok;
}

}  // namespace zv::zvset
