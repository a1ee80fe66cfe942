#pragma once

#include "engine/effects/particles/ParticleForce.h"

namespace Fm3
{

// A force type that model files may hold; its values are stored and
// streamed, and it leaves the particles as they are.
class WindBurstForce : public ParticleForce
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    WindBurstForce();
    ~WindBurstForce() override;

    bool Apply(ParticleSystem* system) override;

    Vector3d direction;
    double values[2];
    Vector3d origin;

    // Stream form after the force part: direction, the two values and the
    // origin (64 bytes).
    void Load(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::WindBurstForce)
