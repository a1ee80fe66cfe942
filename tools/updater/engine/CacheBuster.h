#pragma once

#include "engine/foundation/core/String.h"

namespace Fm3
{

// The text that makes every request of the update host new to any cache on
// the way: "%x%x%x" of the tick count and the low and the high 32 bits of the
// performance counter (lower-case hex, no padding).
String CacheBuster();

} // namespace Fm3
