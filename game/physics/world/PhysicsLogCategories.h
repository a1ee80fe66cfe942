#pragma once

#include "engine/foundation/log/LogCategory.h"

namespace Fm3
{

// The log categories of the skier, its physics and the landscape's
// vegetation, created before main and destroyed at exit.
// "avatar", threshold 2: the skier.
extern LogCategory AvatarLogCategory;
// "physics", threshold 2: the world writes its per-step line at level 3.
extern LogCategory PhysicsLogCategory;
// "eco", threshold 1: the vegetation; nothing is written to it yet.
extern LogCategory EcoLogCategory;

} // namespace Fm3
