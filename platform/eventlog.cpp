#include "platform/eventlog.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <syslog.h>
#include <unistd.h>

namespace zv::plat {
namespace {

constexpr const char *kIdent = "KOVA-Varnix";

std::string OneLine(std::string_view text) {
    std::string line(text);
    for (char &c : line)
        if (c == '\n' || c == '\r' || c == '\0') c = ' ';
    return line;
}

// "2024-05-01T12:34:56 KOVA-Varnix[1234]: text\n", written with one write()
// so that lines of concurrent processes never interleave.
void AppendToFile(const char *path, const std::string &text) {
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &tm);
    const std::string line = std::string(stamp) + " " + kIdent + "[" + std::to_string(::getpid()) +
                             "]: " + text + "\n";
    ssize_t n;
    do {
        n = ::write(fd, line.data(), line.size());
    } while (n < 0 && errno == EINTR);
    ::close(fd);
}

}  // namespace

void ReportEvent(std::string_view text) {
    try {
        const std::string line = OneLine(text);
        const char *file = std::getenv("VARNIX_EVENTLOG");
        if (file && *file) {
            AppendToFile(file, line);
            return;
        }
        // openlog() sets process-wide state; keep it ours only for this one message.
        static std::mutex mutex;
        std::lock_guard lock(mutex);
        ::openlog(kIdent, LOG_PID | LOG_NDELAY, LOG_USER);
        ::syslog(LOG_USER | LOG_ERR, "%s", line.c_str());
        ::closelog();
    } catch (...) {
        // Reporting a fault must never cause one.
    }
}

}  // namespace zv::plat
