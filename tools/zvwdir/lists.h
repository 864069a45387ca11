// The six lists of /L: accuracy levels, content types, formats, columns,
// platforms and storage methods, from the engine's tables.
#pragma once

#include "tools/zvwdir/engine_binding.h"
#include "tools/zvwdir/options.h"
#include "tools/zvwdir/pager.h"

namespace zv::wdir {

void PrintLists(const Lists &lists, const ListerOptions &options, const EngineBinding &engine, Pager &out);

}  // namespace zv::wdir
