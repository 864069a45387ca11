// Running the converter as a user does: the program from the build's output
// folder, in a folder of the test's, with standard input not a terminal (or
// a pseudo-terminal that answers its questions), and reading back what it
// wrote.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/hashing/hash_database.h"

namespace zv::test {

inline std::string ZvhashPath() { return std::string(VARNIX_BIN_DIR) + "/zvhash"; }

struct ProgramResult {
    int code = -1;  // exit code; -1 when ended by a signal
    std::string out, err;
};

inline std::string ReadWhole(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void ExecZvhash(const std::vector<std::string> &args, const std::string &cwd,
                       const std::vector<std::string> &env) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    for (const auto &e : env) ::putenv(const_cast<char *>(e.c_str()));
    std::vector<char *> argv;
    const std::string program = ZvhashPath();
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

// Standard input from /dev/null, the outputs into files beside cwd.
inline ProgramResult RunZvhash(const std::vector<std::string> &args, const std::string &cwd,
                               const std::vector<std::string> &env = {}) {
    const std::string outPath = cwd + ".stdout", errPath = cwd + ".stderr";  // beside the folder, unique as it
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::setsid();  // no controlling terminal either
        ExecZvhash(args, cwd, env);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ProgramResult r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadWhole(outPath);
    r.err = ReadWhole(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return r;
}

// On a pseudo-terminal: each time the output shows the next expected text,
// the matching answer is typed.
struct Exchange {
    std::string expect;
    std::string answer;
};

inline ProgramResult RunZvhashOnTerminal(const std::vector<std::string> &args, const std::string &cwd,
                                         const std::vector<Exchange> &exchanges) {
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) ExecZvhash(args, cwd, {});
    ProgramResult r;
    std::size_t next = 0, searchFrom = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char buf[4096];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;  // the program ended
            r.out.append(buf, static_cast<std::size_t>(n));
        }
        if (next < exchanges.size()) {
            const std::size_t at = r.out.find(exchanges[next].expect, searchFrom);
            if (at != std::string::npos) {
                searchFrom = at + exchanges[next].expect.size();
                ::usleep(100000);  // let the program reach its read
                const std::string &a = exchanges[next].answer;
                if (::write(master, a.data(), a.size()) < 0) break;
                ++next;
            }
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            break;
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Every entry of a database, read through the engine's own reader.
inline std::vector<hashdb::HashDbEntry> ReadEntries(const std::string &path) {
    std::vector<hashdb::HashDbEntry> entries;
    auto db = hashdb::HashDatabase::Open(path);
    if (!db) return entries;
    for (uint32_t i = 0; i < db->count(); ++i) {
        hashdb::HashDbEntry e{};
        if (db->ReadEntry(i, e) != hashdb::ReadStatus::Ok) break;
        entries.push_back(e);
    }
    return entries;
}

inline hashdb::HashDbHeader ReadHeader(const std::string &path) {
    const std::string bytes = ReadWhole(path);
    hashdb::RecordBytes raw{};
    for (std::size_t i = 0; i < raw.size() && i < bytes.size(); ++i) raw[i] = static_cast<uint8_t>(bytes[i]);
    return hashdb::DecodeHeader(raw);
}

// The names in a folder, sorted.
inline std::vector<std::string> Names(const std::filesystem::path &folder) {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace zv::test
