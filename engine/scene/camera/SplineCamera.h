#pragma once

#include "engine/foundation/geometry/SegmentedCurvef.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/graph/SceneObject.h"

namespace Fm3
{

// A camera flight: one curve for the eye point and one for the point looked
// at, each travelled at its own rate (the fraction of the curve per second),
// optionally looping. The auxiliary object is only carried along.
class SplineCamera : public SceneObject
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    SplineCamera();
    ~SplineCamera() override;

    Pointer<SegmentedCurvef> GetEyeCurve() const { return eyeCurve; }
    Pointer<SegmentedCurvef> GetTargetCurve() const { return targetCurve; }
    void SetEyeCurve(SegmentedCurvef* curve) { eyeCurve = curve; }
    void SetTargetCurve(SegmentedCurvef* curve) { targetCurve = curve; }
    Object* GetAuxiliaryCurve() const { return auxiliaryCurve; }
    void SetAuxiliaryCurve(Object* curve) { auxiliaryCurve = curve; }

    // Stream form after the SceneObject part: loop (1 byte), eyeRate,
    // targetRate (floats), links to the eye, target and auxiliary curves
    // (21 bytes).
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

    bool loop;
    float eyeRate;
    float targetRate;

private:
    Pointer<SegmentedCurvef> eyeCurve;
    Pointer<SegmentedCurvef> targetCurve;
    Pointer<Object> auxiliaryCurve;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::SplineCamera)
