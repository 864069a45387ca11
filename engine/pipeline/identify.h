// One identify call: path resolution, file-system facts, opening, the first
// read, the content stages in their fixed order, the late stages.
#pragma once

#include <cstdint>
#include <mutex>

#include "engine/api/zvengine.h"

namespace zv::engine {

inline constexpr uint32_t kFastBudget = 262144;
inline constexpr std::size_t kWidePathMax = 2048;

// Expands the preset values of dwStages into a full stage mask.
uint32_t ExpandStagePreset(uint32_t stages);

// The one lock of identify calls: the pipeline keeps working storage and one
// stop flag per process, so the exports run one call at a time under it.
std::mutex &IdentifyLock();

int32_t Identify(FileIdRecord *rec, const char16_t *widePath, const void *image);

// True once any identify call carried dwAccess bit 4: the engine then does
// not record its version at unload.
bool VersionRecordSuppressed();

}  // namespace zv::engine
