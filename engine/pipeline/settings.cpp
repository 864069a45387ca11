#include "engine/pipeline/settings.h"
