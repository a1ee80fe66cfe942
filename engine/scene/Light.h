#pragma once

#include "engine/scene/Spatial.h"

#include <cstdint>

namespace Fm3
{

// A light source placed by its own transformation. It takes effect when it is
// attached to a spatial object: the render-state update hands it to every
// geometry below that object. A light is never drawn.
class Light : public Spatial
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    enum Type
    {
        Ambient = 0,
        Directional,
        Point,
        Spot
    };

    // Runs the world update at once (every controller included).
    explicit Light(int lightType = Ambient);
    ~Light() override;

    int GetLightType() const { return lightType; }

    // The world bound is a point: the local translation in world space.
    void ComputeWorldBound() override;
    // Lights are not picked, gather no states and draw nothing.
    void DoPick(const Ray& ray, Array<PickRecord*>& results) override;
    void GatherRenderStates(GlobalStateStack* stacks, LightStack* lightStack) override;
    void Draw(Renderer* renderer, bool flag) override;

protected:
    std::int32_t lightType;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Light)
