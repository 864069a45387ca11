// The process-wide stop flag: StopFile sets it from another thread, every
// stage and loop of a running identify call polls it.
#pragma once

#include <sched.h>
#include <time.h>

#include <atomic>
#include <cstdint>

namespace zv::engine {

inline std::atomic<uint32_t> g_stopFlag{0};

inline bool StopRequested() { return g_stopFlag.load(std::memory_order_relaxed) != 0; }
inline void RequestStop() { g_stopFlag.store(1, std::memory_order_relaxed); }
inline void ClearStop() { g_stopFlag.store(0, std::memory_order_relaxed); }

// Gives the processor away now and then, as the stages do inside long
// loops: at most once per 10 ms of a thread's work. A yield puts the thread
// behind every other runnable one; yielding at every call made each short
// identification wait for other processes several times over on a busy
// machine (a few yields per file), while a long loop still gives way
// regularly.
//
// The time of the last yield is one process-wide word rather than a
// thread-local one: the engine runs one identify call at a time, and a
// library loaded with dlopen should not carry dynamic thread-local storage
// (it outlives dlclose in some tools, which then read a stale block).
inline std::atomic<int64_t> g_lastYieldMs{-1};

inline void YieldProcessor() {
    constexpr int64_t kIntervalMs = 10;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    const int64_t ms = static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    int64_t last = g_lastYieldMs.load(std::memory_order_relaxed);
    if (last < 0) {
        g_lastYieldMs.store(ms, std::memory_order_relaxed);
        return;
    }
    if (ms - last < kIntervalMs) return;
    g_lastYieldMs.store(ms, std::memory_order_relaxed);
    ::sched_yield();
}

}  // namespace zv::engine
