// The preview pane below the finder's results and the host that fills it:
// for the selected file it picks a previewer plug-in from the registry,
// loads a fresh copy from the install folder, hands it the pane, and unloads
// it again when the selection changes, putting the file's access time back.
#pragma once

#include <QObject>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QSplitter;

namespace zv::find {

inline constexpr const char *kNoPreviewerText = "No previewer found for this file format!";
inline constexpr const char *kCannotLoadPreviewerText = "Unable to load the previewer for this file format!";

// The pane: plug-ins place their widgets in it; its window title, when not
// empty, is drawn centred as the pane's text.
class PreviewPane : public QWidget {
    Q_OBJECT
public:
    explicit PreviewPane(QWidget *parent = nullptr);

signals:
    void resized();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
};

// The display name of the previewer for a format: "Fall Back" when "Force"
// is 1, else the format's own value under Formats, else "Fall Back", else
// the default value of Formats. Empty texts count as absent.
std::optional<std::string> ChoosePreviewerName(int32_t format);
// The library file name registered for a display name.
std::optional<std::string> PreviewerLibraryName(const std::string &displayName);
// Whether a library name is a bare file name (no "/", no ".."), the only
// kind the host loads.
bool IsBareLibraryName(std::string_view name);
// The install folder that holds the plug-ins, ending with "/": the default
// value of Software\KOVA\Varnix\Path (current user, then machine), else the
// program's own folder.
std::string PreviewInstallFolder();

class PreviewHost : public QObject {
    Q_OBJECT
public:
    explicit PreviewHost(PreviewPane *pane, QObject *parent = nullptr);
    ~PreviewHost() override;

    // Wires the host into a window: the splitter gets a 3-pixel handle and
    // calls Resize when moved; a left-button release anywhere in the window
    // and a move of the window call Repaint (a move calls Resize first); the
    // window cannot be made narrower than it first showed.
    void Attach(QWidget *window, QSplitter *splitter);

    // A new selection: the file's real path and its format number. The same
    // path does nothing; another closes the current preview first; an empty
    // path only closes.
    void Show(const std::string &path, int32_t format);
    // Closes the current preview: PreviewClose, unload, put the access time
    // back (not in Read Only Mode).
    void Close();
    // After the pane is resized or the splitter moved.
    void Resize();
    void Repaint();

    // While rows are removed or the window closes, selections are ignored.
    void SetSuppressed(bool suppressed) { suppressed_ = suppressed; }

    const std::string &currentPath() const { return path_; }
    bool libraryLoaded() const { return library_ != nullptr; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void *Export(const char *name) const;

    PreviewPane *pane_;
    QWidget *window_ = nullptr;
    bool minimumSet_ = false;
    bool suppressed_ = false;
    void *library_ = nullptr;
    std::string path_;
    struct AccessTime {
        int64_t seconds;
        uint32_t nanoseconds;
    };
    std::optional<AccessTime> atime_;
};

}  // namespace zv::find
