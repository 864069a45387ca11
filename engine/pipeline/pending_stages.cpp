// Stages whose knowledge is not built yet. Each answers "not identified" or
// does nothing; the subsystem that builds the stage replaces its entry here
// with the real one in its own folder.
#include "engine/pipeline/stages.h"

namespace zv::engine {
}  // namespace zv::engine

