#pragma once

#include "engine/effects/particles/ParticleForce.h"

namespace Fm3
{

// Slows every live particle: its speed loses speed x coefficient x
// friction x dt / mass, down to 0; the direction stays.
class DragForce : public ParticleForce
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    DragForce();
    ~DragForce() override;

    bool Apply(ParticleSystem* system) override;

    double coefficient;
    // Stored and streamed only.
    double reservedValue;
    Vector3d reservedVector; // (1, 0, 0)
    double reservedLast;

    // Stream form after the force part: the reserved value, the
    // coefficient, the reserved vector and the last reserved value (48 bytes).
    void Load(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::DragForce)
