#pragma once

#include "engine/effects/particles/ParticleEmitter.h"

namespace Fm3
{

// Emits from one point in random directions within a cone, and hands its
// attachment on to every particle it creates.
class PointEmitter : public ParticleEmitter
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    PointEmitter();
    ~PointEmitter() override;

    std::int32_t Emit(double time) override;

    Vector3d position;
    Vector3d direction; // (1, 0, 0)
    double coneAngle;   // 0

    // Stream form after the emitter part: position, direction and cone
    // angle (56 bytes).
    void Load(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::PointEmitter)
