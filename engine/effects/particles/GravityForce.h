#pragma once

#include "engine/effects/particles/ParticleForce.h"

namespace Fm3
{

// Pulls every live particle along a direction: adds strength x direction x
// dt to its velocity.
class GravityForce : public ParticleForce
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    GravityForce();
    ~GravityForce() override;

    bool Apply(ParticleSystem* system) override;

    Vector3d direction; // (0, -1, 0)
    double strength;    // 1

    // Stream form after the force part: direction and strength (32 bytes).
    void Load(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::GravityForce)
