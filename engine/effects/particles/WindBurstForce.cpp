/*
 * Carries a direction, two values and an origin through the object stream while adding no force of
 * its own. Load and Save must keep the same field order, and GetStreamSize must match what Save
 * writes.
 */
#include "engine/effects/particles/WindBurstForce.h"

#include "engine/effects/particles/VectorStream.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(WindBurstForce, "Fm3.WindBurstForce", ParticleForce)
FM3_IMPLEMENT_FACTORY(WindBurstForce)

WindBurstForce::WindBurstForce() : values{0.0, 0.0}
{
}

WindBurstForce::~WindBurstForce() = default;

bool WindBurstForce::Apply(ParticleSystem* system)
{
    // The result is the base class's; none of the stored fields is read here.
    return ParticleForce::Apply(system);
}

void WindBurstForce::Load(Stream& stream, StreamLink* record)
{
    ParticleForce::Load(stream, record);
    if (stream.HasError())
        return;
    if (ReadVector3d(stream, direction) && stream.ReadValues8(2, values))
        ReadVector3d(stream, origin);
}

void WindBurstForce::Save(Stream& stream)
{
    ParticleForce::Save(stream);
    WriteVector3d(stream, direction);
    stream.WriteValues8(2, values);
    WriteVector3d(stream, origin);
}

int WindBurstForce::GetMemorySize() const
{
    return ParticleForce::GetMemorySize() + static_cast<int>(sizeof(WindBurstForce) - sizeof(ParticleForce));
}

int WindBurstForce::GetStreamSize(const StreamFormatVersion& version) const
{
    // Two vectors of 24 bytes and two doubles: 48 + 16 = 64.
    return ParticleForce::GetStreamSize(version) + 64;
}

} // namespace Fm3
