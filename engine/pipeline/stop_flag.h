// The process-wide stop flag: StopFile sets it from another thread, every
// stage and loop of a running identify call polls it.
#pragma once

#include <sched.h>

#include <atomic>
#include <cstdint>

namespace zv::engine {

inline std::atomic<uint32_t> g_stopFlag{0};

inline bool StopRequested() { return g_stopFlag.load(std::memory_order_relaxed) != 0; }
inline void RequestStop() { g_stopFlag.store(1, std::memory_order_relaxed); }
inline void ClearStop() { g_stopFlag.store(0, std::memory_order_relaxed); }

// Gives the processor away once, as the stages do inside long loops.
inline void YieldProcessor() { ::sched_yield(); }

}  // namespace zv::engine
