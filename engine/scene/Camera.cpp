/*
 * Culls world bounds against the camera's planes, dropping from the mask the planes a bound clears
 * so that later tests skip them.
 */
#include "engine/scene/Camera.h"

#include "engine/scene/BoundingVolume.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Camera, "Fm3.Camera", Spatial)
FM3_IMPLEMENT_ABSTRACT_FACTORY(Camera)

Camera::Camera() : activePlanes(0xFFFFFFFFu), planeQuantity(6)
{
}

Camera::~Camera() = default;

bool Camera::IsCulled(const BoundingVolume* bound)
{
    for (int i = planeQuantity - 1; i >= 0; --i)
    {
        const std::uint32_t bit = 1u << i;
        if ((activePlanes & bit) == 0)
            continue;
        const int side = bound->WhichSide(planes[i]);
        if (side < 0)
            return true;
        // A result of 0 keeps the bit set, so bounds tested later still meet this plane.
        if (side > 0)
            activePlanes &= ~bit;
    }
    return false;
}

void Camera::ComputeWorldBound()
{
    worldBound->SetCenter(world.ApplyForward(local.GetTranslate()));
    worldBound->SetRadius(0.0f);
}

void Camera::GatherRenderStates(GlobalStateStack*, LightStack*)
{
}

void Camera::Draw(Renderer*, bool)
{
}

} // namespace Fm3
