#pragma once

#include "engine/foundation/log/LogCategory.h"

namespace Fm3
{

// "adstatistics", threshold 0: the advertising statistics and the race ads'
// geometry; only errors are written unless the threshold is raised.
extern LogCategory AdStatisticsLogCategory;

} // namespace Fm3
