// The number summary: every number field of the record rendered as a short
// text ("640x480, 8 bit color, LZW") into szSummary.
#pragma once

#include <cstdint>
#include <string>

#include "engine/api/zvengine.h"

namespace zv::interp {

// The summary item of one number field; empty for kinds without a text and
// for values outside an enumeration. Resolutions in hundredths of an inch
// (kinds 16 and 17) whose hundredths are 24, 49 or 99 are rounded up by one
// first, and value is updated so that the record shows the rounded value.
std::string RenderNumberItem(int32_t kind, uint32_t &value);

}  // namespace zv::interp
