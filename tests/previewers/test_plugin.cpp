// Stand-in plug-ins for the host's tests. With ZV_TEST_TOUCH: a previewer
// that reads the file the ordinary way (so the kernel may update its access
// time) and puts a plain child widget into the pane, exporting neither
// PreviewResize nor MakeDefault. Without it: a library that lacks
// PreviewFile.
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

#define EXPORT extern "C" __attribute__((visibility("default")))

#ifdef ZV_TEST_TOUCH
namespace {
QPointer<QWidget> *g_child = nullptr;
__attribute__((destructor)) void Release() {
    if (g_child) delete g_child->data();
    delete g_child;
}
}  // namespace

EXPORT int32_t PreviewFile(QWidget *parent, const char *path, int32_t) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char buffer[64];
        [[maybe_unused]] ssize_t n = ::read(fd, buffer, sizeof buffer);
        ::close(fd);
    }
    g_child = new QPointer<QWidget>(new QWidget(parent));
    (*g_child)->show();
    return 0;
}
#endif

EXPORT int32_t PreviewClose(void) { return 1; }
