#pragma once

#include "engine/foundation/core/String.h"

namespace Fm3
{

// The first steps of the system start-up: the run's start line (once per
// run; the log rotation splits runs there), the command line with the
// "magic" value masked, and the log thresholds from the options "loglevel"
// (every category raised to at least that level) and "logcategory" (the
// comma-separated categories set to 3).
void StartupSequence(const String& commandLineText);

} // namespace Fm3
