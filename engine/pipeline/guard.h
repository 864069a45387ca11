// Fault guards: every step of the engine that touches the file system or the
// file runs inside one. A C++ exception thrown inside is reported (event log
// and this thread's debug log) and the step returns its neutral result.
// Memory faults are not caught: they are defects, found by fuzzing.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "engine/pipeline/settings.h"

namespace zv::engine {

// Test switch: when the environment variable VARNIX_TEST_FAULT names a
// guarded step (e.g. "zvSeek()"), that step throws once it starts, so that
// tests can see the fault reporter at work without undefined behaviour.
// Read once per identify call by RefreshFaultInjection().
void RefreshFaultInjection();
extern bool g_faultInjectionActive;
void InjectFaultIfNamed(std::string_view step);
inline void MaybeInjectFault(std::string_view step) {
    if (g_faultInjectionActive) InjectFaultIfNamed(step);
}

// detail is a text, or a callable that makes the text (only called when a
// fault is reported, so hot paths build no strings).
template <class Result, class Detail, class Body>
Result Guarded(std::string_view step, std::string_view file, Detail &&detail, Result neutral,
               Body &&body) {
    auto detailText = [&]() -> std::string {
        if constexpr (std::is_invocable_v<Detail>) {
            return std::string(detail());
        } else {
            return std::string(std::string_view(detail));
        }
    };
    try {
        MaybeInjectFault(step);
        return std::forward<Body>(body)();
    } catch (const std::exception &e) {
        std::string text = detailText();
        ReportFault(step, file, text.empty() ? std::string_view(e.what()) : std::string_view(text));
    } catch (...) {
        ReportFault(step, file, detailText());
    }
    return neutral;
}

}  // namespace zv::engine
