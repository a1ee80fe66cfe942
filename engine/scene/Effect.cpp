/*
 * Supplies a base effect that starts without a draw function and prepares no textures.
 */
#include "engine/scene/Effect.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Effect, "Fm3.Effect", SceneObject)
FM3_IMPLEMENT_FACTORY(Effect)

Effect::Effect() : drawFunction(nullptr)
{
}

Effect::~Effect() = default;

void Effect::PrepareTextures(Renderer*, int)
{
}

} // namespace Fm3
