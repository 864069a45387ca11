#include "tools/zvwdir/workers.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zv::wdir {
namespace {

// A frame on a pipe: its length (32 bits) and its bytes.
bool WriteAll(int fd, const void *data, std::size_t n) {
    const auto *p = static_cast<const std::uint8_t *>(data);
    while (n > 0) {
        const ssize_t k = ::write(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

bool ReadAll(int fd, void *data, std::size_t n) {
    auto *p = static_cast<std::uint8_t *>(data);
    while (n > 0) {
        const ssize_t k = ::read(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

// One write per frame: its length and its bytes together.
bool WriteFrame(int fd, const std::string &bytes) {
    const auto n = static_cast<std::uint32_t>(bytes.size());
    std::string frame(reinterpret_cast<const char *>(&n), sizeof n);
    frame += bytes;
    return WriteAll(fd, frame.data(), frame.size());
}

// The record travels as its non-zero blocks: a bit set of the blocks that
// hold anything, then those blocks. Most of a record is empty text slots,
// so an answer is a fraction of the record's size, and the record read back
// is byte for byte the worker's.
constexpr std::size_t kBlock = 128;
constexpr std::size_t kBlocks = (sizeof(FileIdRecord) + kBlock - 1) / kBlock;

void AppendRecord(std::string &out, const FileIdRecord &rec) {
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(&rec);
    std::vector<std::uint8_t> present((kBlocks + 7) / 8);
    std::string blocks;
    for (std::size_t b = 0; b < kBlocks; ++b) {
        const std::size_t from = b * kBlock, n = std::min(kBlock, sizeof rec - from);
        if (std::all_of(bytes + from, bytes + from + n, [](std::uint8_t c) { return c == 0; })) continue;
        present[b / 8] |= static_cast<std::uint8_t>(1u << (b % 8));
        blocks.append(reinterpret_cast<const char *>(bytes + from), n);
    }
    out.append(present.begin(), present.end());
    out += blocks;
}

// Reads a record written by AppendRecord at bytes[at]; at moves past it.
bool ReadRecord(const std::string &bytes, std::size_t &at, FileIdRecord &rec) {
    const std::size_t bitset = (kBlocks + 7) / 8;
    if (bytes.size() - at < bitset) return false;
    const auto *present = reinterpret_cast<const std::uint8_t *>(bytes.data() + at);
    std::size_t from = at + bitset;
    std::memset(&rec, 0, sizeof rec);
    auto *out = reinterpret_cast<std::uint8_t *>(&rec);
    for (std::size_t b = 0; b < kBlocks; ++b) {
        if ((present[b / 8] >> (b % 8) & 1u) == 0) continue;
        const std::size_t n = std::min(kBlock, sizeof rec - b * kBlock);
        if (bytes.size() - from < n) return false;
        std::memcpy(out + b * kBlock, bytes.data() + from, n);
        from += n;
    }
    at = from;
    return true;
}

constexpr std::uint32_t kFrameMax = 64u << 20;

bool ReadFrame(int fd, std::string &bytes) {
    std::uint32_t n = 0;
    if (!ReadAll(fd, &n, sizeof n) || n > kFrameMax) return false;
    bytes.resize(n);
    return ReadAll(fd, bytes.data(), n);
}

// Request: a flag byte and the path. Answer: the result, the record, the
// candidates as the engine gives them.
std::string EncodeRequest(const IdentifyRequest &r) {
    std::string out(1, r.read_whole_file ? '\1' : '\0');
    return out + r.path;
}

IdentifyRequest DecodeRequest(const std::string &bytes) {
    IdentifyRequest r;
    if (bytes.empty()) return r;
    r.read_whole_file = bytes[0] != 0;
    r.path = bytes.substr(1);
    return r;
}

std::string EncodeAnswer(std::int32_t result, const FileIdRecord &rec, const std::vector<Candidate> &cands) {
    std::string out(reinterpret_cast<const char *>(&result), sizeof result);
    AppendRecord(out, rec);
    for (const Candidate &c : cands) {
        ZvCandidateVX raw{};
        raw.nStage = c.stage, raw.nRow = c.row, raw.nProposed = c.proposed, raw.nVerdict = c.verdict,
        raw.nResult = c.result, raw.nAccuracy = c.accuracy;
        std::memcpy(raw.szSource, c.source.data(), std::min(c.source.size(), sizeof raw.szSource - 1));
        out.append(reinterpret_cast<const char *>(&raw), sizeof raw);
    }
    return out;
}

bool DecodeAnswer(const std::string &bytes, IdentifyAnswer &answer) {
    if (bytes.size() < sizeof(std::int32_t)) return false;
    std::memcpy(&answer.result, bytes.data(), sizeof answer.result);
    std::size_t at = sizeof(std::int32_t);
    answer.rec = std::make_unique<FileIdRecord>();
    if (!ReadRecord(bytes, at, *answer.rec)) return false;
    const std::size_t rest = bytes.size() - at;
    if (rest % sizeof(ZvCandidateVX) != 0) return false;
    std::vector<ZvCandidateVX> raw(rest / sizeof(ZvCandidateVX));
    if (!raw.empty()) std::memcpy(raw.data(), bytes.data() + at, rest);
    answer.candidates = CandidatesFrom(raw.data(), raw.size());
    return true;
}

// The life of a worker: read a request, identify, answer, until the pipe
// closes. It ends with _exit so that nothing the lister had buffered for
// its own output is written twice.
[[noreturn]] void WorkerMain(int in, int out, const FileIdRecord &request_template, const IdentifyFunction &identify) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    auto rec = std::make_unique<FileIdRecord>(request_template);
    std::vector<Candidate> candidates;
    std::string frame;
    const char *abort_name = std::getenv("ZVWDIR_TEST_WORKER_ABORT");
    while (ReadFrame(in, frame)) {
        const IdentifyRequest request = DecodeRequest(frame);
        if (abort_name != nullptr && *abort_name != '\0' && request.path.ends_with(abort_name)) std::abort();
        candidates.clear();
        const std::int32_t result = identify(request, *rec, candidates);
        if (!WriteFrame(out, EncodeAnswer(result, *rec, candidates))) break;
    }
    ::_exit(0);
}

}  // namespace

int ProcessorCount() {
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

std::unique_ptr<WorkerPool> WorkerPool::Start(int count, const FileIdRecord &request_template,
                                              IdentifyFunction identify, std::string &error) {
    std::unique_ptr<WorkerPool> pool(new WorkerPool);
    std::fflush(nullptr);
    for (int i = 0; i < count; ++i) {
        int down[2], up[2];
        if (::pipe2(down, O_CLOEXEC) != 0) {
            error = std::strerror(errno);
            break;
        }
        if (::pipe2(up, O_CLOEXEC) != 0) {
            error = std::strerror(errno);
            ::close(down[0]), ::close(down[1]);
            break;
        }
        const pid_t pid = ::fork();
        if (pid < 0) {
            error = std::strerror(errno);
            ::close(down[0]), ::close(down[1]), ::close(up[0]), ::close(up[1]);
            break;
        }
        if (pid == 0) {
            ::close(down[1]);
            ::close(up[0]);
            // The ends that earlier workers hold for the lister stay with
            // the lister: a worker never sees another's requests.
            for (const Worker &w : pool->workers_) ::close(w.to), ::close(w.from);
            WorkerMain(down[0], up[1], request_template, identify);
        }
        ::close(down[0]);
        ::close(up[1]);
        pool->workers_.push_back({pid, down[1], up[0], {}});
    }
    if (pool->workers_.empty()) return nullptr;
    // A worker that is gone shows as a closed pipe, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    return pool;
}

WorkerPool::~WorkerPool() {
    for (Worker &w : workers_) Retire(w, nullptr);
}

std::size_t WorkerPool::live_workers() const {
    std::size_t n = 0;
    for (const Worker &w : workers_) n += w.pid > 0;
    return n;
}

void WorkerPool::Retire(Worker &w, IdentifyAnswer *answer) {
    if (w.pid <= 0) return;
    ::close(w.to);
    ::close(w.from);
    int status = 0;
    while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (answer != nullptr) {
        answer->worker_lost = true;
        answer->worker_status = status;
    }
    w.pid = -1;
}

bool WorkerPool::Send(Worker &w, const IdentifyRequest &request) { return WriteFrame(w.to, EncodeRequest(request)); }

bool WorkerPool::Receive(Worker &w, IdentifyAnswer &answer) {
    std::string frame;
    return ReadFrame(w.from, frame) && DecodeAnswer(frame, answer);
}

void WorkerPool::Run(std::span<const IdentifyRequest> requests,
                     const std::function<void(std::size_t, IdentifyAnswer &)> &done) {
    std::map<std::size_t, IdentifyAnswer> ready;
    std::deque<std::size_t> waiting;
    for (std::size_t i = 0; i < requests.size(); ++i) waiting.push_back(i);
    // What a worker that is gone had taken and not answered goes back to the
    // front of the queue, in order.
    const auto give_back = [&waiting](Worker &w) {
        for (auto it = w.in_flight.rbegin(); it != w.in_flight.rend(); ++it) waiting.push_front(*it);
        w.in_flight.clear();
    };
    std::size_t next = 0;
    // Answers wait in memory until those before them are in; a worker busy
    // with one large file must not let the others run far ahead.
    const std::size_t window = 64 * workers_.size();
    while (next < requests.size()) {
        // Every worker holds up to kInFlight requests, so that it never waits
        // for the lister between two files.
        for (Worker &w : workers_) {
            while (w.pid > 0 && w.in_flight.size() < kInFlight && !waiting.empty() &&
                   waiting.front() < next + window) {
                const std::size_t i = waiting.front();
                if (!Send(w, requests[i])) {
                    Retire(w, nullptr);
                    give_back(w);
                    break;
                }
                waiting.pop_front();
                w.in_flight.push_back(i);
            }
        }
        // The answers due first are handed on as soon as they are here.
        for (auto it = ready.find(next); it != ready.end(); it = ready.find(next)) {
            done(next, it->second);
            ready.erase(it);
            ++next;
        }
        if (next >= requests.size()) break;
        std::vector<pollfd> fds;
        std::vector<Worker *> owners;
        for (Worker &w : workers_)
            if (w.pid > 0 && !w.in_flight.empty()) fds.push_back({w.from, POLLIN, 0}), owners.push_back(&w);
        if (fds.empty()) {
            if (live_workers() > 0) continue;
            // Every worker is gone: what none of them answered is left to
            // the lister itself.
            for (; next < requests.size(); ++next) {
                auto it = ready.find(next);
                IdentifyAnswer own;
                own.unanswered = true;
                done(next, it != ready.end() ? it->second : own);
            }
            break;
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            // The pipes cannot be watched: the workers are let go and the
            // lister answers the rest itself.
            for (Worker &w : workers_) {
                Retire(w, nullptr);
                give_back(w);
            }
            continue;
        }
        for (std::size_t k = 0; k < fds.size(); ++k) {
            if (fds[k].revents == 0) continue;
            Worker &w = *owners[k];
            const std::size_t i = w.in_flight.front();
            w.in_flight.pop_front();
            IdentifyAnswer answer;
            if (!Receive(w, answer)) {
                // The worker ended on the file it had first: that row says
                // so; the files it held after it go to the others.
                answer = IdentifyAnswer{};
                Retire(w, &answer);
                give_back(w);
            }
            ready.emplace(i, std::move(answer));
        }
    }
}

}  // namespace zv::wdir
