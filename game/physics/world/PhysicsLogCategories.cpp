/*
 * Defines three log categories; PhysicsWorld times a step only if PhysicsLogCategory accepts level
 * 3.
 */
#include "game/physics/world/PhysicsLogCategories.h"

namespace Fm3
{

LogCategory AvatarLogCategory("avatar", 2);
LogCategory PhysicsLogCategory("physics", 2);
LogCategory EcoLogCategory("eco", 1);

} // namespace Fm3
