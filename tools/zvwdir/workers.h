// Identification in worker processes: each worker is a child process with
// its own copy of the engine (the engine answers one call at a time per
// process), fed one path at a time over a pipe. The lister keeps the walk,
// the filters, sorting, renaming and the output to itself and takes the
// answers back in the order of the walk, so that the listing is the same
// whatever the number of workers.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

#include "engine/api/zvengine.h"
#include "tools/zvwdir/entry_facts.h"

namespace zv::wdir {

struct IdentifyRequest {
    std::string path;
    bool read_whole_file = false;  // /BY on a regular file of size > 0
};

struct IdentifyAnswer {
    std::int32_t result = 0;
    std::unique_ptr<FileIdRecord> rec;
    std::vector<Candidate> candidates;
    bool worker_lost = false;  // the worker ended before it answered
    int worker_status = 0;     // its wait status then
    bool unanswered = false;   // no worker was left to take it
};

// One identification as the lister does it in its own process: the record
// (with its request part prepared) is filled for the request.
using IdentifyFunction = std::function<std::int32_t(const IdentifyRequest &, FileIdRecord &, std::vector<Candidate> &)>;

class WorkerPool {
public:
    // Starts count workers; each runs identify in a child process with the
    // record template's request part. Returns nullptr when not one could be
    // started (error says why).
    static std::unique_ptr<WorkerPool> Start(int count, const FileIdRecord &request_template,
                                             IdentifyFunction identify, std::string &error);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    // Identifies every request and hands the answers to done in the order
    // of the requests. A worker that ends early answers its request with
    // worker_lost; the others take over the rest.
    void Run(std::span<const IdentifyRequest> requests, const std::function<void(std::size_t, IdentifyAnswer &)> &done);

    std::size_t live_workers() const;

private:
    static constexpr std::size_t kInFlight = 2;
    struct Worker {
        pid_t pid = -1;
        int to = -1, from = -1;          // request pipe (write end), answer pipe (read end)
        std::deque<std::size_t> in_flight;  // requests sent and not yet answered, in order
    };
    WorkerPool() = default;
    bool Send(Worker &w, const IdentifyRequest &request);
    bool Receive(Worker &w, IdentifyAnswer &answer);
    void Retire(Worker &w, IdentifyAnswer *answer);

    std::vector<Worker> workers_;
};

// The number of processors online (at least 1).
int ProcessorCount();

}  // namespace zv::wdir
