#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/camera/ReplayCamera.h"

namespace Fm3
{

// The rules of filming from placed replay cameras, shared by the replay
// director and the race's zone camera: which camera takes over, how far the
// filmed object has come along the guide curve, how the camera moves along
// its rail, where it looks and how it zooms.
class ReplayCameraRules
{
public:
    // Kind mask that lets every camera qualify whatever its tag.
    static constexpr int AnyKind = -1;

    // The camera of highest priority (the higher index among equals) whose
    // box holds the position and whose tag shares a bit with the mask; the
    // current camera keeps its place while it qualifies and when no camera
    // does.
    static int FindCamera(const Array<Pointer<ReplayCamera>>& cameras, const Vector3f& position,
                          int currentIndex, int kindMask);

    // On entering a camera: the progress becomes the guide distance of the
    // position when that is greater; answers the fraction of the guide (0
    // without a guide).
    static float EnterProgress(const ReplayCamera& active, const Vector3f& position, float& progress);
    // In a step: the progress never goes back; the guide distance is kept
    // within the guide. Answers the fraction of the guide (0 without one).
    static float AdvanceProgress(const ReplayCamera& active, const Vector3f& position, float& progress);

    // Moves the camera along its rail towards fraction x its length with
    // limited acceleration, braking before the rail's end. dt must be
    // positive. Without a rail nothing moves and the velocity is zero.
    static void MoveAlongRail(const ReplayCamera& active, float fraction, float dt, float& railDistance,
                              float& railSpeed, Vector3f& position, Vector3f& velocity);

    // The point looked at: the object, the rail's point at the progress
    // (with both curves), or along the placement's viewing axis.
    static Vector3f LookPoint(const ReplayCamera& active, const Vector3f& target, const Vector3f& position,
                              float progress);

    // The zoomed angle of view after one step of dt from the previous angle.
    static float ZoomFieldOfView(const ReplayCamera& active, const Vector3f& target, const Vector3f& position,
                                 float previous, float dt);
};

} // namespace Fm3
