#pragma once

#include "engine/scene/camera/Camera.h"

namespace Fm3
{

// A camera with an orthographic view: its frustum is a box. Its planes hold
// no defined values until its frame first changes.
class ParallelCamera : public Camera
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    ParallelCamera();
    ~ParallelCamera() override;

    // Nothing: the planes follow the next frame change.
    void OnFrustumChange() override;
    void ApplyFrameChange() override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::ParallelCamera)
