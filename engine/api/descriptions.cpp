// Format descriptions and string tables (filled in by the knowledge base).
#include "engine/api/export.h"
#include "engine/api/zvengine.h"
