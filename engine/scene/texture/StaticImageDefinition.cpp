/*
 * Registers the image definition base under its streamed type name and defaults its construction
 * and destruction.
 */
#include "engine/scene/texture/StaticImageDefinition.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(StaticImageDefinition, "Fm3.StaticImageDefinition", SceneObject)
FM3_IMPLEMENT_FACTORY(StaticImageDefinition)

StaticImageDefinition::StaticImageDefinition() = default;

StaticImageDefinition::~StaticImageDefinition() = default;

} // namespace Fm3
