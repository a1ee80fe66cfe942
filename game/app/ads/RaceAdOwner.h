#pragma once

#include "engine/foundation/core/String.h"
#include "engine/foundation/math/Matrix4f.h"

namespace Fm3
{
class Camera;
} // namespace Fm3

// What the race ads and their rectangles read of the advertising statistics
// that own them: the frame's camera and projection, the thresholds of a
// counted sighting, the debug display and the group names. The game's
// advertising statistics implement it.
class RaceAdOwner
{
public:
    virtual ~RaceAdOwner() = default;

    // The camera of the current frame update, or null before the first.
    virtual Fm3::Camera* GetAdCamera() const = 0;
    // That camera's projection matrix (row-major).
    virtual const Fm3::Matrix4f& GetAdProjection() const = 0;
    // The smallest projected size that counts (fraction of the screen area).
    virtual float GetMinimumAdSize() const = 0;
    // The largest squared distance from the camera to a rectangle's centre.
    virtual float GetMaximumAdDistanceSquared() const = 0;
    // The smallest part of a rectangle inside the view that counts.
    virtual float GetMinimumAdPart() const = 0;
    // Whether the debug labels are kept up to date.
    virtual bool IsAdDebugDisplayOn() const = 0;
    // The name of an ad group; empty for an unknown group.
    virtual Fm3::String GetAdGroupName(int group) const = 0;

protected:
    RaceAdOwner() = default;
    RaceAdOwner(const RaceAdOwner&) = default;
    RaceAdOwner& operator=(const RaceAdOwner&) = default;
};
