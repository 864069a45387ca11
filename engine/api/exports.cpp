// The identify exports (filled in by the engine spine).
#include "engine/api/export.h"
#include "engine/api/zvengine.h"
