// Running the lister as a user does: the program from the build's output
// folder, in a folder of the test's, with TZ=UTC and LC_ALL=C, no ZVWDIR
// options from the test's own environment, and standard input not a
// terminal; both outputs read back whole.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace zv::test {

inline const std::string kLister = std::string(VARNIX_BIN_DIR) + "/zvwdir";

struct Outcome {
    std::string out, err;
    int code = -1;
};

struct Launch {
    std::vector<std::string> args;
    std::string cwd = ".";
    std::vector<std::string> env;  // "NAME=value"
    rlim_t file_size_limit = RLIM_INFINITY;
    std::string program = kLister;
};

// Everything read from fd until its end.
inline std::string Drain(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

// In a child process: sets the folder, the environment and the limit, and
// becomes the program.
[[noreturn]] inline void ExecLister(const Launch &l) {
    if (::chdir(l.cwd.c_str()) != 0) ::_exit(99);
    ::setenv("TZ", "UTC", 1);
    ::setenv("LC_ALL", "C", 1);
    ::unsetenv("ZVWDIR");
    for (const auto &e : l.env) ::putenv(const_cast<char *>(e.c_str()));
    if (l.file_size_limit != RLIM_INFINITY) {
        const rlimit limit{l.file_size_limit, l.file_size_limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char *> argv{const_cast<char *>(l.program.c_str())};
    for (const auto &a : l.args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(l.program.c_str(), argv.data());
    ::_exit(98);
}

// Starts the program with its outputs on out_fd and err_fd and standard
// input from /dev/null; the child's id.
inline pid_t StartLister(const Launch &l, int out_fd, int err_fd) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ExecLister(l);
}

// Runs the program to its end; the code is 128 + the signal when one ended it.
inline Outcome RunLister(const Launch &l) {
    // The read ends close in the child when it becomes the program.
    int out_pipe[2], err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) return {};
    const pid_t pid = StartLister(l, out_pipe[1], err_pipe[1]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    Outcome run;
    // Read both pipes without letting either fill up.
    std::thread err_reader([&] { run.err = Drain(err_pipe[0]); });
    run.out = Drain(out_pipe[0]);
    err_reader.join();
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

}  // namespace zv::test
