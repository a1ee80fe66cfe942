#pragma once

#include "engine/foundation/core/String.h"

namespace Fm3
{

// One text or dialog replacement of the running edition: the id `id` is
// looked up as `to`.
struct ReplacementPair
{
    String id;
    String to;
};

} // namespace Fm3
