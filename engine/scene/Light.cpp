/*
 * Implements a light as a point in the scene graph that ignores picking, state gathering and
 * drawing.
 */
#include "engine/scene/Light.h"

#include "engine/scene/BoundingVolume.h"

#include <cfloat>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Light, "Fm3.Light", Spatial)
FM3_IMPLEMENT_FACTORY_WITH(Light, new Light(Light::Ambient))

Light::Light(int lightType) : lightType(lightType)
{
    // Virtual calls made from here stop at Light's own overrides, since no derived part exists
    // yet.
    UpdateTransformsAndBounds(-DBL_MAX, true);
}

Light::~Light() = default;

void Light::ComputeWorldBound()
{
    worldBound->SetCenter(world.ApplyForward(local.GetTranslate()));
    worldBound->SetRadius(0.0f);
}

void Light::DoPick(const Ray&, Array<PickRecord*>&)
{
}

void Light::GatherRenderStates(GlobalStateStack*, LightStack*)
{
}

void Light::Draw(Renderer*, bool)
{
}

} // namespace Fm3
