#pragma once

#include "engine/foundation/geometry/OrientedBox.h"
#include "engine/foundation/geometry/SegmentedCurvef.h"
#include "engine/foundation/math/Matrix4f.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/graph/SceneObject.h"

namespace Fm3
{

// One placed position of the replay director: where the camera stands (or
// the rail it moves along), the box in which it takes over, its priority,
// how it zooms and where it looks. Angles of view in degrees, roll in
// radians.
class ReplayCamera : public SceneObject
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    enum LookMode
    {
        LookAtObject = 0,
        LookAlongRail = 1,
        LookAlongPlacement = 2
    };

    ReplayCamera();
    ~ReplayCamera() override;

    // The last column of the placement.
    Vector3f GetPlacementPosition() const;
    // The third column of the placement, which points backwards from the view.
    Vector3f GetPlacementBackward() const;

    SegmentedCurvef* GetGuideCurve() const { return guideCurve; }
    void SetGuideCurve(SegmentedCurvef* curve) { guideCurve = curve; }
    SegmentedCurvef* GetCameraCurve() const { return cameraCurve; }
    void SetCameraCurve(SegmentedCurvef* curve) { cameraCurve = curve; }

    // Stream form after the SceneObject part: the placement (16 floats, row
    // by row); the box's centre, then per axis the axis and its extent; nine
    // floats from startSpeed to roll; priority, lookMode and tag (int32);
    // links to the guide and the camera curve (180 bytes).
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

    Matrix4f placement;
    OrientedBox activationBox;
    float startSpeed;
    float maxAcceleration;
    float brakeDeceleration;
    float startFieldOfView;
    float fieldOfView;
    float zoomFactor;
    float maxLookAcceleration;
    float maxFieldOfViewSpeed;
    float roll;
    int priority;
    int lookMode;
    int tag;

private:
    Pointer<SegmentedCurvef> guideCurve;
    Pointer<SegmentedCurvef> cameraCurve;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::ReplayCamera)
