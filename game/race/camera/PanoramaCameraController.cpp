/*
 * Moves a camera along a curve at a steady speed. Update turns the time since the previous call
 * into a distance, wraps it at the end of the curve and derives the camera's position and axes
 * from the point reached. Without a curve only the frustum is set.
 */
#include "game/race/camera/PanoramaCameraController.h"

#include "engine/foundation/geometry/SegmentedCurvef.h"
#include "engine/foundation/math/Maths.h"
#include "engine/scene/camera/Camera.h"

#include <cmath>

using Fm3::Vector3f;

FM3_IMPLEMENT_TYPE(PanoramaCameraController, "PanoramaCameraController", Fm3::Controller)
FM3_IMPLEMENT_FACTORY(PanoramaCameraController)

PanoramaCameraController::PanoramaCameraController() : PanoramaCameraController(nullptr, 0.75f, 1.0f, 1000.0f, 25.0f)
{
}

PanoramaCameraController::PanoramaCameraController(Fm3::SegmentedCurvef* curve, float aspect, float nearValue,
                                                   float farValue, float speed)
    : nearPlane(nearValue), farPlane(farValue), aspect(aspect), curve(curve), speed(speed)
{
}

int PanoramaCameraController::GetMemorySize() const
{
    return Controller::GetMemorySize() + static_cast<int>(sizeof(PanoramaCameraController) - sizeof(Controller));
}

bool PanoramaCameraController::Update(double applicationTime)
{
    // The first update thus has a dt of 0 and does not leap ahead by the whole application time.
    if (previousTime == 0.0)
        previousTime = applicationTime;
    const double dt = applicationTime - previousTime;
    if (!Controller::Update(applicationTime))
        return false;

    auto* camera = static_cast<Fm3::Camera*>(GetObject());
    if (camera && camera->IsKindOf(Fm3::Camera::ClassType()))
    {
        // Half of a 100-degree field of view.
        const float h = std::tan(50.0f * Fm3::Math::DEG_TO_RAD) * nearPlane;
        // The aspect is height over width: near 1 and aspect 0.75 give about 1.19 to each side and
        // 0.89 up and down.
        camera->SetFrustum(-h, h, -aspect * h, aspect * h, nearPlane, farPlane);
    }

    if (curve)
    {
        distance += static_cast<float>(speed * dt);
        const float length = curve->GetTotalLength();
        // Subtracting the length keeps the overshoot: 2000.4 on a 2000 m curve goes on at 0.4,
        // without a hitch.
        if (distance > length)
            distance -= length;
        if (camera && camera->IsKindOf(Fm3::Camera::ClassType()))
        {
            camera->SetLocation(curve->GetPosition(distance) + Vector3f(0.0f, 2.5f, 0.0f));
            Vector3f tangent(0.0f, 0.0f, 1.0f);
            // The tangent is asked for by curve parameter, not by distance, hence the conversion.
            curve->GetTangent(tangent, curve->GetParameter(distance));
            // Ahead along the course and down onto it; the right axis level.
            Vector3f view = Vector3f(0.0f, 0.5f, 0.0f) - tangent;
            // Here view still points backwards and up. For the tangent (0, 0, 1) it is (0, 0.5,
            // -1), which the last step negates into a look about 27 degrees below the horizon.
            Vector3f right = Vector3f(0.0f, 1.0f, 0.0f).Cross(view);
            right.Normalize();
            Vector3f up = view.Cross(right);
            up.Normalize();
            view.Normalize();
            camera->SetAxes(right, up, Vector3f(-view.x, -view.y, -view.z));
        }
    }
    previousTime = applicationTime;
    return true;
}
