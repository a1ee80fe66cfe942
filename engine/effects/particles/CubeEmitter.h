#pragma once

#include "engine/effects/particles/ParticleEmitter.h"

namespace Fm3
{

// Fills an oriented box: every particle starts at a random point of it and
// moves in a random direction within a cone. The count of each call is the
// frame time x rate, truncated; the fraction is lost.
class CubeEmitter : public ParticleEmitter
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    CubeEmitter();
    ~CubeEmitter() override;

    std::int32_t Emit(double time) override;

    Vector3d center;
    Vector3d axisA; // (1, 0, 0)
    Vector3d axisB; // (0, 1, 0)
    Vector3d axisC; // (0, 0, 1)
    // The full edge lengths along A, B and C; (1, 1, 1).
    Vector3d extents;
    Vector3d direction; // (0, 1, 0)
    double coneAngle;   // 0.1 radians

    // Stream form after the emitter part: centre, the three axes, the
    // extents, the direction and the cone angle (152 bytes).
    void Load(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::CubeEmitter)
