#pragma once

#include "engine/scene/camera/Camera.h"

namespace Fm3
{

// A camera whose side planes pass through its location: a pyramid cut by
// the near and far planes.
class PerspectiveCamera : public Camera
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // The planes exist from the start, computed from the new object's world
    // transformation (the identity).
    PerspectiveCamera();
    ~PerspectiveCamera() override;

    // The side planes' coefficients from the frustum, then the planes.
    void OnFrustumChange() override;
    void ApplyFrameChange() override;

    int GetMemorySize() const override;

private:
    // Weights of the view direction and of the right (left and right
    // planes) or up axis (bottom and top planes) in each side plane's normal.
    float leftCoefficients[2];
    float rightCoefficients[2];
    float bottomCoefficients[2];
    float topCoefficients[2];
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::PerspectiveCamera)
