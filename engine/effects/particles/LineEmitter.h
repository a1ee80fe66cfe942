#pragma once

#include "engine/effects/particles/ParticleEmitter.h"

namespace Fm3
{

// Emits along a segment that moves between calls (the spray behind a ski):
// the particles of one call are spread over the segment's way from where it
// was at the last emission to where it is now, all moving in the emitter's
// direction.
class LineEmitter : public ParticleEmitter
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    LineEmitter();
    ~LineEmitter() override;

    std::int32_t Emit(double time) override;

    Vector3d endA;
    Vector3d endB;
    Vector3d direction; // (0, 0, 1)
    // Stored and streamed; the emission uses the direction unchanged.
    double spreadAngle;

    // The ends at the last emission that created particles; not stored.
    Vector3d previousA;
    Vector3d previousB;

    // Stream form after the emitter part: both ends, the direction and the
    // spread angle (80 bytes).
    void Load(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::LineEmitter)
