#pragma once

#include "engine/foundation/Plane3f.h"
#include "engine/scene/Spatial.h"

#include <cstdint>

namespace Fm3
{

class BoundingVolume;

// A view of the world. Culling tests bounds against its world-space planes;
// the planes a bound lies fully inside are switched off in the active-plane
// mask for the subtree below it (Spatial::CullAndDraw restores the mask).
class Camera : public Spatial
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    static constexpr int MAX_PLANES = 32;

    ~Camera() override;

    // True when the bound lies outside one of the active planes; planes it
    // lies fully inside leave the mask.
    bool IsCulled(const BoundingVolume* bound);

    std::uint32_t GetActivePlanes() const { return activePlanes; }
    void SetActivePlanes(std::uint32_t mask) { activePlanes = mask; }
    int GetPlaneQuantity() const { return planeQuantity; }
    const Plane3f& GetPlane(int i) const { return planes[i]; }

    // The world bound is a point: the local translation in world space.
    void ComputeWorldBound() override;
    // A camera gathers no states and draws nothing.
    void GatherRenderStates(GlobalStateStack* stacks, LightStack* lightStack) override;
    void Draw(Renderer* renderer, bool flag) override;

protected:
    Camera();

    // Bit i set while plane i takes part in culling.
    std::uint32_t activePlanes;
    int planeQuantity;
    // World-space planes; a point is inside when normal.p - constant > 0.
    Plane3f planes[MAX_PLANES];
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Camera)
